// One table of load cases, run against every engine: an SQLite file always,
// a PostgreSQL or MariaDB server where RASTOLIN_TEST_POSTGRESQL or
// RASTOLIN_TEST_MARIADB holds its URL (scripts/check-databases.sh starts
// throw-away servers and sets both). The rows go the way a job sends them:
// result lines through the load stage and the engine's loader; they are read
// back through a connection of the test's own.
#include "TestUtil.h"
#include "output/load/Engines.h"
#include "output/load/LoadStage.h"
#include "output/load/Loaders.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#ifdef RASTOLIN_WITH_POSTGRESQL
#include <libpq-fe.h>
#endif
#ifdef RASTOLIN_WITH_MARIADB
#include <mysql.h>
#endif

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>

using namespace rastolin;

namespace rastolin {
void PrintTo(SqlDatabase engine, std::ostream* os)
{
    *os << (engine == SqlDatabase::Sqlite ? "SQLite" : engine == SqlDatabase::PostgreSql ? "PostgreSQL" : "MariaDB");
}
} // namespace rastolin

namespace {

using Cell = std::optional<std::string>; // none: NULL
using Rows = std::vector<std::vector<Cell>>;

const std::string kTable = "Ladetest";

// The test's own connection: SQL that prepares a table, and rows read back
// as text, sorted, so that no engine's order of rows matters.
class Reader {
public:
    virtual ~Reader() = default;
    // The error, or "" when the SQL ran.
    virtual std::string exec(const std::string& sql) = 0;
    virtual Rows rows(const std::string& select) = 0;
};

class SqliteReader : public Reader {
public:
    explicit SqliteReader(const std::string& path) { sqlite3_open(path.c_str(), &m_db); }
    ~SqliteReader() override { sqlite3_close(m_db); }
    std::string exec(const std::string& sql) override
    {
        char* error = nullptr;
        const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
        std::string message = rc == SQLITE_OK ? "" : error ? error : "error";
        sqlite3_free(error);
        return message;
    }
    Rows rows(const std::string& select) override
    {
        Rows out;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db, select.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            std::vector<Cell> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                row.push_back(p ? Cell(std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, c)))) : Cell());
            }
            out.push_back(row);
        }
        sqlite3_finalize(st);
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

