/*
 * Runs the converter's command in process and checks its exit status, its two output streams and
 * the files it leaves. Tests write a report into a temporary folder, pass arguments to run(),
 * which calls convertCommand with string streams, then read the result files back as bytes.
 * Parameterised fixtures derive from Convert, so tables of wrong usage, password blanking, script
 * forms and hidden engines share that path. Some tests also change state of the whole process,
 * namely standard input or the hooks in faults; they must put it back, or later tests in the same
 * process would run with it.
 */
#include "cli/Convert.h"
#include "cli/Options.h"
#include "core/AtomicWrite.h"
#include "core/ReportFile.h"
#include "output/load/Loaders.h"
#include "TestUtil.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <sstream>

using namespace rastolin;
using test::readFile;

namespace {

// What one run left behind: the exit status and the full text of both streams, kept apart so a
// test can require that one of them stayed empty.
struct Outcome {
    int status;
    std::string out, err;
};

// googletest builds a new fixture for each test, so the folder and its files are not carried from
// one test to the next. Several runs inside one test do share them, and a later run replaces the
// results of an earlier one.
class Convert : public testing::Test {
protected:
    // Takes the whole argument list after the program name, options included, not just reports.
    // The terminal flag tells the command whether to behave as if standard error were a terminal,
    // which a string stream cannot show by itself.
    Outcome run(std::vector<std::string> reports, bool terminal = false)
    {
        // The program's path lies in the temporary folder because the default exchange file is
        // looked up beside the program. A test thus decides whether there is one by writing
        // rastolin-convert.xch or leaving it out.
        reports.insert(reports.begin(), dir.file("rastolin-convert"));
        std::ostringstream out, err;
        const int status = convertCommand(reports, out, err, terminal);
        return {status, out.str(), err.str()};
    }
    // Results land beside the report unless -o says otherwise, so the sample is copied and the
    // folder of test data is left as it was. A second call writes the same bytes to the same path
    // again.
    std::string copyOfSample()
    {
        const auto p = dir.file("Mai.lst");
        test::writeFile(p, readFile(test::dataFile("e2e/Mai.lst")));
        return p;
    }
    test::TempDir dir;
};

} // namespace

TEST_F(Convert, SampleReportGivesTheExpectedBytes)
{
    const auto r = run({copyOfSample()});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir.file("Mai_lst.txt")), readFile(test::dataFile("e2e/Mai_lst.txt")));
    EXPECT_EQ(readFile(dir.file("Mai_lst.sql")), readFile(test::dataFile("e2e/Mai_lst.sql")));
}

// The result takes its name from the first report, Mai_lst, and its bytes equal those of the
// sample converted alone. The second report has to look like a row, with account, name and amount,
// or its absence from the result would show nothing.
TEST_F(Convert, SeveralReportsAreJoinedUnderTheFirstName)
{
    const auto first = copyOfSample();
    const auto second = dir.file("Juni.lst");
    test::writeFile(second, "  4799     Zweiter Bericht                           1,00\r\n");
    const auto r = run({first, second});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    // The second report's line lands after the first's end marker, in the trailer.
    EXPECT_EQ(readFile(dir.file("Mai_lst.txt")), readFile(test::dataFile("e2e/Mai_lst.txt")));
}

TEST_F(Convert, ExchangeFileBesideTheProgramRenamesColumns)
{
    // The replacement KONTO_ keeps the six characters of KTO_NR; its underscore is dropped in the
    // result, where the column is called KONTO.
    test::writeFile(dir.file("rastolin-convert.xch"), "KTO_NR=KONTO_\r\nORT=STADT\r\n");
    const auto r = run({copyOfSample()});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    // The 32 characters take in the carriage return, so the comparison also shows that no column
    // follows BETRAG.
    EXPECT_EQ(readFile(dir.file("Mai_lst.txt")).substr(0, 32), "Sel,DVN,KONTO,NAME,STADT,BETRAG\r");
}

// One value runs from NAME into ORT.
const std::string kSpilling = "ANFANG\r\nKONTO NAME      ORT\r\n1     Meier     Bonn\r\n2     Schmidtbauer Ulm\r\nENDE\r\n";

TEST_F(Convert, SpillWarningNamesTheRowAndChangesNoByte)
{
    const auto report = dir.file("sp.lst");
    test::writeFile(report, kSpilling);
    const auto warned = run({report});
    EXPECT_EQ(warned.status, kExitOk);
    EXPECT_NE(warned.err.find("in 1 Datenzeile"), std::string::npos) << warned.err;
    // NAME starts at position 7 and ORT at 17, which leaves ten characters for a name.
    // Schmidtbauer has twelve: "Schmidtbau" fills NAME, and "er" falls into ORT before "Ulm". The
    // row is number 2 because the marker and the header are not counted.
    EXPECT_NE(warned.err.find("Datenzeile 2: „Schmidtbau“ | „er Ulm“"), std::string::npos) << warned.err;
    const auto txt = readFile(dir.file("sp_lst.txt"));
    const auto sql = readFile(dir.file("sp_lst.sql"));

    // Either option silences the warning, and each run writes both files anew, so comparing them
    // with the first run's bytes shows that the option touches messages and not the conversion.
    for (const char* quiet : {"--no-warn", "-q"}) {
        const auto r = run({quiet, report});
        EXPECT_EQ(r.status, kExitOk);
        EXPECT_EQ(r.err, "") << quiet;
        EXPECT_EQ(readFile(dir.file("sp_lst.txt")), txt);
        EXPECT_EQ(readFile(dir.file("sp_lst.sql")), sql);
    }
    // The sample has no such value, so a run without a quiet option must also say nothing; this
    // guards against false warnings.
    EXPECT_EQ(run({copyOfSample()}).err, "");
}

