/*
 * Fills the loader factory with one opener per client library compiled in. Each call stands only
 * where its macro is defined, so an engine left out keeps an empty slot and cannot be opened.
 */
#include "output/load/Engines.h"

#include "output/load/Loaders.h"
#ifdef RASTOLIN_WITH_SQLITE
#include "output/load/sqlite/SqliteLoader.h"
#endif
#ifdef RASTOLIN_WITH_POSTGRESQL
#include "output/load/postgres/PostgresLoader.h"
#endif
#ifdef RASTOLIN_WITH_MARIADB
#include "output/load/mariadb/MariaDbLoader.h"
#endif

namespace rastolin {

void registerBuiltEngines()
{
#ifdef RASTOLIN_WITH_SQLITE
    registerEngine(SqlDatabase::Sqlite, &openSqliteLoader);
#endif
#ifdef RASTOLIN_WITH_POSTGRESQL
    registerEngine(SqlDatabase::PostgreSql, &openPostgresLoader);
#endif
#ifdef RASTOLIN_WITH_MARIADB
    registerEngine(SqlDatabase::MariaDb, &openMariaDbLoader);
#endif
}

} // namespace rastolin