#ifdef RASTOLIN_WITH_POSTGRESQL
class PostgresReader : public Reader {
public:
    explicit PostgresReader(const std::string& url) : m_conn(PQconnectdb(url.c_str()))
    {
        EXPECT_EQ(PQstatus(m_conn), CONNECTION_OK) << PQerrorMessage(m_conn);
        PQsetClientEncoding(m_conn, "UTF8");
        PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
    }
    ~PostgresReader() override { PQfinish(m_conn); }
    std::string exec(const std::string& sql) override
    {
        PGresult* r = PQexec(m_conn, sql.c_str());
        const auto status = PQresultStatus(r);
        std::string message = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? "" : PQresultErrorMessage(r);
        PQclear(r);
        return message;
    }
    Rows rows(const std::string& select) override
    {
        Rows out;
        PGresult* r = PQexec(m_conn, select.c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r);
        for (int i = 0; i < PQntuples(r); ++i) {
            std::vector<Cell> row;
            for (int c = 0; c < PQnfields(r); ++c)
                row.push_back(PQgetisnull(r, i, c) ? Cell() : Cell(std::string(PQgetvalue(r, i, c),
                                                                                static_cast<std::size_t>(PQgetlength(r, i, c)))));
            out.push_back(row);
        }
        PQclear(r);
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    PGconn* m_conn;
};
#endif

#ifdef RASTOLIN_WITH_MARIADB
class MariaDbReader : public Reader {
public:
    explicit MariaDbReader(const DbTarget& t) : m_db(mysql_init(nullptr))
    {
        mysql_optionsv(m_db, MYSQL_READ_DEFAULT_GROUP, "client");
        mysql_optionsv(m_db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        const std::string socket = t.param("socket");
        auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
        EXPECT_TRUE(mysql_real_connect(m_db, orNull(t.host), orNull(t.user), orNull(t.password), orNull(t.database),
                                       t.port.empty() ? 0u : static_cast<unsigned>(std::stoul(t.port)), orNull(socket), 0))
            << mysql_error(m_db);
    }
    ~MariaDbReader() override { mysql_close(m_db); }
    std::string exec(const std::string& sql) override
    {
        if (mysql_real_query(m_db, sql.c_str(), sql.size()))
            return mysql_error(m_db);
        mysql_free_result(mysql_store_result(m_db));
        return "";
    }
    Rows rows(const std::string& select) override
    {
        Rows out;
        EXPECT_EQ(mysql_real_query(m_db, select.c_str(), select.size()), 0) << mysql_error(m_db);
        MYSQL_RES* r = mysql_store_result(m_db);
        while (MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr) {
            const unsigned long* lengths = mysql_fetch_lengths(r);
            std::vector<Cell> cells;
            for (unsigned c = 0; c < mysql_num_fields(r); ++c)
                cells.push_back(row[c] ? Cell(std::string(row[c], lengths[c])) : Cell());
            out.push_back(cells);
        }
        mysql_free_result(r);
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    MYSQL* m_db;
};
#endif

// How a case loads its lines.
struct Load {
    TableTypes types{};
    bool replace = false;
    std::string dvn = "Mai_lst";
    bool commit = true;
    TextCode text = TextCode::Utf8;            // of the lines
    DbText loaderText = DbText::Utf8;          // of the connection
    std::string table = "Ladetest";            // in the connection's text
};

class Engines : public testing::TestWithParam<SqlDatabase> {
protected:
    void SetUp() override
    {
        registerBuiltEngines();
        const SqlDatabase engine = GetParam();
        if (engine == SqlDatabase::Sqlite) {
            m_target = DbTarget::sqliteFile(m_dir.file("lohn.db"));
        } else {
            const char* variable = engine == SqlDatabase::PostgreSql ? "RASTOLIN_TEST_POSTGRESQL" : "RASTOLIN_TEST_MARIADB";
            const char* url = std::getenv(variable);
            if (!url || !*url)
                GTEST_SKIP() << "no server: " << variable << " is not set (scripts/check-databases.sh sets it)";
            m_target = parseDbTarget(url);
        }
        if (const auto missing = engineMissing(m_target))
            GTEST_SKIP() << *missing;
        if (engine == SqlDatabase::Sqlite)
            return; // the file is made by the first load, or by reader()
        ASSERT_EQ(reader().exec("DROP TABLE IF EXISTS " + name(kTable)), "");
    }

    Reader& reader()
    {
        if (!m_reader) {
            switch (GetParam()) {
            case SqlDatabase::Sqlite: m_reader = std::make_unique<SqliteReader>(m_target.path); break;
#ifdef RASTOLIN_WITH_POSTGRESQL
            case SqlDatabase::PostgreSql: m_reader = std::make_unique<PostgresReader>(m_target.url); break;
#endif
#ifdef RASTOLIN_WITH_MARIADB
            case SqlDatabase::MariaDb: m_reader = std::make_unique<MariaDbReader>(m_target); break;
#endif
            default: ADD_FAILURE() << "no reader for this engine";
            }
        }
        return *m_reader;
    }

    // A name in the engine's quotes.
    std::string name(const std::string& n) const
    {
        const char q = GetParam() == SqlDatabase::MariaDb ? '`' : '"';
        return q + n + q;
    }
    Rows select(const std::string& columns) { return reader().rows("SELECT " + columns + " FROM " + name(kTable)); }
    bool tableThere()
    {
        if (GetParam() == SqlDatabase::Sqlite && !std::filesystem::exists(m_target.path))
            return false;
        return reader().exec("SELECT 1 FROM " + name(kTable)).empty();
    }

    // Result lines, the column list first, sent as a job sends them; the
    // load waits for its commit.
    std::unique_ptr<LoadStage> start(std::vector<std::string> lines, const Load& how = {})
    {
        const LoaderSettings loader{.table = how.table, .text = how.loaderText};
        auto stage = std::make_unique<LoadStage>(
            openRowLoader(m_target, loader), how.types,
            LoadStageOptions{.replace = how.replace, .dvn = how.dvn, .text = how.text, .loader = loader});
        for (auto& l : lines)
            stage->line(Line{l.data(), l.size(), true, false});
        stage->finish();
        return stage;
    }
    // The commit as a job makes it: the database's verdict, then the commit
    // inside that of the files (here none).
    static void commit(LoadStage& stage)
    {
        stage.finishRows();
        StagedFiles files;
        stage.joinCommit(files);
        files.commit();
    }
    // The lines loaded and, unless told otherwise, committed; the message of
    // the failure, or "".
    std::string load(std::vector<std::string> lines, const Load& how = {})
    {
        try {
            const auto stage = start(std::move(lines), how);
            if (how.commit)
                commit(*stage);
            m_deleted = stage->rowsDeleted();
            m_earlier = stage->rowsEarlier();
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }
    // SQL that makes the table with columns, each a name and a type per
    // engine: SQLite's, PostgreSQL's, MariaDB's.
    using ColumnDdl = std::tuple<std::string, std::string, std::string, std::string>;
    void makeTable(const std::vector<ColumnDdl>& columns)
    {
        std::string sql = "CREATE TABLE " + name(kTable) + " (";
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const auto& [column, lite, pg, my] = columns[i];
            sql += (i ? ", " : "") + name(column) + " "
                   + (GetParam() == SqlDatabase::Sqlite       ? lite
                      : GetParam() == SqlDatabase::PostgreSql ? pg
                                                              : my);
        }
        ASSERT_EQ(reader().exec(sql + ")"), "");
    }

    test::TempDir m_dir;
    DbTarget m_target;
    std::unique_ptr<Reader> m_reader;
    std::size_t m_deleted = 0, m_earlier = 0;
};

std::vector<Cell> cells(std::initializer_list<const char*> values)
{
    std::vector<Cell> row;
    for (const char* v : values)
        row.push_back(v ? Cell(v) : Cell());
    return row;
}

const std::vector<std::string> kColumns{"Sel,DVN,NR,NAME,ORDER"};

} // namespace

// Quotes, a statement's end, backslashes and tabs (the escapes of the
// servers' bulk paths), an umlaut, an empty value: each stored as its bytes,
// under names a database reserves.
TEST_P(Engines, ValuesArriveAsTheirBytes)
{
    ASSERT_EQ(load({kColumns[0], R"("","Mai_lst","1","M)" "\xc3\xbc" R"(ller ""; DROP TABLE x; --","C:\t\")",
                    "\"\",\"Mai_lst\",\"2\",\"a\tb\\\\N\",\"\\\\\"", R"("","Mai_lst","3","","")"}),
              "");
    EXPECT_EQ(select(name("NR") + ", " + name("NAME") + ", " + name("ORDER")),
              (Rows{cells({"1", "M\xc3\xbcller \"; DROP TABLE x; --", "C:\\t\\"}), cells({"2", "a\tb\\\\N", "\\\\"}),
                    cells({"3", "", ""})}));
}

// The columns are matched by name in a table that has them in another order
// and more besides; a second load adds to the first.
TEST_P(Engines, RowsJoinTheTableTheyFindByColumnName)
{
    ASSERT_EQ(reader().exec("CREATE TABLE " + name(kTable) + " (" + name("ORDER") + " TEXT, " + name("Extra")
                            + " TEXT, " + name("NAME") + " TEXT, " + name("NR") + " TEXT, " + name("DVN") + " TEXT, "
                            + name("Sel") + " TEXT)"),
              "");
    ASSERT_EQ(load({kColumns[0], R"("","Mai_lst","1","Meier","a")"}), "");
    ASSERT_EQ(load({kColumns[0], R"("","Juni_lst","2","Huber","b")"}), "");
    EXPECT_EQ(select(name("NR") + ", " + name("NAME") + ", " + name("ORDER") + ", " + name("Extra")),
              (Rows{cells({"1", "Meier", "a", nullptr}), cells({"2", "Huber", "b", nullptr})}));
}

// Rows sent but not committed leave nothing: neither rows in a table that
// was there, nor a table (or, for SQLite, a file) that was not; MariaDB
// commits a CREATE TABLE at once, and keeps that table, empty.
TEST_P(Engines, NothingStaysWithoutTheCommit)
{
    ASSERT_EQ(load({kColumns[0], R"("","Mai_lst","1","Meier","a")"}, {.commit = false}), "");
    if (GetParam() == SqlDatabase::MariaDb) {
        EXPECT_EQ(select(name("NR")), Rows{});
    } else {
        EXPECT_FALSE(tableThere());
    }
    m_reader.reset();

    ASSERT_EQ(load({kColumns[0], R"("","Mai_lst","1","Meier","a")"}), "");
    ASSERT_EQ(load({kColumns[0], R"("","Mai_lst","2","Huber","b")"}, {.commit = false}), "");
    EXPECT_EQ(select(name("NR")), Rows{cells({"1"})});
}

// Whatever refuses the rows, at the first row or only at the end of the
// rows, the database stays as it was and the message says so.
TEST_P(Engines, ARefusedLoadLeavesTheDatabaseAsItWas)
{
    // NAME holds at most five characters.
    const std::string shortName = GetParam() == SqlDatabase::Sqlite ? "TEXT CHECK (length(\"NAME\") <= 5)" : "VARCHAR(5)";
    ASSERT_EQ(reader().exec("CREATE TABLE " + name(kTable) + " (" + name("Sel") + " TEXT, " + name("DVN") + " TEXT, "
                            + name("NR") + " TEXT, " + name("NAME") + " " + shortName + ", " + name("ORDER") + " TEXT)"),
              "");
    ASSERT_EQ(reader().exec("INSERT INTO " + name(kTable) + " (" + name("NR") + ") VALUES ('vorher')"), "");
    const std::vector<std::vector<std::string>> refused{
        {kColumns[0], R"("","Mai_lst","1","Meier","a")", R"("","Mai_lst","2","Schmidtbauer","b")"},
        {kColumns[0], R"("","Mai_lst","1","Meier","a")", R"("","Mai_lst","2","Huber")"},
    };
    for (const auto& lines : refused) {
        const std::string message = load(lines);
        EXPECT_NE(message.find("Die Datenbank bleibt unverändert."), std::string::npos) << lines[1] << ": " << message;
        EXPECT_EQ(select(name("NR")), Rows{cells({"vorher"})}) << lines.back();
    }
}

// With --replace the rows that carry this report's DVN go first, in the same
// transaction, those of other reports stay; a report without rows still
// takes its earlier rows away.
TEST_P(Engines, ReplaceTakesOnlyThisReportsRows)
{
    ASSERT_EQ(load({kColumns[0], R"("","Mai_lst","1","a","")", R"("","Mai_lst","2","b","")"}), "");
    ASSERT_EQ(load({kColumns[0], R"("","Juni_lst","3","c","")"}, {.dvn = "Juni_lst"}), "");
    ASSERT_EQ(load({kColumns[0], R"("","Mai_lst","4","d","")"}, {.replace = true}), "");
    EXPECT_EQ(m_deleted, 2u);
    EXPECT_EQ(select(name("DVN") + ", " + name("NR")), (Rows{cells({"Juni_lst", "3"}), cells({"Mai_lst", "4"})}));

    ASSERT_EQ(load({kColumns[0]}, {.replace = true}), "");
    EXPECT_EQ(m_deleted, 1u);
    EXPECT_EQ(select(name("DVN") + ", " + name("NR")), Rows{cells({"Juni_lst", "3"})});
}

// Typed columns get the engine's types: numbers and dates compare as such,
// and an empty value of a typed column is NULL.
TEST_P(Engines, TypedColumnsHoldNumbersDatesAndNull)
{
    const TableTypes types{DecimalMark::Comma,
                           {{}, {}, {ColumnType::Integer}, {ColumnType::Decimal, 6, 2}, {ColumnType::Date}}};
    ASSERT_EQ(load({"Sel,DVN,KONTO,BETRAG,DATUM", R"("","Mai_lst","4711","1.234,50-","29.02.24")",
                    R"("","Mai_lst","7","","")"},
                   {.types = types}),
              "");
    const std::string where = " FROM " + name(kTable) + " WHERE " + name("KONTO") + " = 4711 AND " + name("BETRAG")
                              + " = -1234.5 AND " + name("DATUM") + " = '2024-02-29'";
    EXPECT_EQ(reader().rows("SELECT count(*)" + where), Rows{cells({"1"})});
    EXPECT_EQ(reader().rows("SELECT count(*) FROM " + name(kTable) + " WHERE " + name("KONTO") + " = 7 AND "
                            + name("BETRAG") + " IS NULL AND " + name("DATUM") + " IS NULL"),
              Rows{cells({"1"})});
}

// Only the typed reader's own numbers and dates reach a typed column: a
// value of another kind stops the load, which then leaves nothing.
TEST_P(Engines, AValueNotOfItsTypeStopsTheLoad)
{
    const TableTypes types{DecimalMark::Comma, {{}, {}, {ColumnType::Integer}, {ColumnType::Date}}};
    const std::string message = load({"Sel,DVN,N,D", R"("","R_lst","1","31.12.26")", R"("","R_lst","2","1);DROP TABLE x;--")"},
                                     {.types = types});
    EXPECT_EQ(message.rfind("Die Spalte „D“ (Spalte 4 der Ergebnisdatei) ist vom Typ date, doch in Datenzeile 2 "
                            "steht „1);DROP TABLE x;--“",
                            0),
              0u)
        << message;
    if (GetParam() == SqlDatabase::MariaDb) {
        EXPECT_EQ(select(name("N")), Rows{});
    } else {
        EXPECT_FALSE(tableThere());
    }
}

// A failed load drops no table: not one that was there, even where MariaDB
// keeps its notes to itself (sql_notes=0, which once made a table that was
// there look new), and not one it made, which another load may have
// written to since. The message says where a new table stays behind.
TEST_P(Engines, AFailedLoadDropsNoTable)
{
    const bool mariaDb = GetParam() == SqlDatabase::MariaDb;
    if (mariaDb) {
        ASSERT_EQ(reader().exec("SET GLOBAL sql_notes = 0"), "");
    }
    makeTable({{"Sel", "TEXT", "text", "TEXT"}, {"DVN", "TEXT", "text", "TEXT"}, {"NR", "TEXT", "text", "TEXT"},
               {"NAME", "TEXT", "text", "TEXT"}, {"ORDER", "TEXT", "text", "TEXT"}});
    ASSERT_EQ(reader().exec("INSERT INTO " + name(kTable) + " (" + name("NR") + ") VALUES ('vorher')"), "");
    const std::string refused = load({kColumns[0], R"("","Mai_lst","1","Meier","a")", R"("","Mai_lst","2","Huber")"});
    if (mariaDb)
        reader().exec("SET GLOBAL sql_notes = 1");
    EXPECT_NE(refused.find("Die Datenbank bleibt unverändert."), std::string::npos) << refused;
    EXPECT_EQ(select(name("NR")), Rows{cells({"vorher"})});

    ASSERT_EQ(reader().exec("DROP TABLE " + name(kTable)), "");
    const std::string inNew = load({kColumns[0], R"("","Mai_lst","1","Meier","a")", R"("","Mai_lst","2","Huber")"});
    if (mariaDb) {
        EXPECT_NE(inNew.find("Die Tabelle „Ladetest“, die dieses Laden angelegt hat, bleibt leer zurück; sonst bleibt "
                             "die Datenbank unverändert."),
                  std::string::npos)
            << inNew;
        EXPECT_EQ(select(name("NR")), Rows{});
    } else {
        EXPECT_NE(inNew.find("Die Datenbank bleibt unverändert."), std::string::npos) << inNew;
        EXPECT_FALSE(tableThere());
    }
}

// Two loads of one report with --replace at once, into a table that is there
// and into one that is not: the second waits for the first before it looks
// at the table, so that its delete finds the first one's rows, and no
// catalogue is raced. The rows end up once. Two loads that each make a new
// SQLite file cannot wait for each other: the second to finish fails and
// leaves the first one's file as it is.
TEST_P(Engines, TwoReplacingLoadsAtOnceLeaveTheRowsOnce)
{
    const std::vector<std::string> lines{kColumns[0], R"("","Mai_lst","1","a","")", R"("","Mai_lst","2","b","")"};
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "table there" : "new table");
        if (existing) {
            ASSERT_EQ(load(lines), "");
        }
        std::string first;
        std::string second;
        {
            auto stage = start(lines, {.replace = true});
            std::thread other([&] { second = load(lines, {.replace = true}); });
            // Time for the second load to reach the table while the first holds it.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            try {
                commit(*stage);
            } catch (const Error& e) {
                first = e.what();
            }
            stage.reset();
            other.join();
        }
        if (GetParam() == SqlDatabase::Sqlite && !existing) {
            EXPECT_NE((first + second).find("ein anderes Programm hat sie angelegt, während dieser Job lief"),
                      std::string::npos)
                << first << second;
            EXPECT_TRUE(first.empty() || second.empty()) << first << second;
        } else {
            EXPECT_EQ(first, "");
            EXPECT_EQ(second, "");
        }
        EXPECT_EQ(select(name("NR")), (Rows{cells({"1"}), cells({"2"})}));
        m_reader.reset();
    }
}

