#include "output/load/DbLoad.h"

#include "output/load/SqliteLoad.h"
#include "core/Errors.h"
#include "core/Messages.h"
#include "steps/ApplyStructure.h"
#include "output/SqlForm.h"

#include <libpq-fe.h>
#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace rastolin {

namespace {

// The password written in the URL, percent escapes decoded, so that a
// server's message that repeats it can be masked too.
std::string percentDecoded(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto hex = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// scheme://[user[:password]@]host[:port][/db][?params]
struct UrlParts {
    std::string user, password, host, port, db;
    std::vector<std::pair<std::string, std::string>> params;
};

UrlParts splitUrl(std::string_view url)
{
    UrlParts u;
    const auto scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    std::string_view query;
    if (const auto q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    std::string_view authority = rest.substr(0, rest.find('/'));
    if (rest.find('/') != std::string_view::npos)
        u.db = percentDecoded(rest.substr(rest.find('/') + 1));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view info = authority.substr(0, at);
        const auto colon = info.find(':');
        u.user = percentDecoded(info.substr(0, colon));
        if (colon != std::string_view::npos)
            u.password = percentDecoded(info.substr(colon + 1));
        authority.remove_prefix(at + 1);
    }
    if (const auto colon = authority.rfind(':'); colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        u.port = std::string(authority.substr(colon + 1));
        authority = authority.substr(0, colon);
    }
    u.host = percentDecoded(authority);
    while (!query.empty()) {
        const std::string_view pair = query.substr(0, query.find('&'));
        const auto eq = pair.find('=');
        u.params.emplace_back(percentDecoded(pair.substr(0, eq)),
                              eq == std::string_view::npos ? std::string() : percentDecoded(pair.substr(eq + 1)));
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
    }
    return u;
}

// Every way a password can stand in the URL, as written and decoded.
std::vector<std::string> passwordsIn(std::string_view url)
{
    std::vector<std::string> found;
    const UrlParts u = splitUrl(url);
    if (!u.password.empty())
        found.push_back(u.password);
    for (const auto& [k, v] : u.params)
        if (k == "password" && !v.empty())
            found.push_back(v);
    return found;
}

std::string masked(std::string text, const std::vector<std::string>& secrets)
{
    for (const auto& s : secrets)
        for (std::size_t at; (at = text.find(s)) != std::string::npos;)
            text.replace(at, s.size(), "***");
    return text;
}

std::string trimmedReason(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    for (auto& c : s)
        if (c == '\n')
            c = ' ';
    return s;
}

// A name between the quotes of the database, inner quotes doubled.
std::string quotedName(std::string_view name, char quote)
{
    std::string s(1, quote);
    for (const char c : name) {
        if (c == quote)
            s += quote;
        s += c;
    }
    s += quote;
    return s;
}

std::string nameList(const std::vector<std::string_view>& columns, char quote)
{
    std::string s;
    for (std::size_t i = 0; i < columns.size(); ++i)
        s.append(i ? ", " : "").append(quotedName(columns[i], quote));
    return s;
}

ColumnTyping typingOf(const TableTypes& types, std::size_t i)
{
    return types.typed() && i < types.columns.size() ? types.columns[i] : ColumnTyping{};
}

// A row in the text form both servers' bulk paths read (COPY's text form,
// LOAD DATA's defaults): a tab between values, \N for NULL, and the bytes
// they read as separators escaped with a backslash.
void appendTabbedRow(std::string& out, const std::vector<DbValue>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += '\t';
        if (values[i].null) {
            out += "\\N";
            continue;
        }
        for (const char c : values[i].text) {
            switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
            }
        }
    }
    out += '\n';
}

// Every failure of a server load says the same around the server's reason.
[[noreturn]] void throwLoadError(std::string_view database, const std::string& shownUrl, const std::string& reason)
{
    throw Error("Die Zeilen können nicht in " + std::string(database) + " („" + shownUrl + "“) geladen werden: "
                + reason + ". Die Datenbank bleibt unverändert.");
}

