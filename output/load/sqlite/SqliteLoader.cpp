#include "output/load/sqlite/SqliteLoader.h"

#include "core/Errors.h"
#include "core/RowFormat.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace rastolin {

namespace {

// A name in double quotes is written as a result field is.
std::string sqliteName(std::string_view name)
{
    std::string s;
    appendField(s, name);
    return s;
}

class SqliteLoader : public RowLoader {
public:
    SqliteLoader(std::string path, std::string table) : m_path(std::move(path)), m_table(std::move(table)) {}
    ~SqliteLoader() override { abandon(); }

    TableFound open(const std::vector<std::string_view>& columns, const TableTypes& types) override
    {
        // Names are quoted, so they need only pass the rule of the standard form.
        std::string create = "CREATE TABLE IF NOT EXISTS " + sqliteName(m_table) + " (";
        std::string insert = "INSERT INTO " + sqliteName(m_table) + " (";
        std::string marks;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::string name = sqliteName(columns[i]);
            // SQLite's own names for the affinities; dates are ISO text.
            const ColumnType t = typingOf(types, i).type;
            create.append(i ? ", " : "")
                .append(name)
                .append(t == ColumnType::Integer ? " INTEGER" : t == ColumnType::Decimal ? " NUMERIC" : " TEXT");
            insert.append(i ? ", " : "").append(name);
            marks += i ? ", ?" : "?";
        }
        create += ")";
        insert += ") VALUES (" + marks + ")";
        m_columns = columns.size();

        std::string file = m_path;
        struct stat st {};
        if (::stat(m_path.c_str(), &st) != 0 && errno == ENOENT) {
            file = m_fresh.addNew(m_path, "Die Datenbank");
            m_isFresh = true;
        } else {
            std::error_code ec;
            m_created = !std::filesystem::exists(m_path, ec);
        }
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            const std::string why = m_db ? reason() : "kein Speicher";
            abandon();
            throw Error("Die SQLite-Datenbank „" + m_path + "“ kann nicht geöffnet werden: " + why + ".");
        }
        // Another program may hold the database for a moment.
        sqlite3_busy_timeout(m_db, 5000);
        // A fresh file is thrown away whole when the load fails, and synced by
        // the commit that puts it in place: it needs no journal of its own,
        // which a killed job would leave beside it.
        if (m_isFresh
            && sqlite3_exec(m_db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr)
                   != SQLITE_OK)
            fail(reason());
        // IMMEDIATE takes the write lock now, so no other writer slips in
        // between the table check and the rows.
        if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(reason());
        TableFound found;
        found.caseBlindNames = true;
        found.columns = tableColumns();
        found.created = found.columns.empty();
        if (sqlite3_exec(m_db, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(reason());
        // Prepared with the first row: a table that lacks a column is told
        // of by the job, by name, before.
        m_insertSql = std::move(insert);
        return found;
    }

    std::size_t countRows(std::string_view dvn) override
    {
        const std::string sql = "SELECT count(*) FROM " + sqliteName(m_table) + " WHERE \"DVN\" = ?";
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK)
            fail(reason());
        sqlite3_bind_text(st, 1, dvn.empty() ? "" : dvn.data(), static_cast<int>(dvn.size()), SQLITE_STATIC);
        const bool got = sqlite3_step(st) == SQLITE_ROW;
        const auto n = got ? static_cast<std::size_t>(sqlite3_column_int64(st, 0)) : 0;
        sqlite3_finalize(st);
        if (!got)
            fail(reason());
        return n;
    }

    std::size_t deleteRows(std::string_view dvn) override
    {
        const std::string sql = "DELETE FROM " + sqliteName(m_table) + " WHERE \"DVN\" = ?";
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK)
            fail(reason());
        sqlite3_bind_text(st, 1, dvn.empty() ? "" : dvn.data(), static_cast<int>(dvn.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            fail(reason());
        return static_cast<std::size_t>(sqlite3_changes(m_db));
    }

    void row(const std::vector<DbValue>& values) override
    {
        if (values.size() != m_columns)
            fail("Zeile " + std::to_string(m_rows + 1) + " hat " + std::to_string(values.size())
                 + " Werte, die Tabelle „" + m_table + "“ aber " + std::to_string(m_columns) + " Spalten");
        if (!m_insert
            && sqlite3_prepare_v2(m_db, m_insertSql.c_str(), static_cast<int>(m_insertSql.size()), &m_insert, nullptr)
                   != SQLITE_OK)
            fail(reason());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const int at = static_cast<int>(i + 1);
            const std::string& v = values[i].text;
            // An empty value is the empty text, never NULL: a null data
            // pointer would bind NULL.
            const int rc = values[i].null ? sqlite3_bind_null(m_insert, at)
                                          : sqlite3_bind_text(m_insert, at, v.empty() ? "" : v.data(),
                                                              static_cast<int>(v.size()), SQLITE_STATIC);
            if (rc != SQLITE_OK)
                fail(reason());
        }
        if (sqlite3_step(m_insert) != SQLITE_DONE)
            fail(reason());
        sqlite3_reset(m_insert);
        ++m_rows;
    }