// The name given with -o decides three things: where the result goes, what the DVN column holds
// ("ziel", without folder or extension), and the script's name, which swaps .txt for .sql. No
// result may appear under the report's own name.
TEST_F(Convert, ResultOptionPutsTheScriptBeside)
{
    std::filesystem::create_directory(dir.file("out"));
    const auto r = run({"-o", dir.file("out/ziel.txt"), copyOfSample()});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    const auto txt = readFile(dir.file("out/ziel.txt"));
    EXPECT_NE(txt.find("\"\",\"ziel\",\"4711\""), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.file("out/ziel.sql")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("Mai_lst.txt")));
    // The long form with an equals sign, and a name without an extension: the script's .sql is
    // then simply added to z2.
    EXPECT_EQ(run({"--result=" + dir.file("out/z2"), copyOfSample()}).status, kExitOk);
    EXPECT_TRUE(std::filesystem::exists(dir.file("out/z2.sql")));
}

TEST_F(Convert, CharsetAndCaseOptions)
{
    const auto sample = copyOfSample();
    // ASSERT rather than EXPECT, as the checks below read the file this run writes; after a failed
    // run they would report a missing or old file instead of the cause.
    ASSERT_EQ(run({"--charset", "ASCII", sample}).status, kExitOk);
    // Already OEM, the umlauts stay: \x81 is ü in code page 850.
    EXPECT_NE(readFile(dir.file("Mai_lst.txt")).find("\"M\x81ller GmbH\""), std::string::npos);
    ASSERT_EQ(run({"--charset=ansi", "--case", sample}).status, kExitOk);
    const auto txt = readFile(dir.file("Mai_lst.txt"));
    // In code page 1252 \xd6 is Ö and \xfc is ü, so the report's bytes were converted, and the
    // letters after the first of a word are small, umlauts included.
    EXPECT_NE(txt.find("\"\xd6zt\xfcrk & S\xf6hne\""), std::string::npos) << txt;
    EXPECT_NE(txt.find("\"M\xfcller Gmbh\""), std::string::npos);
    // --case leaves the column names in capitals; it works on the values.
    EXPECT_EQ(txt.substr(0, 30), "Sel,DVN,KTONR,NAME,ORT,BETRAG\r");
}

TEST_F(Convert, ExchangeFileOptions)
{
    test::writeFile(dir.file("rastolin-convert.xch"), "ORT=STADT\r\n");
    test::writeFile(dir.file("other.xch"), "ORT=PLZORT\r\n");
    const auto sample = copyOfSample();
    // Reads the file anew at each call, so it shows the latest run's header. It takes 34
    // characters, enough for the longest line expected here, 33 with PLZORT and the carriage
    // return; the callers cut it to the length they compare.
    const auto header = [&] { return readFile(dir.file("Mai_lst.txt")).substr(0, 34); };
    // The default exchange file exists at this point, so ORT staying ORT shows that --no-xch
    // really passes it over. In the next run a named file takes its place rather than adding to
    // it: PLZORT appears, not STADT.
    ASSERT_EQ(run({"--no-xch", sample}).status, kExitOk);
    EXPECT_EQ(header().substr(0, 30), "Sel,DVN,KTONR,NAME,ORT,BETRAG\r");
    ASSERT_EQ(run({"--xch", dir.file("other.xch"), sample}).status, kExitOk);
    EXPECT_EQ(header().substr(0, 33), "Sel,DVN,KTONR,NAME,PLZORT,BETRAG\r");
    // A named exchange file must be there; the default one may be missing.
    const auto missing = run({"--xch", dir.file("missing.xch"), sample});
    // The arguments are well formed and the file is what is lacking, so the status is that of a
    // failed job, not of wrong usage.
    EXPECT_EQ(missing.status, kExitFailed);
    EXPECT_NE(missing.err.find("gibt es nicht"), std::string::npos) << missing.err;
}