// What both servers' loaders share: the table, the URL as shown, and the
// message of a failure with the server's reason, passwords masked.
class ServerLoader : public RowLoader {
protected:
    ServerLoader(std::string_view database, const std::string& url, std::string table)
        : m_table(std::move(table)), m_database(database), m_secrets(passwordsIn(url)), m_shown(maskPassword(url))
    {
    }
    [[noreturn]] void fail(const std::string& why)
    {
        std::string reason = trimmedReason(why);
        if (m_reasonsIn1252)
            reason = cp1252ToUtf8(reason);
        throwLoadError(m_database, m_shown, masked(std::move(reason), m_secrets));
    }
    // From here on the server words its reasons in code page 1252, values
    // from the rows included; messages are UTF-8.
    void reasonsIn(DbText text) { m_reasonsIn1252 = text != DbText::Utf8; }
    // The table with the columns of the result, in the database's quotes and
    // with its types.
    std::string createTable(const std::vector<std::string_view>& columns, const TableTypes& types, char quote,
                            SqlDialect dialect) const
    {
        std::string create = "CREATE TABLE IF NOT EXISTS " + quotedName(m_table, quote) + " (";
        for (std::size_t i = 0; i < columns.size(); ++i)
            create.append(i ? ", " : "")
                .append(quotedName(columns[i], quote))
                .append(" ")
                .append(columnTypeName(typingOf(types, i), dialect));
        return create + ")";
    }

    std::string m_table;

private:
    std::string_view m_database;
    std::vector<std::string> m_secrets;
    std::string m_shown;
    bool m_reasonsIn1252 = false;
};

class PostgresLoader : public ServerLoader {
public:
    PostgresLoader(const std::string& url, std::string table, DbText text)
        : ServerLoader("PostgreSQL", url, std::move(table))
    {
        m_conn = PQconnectdb(url.c_str());
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
            fail(m_conn ? PQerrorMessage(m_conn) : "kein Speicher");
        // CREATE TABLE IF NOT EXISTS tells of a table that exists: no news here.
        PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
        if (PQsetClientEncoding(m_conn, text == DbText::Utf8 ? "UTF8" : "WIN1252") != 0)
            fail(PQerrorMessage(m_conn));
        reasonsIn(text);
    }
    ~PostgresLoader() override
    {
        // Without COMMIT the server rolls the transaction back when the
        // connection ends.
        if (m_conn)
            PQfinish(m_conn);
    }

    void open(const std::vector<std::string_view>& columns, const TableTypes& types) override
    {
        exec("BEGIN");
        exec(createTable(columns, types, '"', SqlDialect::Standard));
        m_copy = "COPY " + quotedName(m_table, '"') + " (" + nameList(columns, '"') + ") FROM STDIN";
    }

    std::size_t deleteRows(std::string_view dvn) override
    {
        const std::string sql = "DELETE FROM " + quotedName(m_table, '"') + " WHERE \"DVN\" = $1";
        const std::string value(dvn);
        const char* values[] = {value.c_str()};
        PGresult* r = PQexecParams(m_conn, sql.c_str(), 1, nullptr, values, nullptr, nullptr, 0);
        if (!r || PQresultStatus(r) != PGRES_COMMAND_OK)
            check(r, PGRES_COMMAND_OK);
        const std::size_t n = std::strtoull(PQcmdTuples(r), nullptr, 10);
        PQclear(r);
        return n;
    }

    void row(const std::vector<DbValue>& values) override
    {
        if (!m_copying) {
            check(PQexec(m_conn, m_copy.c_str()), PGRES_COPY_IN);
            m_copying = true;
        }
        appendTabbedRow(m_buffer, values);
        if (m_buffer.size() >= kSendBytes)
            send();
    }

    void commit() override
    {
        if (m_copying) {
            send();
            if (PQputCopyEnd(m_conn, nullptr) != 1)
                fail(PQerrorMessage(m_conn));
            check(PQgetResult(m_conn), PGRES_COMMAND_OK);
            while (PGresult* r = PQgetResult(m_conn))
                PQclear(r);
            m_copying = false;
        }
        exec("COMMIT");
    }

private:
    static constexpr std::size_t kSendBytes = 256u << 10;

    void send()
    {
        if (!m_buffer.empty() && PQputCopyData(m_conn, m_buffer.data(), static_cast<int>(m_buffer.size())) != 1)
            fail(PQerrorMessage(m_conn));
        m_buffer.clear();
    }
    void exec(const std::string& sql) { check(PQexec(m_conn, sql.c_str()), PGRES_COMMAND_OK); }
    void check(PGresult* r, ExecStatusType wanted)
    {
        if (r && PQresultStatus(r) == wanted) {
            PQclear(r);
            return;
        }
        const std::string why = r ? PQresultErrorMessage(r) : PQerrorMessage(m_conn);
        PQclear(r);
        fail(why);
    }
    PGconn* m_conn = nullptr;
    std::string m_copy;
    bool m_copying = false;
    std::string m_buffer;
};

