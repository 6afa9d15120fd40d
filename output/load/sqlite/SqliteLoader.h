#pragma once
// Loading into an SQLite database file through its library.

#include "output/load/DbTarget.h"
#include "output/load/RowLoader.h"

#include <memory>

namespace rastolin {

// Opens the file with the column list. A database that was not there is
// loaded under a temporary name and appears with the files, or not at all.
std::unique_ptr<RowLoader> openSqliteLoader(const DbTarget& target, const LoaderSettings& settings);

} // namespace rastolin