TEST_F(Convert, SchemaFileDescribesTheColumns)
{
    const auto report = dir.file("sp.lst");
    test::writeFile(report, kSpilling);
    ASSERT_EQ(run({"--no-warn", "--schema", dir.file("schema.csv"), report}).status, kExitOk);
    // Positions count from 1 and a column reaches up to the next one's start: KONTO 1 to 6, NAME 7
    // to 16. The last has no neighbour and runs to the end of the longest line: the Schmidtbauer
    // row is 22 characters long, so ORT has 17 to 22, length 6, though its heading ends at 19.
    EXPECT_EQ(readFile(dir.file("schema.csv")),
              "column,start,length,result_name\nKONTO,1,6,KONTO\nNAME,7,10,NAME\nORT,17,6,ORT\n");

    // Each column by both its names: as the header shows it, and as the
    // result and a table carry it (without underscores, or renamed).
    test::writeFile(dir.file("kto.lst"), "ANFANG\r\nKTO_NR NAME_1  BETRAG\r\n4711   Meier   12,50\r\nENDE\r\n");
    // EUR___ is as wide as BETRAG. The schema shows it with the underscores in the column field
    // and as EUR in the result name, so both names can be told apart below.
    test::writeFile(dir.file("r.xch"), "BETRAG=EUR___\r\n");
    ASSERT_EQ(run({"--xch", dir.file("r.xch"), "--types", "--schema", dir.file("kto.csv"), dir.file("kto.lst")}).status,
              kExitOk);
    // The type comes from the values: 4711 is an integer, and 12,50 has four digits with two after
    // the comma, hence decimal(4,2). That type holds a comma itself and must be quoted in the CSV.
    // EUR___ has length 6 from its heading, which ends at 21, one past the amount.
    EXPECT_EQ(readFile(dir.file("kto.csv")), "column,start,length,type,result_name\nKTO_NR,1,7,integer,KTONR\n"
                                             "NAME_1,8,8,text,NAME1\nEUR___,16,6,\"decimal(4,2)\",EUR\n");
    // The 27 characters run through the line end into the empty Sel field of the first row, so a
    // column after EUR would be noticed.
    EXPECT_EQ(readFile(dir.file("kto_lst.txt")).substr(0, 27), "Sel,DVN,KTONR,NAME1,EUR\r\n\"\"");

    // The schema reads the table back as the converter cut it.
    test::writeFile(dir.file("table.txt"), "KONTO NAME      ORT\n1     Meier     Bonn\n2     Schmidtbauer Ulm\n");
    // The remaining checks need an outside program. The skip leaves the test here, after the
    // checks above have run; a failure among them still counts.
    if (std::system("command -v in2csv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "in2csv is not installed; the schema was checked by hand above";
    // Standard error goes into the same file as the output, so the assertion below can print what
    // the program complained about.
    const std::string cmd = "in2csv -s '" + dir.file("schema.csv") + "' '" + dir.file("table.txt") + "' > '"
                            + dir.file("in2csv.csv") + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << readFile(dir.file("in2csv.csv"));
    // The schema supplies the first line. The table's own heading is read as an ordinary row,
    // which is why the names appear twice, and the long name is cut at the same place as in the
    // converter's result.
    EXPECT_EQ(readFile(dir.file("in2csv.csv")), "KONTO,NAME,ORT\nKONTO,NAME,ORT\n1,Meier,Bonn\n2,Schmidtbau,er Ulm\n");
}

TEST_F(Convert, ProgressOnlyOnATerminalAndNeverWhenQuiet)
{
    const auto sample = copyOfSample();
    const auto terminal = run({sample}, true);
    EXPECT_EQ(terminal.status, kExitOk);
    EXPECT_NE(terminal.err.find("MB/s"), std::string::npos);
    // The line is wiped at the end, before the account of the lines ends the output.
    const auto wiped = terminal.err.rfind('\r');
    // The progress line is redrawn with carriage returns, so what follows the last of them is what
    // remains to be read on the screen.
    ASSERT_NE(wiped, std::string::npos);
    // The 35 characters are exactly the expected text up to "gelesen"; a result of 0 means equal,
    // and the rest of the line, which may vary, is left open.
    EXPECT_EQ(terminal.err.compare(wiped + 1, 35, "rastolin-convert: 26 Zeilen gelesen"), 0) << terminal.err;
    // -q outweighs the terminal, and without a terminal a clean run is silent even without -q, so
    // output sent to a log holds no progress.
    EXPECT_EQ(run({"-q", sample}, true).err, "");
    EXPECT_EQ(run({sample}, false).err, "");
}

TEST_F(Convert, HelpAndVersion)
{
    // Help goes to standard output with status 0, not to standard error, so it can be piped like
    // any result.
    const auto help = run({"--help"});
    EXPECT_EQ(help.status, kExitOk);
    EXPECT_NE(help.out.find("Exit-Status"), std::string::npos);
    EXPECT_NE(help.out.find("--schema"), std::string::npos);
    EXPECT_EQ(run({"-V"}).out, "rastolin-convert 1.21  2017Nov07 /realCase\n");
}

// One wrong command line and a part of the message it must cause. The name becomes part of the
// test's name, so it has to be unique within the table and made of letters and digits.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string message;
};
class ConvertUsage : public Convert, public testing::WithParamInterface<UsageCase> {};

// The reports named in the table are not created, so the refusal has to rest on the arguments
// alone. The empty folder at the end shows that no result was begun there.
TEST_P(ConvertUsage, WrongUsageIsStatusTwo)
{
    const auto r = run(GetParam().args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

// Near misses get a suggestion, also for two swapped letters (--tpyes) and with a value attached
// (--shema=s.csv). Other cases refuse options that contradict each other or lack the one they
// depend on. Standard input needs -o because it has no file name from which to form the result's.
// A database address is repeated with its password masked, even when its kind is unknown.
INSTANTIATE_TEST_SUITE_P(Cases, ConvertUsage,
    testing::Values(UsageCase{"NoReport", {}, "Kein Bericht"},
                    UsageCase{"UnknownOption", {"--fast", "r.lst"}, "Unbekannte Option „--fast“.\nHilfe:"},
                    UsageCase{"MistypedOption", {"--chrset", "UTF-8", "r.lst"},
                              "Unbekannte Option „--chrset“. Meinten Sie --charset?"},
                    UsageCase{"TwoLettersSwapped", {"--tpyes", "r.lst"}, "Meinten Sie --types?"},
                    UsageCase{"MistypedWithValue", {"--shema=s.csv", "r.lst"}, "„--shema“. Meinten Sie --schema?"},
                    UsageCase{"MissingValue", {"r.lst", "-o"}, "-o braucht einen Wert"},
                    UsageCase{"BadCharset", {"--charset", "LATIN1", "r.lst"}, "ANSI, ASCII oder UTF-8"},
                    UsageCase{"FlagWithValue", {"--case=yes", "r.lst"}, "nimmt keinen Wert"},
                    UsageCase{"XchTwice", {"--xch", "a", "--no-xch", "r.lst"}, "schließen sich aus"},
                    UsageCase{"BadOem", {"--oem", "1252", "r.lst"}, "850 oder 437"},
                    UsageCase{"BadSqlForm", {"--sql", "oracle", "r.lst"}, "default, mysql oder standard"},
                    UsageCase{"TableNameIsReserved", {"--table", "order", "r.lst"}, "Tabellenname „order“"},
                    UsageCase{"StdinWithoutResult", {"-"}, "ist -o nötig"},
                    UsageCase{"JobsNotANumber", {"-j", "zwei", "r.lst"}, "-j braucht eine Zahl"},
                    UsageCase{"EachWithOneResult", {"--each", "-o", "x.txt", "a.lst", "b.lst"}, "eigenen Dateien"},
                    UsageCase{"DecimalPointWithoutTypes", {"--decimal-point", "r.lst"}, "nur mit --types"},
                    UsageCase{"ReplaceWithoutDatabase", {"--replace", "r.lst"}, "--replace gilt nur"},
                    UsageCase{"NoFilesWithoutDatabase", {"--no-files", "r.lst"}, "--no-files gilt nur"},
                    UsageCase{"UnknownDatabase", {"--db", "oracle://u:pw@h/db", "r.lst"}, "„oracle://u:***@h/db“"},
                    UsageCase{"TwoDatabases", {"--db", "sqlite:a.db", "--sqlite", "b.db", "r.lst"}, "nur einmal"},
                    UsageCase{"ServerWithReportCodePage", {"--db", "mariadb://u@h/d", "--charset", "ASCII", "r.lst"},
                              "--charset ASCII nicht"}),
    [](const auto& info) { return std::string(info.param.name); });

// The arguments before and after blanking. Each blanked one must be as long as its original, since
// the bytes are overwritten in place. Equal lists mean that there is no password to blank.
struct BlankCase {
    const char* name;
    std::vector<std::string> args, blanked; // besides the program and --help
};
class ConvertBlanks : public Convert, public testing::WithParamInterface<BlankCase> {};

// The password in the program's own arguments is overwritten once the options
// are read, in each way --db can be given, and nothing else of them.
TEST_P(ConvertBlanks, OnlyThePasswordIsOverwrittenInTheArguments)
{
    std::vector<std::string> args = GetParam().args;
    args.insert(args.begin(), dir.file("rastolin-convert"));
    // With --help the command ends well after reading its options, so the cases need neither a
    // report nor a database that can be reached.
    args.push_back("--help");
    // As main() hands them over: bytes the process list reads.
    std::vector<std::vector<char>> memory;
    // Each argument is copied with its closing zero byte into memory that can be written to. The
    // command reads args, while the blanking works on these copies, as it would on the memory
    // main() receives.
    for (const auto& a : args)
        memory.emplace_back(a.c_str(), a.c_str() + a.size() + 1);
    // The pointers lead into memory, so that has to be complete before they are gathered and must
    // live until the arguments are compared.
    std::vector<char*> argv;
    for (auto& m : memory)
        argv.push_back(m.data());
    std::ostringstream out, err;
    int calls = 0;
    // The command reports the places of the passwords it read, and blankArguments overwrites them
    // in argv. The counter tells a call with nothing to do from no call at all.
    const CommandContext context{.passwordsRead = [&](const auto& places) {
        ++calls;
        blankArguments(static_cast<int>(argv.size()), argv.data(), places);
    }};
    EXPECT_EQ(convertCommand(args, out, err, context), kExitOk) << err.str();
    std::vector<std::string> blanked = GetParam().blanked;
    blanked.insert(blanked.begin(), args.front());
    blanked.push_back("--help");
    // Each string is built up to its zero byte, so an argument that was shortened, or whose end
    // was overwritten, would differ as well.
    EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.end()), blanked);
    // Without a password the callback must not run. With one it runs once, also when the password
    // stands in two places of the address, as in InBothPlaces.
    EXPECT_EQ(calls, GetParam().args == GetParam().blanked ? 0 : 1);
}

// The length is that of the password as written, not as decoded: ge%40heim stands for seven
// characters but takes nine x. Where user, password, database and report are all "lohn", just the
// password changes, so the place must be known; a search for the text would hit the wrong ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertBlanks,
    testing::Values(
        BlankCase{"PercentEncoded",
                  {"--db", "postgresql://u:ge%40heim@/lohn?host=/run/pg", "-q"},
                  {"--db", "postgresql://u:xxxxxxxxx@/lohn?host=/run/pg", "-q"}},
        BlankCase{"InTheSameArgument",
                  {"--db=mariadb://root@/r?socket=/s&password=x%26y"},
                  {"--db=mariadb://root@/r?socket=/s&password=xxxxx"}},
        BlankCase{"UserAndDatabaseLikeThePassword",
                  {"-q", "--db", "postgresql://lohn:lohn@h/lohn", "lohn"},
                  {"-q", "--db", "postgresql://lohn:xxxx@h/lohn", "lohn"}},
        BlankCase{"InBothPlaces",
                  {"--db", "postgresql://u:a@h/d?password=b"},
                  {"--db", "postgresql://u:x@h/d?password=x"}},
        BlankCase{"NoPassword", {"--db", "sqlite:geheim.db"}, {"--db", "sqlite:geheim.db"}}),
    [](const auto& info) { return std::string(info.param.name); });

