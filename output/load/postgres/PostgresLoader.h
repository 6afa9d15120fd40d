#pragma once
// Loading into PostgreSQL through libpq: the rows as one COPY … FROM STDIN.

#include "output/load/DbTarget.h"
#include "output/load/RowLoader.h"

#include <memory>

namespace rastolin {

// Connects at once: a server that cannot be reached stops the job before
// anything is written.
std::unique_ptr<RowLoader> openPostgresLoader(const DbTarget& target, const LoaderSettings& settings);

} // namespace rastolin
