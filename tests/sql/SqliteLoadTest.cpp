// Loading rows straight into an SQLite file: all or nothing.
#include "SqliteDb.h"
#include "TestUtil.h"
#include "cli/Convert.h"
#include "output/load/DbLoad.h"
#include "output/load/SqliteLoad.h"
#include "core/Errors.h"

#include <filesystem>
#include <sstream>

using namespace rastolin;
using test::DbRow;
using test::SqliteDb;
using Rows = std::vector<DbRow>;

namespace {

class Loader : public testing::Test {
protected:
    Rows stored(const std::string& table = "ABR33a")
    {
        SqliteDb db(path);
        return db.rows("SELECT * FROM \"" + table + "\" ORDER BY rowid");
    }
    std::string failure(const std::function<void()>& load)
    {
        try {
            load();
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }

    test::TempDir dir;
    std::string path = dir.file("lohn.db");
    const std::vector<std::string_view> names{"Sel", "DVN", "NAME", "ORDER"};
};

} // namespace

TEST_F(Loader, CreatesTheTableAndStoresTheBytes)
{
    {
        SqliteLoader load(path, "ABR33a", names);
        load.row(std::vector<std::string_view>{"", "Mai", "M\xfcller \"; DROP TABLE x; --", "C:\\t\\"});
        load.row(std::vector<std::string>{"", "Mai", std::string("a\0b", 3), ""});
        EXPECT_EQ(load.rows(), 2u);
        load.commit();
    }
    EXPECT_EQ(stored(), (Rows{{"", "Mai", "M\xfcller \"; DROP TABLE x; --", "C:\\t\\"}, {"", "Mai", std::string("a\0b", 3), ""}}));

    // A second load adds to the table it finds.
    {
        SqliteLoader load(path, "ABR33a", names);
        load.row(std::vector<std::string_view>{"1", "2", "3", "4"});
        load.commit();
    }
    EXPECT_EQ(stored().size(), 3u);
}

TEST_F(Loader, AnyFailureLeavesTheDatabaseAsItWas)
{
    {
        SqliteDb db(path);
        ASSERT_EQ(db.exec("CREATE TABLE ABR33a (Sel TEXT, DVN TEXT, NAME TEXT, \"ORDER\" TEXT);"
                          "INSERT INTO ABR33a VALUES ('s', 'd', 'n', 'o')"),
                  "");
        ASSERT_EQ(db.exec("CREATE TABLE Strict (Sel TEXT NOT NULL CHECK (Sel <> 'x'))"), "");
    }
    const Rows before = stored();

    // A row of the wrong width after good rows.
    auto m = failure([&] {
        SqliteLoader load(path, "ABR33a", names);
        load.row(std::vector<std::string_view>{"", "Mai", "a", "b"});
        load.row(std::vector<std::string_view>{"", "Mai", "a"});
        load.commit();
    });
    EXPECT_NE(m.find("Zeile 2 hat 3 Werte"), std::string::npos) << m;
    EXPECT_NE(m.find("bleibt unverändert"), std::string::npos) << m;
    EXPECT_EQ(stored(), before);

    // Rows dropped without commit.
    {
        SqliteLoader load(path, "ABR33a", names);
        load.row(std::vector<std::string_view>{"", "Mai", "a", "b"});
    }
    EXPECT_EQ(stored(), before);

    // A table whose columns do not fit, and one whose constraint refuses a row.
    m = failure([&] { SqliteLoader load(path, "ABR33a", {"Sel", "DVN", "KTONR"}); });
    EXPECT_NE(m.find("KTONR"), std::string::npos) << m;
    m = failure([&] {
        SqliteLoader load(path, "Strict", {"Sel"});
        load.row(std::vector<std::string_view>{"ok"});
        load.row(std::vector<std::string_view>{"x"});
        load.commit();
    });
    EXPECT_NE(m.find("CHECK"), std::string::npos) << m;
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(stored("Strict"), Rows{});
}

TEST_F(Loader, NoFileIsLeftWhenANewDatabaseFails)
{
    const auto m = failure([&] {
        SqliteLoader load(path, "T", {"A", "B"});
        load.row(std::vector<std::string_view>{"1"});
    });
    EXPECT_NE(m.find("„" + path + "“"), std::string::npos) << m;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});

    EXPECT_NE(failure([&] { SqliteLoader load(dir.file("fehlt/x.db"), "T", {"A"}); }).find("kann nicht geöffnet"),
              std::string::npos);

    test::writeFile(path, "kein SQLite, nur Text\n");
    EXPECT_NE(failure([&] { SqliteLoader load(path, "T", {"A"}); }), "");
    EXPECT_EQ(test::readFile(path), "kein SQLite, nur Text\n");
}