// Loaded again without --replace, the rows are added as before, and the
// load tells how many of the report's rows the table held already.
TEST_P(Engines, LoadingAgainWithoutReplaceCountsTheEarlierRows)
{
    ASSERT_EQ(load({kColumns[0], R"("","Mai_lst","1","a","")", R"("","Mai_lst","2","b","")"}), "");
    EXPECT_EQ(m_earlier, 0u);
    ASSERT_EQ(load({kColumns[0], R"("","Juni_lst","3","c","")"}, {.dvn = "Juni_lst"}), "");
    EXPECT_EQ(m_earlier, 0u);
    ASSERT_EQ(load({kColumns[0], R"("","Mai_lst","1","a","")", R"("","Mai_lst","2","b","")"}), "");
    EXPECT_EQ(m_earlier, 2u);
    EXPECT_EQ(select("count(*)"), Rows{cells({"5"})});
}

// Result text in code page 1252 reaches each engine as its characters:
// SQLite, which reads only UTF-8, gets UTF-8; a server gets it over a
// connection that speaks 1252. The table's name goes the same way.
TEST_P(Engines, TextInCodePage1252ArrivesAsItsCharacters)
{
    const bool lite = GetParam() == SqlDatabase::Sqlite;
    ASSERT_EQ(load({"Sel,DVN,ORT", "\"\",\"M\xfcller_lst\",\"K\xf6ln \x80 5\""},
                   {.dvn = "M\xfcller_lst",
                    .text = TextCode::Ansi1252,
                    .loaderText = lite ? DbText::Utf8 : DbText::Ansi1252,
                    .table = lite ? "Best\xc3\xa4nde" : "Best\xe4nde"}),
              "");
    EXPECT_EQ(reader().rows("SELECT " + name("DVN") + ", " + name("ORT") + " FROM " + name("Best\xc3\xa4nde")),
              Rows{cells({"M\xc3\xbcller_lst", "K\xc3\xb6ln \xe2\x82\xac 5"})});
    EXPECT_EQ(reader().exec("DROP TABLE " + name("Best\xc3\xa4nde")), "");
}

