#pragma once
// What the converter says about where the lines of the reports went: the
// warnings about losses, the check of the totals, and the account itself.

#include "app/driver/Job.h"

#include <ostream>

namespace rastolin {

void reportLosses(const JobFindings& findings, std::ostream& err);
void reportTotals(const JobFindings& findings, std::ostream& err);
// Lines read, the column list, the data rows, and the lines each rule removed.
void reportAccount(const JobFindings& findings, std::ostream& err);

} // namespace rastolin