// A database the job creates appears with the result and the script, in
// their commit, or not at all: a job that fails after the rows are loaded
// leaves no database, no journal and no temporary file.
TEST(SqliteThroughTheConverter, NewDatabaseAppearsWithThePairOrNotAtAll)
{
    test::TempDir dir;
    const std::string report = dir.file("r.lst");
    test::writeFile(report, "ANFANG\r\nKONTO NAME\r\n1     Meier\r\nENDE\r\n");
    const std::string db = dir.file("neu.db");
    const std::string schema = dir.file("fehlt/s.csv");
    std::ostringstream out, err;
    EXPECT_EQ(convertCommand({"rastolin-convert", "--no-xch", "--sqlite", db, "--schema", schema, report}, out, err),
              kExitFailed);
    EXPECT_NE(err.str().find("Die Schemadatei"), std::string::npos) << err.str();
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"r.lst"});

    EXPECT_EQ(convertCommand({"rastolin-convert", "--no-xch", "--sqlite", db, report}, out, err), kExitOk) << err.str();
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"neu.db", "r.lst", "r_lst.sql", "r_lst.txt"}));
    SqliteDb stored(db);
    EXPECT_EQ(stored.rows("SELECT NAME FROM ABR33a"), Rows{{"Meier"}});
}

// Another program's write lock: the German reason, and the database as it was.
TEST_F(Loader, LockedDatabaseGivesTheReasonInGerman)
{
    {
        SqliteLoader load(path, "ABR33a", names);
        load.commit();
    }
    SqliteDb other(path);
    other.exec("BEGIN IMMEDIATE");
    const auto m = failure([&] { SqliteLoader load(path, "ABR33a", names); });
    EXPECT_NE(m.find("ein anderes Programm hält sie gesperrt"), std::string::npos) << m;
    other.exec("ROLLBACK");
}

// Typed rows reach the database only as the typed reader's own numbers and
// dates: a value of another kind stops the load, which then leaves nothing.
TEST_F(Loader, ValueNotOfItsTypeStopsTheLoad)
{
    const TableTypes types{DecimalMark::Comma, {{}, {}, {ColumnType::Integer}, {ColumnType::Date}}};
    std::string message;
    auto line = [](std::string& bytes) { return Line{bytes.data(), bytes.size(), true, false}; };
    std::string columns = "Sel,DVN,N,D", good = R"("","R_lst","1","31.12.26")",
                bad = R"("","R_lst","2","1);DROP TABLE x;--")";
    {
        LoadStage stage(sqliteRowLoader(path, "ABR33a"), types, false, "R_lst", TextCode::Ansi1252);
        stage.line(line(columns));
        stage.line(line(good));
        message = failure([&] { stage.line(line(bad)); });
    }
    EXPECT_EQ(message.rfind("Die Spalte „D“ (Spalte 4 der Ergebnisdatei) ist vom Typ date, doch in Datenzeile 2 "
                            "steht „1);DROP TABLE x;--“",
                            0),
              0u)
        << message;
    EXPECT_FALSE(std::filesystem::exists(path));
}
