#pragma once
// One interface for every database the rows are loaded into: the job's side
// (LoadStage) speaks only to it, and each engine's folder implements it with
// its own client library.

#include "core/AtomicWrite.h"
#include "output/ColumnTypes.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

// A value for the database: its bytes, or NULL.
struct DbValue {
    std::string text;
    bool null = false;
};

// Which text the connection speaks.
enum class DbText { Ansi1252, Utf8 };

// What every loader is told besides its target.
struct LoaderSettings {
    std::string table;
    DbText text = DbText::Ansi1252;
};

// One database's side of a load: one transaction per job, all rows or none.
class RowLoader {
public:
    virtual ~RowLoader() = default;
    // Starts the transaction and creates the table when it is missing.
    virtual void open(const std::vector<std::string_view>& columns, const TableTypes& types) = 0;
    // Deletes the rows whose column DVN holds dvn; returns how many.
    virtual std::size_t deleteRows(std::string_view dvn) = 0;
    virtual void row(const std::vector<DbValue>& values) = 0;
    // A database that appears only with the files (a new SQLite file)
    // commits here and joins their commit.
    virtual void joinCommit(StagedFiles&) {}
    // Sends what is held and commits. Without it nothing of the load stays.
    virtual void commit() = 0;
};

// Column i's type, or text where the table has none.
inline ColumnTyping typingOf(const TableTypes& types, std::size_t i)
{
    return types.typed() && i < types.columns.size() ? types.columns[i] : ColumnTyping{};
}

} // namespace rastolin
