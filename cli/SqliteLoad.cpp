/*
 * Loads result rows into one SQLite table inside a single transaction. The stage takes its first
 * line as the column list and builds the loader from it, which opens the database, begins the
 * transaction, creates the table and prepares one INSERT. Later lines are split into fields and
 * bound to that statement. commit() makes the rows permanent; errors and destruction go through
 * abandon(), which rolls back an uncommitted load.
 */
#include "cli/SqliteLoad.h"

#include "core/Errors.h"
#include "steps/ApplyStructure.h"
#include "steps/SqlForm.h"

#include <sqlite3.h>

#include <filesystem>
#include <type_traits>

namespace rastolin {

namespace {

// A name in double quotes is written as a result field is.
std::string quoted(std::string_view name)
{
    std::string s;
    appendField(s, name);
    return s;
}

std::string_view deref(std::string_view v) { return v; }
// Null pointers must be sorted out before this, as insert() does.
std::string_view deref(const std::string* v) { return *v; }

} // namespace

SqliteLoader::SqliteLoader(const std::string& path, std::string_view table,
                           const std::vector<std::string_view>& columns, const std::vector<std::string>& declaredTypes)
    : m_path(path), m_table(table), m_columns(columns.size())
{
    std::error_code ec;
    // Asked before the open, which creates a missing file; abandon() relies on the answer to
    // decide whether to delete it.
    m_created = !std::filesystem::exists(path, ec);
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        const std::string why = m_db ? sqlite3_errmsg(m_db) : "kein Speicher";
        // A constructor that throws gets no destructor call, so the handle is released here, after
        // its message was copied.
        abandon();
        throw Error("Die SQLite-Datenbank „" + path + "“ kann nicht geöffnet werden: " + why + ".");
    }
    // Another program may hold the database for a moment.
    sqlite3_busy_timeout(m_db, 5000);
    // IMMEDIATE takes the write lock now, so no other writer slips in
    // between the table check and the rows.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(m_db));

    std::string create = "CREATE TABLE IF NOT EXISTS " + quoted(table) + " (";
    std::string insert = "INSERT INTO " + quoted(table) + " (";
    std::string marks;
    // Columns A and B with the single declared type INTEGER give A INTEGER, B TEXT and the marks
    // ?, ?.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string name = quoted(columns[i]);
        create.append(i ? ", " : "").append(name).append(" ").append(i < declaredTypes.size() ? declaredTypes[i] : "TEXT");
        insert.append(i ? ", " : "").append(name);
        marks += i ? ", ?" : "?";
    }
    create += ")";
    insert += ") VALUES (" + marks + ")";
    // Preparing the INSERT needs the table to exist; an older table lacking one of the columns is
    // refused here, before any row.
    if (sqlite3_exec(m_db, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(m_db, insert.c_str(), static_cast<int>(insert.size()), &m_insert, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(m_db));
}

SqliteLoader::~SqliteLoader() { abandon(); }

template <typename Values>
void SqliteLoader::insert(const Values& values)
{
    if (m_done)
        return;
    // Bindings survive a reset, so a short row would silently repeat values of the row before.
    if (values.size() != m_columns)
        fail("Zeile " + std::to_string(m_rows + 1) + " hat " + std::to_string(values.size()) + " Werte, die Tabelle „"
             + m_table + "“ aber " + std::to_string(m_columns) + " Spalten");
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Only rows of pointers can carry NULL; a null pointer stands for it.
        if constexpr (std::is_pointer_v<typename Values::value_type>) {
            if (!values[i]) {
                if (sqlite3_bind_null(m_insert, static_cast<int>(i + 1)) != SQLITE_OK)
                    fail(sqlite3_errmsg(m_db));
                continue;
            }
        }
        // SQLITE_STATIC makes no copy: the bytes must stay put until the step below, and the
        // caller's row does.
        const std::string_view v = deref(values[i]);
        // An empty value is the empty text, never NULL: a null data pointer would bind NULL.
        if (sqlite3_bind_text(m_insert, static_cast<int>(i + 1), v.empty() ? "" : v.data(),
                              static_cast<int>(v.size()), SQLITE_STATIC) != SQLITE_OK)
            fail(sqlite3_errmsg(m_db));
    }
    if (sqlite3_step(m_insert) != SQLITE_DONE)
        fail(sqlite3_errmsg(m_db));
    sqlite3_reset(m_insert);
    ++m_rows;
}

void SqliteLoader::row(const std::vector<std::string_view>& values) { insert(values); }
void SqliteLoader::row(const std::vector<std::string>& values) { insert(values); }
void SqliteLoader::row(const std::vector<const std::string*>& values) { insert(values); }

// Runs inside the load's transaction, so a rollback brings the deleted rows back. It must come
// before commit(), which closes the database.
std::size_t SqliteLoader::deleteWhere(std::string_view column, std::string_view value)
{
    const std::string sql = "DELETE FROM " + quoted(std::string_view(m_table)) + " WHERE " + quoted(column) + " = ?";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(m_db));
    sqlite3_bind_text(st, 1, value.empty() ? "" : value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(st);
    // Finalised before the result is checked, because fail() closes the connection and SQLite
    // refuses that while a statement is open.
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        fail(sqlite3_errmsg(m_db));
    return static_cast<std::size_t>(sqlite3_changes(m_db));
}

void SqliteLoader::commit()
{
    if (m_done)
        return;
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(m_db));
    // Set only once COMMIT succeeded; until then a failure still rolls back.
    m_done = true;
    sqlite3_close(m_db);
    m_db = nullptr;
}

// The text is already a string of its own, so it outlives the connection closed here.
void SqliteLoader::fail(const std::string& what)
{
    abandon();
    throw Error("Die Zeilen können nicht in die SQLite-Datenbank „" + m_path + "“ geladen werden: " + what
                + ". Die Datenbank bleibt unverändert.");
}

void SqliteLoader::abandon() noexcept
{
    // True after a commit or an earlier abandon(), so the destructor can call this again without
    // effect.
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

} // namespace rastolin

namespace rastolin {

void SqliteStage::line(Line l)
{
    if (!m_loader) {
        m_loader.emplace(m_path, m_table, splitColumnList(l.view()));
        return;
    }
    // Counted before splitting, so the first line after the column list is reported as row 1.
    ++m_row;
    if (!splitRow(l.view(), m_fields))
        throw Error("Die Datenzeile " + std::to_string(m_row)
                    + " besteht nicht aus Feldern in Anführungszeichen und lässt sich nicht in die Datenbank laden.");
    m_loader->row(m_fields);
}

void SqliteStage::commit()
{
    // Without even a column list no database was opened, and there is nothing to commit.
    if (m_loader)
        m_loader->commit();
}

} // namespace rastolin
