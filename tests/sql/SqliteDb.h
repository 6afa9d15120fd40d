#pragma once
// A small SQLite handle for the tests: run SQL, read a table back as bytes.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace rastolin::test {

using DbRow = std::vector<std::string>;

class SqliteDb {
public:
    explicit SqliteDb(const std::string& path = ":memory:")
    {
        EXPECT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK);
        // Double-quoted text that names no column is a string: the default form relies on it.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
    }
    ~SqliteDb() { sqlite3_close(m_db); }
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // The error message, or "" when the SQL ran.
    std::string exec(const std::string& sql)
    {
        char* error = nullptr;
        const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
        std::string message = rc == SQLITE_OK ? "" : (error ? error : "error");
        sqlite3_free(error);
        return message;
    }

    std::vector<DbRow> rows(const std::string& select)
    {
        std::vector<DbRow> out;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db, select.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            DbRow r;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                EXPECT_EQ(sqlite3_column_type(st, c), SQLITE_TEXT);
                const auto* p = static_cast<const char*>(sqlite3_column_blob(st, c));
                r.emplace_back(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
            }
            out.push_back(r);
        }
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

} // namespace rastolin::test
