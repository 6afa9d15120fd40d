#pragma once
// The column table as a small CSV file people read, correct and keep.

#include "core/Messages.h"
#include "core/OutputSink.h"
#include "output/ColumnTypes.h"
#include "steps/ConversionState.h"

namespace rastolin {

// column,start,length and, with types, type: one line per column of the
// report (Sel and DVN are the program's own), names in UTF-8 from the code
// the report's names are in.
void writeSchema(OutputSink& sink, const ColTableArray& columns, int columnCount, const TableTypes& types,
                 TextCode names);

} // namespace rastolin