// Rows on their way from the chain to a thread that hands them to the
// client library as it asks for them, a few MB at most in between.
class RowPipe {
public:
    // False once the reading side has ended: nothing more is taken.
    bool push(std::string chunk)
    {
        std::unique_lock l(m_mutex);
        m_space.wait(l, [&] { return m_bytes < kHeldBytes || m_ended; });
        if (m_ended)
            return false;
        m_bytes += chunk.size();
        m_chunks.push_back(std::move(chunk));
        m_data.notify_one();
        return true;
    }
    // No more rows: the reader sees the end once it has read them all.
    void close()
    {
        std::lock_guard l(m_mutex);
        m_closed = true;
        m_data.notify_one();
    }
    // Either side gives up: the reader gets an error, the writer false.
    void end()
    {
        std::lock_guard l(m_mutex);
        m_ended = true;
        m_data.notify_all();
        m_space.notify_all();
    }
    // The reading side: bytes read, 0 at the end, -1 when given up.
    int read(char* to, unsigned size)
    {
        if (m_at == m_current.size()) {
            std::unique_lock l(m_mutex);
            m_data.wait(l, [&] { return !m_chunks.empty() || m_closed || m_ended; });
            if (m_ended)
                return -1;
            if (m_chunks.empty())
                return 0;
            m_current = std::move(m_chunks.front());
            m_chunks.pop_front();
            m_bytes -= m_current.size();
            m_at = 0;
            m_space.notify_one();
        }
        const std::size_t n = std::min<std::size_t>(size, m_current.size() - m_at);
        std::memcpy(to, m_current.data() + m_at, n);
        m_at += n;
        return static_cast<int>(n);
    }

private:
    static constexpr std::size_t kHeldBytes = 4u << 20;
    std::mutex m_mutex;
    std::condition_variable m_data, m_space;
    std::deque<std::string> m_chunks;
    std::size_t m_bytes = 0;
    bool m_closed = false, m_ended = false;
    std::string m_current; // the reading side's own
    std::size_t m_at = 0;
};

class MariaDbLoader : public ServerLoader {
public:
    MariaDbLoader(const std::string& url, std::string table, DbText text) : ServerLoader("MariaDB", url, std::move(table))
    {
        const UrlParts u = splitUrl(url);
        std::string socket;
        for (const auto& [k, v] : u.params)
            if (k == "socket")
                socket = v;
        m_db = mysql_init(nullptr);
        if (!m_db)
            fail("kein Speicher");
        // The user's option files may hold the password.
        mysql_optionsv(m_db, MYSQL_READ_DEFAULT_GROUP, "client");
        m_charset = text == DbText::Utf8 ? "utf8mb4" : "latin1";
        mysql_optionsv(m_db, MYSQL_SET_CHARSET_NAME, m_charset);
        // The server may ask for a file only while this load streams its
        // rows, and gets the rows whatever file it names: the handler below
        // reads no file at all.
        unsigned int localInfile = 1;
        mysql_optionsv(m_db, MYSQL_OPT_LOCAL_INFILE, &localInfile);
        mysql_set_local_infile_handler(m_db, &MariaDbLoader::streamOpen, &MariaDbLoader::streamRead,
                                       &MariaDbLoader::streamEnd, &MariaDbLoader::streamError, this);
        const unsigned port = u.port.empty() ? 0u : static_cast<unsigned>(std::strtoul(u.port.c_str(), nullptr, 10));
        if (!mysql_real_connect(m_db, u.host.empty() ? nullptr : u.host.c_str(), u.user.empty() ? nullptr : u.user.c_str(),
                                u.password.empty() ? nullptr : u.password.c_str(), u.db.empty() ? nullptr : u.db.c_str(),
                                port, socket.empty() ? nullptr : socket.c_str(), 0))
            fail(mysql_error(m_db));
        reasonsIn(text);
        // A value the column cannot hold is an error, not a warning and a
        // cut value.
        exec("SET SESSION sql_mode = CONCAT(@@sql_mode, ',STRICT_ALL_TABLES')");
    }
    ~MariaDbLoader() override
    {
        stopSender();
        if (m_stmt)
            mysql_stmt_close(m_stmt);
        if (m_db && !m_committed) {
            mysql_rollback(m_db);
            // MariaDB commits a CREATE TABLE at once: a table this load made
            // goes again with the load.
            if (m_created)
                mysql_query(m_db, ("DROP TABLE IF EXISTS " + quotedName(m_table, '`')).c_str());
        }
        if (m_db)
            mysql_close(m_db);
    }

