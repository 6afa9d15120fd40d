/*
 * Loads rows through one libpq connection and one transaction, which open begins and commit ends.
 * Rows gather as tabbed text in a buffer that goes out in chunks through a COPY started by the
 * first row. While that COPY runs the connection takes no other statement, so deleteRows and
 * countRows belong before the first row or after finishRows. Results pass through check, run or
 * query, which turn an unexpected status into a failure with the server's own words.
 */
#include "output/load/postgres/PostgresLoader.h"

#include "output/load/ServerLoader.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace rastolin {

namespace {

class PostgresLoader : public ServerLoader {
public:
    PostgresLoader(const DbTarget& target, const LoaderSettings& settings)
        : ServerLoader("PostgreSQL", target, settings), m_conn(PQconnectdb(target.url.c_str()))
    {
        // A failed connect still yields a connection object that holds the reason; a null one
        // means memory ran out. m_conn is already built here, so it is closed even if the
        // constructor throws.
        if (!m_conn || PQstatus(m_conn.get()) != CONNECTION_OK)
            fail(m_conn ? PQerrorMessage(m_conn.get()) : "kein Speicher");
        // CREATE TABLE IF NOT EXISTS tells of a table that exists: no news here.
        PQsetNoticeProcessor(m_conn.get(), [](void*, const char*) {}, nullptr);
        if (PQsetClientEncoding(m_conn.get(), settings.text == DbText::Utf8 ? "UTF8" : "WIN1252") != 0)
            fail(PQerrorMessage(m_conn.get()));
        reasonsIn(settings.text);
    }

    TableFound open(const std::vector<std::string_view>& columns, const TableTypes& types) override
    {
        // The advisory lock, a newly created table and the rows all hang on this transaction, so a
        // rollback undoes them together.
        exec("BEGIN");
        const std::string table = quotedName(m_table, '"');
        // Held to the end of the transaction: the next load into the table
        // waits here, before it creates the table (two sessions creating one
        // table collide in the catalogue) and before it deletes or counts.
        query("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", {"rastolin " + table});
        TableFound found;
        // to_regclass answers NULL for a missing table, where a cast to regclass would raise an
        // error and abort the transaction. It parses its text as an identifier, so the quoted name
        // keeps its upper case.
        found.created = query("SELECT to_regclass($1) IS NULL", {table}) == "t";
        if (found.created)
            exec(createTable(columns, types, '"', SqlDialect::Standard));
        // Orders this load also behind writers of other programs.
        exec("LOCK TABLE " + table + " IN SHARE ROW EXCLUSIVE MODE");
        // Read under the table lock, so no other session can alter the columns between this check
        // and the rows.
        if (!found.created)
            found.columns = tableColumns(table);
        // Only the text is made here; the COPY starts with the first row, which leaves the
        // connection free for deleting and counting. The column list ties fields to names, so the
        // table may order its columns differently or have more of them.
        m_copy = "COPY " + table + " (" + nameList(columns, '"') + ") FROM STDIN";
        return found;
    }

    std::size_t deleteRows(std::string_view dvn) override
    {
        PGresult* r = run("DELETE FROM " + quotedName(m_table, '"') + " WHERE \"DVN\" = $1", {std::string(dvn)},
                          PGRES_COMMAND_OK);
        // The count arrives as decimal text owned by the result, so it is converted before the
        // clear.
        const std::size_t n = std::strtoull(PQcmdTuples(r), nullptr, 10);
        PQclear(r);
        return n;
    }

    std::size_t countRows(std::string_view dvn) override
    {
        return std::strtoull(
            query("SELECT count(*) FROM " + quotedName(m_table, '"') + " WHERE \"DVN\" = $1", {std::string(dvn)})
                .c_str(),
            nullptr, 10);
    }

    void row(const std::vector<DbValue>& values) override
    {
        if (!m_copying) {
            check(PQexec(m_conn.get(), m_copy.c_str()), PGRES_COPY_IN);
            m_copying = true;
        }
        appendTabbedRow(m_buffer, values);
        // The size is looked at after a whole row is appended, so a chunk can exceed 262,144 bytes
        // by part of a row.
        if (m_buffer.size() >= kSendBytes)
            send();
    }

    void finishRows() override
    {
        // A load without rows never started a COPY and has none to end; the constraints are still
        // checked below.
        if (m_copying) {
            send();
            if (PQputCopyEnd(m_conn.get(), nullptr) != 1)
                fail(PQerrorMessage(m_conn.get()));
            // Ending the COPY only queues the end mark. Whether the server took the rows shows in
            // this result, and the connection accepts new statements only after PQgetResult has
            // returned null.
            check(PQgetResult(m_conn.get()), PGRES_COMMAND_OK);
            while (PGresult* r = PQgetResult(m_conn.get()))
                PQclear(r);
            m_copying = false;
        }
        // Deferred constraints would otherwise speak only at the commit.
        exec("SET CONSTRAINTS ALL IMMEDIATE");
    }