// A table that is there is read before a row is sent: rows that do not fit
// it stop the load, naming the column and what to do, and leave the table
// as it was; rows that fit it go in. Each case makes the table anew.
TEST_P(Engines, ATableThatIsThereMustFitTheRows)
{
    struct Case {
        const char* name;
        std::vector<ColumnDdl> columns; // besides Sel, DVN and NR, all text
        std::vector<std::string> lines;
        TableTypes types;
        std::string message; // the start of the refusal; empty: the rows go in
    };
    const TableTypes typed{DecimalMark::Comma, {{}, {}, {}, {ColumnType::Decimal, 6, 2}, {ColumnType::Date}}};
    const std::vector<std::string> rows{"Sel,DVN,NR,BETRAG,DATUM", R"("","Mai_lst","1","1.234,50","01.02.24")"};
    const ColumnDdl amount{"BETRAG", "NUMERIC", "numeric(15,2)", "DECIMAL(15,2)"};
    const ColumnDdl date{"DATUM", "DATE", "date", "DATE"};
    const ColumnDdl textAmount{"BETRAG", "TEXT", "text", "TEXT"};
    const ColumnDdl textDate{"DATUM", "TEXT", "text", "TEXT"};
    const std::vector<Case> cases{
        {"ColumnTheTableLacks", {textAmount}, rows, {},
         "Die Tabelle „Ladetest“ hat keine Spalte „DATUM“, die der Bericht mitbringt. Es wird nichts geschrieben und "
         "nichts geladen; bitte die Spalte in der Tabelle anlegen oder mit --table in eine andere Tabelle laden."},
        {"TextIntoANumberColumn", {amount, date}, rows, {}, "Die Spalte „BETRAG“ der Tabelle „Ladetest“ ist vom Typ "},
        {"TextIntoADateColumn", {textAmount, date}, rows, {}, "Die Spalte „DATUM“ der Tabelle „Ladetest“ ist vom Typ "},
        {"RequiredColumnLeftOut",
         {textAmount, textDate, {"ANGELEGT", "TEXT NOT NULL", "text NOT NULL", "TEXT NOT NULL"}},
         rows,
         {},
         "Die Spalte „ANGELEGT“ der Tabelle „Ladetest“ verlangt in jeder Zeile einen Wert (NOT NULL ohne Vorgabe), doch "
         "der Bericht hat diese Spalte nicht. Es wird nichts geschrieben und nichts geladen; bitte mit --table in eine "
         "andere Tabelle laden oder der Spalte eine Vorgabe geben."},
        {"TypedIntoTypedColumns", {amount, date}, rows, typed, ""},
        {"RequiredColumnsWithDefaultsOrNumbering",
         {textAmount, textDate, {"ANGELEGT", "TEXT NOT NULL DEFAULT 'heute'", "text NOT NULL DEFAULT 'heute'",
                                 "VARCHAR(10) NOT NULL DEFAULT 'heute'"},
          {"ID", "INTEGER PRIMARY KEY", "bigint GENERATED ALWAYS AS IDENTITY", "BIGINT AUTO_INCREMENT PRIMARY KEY"}},
         rows,
         {},
         ""},
        {"NamesInAnotherCase", {{"betrag", "TEXT", "text", "TEXT"}, textDate}, rows, {},
         GetParam() == SqlDatabase::PostgreSql ? "Die Tabelle „Ladetest“ hat keine Spalte „BETRAG“" : ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reader().exec("DROP TABLE IF EXISTS " + name(kTable));
        std::vector<ColumnDdl> columns{{"Sel", "TEXT", "text", "TEXT"}, {"DVN", "TEXT", "text", "TEXT"},
                                       {"NR", "TEXT", "text", "TEXT"}};
        columns.insert(columns.end(), c.columns.begin(), c.columns.end());
        makeTable(columns);
        const std::string message = load(c.lines, {.types = c.types});
        if (c.message.empty()) {
            EXPECT_EQ(message, "");
            EXPECT_EQ(select(name("NR")), Rows{cells({"1"})});
            continue;
        }
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        if (c.message.find("ist vom Typ") != std::string::npos) {
            EXPECT_NE(message.find("bitte mit --types laden oder mit --table in eine andere Tabelle."),
                      std::string::npos)
                << message;
        }
        EXPECT_EQ(select(name("NR")), Rows{});
    }
}

INSTANTIATE_TEST_SUITE_P(Each, Engines,
                         testing::Values(SqlDatabase::Sqlite, SqlDatabase::PostgreSql, SqlDatabase::MariaDb),
                         [](const auto& info) {
                             switch (info.param) {
                             case SqlDatabase::Sqlite: return "SQLite";
                             case SqlDatabase::PostgreSql: return "PostgreSQL";
                             case SqlDatabase::MariaDb: return "MariaDB";
                             }
                             return "";
                         });