    void open(const std::vector<std::string_view>& columns, const TableTypes& types) override
    {
        exec(createTable(columns, types, '`', SqlDialect::MySql));
        // A table that was there leaves a note.
        m_created = mysql_warning_count(m_db) == 0;
        exec("START TRANSACTION");
        m_columns = columns.size();
        m_insertHead = "INSERT INTO " + quotedName(m_table, '`') + " (" + nameList(columns, '`') + ") VALUES ";
        m_rowMarks = "(";
        for (std::size_t i = 0; i < columns.size(); ++i)
            m_rowMarks += i ? ",?" : "?";
        m_rowMarks += ")";
        // A statement takes at most 65,535 parameters.
        m_rowsPerStatement = std::clamp<std::size_t>(60000 / std::max<std::size_t>(1, columns.size()), 1, 5000);
        // The rows go as one LOAD DATA stream where the server takes one:
        // it parses them as fast as its own bulk loader does. Sent that way,
        // a value the column refuses is a warning, not an error; the
        // warnings are read before the commit.
        m_streams = queryValue("SELECT @@local_infile") == "1";
        m_load = "LOAD DATA LOCAL INFILE 'rastolin-rows' INTO TABLE " + quotedName(m_table, '`') + " CHARACTER SET "
                 + m_charset + " FIELDS TERMINATED BY '\\t' ESCAPED BY '\\\\' LINES TERMINATED BY '\\n' ("
                 + nameList(columns, '`') + ")";
    }

    std::size_t deleteRows(std::string_view dvn) override
    {
        MYSQL_STMT* st = prepare("DELETE FROM " + quotedName(m_table, '`') + " WHERE `DVN` = ?");
        unsigned long length = dvn.size();
        MYSQL_BIND bind{};
        bind.buffer_type = MYSQL_TYPE_STRING;
        bind.buffer = const_cast<char*>(dvn.data());
        bind.buffer_length = length;
        bind.length = &length;
        if (mysql_stmt_bind_param(st, &bind) || mysql_stmt_execute(st))
            failStatement(st);
        const auto n = static_cast<std::size_t>(mysql_stmt_affected_rows(st));
        mysql_stmt_close(st);
        return n;
    }

    void row(const std::vector<DbValue>& values) override
    {
        if (values.size() != m_columns)
            fail("Zeile " + std::to_string(m_rows + 1) + " hat " + std::to_string(values.size())
                 + " Werte, die Tabelle aber " + std::to_string(m_columns) + " Spalten");
        ++m_rows;
        if (m_streams) {
            if (!m_sender.joinable())
                startSender();
            appendTabbedRow(m_buffer, values);
            if (m_buffer.size() >= kChunkBytes)
                pushChunk();
            return;
        }
        for (const auto& v : values) {
            m_batch.push_back(v);
            m_batchBytes += v.text.size();
        }
        if (m_batch.size() / m_columns >= m_rowsPerStatement || m_batchBytes >= kBatchBytes)
            send();
    }

    void commit() override
    {
        if (m_sender.joinable())
            finishStream();
        send();
        if (mysql_commit(m_db))
            fail(mysql_error(m_db));
        m_committed = true;
    }

private:
    // Below the server's smallest max_allowed_packet of 16 MB.
    static constexpr std::size_t kBatchBytes = 8u << 20;
    static constexpr std::size_t kChunkBytes = 256u << 10;