    void commit() override
    {
        PGresult* r = PQexec(m_conn.get(), "COMMIT");
        // For a transaction that has already failed, the server answers COMMIT with a successful
        // status but the tag ROLLBACK, so the status alone would report rows as stored that are
        // gone.
        const bool committed = r && PQresultStatus(r) == PGRES_COMMAND_OK && std::string_view(PQcmdStatus(r)) == "COMMIT";
        const std::string why = r && PQresultStatus(r) != PGRES_COMMAND_OK ? PQresultErrorMessage(r)
                                                                           : PQerrorMessage(m_conn.get());
        PQclear(r);
        if (committed)
            return;
        // If the connection broke, the server may have committed before its answer was lost, so
        // neither success nor rollback can be claimed.
        if (PQstatus(m_conn.get()) == CONNECTION_BAD)
            failInDoubt(why);
        fail(why.empty() ? "die Transaktion wurde zurückgerollt" : why);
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
    // Takes over the result and clears it on either path, so callers must not use it afterwards.
    // The message is copied first because it lives inside the result.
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
    // A statement with text parameters; its result, which the caller clears.
    PGresult* run(const std::string& sql, const std::vector<std::string>& params, ExecStatusType wanted)
    {
        // These pointers borrow from params, which outlives the call. The final 0 asks for results
        // as text, which is why callers compare booleans with "t".
        std::vector<const char*> values;
        for (const auto& p : params)
            values.push_back(p.c_str());
        PGresult* r = PQexecParams(m_conn.get(), sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                   nullptr, nullptr, 0);
        // With a null result or a wrong status, check always ends in fail, so a result returned
        // below has the wanted status.
        if (!r || PQresultStatus(r) != wanted)
            check(r, wanted);
        return r;
    }
    // The first value of the first row, or "" for none or NULL.
    std::string query(const std::string& sql, const std::vector<std::string>& params)
    {
        PGresult* r = run(sql, params, PGRES_TUPLES_OK);
        std::string value = PQntuples(r) > 0 && !PQgetisnull(r, 0, 0) ? PQgetvalue(r, 0, 0) : "";
        PQclear(r);
        return value;
    }
    std::vector<TableColumn> tableColumns(const std::string& table)
    {
        // A column counts as required if it is NOT NULL and has no default, identity or generated
        // value to fill it. Dropped columns stay in the catalogue and system columns have negative
        // numbers, so both are filtered out.
        PGresult* r = run("SELECT a.attname, t.typcategory, format_type(a.atttypid, a.atttypmod), a.attnotnull AND NOT "
                          "a.atthasdef AND a.attidentity = '' AND a.attgenerated = '' FROM pg_attribute a JOIN pg_type "
                          "t ON t.oid = a.atttypid WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT "
                          "a.attisdropped ORDER BY a.attnum",
                          {table}, PGRES_TUPLES_OK);
        std::vector<TableColumn> columns;
        for (int i = 0; i < PQntuples(r); ++i) {
            TableColumn c;
            c.name = PQgetvalue(r, i, 0);
            const std::string_view category = PQgetvalue(r, i, 1);
            // A boolean column, for example, has category B and becomes Other, which tableProblem
            // lets through.
            c.kind = category == "N"   ? TableColumn::Kind::Number
                     : category == "D" ? TableColumn::Kind::Date
                     : category == "S" ? TableColumn::Kind::Text
                                       : TableColumn::Kind::Other;
            c.declared = PQgetvalue(r, i, 2);
            c.required = std::string_view(PQgetvalue(r, i, 3)) == "t";
            columns.push_back(std::move(c));
        }
        PQclear(r);
        return columns;
    }
    // Without COMMIT the server rolls the transaction back when the
    // connection ends.
    struct Finish {
        void operator()(PGconn* c) const { PQfinish(c); }
    };
    std::unique_ptr<PGconn, Finish> m_conn;
    std::string m_copy;
    // True from the start of the COPY until its last result is read.
    bool m_copying = false;
    std::string m_buffer;
};

} // namespace

std::unique_ptr<RowLoader> openPostgresLoader(const DbTarget& target, const LoaderSettings& settings)
{
    return std::make_unique<PostgresLoader>(target, settings);
}

} // namespace rastolin
