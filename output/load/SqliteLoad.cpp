/*
 * Writes rows into an SQLite file through one prepared INSERT inside one transaction. The
 * constructor opens the file, takes the write lock, creates the table and prepares the statement;
 * each row is bound and run, and commit ends the transaction and closes the file. Failures once
 * the file is open go through fail, which calls abandon before it throws; the destructor calls
 * abandon too. m_done marks a load that is over, whether committed or given up.
 */
#include "output/load/SqliteLoad.h"

#include "core/Errors.h"
#include "steps/ApplyStructure.h"
#include "output/SqlForm.h"

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <type_traits>
#include <sys/stat.h>

namespace rastolin {

namespace {

// A name in double quotes is written as a result field is.
std::string quoted(std::string_view name)
{
    std::string s;
    appendField(s, name);
    return s;
}

// These let one insert template read views, strings and pointers alike. The pointer form needs a
// non-null pointer, so insert deals with null first.
std::string_view deref(std::string_view v) { return v; }
std::string_view deref(const std::string* v) { return *v; }

} // namespace

SqliteLoader::SqliteLoader(const std::string& path, std::string_view table,
                           const std::vector<std::string_view>& columns, const std::string& file,
                           const std::vector<std::string>& declaredTypes)
    : m_path(path), m_file(file.empty() ? path : file), m_table(table), m_columns(columns.size())
{
    std::error_code ec;
    // Asked before the open, which would itself create the file. abandon removes the file only
    // where this is true, so a database that was there before is not deleted.
    m_created = file.empty() && !std::filesystem::exists(path, ec);
    if (sqlite3_open_v2(m_file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when the open fails, and the reason must be read
        // from it before abandon closes it. A null handle means there was no memory for one.
        const std::string why = m_db ? reason() : "kein Speicher";
        abandon();
        throw Error("Die SQLite-Datenbank „" + path + "“ kann nicht geöffnet werden: " + why + ".");
    }
    // Another program may hold the database for a moment.
    sqlite3_busy_timeout(m_db, 5000);
    // A fresh file is thrown away whole when the load fails, and synced by
    // the commit that puts it in place: it needs no journal of its own, which
    // a killed job would leave beside it.
    if (!file.empty()
        && sqlite3_exec(m_db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr)
               != SQLITE_OK)
        fail(reason());
    // IMMEDIATE takes the write lock now, so no other writer slips in
    // between the table check and the rows.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(reason());

    std::string create = "CREATE TABLE IF NOT EXISTS " + quoted(table) + " (";
    std::string insert = "INSERT INTO " + quoted(table) + " (";
    std::string marks;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string name = quoted(columns[i]);
        create.append(i ? ", " : "").append(name).append(" ").append(i < declaredTypes.size() ? declaredTypes[i] : "TEXT");
        insert.append(i ? ", " : "").append(name);
        // Two columns give "?, ?", so parameter i + 1 belongs to column i.
        marks += i ? ", ?" : "?";
    }
    create += ")";
    insert += ") VALUES (" + marks + ")";
    // The table must exist before the INSERT is prepared, because SQLite resolves table and column
    // names at that point. If either call fails, fail has to clean up itself: the destructor does
    // not run for an object whose constructor threw.
    if (sqlite3_exec(m_db, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(m_db, insert.c_str(), static_cast<int>(insert.size()), &m_insert, nullptr) != SQLITE_OK)
        fail(reason());
}

SqliteLoader::~SqliteLoader() { abandon(); }

template <typename Values>
void SqliteLoader::insert(const Values& values)
{
    if (m_done)
        return;
    // sqlite3_reset keeps the old bindings, so a row that is too short would otherwise silently
    // repeat the previous row's values in its last columns.
    if (values.size() != m_columns)
        fail("Zeile " + std::to_string(m_rows + 1) + " hat " + std::to_string(values.size()) + " Werte, die Tabelle „"
             + m_table + "“ aber " + std::to_string(m_columns) + " Spalten");
    for (std::size_t i = 0; i < values.size(); ++i) {
        if constexpr (std::is_pointer_v<typename Values::value_type>) {
            if (!values[i]) {
                if (sqlite3_bind_null(m_insert, static_cast<int>(i + 1)) != SQLITE_OK)
                    fail(reason());
                continue;
            }
        }
        // SQLITE_STATIC makes SQLite borrow the bytes instead of copying them, so the caller's
        // values must stay unchanged until the step below has run.
        const std::string_view v = deref(values[i]);
        // An empty value is the empty text, never NULL: a null data pointer would bind NULL.
        if (sqlite3_bind_text(m_insert, static_cast<int>(i + 1), v.empty() ? "" : v.data(),
                              static_cast<int>(v.size()), SQLITE_STATIC) != SQLITE_OK)
            fail(reason());
    }
    if (sqlite3_step(m_insert) != SQLITE_DONE)
        fail(reason());
    // Without the reset, the binds of the next row would fail with SQLITE_MISUSE.
    sqlite3_reset(m_insert);
    ++m_rows;
}

void SqliteLoader::row(const std::vector<std::string_view>& values) { insert(values); }
void SqliteLoader::row(const std::vector<std::string>& values) { insert(values); }
void SqliteLoader::row(const std::vector<const std::string*>& values) { insert(values); }

std::size_t SqliteLoader::deleteWhere(std::string_view column, std::string_view value)
{
    const std::string sql = "DELETE FROM " + quoted(std::string_view(m_table)) + " WHERE " + quoted(column) + " = ?";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK)
        fail(reason());
    sqlite3_bind_text(st, 1, value.empty() ? "" : value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        fail(reason());
    return static_cast<std::size_t>(sqlite3_changes(m_db));
}

void SqliteLoader::commit()
{
    if (m_done)
        return;
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(reason());
    // Set only after COMMIT has succeeded: on a failure abandon must still find the load open, so
    // that it rolls back.
    m_done = true;
    sqlite3_close(m_db);
    m_db = nullptr;
}

std::string SqliteLoader::reason() const
{
    // The low byte of an extended code is its primary code: a failed write gives
    // SQLITE_IOERR_WRITE, 778, and 778 & 0xff is 10, SQLITE_IOERR.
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

// what already holds its own copy of the reason, so it survives abandon closing the handle that
// the text came from.
void SqliteLoader::fail(const std::string& what)
{
    abandon();
    throw Error("Die Zeilen können nicht in die SQLite-Datenbank „" + m_path + "“ geladen werden: " + what
                + ". Die Datenbank bleibt unverändert.");
}

// Can be called again: after a commit or an earlier abandon, m_done is set and m_db is null, and
// it returns at once. It also copes with a half-built loader, since finalizing or closing a null
// pointer does nothing in SQLite.
void SqliteLoader::abandon() noexcept
{
    if (m_done && !m_db)
        return;
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    if (m_db && !m_done)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
    m_db = nullptr;
    // The file can go only after the connection is closed. The error codes are ignored and keep
    // remove from throwing for a file that is missing or held.
    if (m_created && !m_done) {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
        std::filesystem::remove(m_path + "-journal", ec);
    }
    m_done = true;
}

} // namespace rastolin
