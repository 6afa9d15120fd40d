#include "output/load/postgres/PostgresLoader.h"

#include "output/load/ServerLoader.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace rastolin {

namespace {

class PostgresLoader : public ServerLoader {
public:
    PostgresLoader(const DbTarget& target, const LoaderSettings& settings)
        : ServerLoader("PostgreSQL", target, settings.table), m_conn(PQconnectdb(target.url.c_str()))
    {
        if (!m_conn || PQstatus(m_conn.get()) != CONNECTION_OK)
            fail(m_conn ? PQerrorMessage(m_conn.get()) : "kein Speicher");
        // CREATE TABLE IF NOT EXISTS tells of a table that exists: no news here.
        PQsetNoticeProcessor(m_conn.get(), [](void*, const char*) {}, nullptr);
        if (PQsetClientEncoding(m_conn.get(), settings.text == DbText::Utf8 ? "UTF8" : "WIN1252") != 0)
            fail(PQerrorMessage(m_conn.get()));
        reasonsIn(settings.text);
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
        PGresult* r = PQexecParams(m_conn.get(), sql.c_str(), 1, nullptr, values, nullptr, nullptr, 0);
        if (!r || PQresultStatus(r) != PGRES_COMMAND_OK)
            check(r, PGRES_COMMAND_OK);
        const std::size_t n = std::strtoull(PQcmdTuples(r), nullptr, 10);
        PQclear(r);
        return n;
    }

    void row(const std::vector<DbValue>& values) override
    {
        if (!m_copying) {
            check(PQexec(m_conn.get(), m_copy.c_str()), PGRES_COPY_IN);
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
            if (PQputCopyEnd(m_conn.get(), nullptr) != 1)
                fail(PQerrorMessage(m_conn.get()));
            check(PQgetResult(m_conn.get()), PGRES_COMMAND_OK);
            while (PGresult* r = PQgetResult(m_conn.get()))
                PQclear(r);
            m_copying = false;
        }
        exec("COMMIT");
    }

private:
    static constexpr std::size_t kSendBytes = 256u << 10;

    void send()
    {
        if (!m_buffer.empty() && PQputCopyData(m_conn.get(), m_buffer.data(), static_cast<int>(m_buffer.size())) != 1)
            fail(PQerrorMessage(m_conn.get()));
        m_buffer.clear();
    }
    void exec(const std::string& sql) { check(PQexec(m_conn.get(), sql.c_str()), PGRES_COMMAND_OK); }
    void check(PGresult* r, ExecStatusType wanted)
    {
        if (r && PQresultStatus(r) == wanted) {
            PQclear(r);
            return;
        }
        const std::string why = r ? PQresultErrorMessage(r) : PQerrorMessage(m_conn.get());
        PQclear(r);
        fail(why);
    }
    // Without COMMIT the server rolls the transaction back when the
    // connection ends.
    struct Finish {
        void operator()(PGconn* c) const { PQfinish(c); }
    };
    std::unique_ptr<PGconn, Finish> m_conn;
    std::string m_copy;
    bool m_copying = false;
    std::string m_buffer;
};

} // namespace

std::unique_ptr<RowLoader> openPostgresLoader(const DbTarget& target, const LoaderSettings& settings)
{
    return std::make_unique<PostgresLoader>(target, settings);
}

} // namespace rastolin
