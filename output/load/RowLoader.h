#pragma once
// One interface for every database the rows are loaded into: the job's side
// (LoadStage) speaks only to it, and each engine's folder implements it with
// its own client library.

#include "core/AtomicWrite.h"
#include "core/Errors.h"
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
    std::string table; // in the connection's text
    DbText text = DbText::Ansi1252;
};

// A column of a table that was there before the load, as much as the load
// must know of it.
struct TableColumn {
    enum class Kind { Text, Number, Date, Other };
    std::string name; // in the connection's text
    Kind kind = Kind::Text;
    std::string declared; // the type as the database names it, for a message
    bool required = false; // NOT NULL without a default: every row must give it
};

// What a loader found when it opened the table.
struct TableFound {
    // The load made it; only MariaDB keeps it after a load that fails, as it
    // commits a CREATE TABLE at once.
    bool created = false;
    std::vector<TableColumn> columns; // of a table that was there
    bool caseBlindNames = false;      // names that differ only in ASCII case are one
};

// The connection ended while the database decided the commit: it may hold
// the rows or not.
class CommitInDoubt : public Error {
public:
    using Error::Error;
};

// One database's side of a load: one transaction per job, all rows or none.
class RowLoader {
public:
    virtual ~RowLoader() = default;
    // Starts the transaction, waits until no other load of this program into
    // the table runs (and, where the engine can, no other writer), and reads
    // the table's columns; creates the table where it is missing.
    virtual TableFound open(const std::vector<std::string_view>& columns, const TableTypes& types) = 0;
    // Deletes the rows whose column DVN holds dvn; returns how many.
    virtual std::size_t deleteRows(std::string_view dvn) = 0;
    // How many rows hold dvn in their column DVN.
    virtual std::size_t countRows(std::string_view dvn) = 0;
    virtual void row(const std::vector<DbValue>& values) = 0;
    // Sends what is held and has the database judge every row, its
    // constraints included: only the commit itself is left after it, and
    // what fails here leaves the database as it was.
    virtual void finishRows() = 0;
    // A database that appears only with the files (a new SQLite file)
    // commits into its temporary file here and goes in place among them:
    // true. Any other commits on its own (commit), inside the files' commit.
    virtual bool joinFiles(StagedFiles&) { return false; }
    // Commits what finishRows judged; without it nothing of the load stays.
    // Throws CommitInDoubt where the database's answer did not come.
    virtual void commit() = 0;
    // Whether commit(), once begun, is carried out even when this process is
    // killed while it waits: a server runs a COMMIT it was sent, while a
    // database in this process rolls back a commit that was cut short.
    virtual bool commitOutlivesUs() const { return false; }
};

// Column i's type, or text where the table has none.
inline ColumnTyping typingOf(const TableTypes& types, std::size_t i)
{
    return types.typed() && i < types.columns.size() ? types.columns[i] : ColumnTyping{};
}

} // namespace rastolin