    // The connection belongs to the sender from here until it is joined.
    void startSender()
    {
        m_streaming = true; // before the thread: it reads this
        m_sender = std::thread([this] {
            if (mysql_real_query(m_db, m_load.c_str(), m_load.size())) {
                m_senderError = mysql_error(m_db);
            } else {
                m_loaded = mysql_affected_rows(m_db);
                m_warnings = mysql_warning_count(m_db);
            }
            // A writer still waiting for room must learn that none comes.
            m_pipe.end();
        });
    }
    void pushChunk()
    {
        if (!m_pipe.push(std::move(m_buffer))) {
            stopSender();
            fail(m_senderError.empty() ? "die Übertragung brach ab" : m_senderError);
        }
        m_buffer.clear();
    }
    void stopSender()
    {
        if (!m_sender.joinable())
            return;
        m_pipe.end();
        m_sender.join();
    }
    void finishStream()
    {
        if (!m_buffer.empty())
            pushChunk();
        m_pipe.close();
        m_sender.join();
        if (!m_senderError.empty())
            fail(m_senderError);
        if (m_warnings)
            if (const std::string why = firstWarning(); !why.empty())
                fail(why);
        if (m_loaded != m_rows)
            fail(std::to_string(m_loaded) + " von " + std::to_string(m_rows) + " Zeilen angenommen");
    }
    // The first warning that is more than a note, as the server words it.
    std::string firstWarning()
    {
        exec("SHOW WARNINGS");
        MYSQL_RES* r = mysql_store_result(m_db);
        std::string why;
        while (MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr)
            if (row[0] && std::strcmp(row[0], "Note") != 0 && row[2]) {
                why = row[2];
                break;
            }
        mysql_free_result(r);
        return why;
    }
    std::string queryValue(const std::string& sql)
    {
        exec(sql);
        MYSQL_RES* r = mysql_store_result(m_db);
        MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr;
        std::string value = row && row[0] ? row[0] : "";
        mysql_free_result(r);
        return value;
    }

    // The client library's side of LOAD DATA LOCAL: the "file" is the pipe.
    static int streamOpen(void** state, const char*, void* self)
    {
        *state = self;
        return static_cast<MariaDbLoader*>(self)->m_streaming ? 0 : 1;
    }
    static int streamRead(void* self, char* to, unsigned int size)
    {
        return static_cast<MariaDbLoader*>(self)->m_pipe.read(to, size);
    }
    static void streamEnd(void*) {}
    static int streamError(void*, char* message, unsigned int size)
    {
        std::snprintf(message, size, "%s", "die Übertragung brach ab");
        return CR_UNKNOWN_ERROR;
    }

    void send()
    {
        const std::size_t rows = m_columns ? m_batch.size() / m_columns : 0;
        if (!rows)
            return;
        MYSQL_STMT* st = nullptr;
        if (rows == m_rowsPerStatement && m_stmt) {
            st = m_stmt;
        } else {
            std::string sql = m_insertHead;
            for (std::size_t r = 0; r < rows; ++r)
                sql.append(r ? "," : "").append(m_rowMarks);
            st = prepare(sql);
            if (rows == m_rowsPerStatement)
                m_stmt = st;
        }
        m_binds.assign(m_batch.size(), MYSQL_BIND{});
        m_lengths.resize(m_batch.size());
        m_nulls.resize(m_batch.size());
        for (std::size_t i = 0; i < m_batch.size(); ++i) {
            MYSQL_BIND& b = m_binds[i];
            m_lengths[i] = m_batch[i].text.size();
            m_nulls[i] = m_batch[i].null;
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = m_batch[i].text.data();
            b.buffer_length = m_lengths[i];
            b.length = &m_lengths[i];
            b.is_null = &m_nulls[i];
        }
        const bool failed = mysql_stmt_bind_param(st, m_binds.data()) || mysql_stmt_execute(st);
        if (failed)
            failStatement(st);
        if (st != m_stmt)
            mysql_stmt_close(st);
        m_batch.clear();
        m_batchBytes = 0;
    }

    MYSQL_STMT* prepare(const std::string& sql)
    {
        MYSQL_STMT* st = mysql_stmt_init(m_db);
        if (!st)
            fail(mysql_error(m_db));
        if (mysql_stmt_prepare(st, sql.c_str(), sql.size()))
            failStatement(st);
        return st;
    }
    void exec(const std::string& sql)
    {
        if (mysql_real_query(m_db, sql.c_str(), sql.size()))
            fail(mysql_error(m_db));
    }
    [[noreturn]] void failStatement(MYSQL_STMT* st)
    {
        const std::string why = mysql_stmt_error(st);
        if (st != m_stmt)
            mysql_stmt_close(st);
        fail(why);
    }
    MYSQL* m_db = nullptr;
    const char* m_charset = "latin1";
    bool m_streams = false, m_streaming = false;
    std::string m_load, m_buffer, m_senderError;
    RowPipe m_pipe;
    std::thread m_sender;
    unsigned long long m_loaded = 0;
    unsigned int m_warnings = 0;
    MYSQL_STMT* m_stmt = nullptr;
    bool m_created = false, m_committed = false;
    std::size_t m_columns = 0, m_rows = 0, m_rowsPerStatement = 1, m_batchBytes = 0;
    std::string m_insertHead, m_rowMarks;
    std::vector<DbValue> m_batch;
    std::vector<MYSQL_BIND> m_binds;
    std::vector<unsigned long> m_lengths;
    std::vector<my_bool> m_nulls;
};

