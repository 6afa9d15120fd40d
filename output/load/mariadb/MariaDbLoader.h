#pragma once
// Loading into MariaDB through Connector/C: one LOAD DATA LOCAL stream, or
// multi-row prepared inserts where the server takes none.

#include "output/load/DbTarget.h"
#include "output/load/RowLoader.h"

#include <memory>

namespace rastolin {

// Connects at once: a server that cannot be reached stops the job before
// anything is written.
std::unique_ptr<RowLoader> openMariaDbLoader(const DbTarget& target, const LoaderSettings& settings);

} // namespace rastolin
