#include "output/load/mariadb/MariaDbLoader.h"

#include "output/load/ServerLoader.h"

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace rastolin {

namespace {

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
    MariaDbLoader(const DbTarget& target, const LoaderSettings& settings)
        : ServerLoader("MariaDB", target, settings)
    {
        m_db = mysql_init(nullptr);
        if (!m_db)
            fail("kein Speicher");
        try {
            connect(target, settings.text);
        } catch (...) {
            // The destructor does not run for an object never made.
            mysql_close(m_db);
            throw;
        }
    }
    ~MariaDbLoader() override
    {
        stopSender();
        if (m_stmt)
            mysql_stmt_close(m_stmt);
        // A table this load made stays, empty: dropping it could take rows
        // another load has put in since (see keepsCreatedTable).
        if (m_db && !m_committed)
            mysql_rollback(m_db);
        if (m_db)
            mysql_close(m_db);
    }

    TableFound open(const std::vector<std::string_view>& columns, const TableTypes& types) override
    {
        // Held by the session until it ends: the next load into the table
        // waits here, before it creates, deletes or counts anything.
        const std::string lock = "CONCAT('rastolin ', SHA1(CONCAT_WS('.', DATABASE(), " + textLiteral(m_table) + ")))";
        if (queryValue("SELECT GET_LOCK(" + lock + ", 31536000)") != "1")
            fail("die Sperre für die Tabelle ließ sich nicht nehmen");
        TableFound found;
        found.caseBlindNames = true;
        found.columns = tableColumns();
        // A table without columns is none: MariaDB has no such tables.
        found.created = found.columns.empty();
        if (found.created) {
            exec(createTable(columns, types, '`', SqlDialect::MySql));
            keepsCreatedTable();
        }
        exec("START TRANSACTION");
        m_columns = columns.size();
        m_insertHead = std::string("INSERT INTO ").append(quotedName(m_table, '`')).append(" (");
        m_insertHead.append(nameList(columns, '`')).append(") VALUES ");
        std::string marks(1, '(');
        for (std::size_t i = 0; i < columns.size(); ++i)
            marks += i ? ",?" : "?";
        m_rowMarks = std::move(marks) + ")";
        // A statement takes at most 65,535 parameters.
        m_rowsPerStatement = std::clamp<std::size_t>(60000 / std::max<std::size_t>(1, columns.size()), 1, 5000);
        // The rows go as one LOAD DATA stream where the server takes one:
        // it parses them as fast as its own bulk loader does. Sent that way,
        // a value the column refuses is a warning, not an error; the
        // warnings are read before the commit.
        m_streams = queryValue("SELECT @@local_infile") == "1";
        m_load = "LOAD DATA LOCAL INFILE 'rastolin-rows' INTO TABLE " + quotedName(m_table, '`') + " CHARACTER SET "
                 + m_charset + " FIELDS TERMINATED BY '\\t' ESCAPED BY '\\\\' LINES TERMINATED BY '\\n' ("
                 + nameList(columns, '`') + ")";        return found;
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

    std::size_t countRows(std::string_view dvn) override
    {
        return std::strtoull(queryValue("SELECT COUNT(*) FROM " + quotedName(m_table, '`') + " WHERE `DVN` = "
                                        + textLiteral(dvn))
                                 .c_str(),
                             nullptr, 10);
    }

    void finishRows() override
    {
        if (m_sender.joinable())
            finishStream();
        send();
    }

    void commit() override
    {
        if (mysql_commit(m_db)) {
            const unsigned error = mysql_errno(m_db);
            if (error == CR_SERVER_LOST || error == CR_SERVER_GONE_ERROR)
                failInDoubt(mysql_error(m_db));
            fail(mysql_error(m_db));
        }
        m_committed = true;
    }

private:
    void connect(const DbTarget& target, DbText text)
    {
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
        const std::string socket = target.param("socket");
        const unsigned port = target.port.empty() ? 0u : static_cast<unsigned>(std::strtoul(target.port.c_str(), nullptr, 10));
        auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
        if (!mysql_real_connect(m_db, orNull(target.host), orNull(target.user), orNull(target.password),
                                orNull(target.database), port, orNull(socket), 0))
            fail(mysql_error(m_db));
        reasonsIn(text);
        // A value the column cannot hold is an error, not a warning and a
        // cut value.
        exec("SET SESSION sql_mode = CONCAT(@@sql_mode, ',STRICT_ALL_TABLES')");
    }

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
    // Text as a literal that no sql_mode reads otherwise: its bytes in hex,
    // read in the connection's character set.
    std::string textLiteral(std::string_view text) const
    {
        static const char hex[] = "0123456789ABCDEF";
        std::string s = "CONVERT(X'";
        for (const char c : text) {
            s += hex[static_cast<unsigned char>(c) >> 4];
            s += hex[static_cast<unsigned char>(c) & 15];
        }
        return s + "' USING " + m_charset + ")";
    }
    std::vector<TableColumn> tableColumns()
    {
        exec("SELECT COLUMN_NAME, DATA_TYPE, COLUMN_TYPE, IS_NULLABLE = 'NO' AND COLUMN_DEFAULT IS NULL AND EXTRA = '' "
             "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = CONVERT("
             + textLiteral(m_table) + " USING utf8mb3) COLLATE utf8mb3_bin ORDER BY ORDINAL_POSITION");
        MYSQL_RES* r = mysql_store_result(m_db);
        std::vector<TableColumn> columns;
        while (MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr) {
            TableColumn c;
            c.name = row[0] ? row[0] : "";
            const std::string type = row[1] ? row[1] : "";
            c.kind = kindOf(type);
            c.declared = row[2] ? row[2] : type;
            c.required = row[3] && std::string_view(row[3]) == "1";
            columns.push_back(std::move(c));
        }
        mysql_free_result(r);
        return columns;
    }
    static TableColumn::Kind kindOf(const std::string& type)
    {
        for (const char* t : {"tinyint", "smallint", "mediumint", "int", "bigint", "decimal", "float", "double", "bit"})
            if (type == t)
                return TableColumn::Kind::Number;
        for (const char* t : {"date", "datetime", "timestamp", "time", "year"})
            if (type == t)
                return TableColumn::Kind::Date;
        for (const char* t : {"char", "varchar", "tinytext", "text", "mediumtext", "longtext", "enum", "set"})
            if (type == t)
                return TableColumn::Kind::Text;
        return TableColumn::Kind::Other;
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
    bool m_committed = false;
    std::size_t m_columns = 0, m_rows = 0, m_rowsPerStatement = 1, m_batchBytes = 0;
    std::string m_insertHead, m_rowMarks;
    std::vector<DbValue> m_batch;
    std::vector<MYSQL_BIND> m_binds;
    std::vector<unsigned long> m_lengths;
    std::vector<my_bool> m_nulls;
};

} // namespace

std::unique_ptr<RowLoader> openMariaDbLoader(const DbTarget& target, const LoaderSettings& settings)
{
    return std::make_unique<MariaDbLoader>(target, settings);
}

} // namespace rastolin
