/*
 * Keeps one atomic function pointer per engine and opens loads through it. registerEngine fills a
 * slot, engineMissing judges by the slot and g_hidden whether the engine can be used, and
 * openRowLoader asks it first, because an empty slot holds a null pointer that must not be called.
 */
#include "output/load/Loaders.h"

#include <array>
#include <atomic>

namespace rastolin {

namespace {

std::array<std::atomic<OpenLoader>, 3> g_engines{};
// An int, so that the hook needs no lock: -1 hides nothing.
std::atomic<int> g_hidden{-1};

// The enumerator's number is the index, so it must stay below 3; at() throws std::out_of_range for
// a larger one.
std::atomic<OpenLoader>& slotOf(SqlDatabase engine) { return g_engines.at(static_cast<std::size_t>(engine)); }

} // namespace

void registerEngine(SqlDatabase engine, OpenLoader open) { slotOf(engine) = open; }

std::optional<std::string> engineMissing(const DbTarget& target)
{
    if (slotOf(target.engine) && g_hidden != static_cast<int>(target.engine))
        return std::nullopt;
    const auto [name, library] = [&]() -> std::pair<const char*, const char*> {
        switch (target.engine) {
        case SqlDatabase::Sqlite: return {"SQLite", "libsqlite3"};
        case SqlDatabase::PostgreSql: return {"PostgreSQL", "libpq"};
        case SqlDatabase::MariaDb: return {"MariaDB", "libmariadb"};
        }
        return {"", ""};
    }();
    return "In " + std::string(name) + " („" + target.shown() + "“) kann dieses Programm nicht laden: es wurde ohne "
           + library + " gebaut.";
}

std::unique_ptr<RowLoader> openRowLoader(const DbTarget& target, const LoaderSettings& settings)
{
    if (const auto missing = engineMissing(target))
        throw Error(*missing);
    return slotOf(target.engine).load()(target, settings);
}

namespace faults {
// The slot keeps its pointer while the engine is hidden, which is how passing none brings it back.
void hideEngine(std::optional<SqlDatabase> engine) { g_hidden = engine ? static_cast<int>(*engine) : -1; }
} // namespace faults

} // namespace rastolin
