// What only an SQLite file can do to a load: be new, be locked by another
// program, be no database at all. The cases every engine shares are in
// tests/load/EngineTest.cpp.
#include "SqliteDb.h"
#include "TestUtil.h"
#include "cli/Convert.h"
#include "core/Errors.h"
#include "output/load/Engines.h"
#include "output/load/LoadStage.h"
#include "output/load/Loaders.h"

#include <filesystem>
#include <sstream>

using namespace rastolin;
using test::DbRow;
using test::SqliteDb;
using Rows = std::vector<DbRow>;

namespace {

class Loader : public testing::Test {
protected:
    void SetUp() override { registerBuiltEngines(); }
    // Result lines loaded as a job loads them, committed; the message of the
    // failure, or "".
    std::string load(const std::string& db, std::vector<std::string> lines)
    {
        try {
            const TableTypes untyped;
            const LoaderSettings loader{.table = "ABR33a", .text = DbText::Utf8};
            LoadStage stage(openRowLoader(DbTarget::sqliteFile(db), loader), untyped,
                            {.dvn = "R_lst", .text = TextCode::Ansi1252, .loader = loader});
            for (auto& l : lines)
                stage.line(Line{l.data(), l.size(), true, false});
            stage.finish();
            stage.finishRows();
            StagedFiles files;
            stage.joinCommit(files);
            files.commit();
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }

    test::TempDir dir;
    std::string path = dir.file("lohn.db");
};

} // namespace

// A new database is loaded under a temporary name: a load that fails leaves
// neither it nor the temporary file.
TEST_F(Loader, NoFileIsLeftWhenANewDatabaseFails)
{
    const auto m = load(path, {"A,B", "\"1\",\"2\"", "\"1\""});
    EXPECT_NE(m.find("Zeile 2 hat 1 Werte, die Tabelle „ABR33a“ aber 2 Spalten"), std::string::npos) << m;
    EXPECT_NE(m.find("„" + path + "“"), std::string::npos) << m;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});

    EXPECT_NE(load(dir.file("fehlt/x.db"), {"A"}).find("Die Datenbank „" + dir.file("fehlt/x.db") + "“"),
              std::string::npos);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

TEST_F(Loader, AFileThatIsNoDatabaseStaysAsItWas)
{
    test::writeFile(path, "kein SQLite, nur Text\n");
    const auto m = load(path, {"A", "\"1\""});
    EXPECT_NE(m.find("die Datei ist keine SQLite-Datenbank"), std::string::npos) << m;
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
    ASSERT_EQ(load(path, {"A", "\"1\""}), "");
    SqliteDb other(path);
    other.exec("BEGIN IMMEDIATE");
    const auto m = load(path, {"A", "\"2\""});
    EXPECT_NE(m.find("ein anderes Programm hält sie gesperrt"), std::string::npos) << m;
    other.exec("ROLLBACK");
    EXPECT_EQ(other.rows("SELECT A FROM ABR33a"), Rows{{"1"}});
}