// One form of the script and two statements expected from it. They are the same for a report of
// one row, unless --create-table puts its own statement first.
struct FormCase {
    const char* name;
    std::vector<std::string> options;
    std::string firstStatement; // the script's first line
    std::string hostileStatement; // the statement of the row with a backslash and a quote
};
class ConvertForms : public Convert, public testing::WithParamInterface<FormCase> {};

// A report with a value that holds a backslash and a quote, in each form.
TEST_P(ConvertForms, StatementsOfTheChosenForm)
{
    const auto report = dir.file("f.lst");
    test::writeFile(report, "ANFANG\r\nKONTO NAME\r\n1     a\\b\"c\"d\r\nENDE\r\n");
    std::vector<std::string> args = GetParam().options;
    args.push_back(report);
    const auto r = run(args);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const std::string sql = readFile(dir.file("f_lst.sql"));
    // The first line is compared whole, up to its line end, so anything written before the first
    // statement would fail the test.
    EXPECT_EQ(sql.substr(0, sql.find("\r\n")), GetParam().firstStatement);
    // The line end is part of the search, so nothing may follow the semicolon.
    EXPECT_NE(sql.find(GetParam().hostileStatement + "\r\n"), std::string::npos) << sql;
}

// The same value, a\b"c"d, in each form: the default doubles the quotes and leaves the backslash,
// mysql doubles both, and standard puts values in single quotes, so neither needs a change. There
// the double quotes surround the names instead. Raw strings keep the backslashes readable.
INSTANTIATE_TEST_SUITE_P(Cases, ConvertForms, testing::Values(
    FormCase{"Default", {}, R"(Insert into ABR33a (Sel,DVN,KONTO,NAME) values ("","f_lst","1","a\b""c""d");)",
             R"(Insert into ABR33a (Sel,DVN,KONTO,NAME) values ("","f_lst","1","a\b""c""d");)"},
    FormCase{"MySql", {"--sql", "mysql"}, R"(Insert into ABR33a (Sel,DVN,KONTO,NAME) values ("","f_lst","1","a\\b""c""d");)",
             R"(Insert into ABR33a (Sel,DVN,KONTO,NAME) values ("","f_lst","1","a\\b""c""d");)"},
    FormCase{"Standard", {"--sql", "standard"},
             R"(Insert into "ABR33a" ("Sel","DVN","KONTO","NAME") values ('','f_lst','1','a\b"c"d');)",
             R"(Insert into "ABR33a" ("Sel","DVN","KONTO","NAME") values ('','f_lst','1','a\b"c"d');)"},
    FormCase{"TableAndCreate", {"--table", "Konten", "--create-table"},
             "CREATE TABLE IF NOT EXISTS Konten (Sel LONGTEXT, DVN LONGTEXT, KONTO LONGTEXT, NAME LONGTEXT);",
             R"(Insert into Konten (Sel,DVN,KONTO,NAME) values ("","f_lst","1","a\b""c""d");)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Convert, CodePagesOfTheReportAndTheResult)
{
    // é in code page 850 (82) and ¢ in 437 (9B, ø in 850).
    const auto report = dir.file("c.lst");
    test::writeFile(report, "ANFANG\r\nNAME\r\nCaf\x82 \x9b\r\nENDE\r\n");
    // Skips the heading by its length and returns the rows, read anew after each run.
    const auto row = [&] { return readFile(dir.file("c_lst.txt")).substr(std::string("Sel,DVN,NAME\r\n").size()); };
    ASSERT_EQ(run({report}).status, kExitOk);
    // Code page 850 is the default: 82 is é and 9B is ø, which are E9 and F8 in code page 1252.
    // With --oem 437 the same 9B becomes ¢, A2, while é stays, as both pages have it at 82.
    EXPECT_EQ(row(), "\"\",\"c_lst\",\"Caf\xe9 \xf8\"\r\n");
    ASSERT_EQ(run({"--oem", "437", report}).status, kExitOk);
    EXPECT_EQ(row(), "\"\",\"c_lst\",\"Caf\xe9 \xa2\"\r\n");
    ASSERT_EQ(run({"--charset", "UTF-8", report}).status, kExitOk);
    EXPECT_EQ(row(), "\"\",\"c_lst\",\"Caf\xc3\xa9 \xc3\xb8\"\r\n");
    // The script must be in UTF-8 too: é has to stand right after the three letters of "Caf". If
    // neither were found, npos and npos + 3 would still differ and the check would fail.
    EXPECT_EQ(readFile(dir.file("c_lst.sql")).find("\xc3\xa9"), readFile(dir.file("c_lst.sql")).find("Caf") + 3);
}

TEST_F(Convert, LeftOverBytesWarnWithTheFirstRow)
{
    const auto report = dir.file("b.lst");
    // The three bytes are line-drawing characters in code page 850, which 1252 does not have. They
    // are counted as bytes and as rows separately, and the job still succeeds with a warning.
    test::writeFile(report, "ANFANG\r\nNAME\r\nzeile eins\r\nzeile \xc9\xcd\xbb\r\nENDE\r\n");
    const auto r = run({report});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_NE(r.err.find("3 Bytes in 1 Zeile haben in Codepage 1252 kein Zeichen"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Datenzeile 2"), std::string::npos) << r.err;
}

TEST_F(Convert, RowsGoStraightIntoSqlite)
{
    const auto db = dir.file("k.db");
    ASSERT_EQ(run({"--sqlite", db, copyOfSample()}).status, kExitOk);
    EXPECT_TRUE(std::filesystem::exists(db));
    // A job that fails leaves the database as it was.
    const auto before = readFile(db);
    // The report breaks off at a zero byte after a good row, so the load has something to store
    // before it fails. Comparing the whole database file shows that nothing of that row was kept.
    const auto bad = dir.file("n.lst");
    // The zero byte is added as a character, because a string built from a plain literal would end
    // there.
    test::writeFile(bad, std::string("ANFANG\r\nA\r\n1\r\n") + '\0' + "x");
    EXPECT_EQ(run({"--sqlite", db, bad}).status, kExitFailed);
    EXPECT_EQ(readFile(db), before);
}

TEST_F(Convert, EachReportGetsItsOwnPairAndFailuresComeLast)
{
    // Two jobs at a time for four reports, of which b fails on a zero byte. The others must still
    // get their files, each with its own DVN and value, so a mix-up between parallel jobs would
    // show.
    std::vector<std::string> args{"--each", "-j", "2"};
    for (const char* name : {"a", "b", "c", "d"}) {
        const auto p = dir.file(std::string(name) + ".lst");
        test::writeFile(p, name[0] == 'b' ? std::string("ANFANG\r\nX\r\n") + '\0' + "y"
                                          : "ANFANG\r\nKONTO\r\nWert_" + std::string(name) + "\r\nENDE\r\n");
        args.push_back(p);
    }
    const auto r = run(args);
    EXPECT_EQ(r.status, kExitFailed);
    for (const char* name : {"a", "c", "d"})
        EXPECT_EQ(readFile(dir.file(std::string(name) + "_lst.txt")),
                  std::string("Sel,DVN,KONTO\r\n\"\",\"") + name + "_lst\",\"Wert_" + name + "\"\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("b_lst.txt")));
    // Compares everything from the summary to the end of standard error, so the list of failed
    // reports has to come last and name b alone.
    EXPECT_EQ(r.err.substr(r.err.find("rastolin-convert: fehlgeschlagen")),
              "rastolin-convert: fehlgeschlagen: " + dir.file("b.lst") + "\n");
}

TEST_F(Convert, StandardInputIsAReport)
{
    const auto in = dir.file("in.lst");
    test::writeFile(in, "ANFANG\r\nKONTO\r\n47110\r\nENDE\r\n");
    // Keeps the real standard input while the file takes its place. The checks on the result wait
    // until it is back, so a failed one cannot leave the file in place for later tests.
    const int saved = ::dup(0);
    const int fd = ::open(in.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::dup2(fd, 0);
    ::close(fd);
    // The DVN is taken from the name given with -o, here "aus", as a dash names no report.
    const auto r = run({"-o", dir.file("aus.txt"), "-"});
    ::dup2(saved, 0);
    ::close(saved);
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(readFile(dir.file("aus.txt")), "Sel,DVN,KONTO\r\n\"\",\"aus\",\"47110\"\r\n");
}

// Typed columns need a first pass: standard input from a pipe is kept for it.
TEST_F(Convert, TypesFromAPipeAsFromAFile)
{
    const std::string text = "ANFANG\r\nKONTO BETRAG    DATUM\r\n4711  1.234,50- 31.12.26\r\n4712  7         \r\nENDE\r\n";
    const auto in = dir.file("t.lst");
    test::writeFile(in, text);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The text is short enough to fit into the pipe's buffer, so it can be written before there is
    // a reader. The writing end is then closed; otherwise the converter would wait for more input
    // and not see the end.
    ASSERT_EQ(::write(pipeFds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(pipeFds[1]);
    const int saved = ::dup(0);
    ::dup2(pipeFds[0], 0);
    ::close(pipeFds[0]);
    const auto piped = run({"--types", "--create-table", "-o", dir.file("p.txt"), "-"});
    ::dup2(saved, 0);
    ::close(saved);
    ASSERT_EQ(piped.status, kExitOk) << piped.err;
    const auto fromFile = run({"--types", "--create-table", "-o", dir.file("f.txt"), in});
    ASSERT_EQ(fromFile.status, kExitOk) << fromFile.err;
    // The types follow from the column's values: 1.234,50- has six digits, two of them after the
    // comma, giving DECIMAL(6,2), and its trailing minus moves to the front. 31.12.26 becomes
    // 2026-12-31, and the blank date in the second row becomes NULL rather than empty text.
    const std::string expected =
        "CREATE TABLE IF NOT EXISTS ABR33a (Sel LONGTEXT, DVN LONGTEXT, KONTO BIGINT, BETRAG DECIMAL(6,2), DATUM DATE);\r\n"
        "Insert into ABR33a (Sel,DVN,KONTO,BETRAG,DATUM) values (\"\",\"p\",4711,-1234.50,\"2026-12-31\");\r\n"
        "Insert into ABR33a (Sel,DVN,KONTO,BETRAG,DATUM) values (\"\",\"p\",4712,7,NULL);\r\n";
    EXPECT_EQ(readFile(dir.file("p.sql")), expected);
    // The same but for the DVN; the result files are as without types.
    auto withDvn = [](std::string text, const std::string& from, const std::string& to) {
        // Ends because the replacement does not contain the text searched for. The callers include
        // the quotes, so a bare letter elsewhere in the statements is left alone.
        for (std::size_t at; (at = text.find(from)) != std::string::npos;)
            text.replace(at, from.size(), to);
        return text;
    };
    EXPECT_EQ(readFile(dir.file("f.sql")), withDvn(expected, "\"p\"", "\"f\""));
    // An untyped run for comparison: --types may change the script, but the result file has to be
    // the same apart from the DVN.
    EXPECT_EQ(run({"-o", dir.file("u.txt"), in}).status, kExitOk);
    EXPECT_EQ(readFile(dir.file("f.txt")), withDvn(readFile(dir.file("u.txt")), "\"u\"", "\"f\""));
    EXPECT_EQ(readFile(dir.file("p.txt")), withDvn(readFile(dir.file("u.txt")), "\"u\"", "\"p\""));
}

TEST_F(Convert, ATypedValueTheDatabaseCannotKeepWritesNothing)
{
    const auto in = dir.file("t.lst");
    // The second amount has sixteen digits, one more than a double surely keeps. The first is
    // harmless, so the message has to find the right row.
    test::writeFile(in, "ANFANG\r\nNR BETRAG\r\n1  1,5\r\n2  12345678901234,56\r\nENDE\r\n");
    const auto r = run({"--types", "--sqlite", dir.file("t.db"), in});
    EXPECT_EQ(r.status, kExitFailed);
    // BETRAG is the second column of the report but the fourth of the result, because Sel and DVN
    // stand before it.
    EXPECT_NE(r.err.find("Spalte „BETRAG“ (Spalte 4 der Ergebnisdatei)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("zuerst in Datenzeile 2"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("t_lst.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("t.db")));
    // PostgreSQL's numeric keeps those digits: the standard form alone is written.
    EXPECT_EQ(run({"--types", "--sql", "standard", in}).status, kExitFailed) << "SQLite reads the standard form too";
    // The same report is accepted for this form, so the refusal depends on where the values are to
    // go and not on the report alone.
    EXPECT_EQ(run({"--types", "--sql", "mysql", in}).status, kExitOk);
}

TEST_F(Convert, ReplaceLoadsAReportOnceBesideOthers)
{
    const auto db = dir.file("k.db");
    const auto sample = copyOfSample();
    const auto other = dir.file("Juni.lst");
    // The same rows under another report name, so just the DVN tells the two loads apart.
    test::writeFile(other, readFile(sample));
    // The message counts the earlier rows of this report: none in the first round, six in the
    // second, when the rows of the first are replaced.
    for (int i = 0; i < 2; ++i) {
        const auto r = run({"--replace", "--types", "--no-files", "--db", "sqlite:" + db, sample});
        ASSERT_EQ(r.status, kExitOk) << r.err;
        EXPECT_NE(r.err.find("6 Zeilen gelesen und in die Tabelle „ABR33a“ von „sqlite:" + db + "“ geladen; "
                             + std::to_string(i * 6) + " frühere Zeilen"),
                  std::string::npos)
            << r.err;
    }
    ASSERT_EQ(run({"--replace", "--types", "--no-files", "--sqlite", db, other}).status, kExitOk);
    EXPECT_FALSE(std::filesystem::exists(dir.file("Mai_lst.txt")));
    // The table holds numbers now: untyped, the amounts would come as text.
    const auto untyped = run({"-q", "--replace", "--sqlite", db, sample});
    EXPECT_EQ(untyped.status, kExitFailed);
    EXPECT_NE(untyped.err.find("Die Spalte „KTONR“ der Tabelle „ABR33a“ ist vom Typ INTEGER"), std::string::npos)
        << untyped.err;
    // That run did not ask for --no-files, so result files were due; the refused load must keep
    // them from appearing as well.
    EXPECT_FALSE(std::filesystem::exists(dir.file("Mai_lst.txt")));
}

TEST_F(Convert, AFailedWriteStopsTheReading)
{
    std::string text = "ANFANG\r\nKONTO  NAME\r\n";
    // About 32 MiB, far more than the few bytes that may be written, so there is plenty left to
    // read when the write fails.
    while (text.size() < (32u << 20))
        text += "4711   Meier und Sohn, Gesellschaft mit beschraenkter Haftung\r\n";
    const auto report = dir.file("gross.lst");
    test::writeFile(report, text);
    std::uint64_t read = 0;
    // The hook refers to a local variable and has to be taken out before the test returns.
    faults::onReportRead([&](std::uint64_t bytes) { read = bytes; });
    faults::failWritesAfter(1000);
    const auto r = run({report});
    // Both hooks are removed before the checks, so neither the failing writes nor the reference to
    // read outlasts this test.
    faults::failWritesAfter(std::nullopt);
    faults::onReportRead(nullptr);
    EXPECT_EQ(r.status, kExitFailed) << r.err;
    // Less than half was read, so the failure ended the reading early instead of being reported
    // after the whole file had passed.
    EXPECT_LT(read, text.size() / 2);
}

// A byte that reads as ¢ in code page 437 and as ø in 850 shows in messages
// as the report's code page has it, whatever the target: in the spill
// warning (report bytes) and in a refused name (result bytes).
TEST_F(Convert, MessagesReadBytesInTheReportsCodePage)
{
    const auto spill = dir.file("s.lst");
    // The literal is split after \x9b, as the digits that follow would otherwise belong to the
    // escape. The value fills the six characters of NAME up to the "Ulm" in ORT, which is what
    // raises the warning.
    test::writeFile(spill, "ANFANG\r\nNAME  ORT\r\n12\x9b" "456Ulm\r\nENDE\r\n");
    const auto name = dir.file("n.lst");
    // A name that begins with a digit is refused, which brings the odd byte into an error message.
    test::writeFile(name, "ANFANG\r\n1\x9b  ORT\r\nx   Ulm\r\nENDE\r\n");
    for (const char* charset : {"ANSI", "ASCII", "UTF-8"}) {
        // Both code pages under each of the three targets. The expected character is given in
        // UTF-8, the encoding of the messages, and must not change with --charset.
        for (const auto& [oem, shown] : {std::pair{"437", "\xc2\xa2"}, std::pair{"850", "\xc3\xb8"}}) {
            const auto s = run({"--oem", oem, "--charset", charset, spill});
            EXPECT_EQ(s.status, kExitOk);
            EXPECT_NE(s.err.find(std::string("Datenzeile 1: „12") + shown + "456“ | „Ulm“"), std::string::npos)
                << charset << " " << oem << ": " << s.err;
            // The schema names the columns in UTF-8, read as the report's code page.
            const auto schema = dir.file("schema.csv");
            ASSERT_EQ(run({"--oem", oem, "--charset", charset, "--schema", schema, spill}).status, kExitOk);
            const auto named = dir.file("h.lst");
            test::writeFile(named, "ANFANG\r\nNAME\x9b  ORT\r\nx       Ulm\r\nENDE\r\n");
            ASSERT_EQ(run({"--oem", oem, "--charset", charset, "--schema", schema, named}).status, kExitOk);
            // Searching backwards from position 0 tests whether the file starts with this text.
            // The length 7 counts the report's characters, five for the name and two blanks,
            // although the last letter takes two bytes in the schema's UTF-8.
            EXPECT_EQ(readFile(schema).rfind(std::string("column,start,length,result_name\nNAME") + shown + ",1,7,", 0),
                      0u)
                << charset << " " << oem;
            const auto n = run({"--oem", oem, "--charset", charset, name});
            EXPECT_EQ(n.status, kExitFailed);
            EXPECT_NE(n.err.find(std::string("Der Spaltenname „1") + shown + "“"), std::string::npos)
                << charset << " " << oem << ": " << n.err;
        }
    }
}

// An engine to hide, the options that would load into it, and the message without the program's
// name before it and the help line after it.
struct EngineCase {
    const char* name;
    SqlDatabase engine;
    std::vector<std::string> options;
    std::string message;
};
class ConvertWithoutAnEngine : public Convert, public testing::WithParamInterface<EngineCase> {
protected:
    // Runs after the test body however that ended, so the engine is available again to the tests
    // that follow.
    void TearDown() override { faults::hideEngine(std::nullopt); }
};

// A build without a database's client library refuses a load into it by
// name, as wrong usage, before anything is read or written.
TEST_P(ConvertWithoutAnEngine, RefusesTheLoadAsUsage)
{
    faults::hideEngine(GetParam().engine);
    std::vector<std::string> args = GetParam().options;
    // The report does exist, so the refusal can only come from the hidden engine.
    args.push_back(copyOfSample());
    const auto r = run(args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.err, "rastolin-convert: " + GetParam().message + "\nHilfe: rastolin-convert --help\n");
    // The sample alone is left: neither result files nor a database were created.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Mai.lst"});
}

// The message repeats the target as an address, so --sqlite k.db appears as sqlite:k.db, and a
// password in it is masked. The MariaDB case adds --no-files to show that the refusal is the same
// when no files are wanted.
INSTANTIATE_TEST_SUITE_P(Engines, ConvertWithoutAnEngine, testing::Values(
    EngineCase{"Sqlite", SqlDatabase::Sqlite, {"--sqlite", "k.db"},
               "In SQLite („sqlite:k.db“) kann dieses Programm nicht laden: es wurde ohne libsqlite3 gebaut."},
    EngineCase{"PostgreSql", SqlDatabase::PostgreSql, {"--db", "postgresql://u:pw@h/lohn"},
               "In PostgreSQL („postgresql://u:***@h/lohn“) kann dieses Programm nicht laden: es wurde ohne libpq gebaut."},
    EngineCase{"MariaDb", SqlDatabase::MariaDb, {"--no-files", "--db", "mariadb://u@h/lohn"},
               "In MariaDB („mariadb://u@h/lohn“) kann dieses Programm nicht laden: es wurde ohne libmariadb gebaut."}),
    [](const auto& info) { return std::string(info.param.name); });