class SqliteRowLoader : public RowLoader {
public:
    SqliteRowLoader(std::string path, std::string table) : m_path(std::move(path)), m_table(std::move(table)) {}

    void open(const std::vector<std::string_view>& columns, const TableTypes& types) override
    {
        // SQLite's own names for the affinities; dates are ISO text.
        std::vector<std::string> declared;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const ColumnType t = typingOf(types, i).type;
            declared.emplace_back(t == ColumnType::Integer ? "INTEGER" : t == ColumnType::Decimal ? "NUMERIC" : "TEXT");
        }
        // A database that was not there is loaded under a temporary name and
        // appears with the files, or not at all.
        std::string file;
        struct stat st {};
        if (::stat(m_path.c_str(), &st) != 0 && errno == ENOENT)
            file = m_fresh.addNamed(m_path, "Die Datenbank");
        m_loader.emplace(m_path, m_table, columns, file, declared);
    }
    void joinCommit(StagedFiles& files) override
    {
        if (!m_loader || !m_loader->fresh())
            return;
        m_loader->commit();
        files.merge(std::move(m_fresh));
    }
    std::size_t deleteRows(std::string_view dvn) override { return m_loader->deleteWhere("DVN", dvn); }
    void row(const std::vector<DbValue>& values) override
    {
        m_pointers.clear();
        for (const auto& v : values)
            m_pointers.push_back(v.null ? nullptr : &v.text);
        m_loader->row(m_pointers);
    }
    void commit() override
    {
        if (m_loader)
            m_loader->commit();
    }

private:
    std::string m_path, m_table;
    StagedFiles m_fresh;
    std::optional<SqliteLoader> m_loader;
    std::vector<const std::string*> m_pointers;
};

} // namespace

std::string maskPassword(std::string_view url)
{
    return masked(std::string(url), passwordsIn(url));
}

std::unique_ptr<RowLoader> serverLoader(const std::string& url, const std::string& table, DbText text)
{
    if (url.compare(0, 10, "mariadb://") == 0)
        return std::make_unique<MariaDbLoader>(url, table, text);
    return std::make_unique<PostgresLoader>(url, table, text);
}

std::unique_ptr<RowLoader> sqliteRowLoader(const std::string& path, const std::string& table)
{
    return std::make_unique<SqliteRowLoader>(path, table);
}

void LoadStage::line(Line l)
{
    if (!m_started) {
        m_started = true;
        const auto names = splitColumnList(l.view());
        m_names.assign(names.begin(), names.end());
        m_loader->open(names, m_types);
        return;
    }
    ++m_row;
    if (!splitRow(l.view(), m_fields))
        throw Error("Die Datenzeile " + std::to_string(m_row)
                    + " besteht nicht aus Feldern in Anführungszeichen und lässt sich nicht in die Datenbank laden.");
    // The rows of this report carry its DVN; those of other reports stay.
    if (m_replace && !m_replaced)
        replaceOnce(m_fields.size() > 1 ? std::string_view(m_fields[1]) : std::string_view(m_dvn));
    m_values.resize(m_fields.size());
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        DbValue& v = m_values[i];
        const ColumnTyping typing = typingOf(m_types, i);
        const SqlValue got = sqlValue(m_fields[i], typing, m_types.mark, v.text);
        if (got == SqlValue::NotOfType)
            throw Error(notOfTypeMessage(i < m_names.size() ? std::string_view(m_names[i]) : std::string_view(), i,
                                         m_row, typing, m_fields[i], m_text));
        v.null = got == SqlValue::Null;
    }
    m_loader->row(m_values);
}

void LoadStage::replaceOnce(std::string_view dvn)
{
    m_replaced = true;
    m_deleted = m_loader->deleteRows(dvn);
}

void LoadStage::finish()
{
    if (m_started && m_replace && !m_replaced)
        replaceOnce(m_dvn);
    done();
}

void LoadStage::joinCommit(StagedFiles& files)
{
    if (m_started)
        m_loader->joinCommit(files);
}

void LoadStage::commit()
{
    if (m_started)
        m_loader->commit();
}

} // namespace rastolin
