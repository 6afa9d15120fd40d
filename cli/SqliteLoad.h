#pragma once
// Loading result rows straight into an SQLite database file: all rows in one
// transaction, or none.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace rastolin {

class SqliteLoader {
public:
    // Opens (or creates) the database and starts the transaction; creates the
    // table, one TEXT column per name, when it is missing. Names are quoted,
    // so they need only pass the rule of the standard form.
    // With file, that file is opened instead: a fresh one the caller put in
    // place of path once the load is committed; messages still name path.
    SqliteLoader(const std::string& path, std::string_view table, const std::vector<std::string_view>& columns,
                 const std::string& file = {});
    // Without commit() nothing of the load stays; a database file that did
    // not exist before is removed again.
    ~SqliteLoader();
    SqliteLoader(const SqliteLoader&) = delete;
    SqliteLoader& operator=(const SqliteLoader&) = delete;

    // One row, a value per column, stored as the bytes given.
    void row(const std::vector<std::string_view>& values);
    void row(const std::vector<std::string>& values);
    void commit();

    std::size_t rows() const { return m_rows; }
    // Whether it loads into a fresh file in place of the database.
    bool fresh() const { return m_file != m_path; }

private:
    template <typename Values>
    void insert(const Values& values);
    [[noreturn]] void fail(const std::string& what);
    // Why the last call failed, in German where the cause is a common one.
    std::string reason() const;
    void abandon() noexcept;

    std::string m_path;
    std::string m_file;
    std::string m_table;
    std::size_t m_columns = 0;
    std::size_t m_rows = 0;
    bool m_created = false;
    bool m_done = false;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
};

} // namespace rastolin

#include "core/AtomicWrite.h"
#include "steps/Stage.h"

#include <optional>

namespace rastolin {

// Loads the lines the save hands on: the column list names the columns, each
// row after it is one row of the table. Nothing stays before commit.
class SqliteStage : public Stage {
public:
    SqliteStage(std::string path, std::string table) : m_path(std::move(path)), m_table(std::move(table)) {}
    void line(Line l) override;
    // A database that was not there is loaded under a temporary name: this
    // commits it and hands it to files, to appear with them or not at all.
    void joinCommit(StagedFiles& files);
    // Commits into a database that was there.
    void commit();

private:
    std::string m_path, m_table;
    StagedFiles m_fresh;
    std::optional<SqliteLoader> m_loader;
    std::vector<std::string> m_fields;
    std::size_t m_row = 0;
};

} // namespace rastolin
