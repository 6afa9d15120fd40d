#pragma once
// Where a job's columns come from besides the header's names: the gaps of the
// whole report, or a column table read from a file. Both front ends' jobs
// take them from here.

#include "app/driver/Job.h"
#include "steps/ApplyStructure.h"
#include "steps/Exchange.h"
#include "steps/Gaps.h"
#include "steps/Layout.h"

#include <string>

namespace rastolin {

// The layout the gaps give, each column named for the result from its header
// text (namesForColumns), the names then renamed by the exchange pairs as
// the header's are: joined by blanks, each pair applied in turn. A pair that
// would leave a name empty or split it in two is an ExchangeFileError.
ColumnLayout layoutFromGaps(const GapCounts& counts, const ExchangeFile& exchange);

// Whether the job finds its columns from the gaps, in a pass of its own.
inline bool usesGaps(const JobSettings& settings) { return !settings.layout && settings.columns == ColumnRule::Gaps; }

// How the rows are cut by a layout: with the layout's names, where it has
// them, and every value whole; without one, as the header names rule cuts.
CutRule cutRuleFor(const ColumnLayout* layout);
// The same for a job's settings, whose layout is found from the gaps or given.
CutRule cutRuleOf(const JobSettings& settings);

// The column table in a file, its names read as the settings write them.
// Throws LayoutFileError for a table that is none, Error for a file that
// cannot be read.
ColumnLayout readLayout(const std::string& path, const JobSettings& settings);

} // namespace rastolin