    // Every row was judged as it was inserted.
    void finishRows() override {}

    bool joinFiles(StagedFiles& files) override
    {
        if (!m_isFresh || m_done)
            return false;
        commitTransaction();
        files.merge(std::move(m_fresh));
        return true;
    }

    void commit() override
    {
        if (m_done)
            return;
        commitTransaction();
        // Not joined to the files' commit: the fresh file goes in place on its own.
        if (m_isFresh)
            m_fresh.commit();
    }

private:
    void commitTransaction()
    {
        sqlite3_finalize(m_insert);
        m_insert = nullptr;
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(reason());
        m_done = true;
        // A fresh file is closed before it goes in place; any other waits for
        // the destructor, so that nothing stands between this commit and the
        // files' journal going, where a killed job would leave them apart.
        if (m_isFresh) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }

    // The columns of the table, none where it is missing.
    std::vector<TableColumn> tableColumns()
    {
        const std::string sql = "SELECT name, type, \"notnull\" AND dflt_value IS NULL AND NOT (pk > 0 AND upper(type) "
                                "= 'INTEGER') FROM pragma_table_info(?)";
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK)
            fail(reason());
        sqlite3_bind_text(st, 1, m_table.c_str(), static_cast<int>(m_table.size()), SQLITE_STATIC);
        std::vector<TableColumn> columns;
        while (sqlite3_step(st) == SQLITE_ROW) {
            TableColumn c;
            c.name = text(st, 0);
            c.declared = text(st, 1);
            c.kind = kindOf(c.declared);
            c.required = sqlite3_column_int(st, 2) != 0;
            columns.push_back(std::move(c));
        }
        sqlite3_finalize(st);
        return columns;
    }
    static std::string text(sqlite3_stmt* st, int column)
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, column))) : std::string();
    }
    // SQLite's rules for a column's affinity from its declared type, with
    // dates told apart from the other numeric ones.
    static TableColumn::Kind kindOf(std::string type)
    {
        for (auto& c : type)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        auto has = [&](const char* part) { return type.find(part) != std::string::npos; };
        if (has("INT"))
            return TableColumn::Kind::Number;
        if (has("CHAR") || has("CLOB") || has("TEXT") || has("BLOB") || type.empty())
            return TableColumn::Kind::Text;
        if (has("REAL") || has("FLOA") || has("DOUB"))
            return TableColumn::Kind::Number;
        if (has("DATE") || has("TIME"))
            return TableColumn::Kind::Date;
        return TableColumn::Kind::Number;
    }

    // Why the last call failed, in German where the cause is a common one.
    std::string reason() const
    {
        switch (sqlite3_extended_errcode(m_db) & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return "ein anderes Programm hält sie gesperrt";
        case SQLITE_READONLY: return "sie darf nicht geändert werden";
        case SQLITE_FULL: return "kein Platz mehr auf dem Datenträger";
        case SQLITE_CANTOPEN: return "sie lässt sich nicht öffnen";
        case SQLITE_NOTADB: return "die Datei ist keine SQLite-Datenbank";
        case SQLITE_CORRUPT: return "sie ist beschädigt";
        case SQLITE_IOERR: return "ein Ein-/Ausgabefehler";
        case SQLITE_PERM:
        case SQLITE_AUTH: return "Zugriff verweigert";
        default: return sqlite3_errmsg(m_db);
        }
    }

    [[noreturn]] void fail(const std::string& what)
    {
        abandon();
        throw Error("Die Zeilen können nicht in die SQLite-Datenbank „" + m_path + "“ geladen werden: " + what
                    + ". Die Datenbank bleibt unverändert.");
    }

    // Nothing of the load stays: a fresh file goes with m_fresh, and a file
    // the library created where none was is removed.
    void abandon() noexcept
    {
        if (m_done && !m_db)
            return;
        sqlite3_finalize(m_insert);
        m_insert = nullptr;
        if (m_db && !m_done)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
        if (m_created && !m_done) {
            std::error_code ec;
            std::filesystem::remove(m_path, ec);
            std::filesystem::remove(m_path + "-journal", ec);
        }
        m_done = true;
    }

    std::string m_path, m_table, m_insertSql;
    StagedFiles m_fresh;
    bool m_isFresh = false;
    bool m_created = false;
    bool m_done = false;
    std::size_t m_columns = 0;
    std::size_t m_rows = 0;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
};

} // namespace

std::unique_ptr<RowLoader> openSqliteLoader(const DbTarget& target, const LoaderSettings& settings)
{
    return std::make_unique<SqliteLoader>(target.path, settings.table);
}

} // namespace rastolin
