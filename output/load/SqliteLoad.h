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
    // declaredTypes, where given, take the place of TEXT.
    SqliteLoader(const std::string& path, std::string_view table, const std::vector<std::string_view>& columns,
                 const std::string& file = {}, const std::vector<std::string>& declaredTypes = {});
    // Without commit() nothing of the load stays; a database file that did
    // not exist before is removed again.
    ~SqliteLoader();
    SqliteLoader(const SqliteLoader&) = delete;
    SqliteLoader& operator=(const SqliteLoader&) = delete;

    // One row, a value per column, stored as the bytes given.
    void row(const std::vector<std::string_view>& values);
    void row(const std::vector<std::string>& values);
    // A null pointer is NULL.
    void row(const std::vector<const std::string*>& values);
    // Deletes the rows whose column holds value; returns how many.
    std::size_t deleteWhere(std::string_view column, std::string_view value);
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
