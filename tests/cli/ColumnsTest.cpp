// The converter with --columns gaps and --layout, as a user runs it: the
// printouts of real programs come out with every column a person sees, a
// table --schema wrote gives the same files again, and a report whose header
// moved stops the job with every difference named.

#include "cli/Convert.h"
#include "core/RowFormat.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace rastolin;
using test::readFile;
using test::writeFile;

namespace {

struct Outcome {
    int status;
    std::string err;
};

class Columns : public testing::Test {
protected:
    Outcome run(std::vector<std::string> args)
    {
        args.insert(args.begin(), dir.file("rastolin-convert"));
        std::ostringstream out, err;
        const int status = convertCommand(args, out, err, false);
        return {status, err.str()};
    }
    test::TempDir dir;
};

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

std::vector<std::string> wordsOf(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// A printout of a program on the machine the converter was written on,
// between the markers as it came, and the columns a person reads in it.
struct ProgramCase {
    const char* name;
    const char* file; // in tests/data/programs
    const char* columnList;
};

class ProgramPrintouts : public Columns, public testing::WithParamInterface<ProgramCase> {};

// Every value whole: a row's words are the report line's words, none cut in
// two or joined; every row there; the script written (so every name carries).
TEST_P(ProgramPrintouts, EveryColumnAPersonSeesNoValueCutNoRowLost)
{
    const std::string report = dir.file("p.lst");
    const std::string text = readFile(test::dataFile(std::string("programs/") + GetParam().file));
    writeFile(report, text);
    const auto r = run({"--no-xch", "--charset", "UTF-8", "--columns", "gaps", report});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::exists(dir.file("p_lst.sql")));

    std::vector<std::string> lines = linesOf(text);
    ASSERT_GE(lines.size(), 3u);
    ASSERT_EQ(lines.front(), "ANFANG");
    ASSERT_EQ(lines.back(), "ENDE");
    lines = {lines.begin() + 2, lines.end() - 1};
    const std::vector<std::string> rows = linesOf(readFile(dir.file("p_lst.txt")));
    ASSERT_EQ(rows.size(), lines.size() + 1);
    EXPECT_EQ(rows.front(), GetParam().columnList);
    const std::size_t columns = splitColumnList(rows.front()).size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> fields;
        ASSERT_TRUE(splitRow(rows[i + 1], fields)) << rows[i + 1];
        ASSERT_EQ(fields.size(), columns) << rows[i + 1];
        // A value cut in two has a word of the line in two fields: the
        // fields' words then differ from the line's.
        std::vector<std::string> words;
        for (std::size_t k = 2; k < fields.size(); ++k)
            for (auto& w : wordsOf(fields[k]))
                words.push_back(std::move(w));
        EXPECT_EQ(words, wordsOf(lines[i])) << "row " << i + 1 << ": " << rows[i + 1];
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramPrintouts, testing::Values(
    // VSZ and RSS right-aligned under names that start right of the values.
    ProgramCase{"PsAux", "ps_aux.lst", "Sel,DVN,USER,PID,_CPU,_MEM,VSZ,RSS,TTY,STAT,START,TIME,COMMAND"},
    // A name of two words; %, as names cannot carry it.
    ProgramCase{"DfH", "df_h.lst", "Sel,DVN,Filesystem,Size,Used,Avail,Use_,Mounted_on"},
    // DEVICE, SIZE/OFF and NODE right-aligned, wider than their names.
    ProgramCase{"Lsof", "lsof.lst", "Sel,DVN,COMMAND,PID,USER,FD,TYPE,DEVICE,SIZE_OFF,NODE,NAME"},
    // Row labels under no name.
    ProgramCase{"Free", "free.lst", "Sel,DVN,Spalte1,total,used,free,shared,buff_cache,available"},
    // Right-aligned names over right-aligned numbers, a one-letter column.
    ProgramCase{"Top", "top.lst", "Sel,DVN,PID,USER,PR,NI,VIRT,RES,SHR,S,_CPU,_MEM,TIME_,COMMAND"}),
    [](const auto& info) { return std::string(info.param.name); });

// A table --schema wrote for a report cuts that report into the same two
// files, whatever the table was written with.
struct RoundTrip {
    const char* name;
    std::string report;
    std::vector<std::string> options; // for both runs
    std::vector<std::string> found;   // for the run that writes the table
};

class RoundTrips : public Columns, public testing::WithParamInterface<RoundTrip> {};

TEST_P(RoundTrips, TheTableSchemaWroteGivesTheSameFiles)
{
    const RoundTrip& c = GetParam();
    writeFile(dir.file("r.lst"), c.report.empty() ? readFile(test::dataFile("e2e/Mai.lst")) : c.report);
    writeFile(dir.file("r.xch"), "KTO_NR=KONTO_\r\n");
    std::filesystem::create_directory(dir.file("a"));
    std::filesystem::create_directory(dir.file("b"));
    std::vector<std::string> options = c.options;
    for (auto& o : options)
        if (o == "r.xch")
            o = dir.file(o);
    std::vector<std::string> first = options;
    first.insert(first.end(), c.found.begin(), c.found.end());
    first.insert(first.end(), {"--schema", dir.file("s.csv"), "-o", dir.file("a/x.txt"), dir.file("r.lst")});
    const auto a = run(first);
    ASSERT_EQ(a.status, kExitOk) << a.err;
    std::vector<std::string> second = options;
    second.insert(second.end(), {"--layout", dir.file("s.csv"), "-o", dir.file("b/x.txt"), dir.file("r.lst")});
    const auto b = run(second);
    ASSERT_EQ(b.status, kExitOk) << b.err << readFile(dir.file("s.csv"));
    EXPECT_EQ(readFile(dir.file("b/x.txt")), readFile(dir.file("a/x.txt")));
    EXPECT_EQ(readFile(dir.file("b/x.sql")), readFile(dir.file("a/x.sql")));
}

const std::string kProgramReport = "ANFANG\n  PID USER       VSZ   RSS COMMAND\n    1 root    163680 14424 /sbin/init splash\n"
                                   "  812 anna      9088  5168 top -b -n 1\n12345 root         0     0 [kthreadd]\nENDE\n";

INSTANTIATE_TEST_SUITE_P(Cases, RoundTrips, testing::Values(
    RoundTrip{"HeaderNames", "", {"--no-xch"}, {}},
    RoundTrip{"HeaderNamesTyped", "", {"--no-xch", "--types"}, {}},
    RoundTrip{"HeaderNamesRenamed", "", {"--xch", "r.xch"}, {}},
    RoundTrip{"Gaps", "", {"--no-xch"}, {"--columns", "gaps"}},
    RoundTrip{"GapsTypedInUtf8", kProgramReport, {"--no-xch", "--types", "--charset", "UTF-8"}, {"--columns", "gaps"}},
    RoundTrip{"GapsRenamed", "", {"--xch", "r.xch"}, {"--columns", "gaps"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Next month's report against the table: every difference named, status 1,
// nothing written, last month's files as they were. PID, right-aligned under
// its name, is still in its place.
TEST_F(Columns, AMovedHeaderStopsTheJobNamingEveryDifference)
{
    writeFile(dir.file("t.csv"), "column,start,length,result_name\nPID,1,5,PID\nUSER,7,8,USER\nVSZ,15,8,VSZ\n"
                                 "COMMAND,23,7,COMMAND\n");
    writeFile(dir.file("r.lst"), "ANFANG\n  PID USER       VSZ   RSS COMMAND\n    1 root    163680 14424 /sbin/init\nENDE\n");
    writeFile(dir.file("r_lst.txt"), "last month");
    const auto r = run({"--no-xch", "--layout", dir.file("t.csv"), dir.file("r.lst")});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_EQ(r.err, "rastolin-convert: Die Kopfzeile des Berichts passt nicht mehr zur Spaltentabelle „"
                         + dir.file("t.csv")
                         + "“:\n"
                           "  „COMMAND“ verschoben von Stelle 23 nach Stelle 28\n"
                           "  „RSS“ neu, ab Stelle 24\n"
                           "Es wurde nichts geschrieben. Bitte die Spaltentabelle berichtigen oder mit --schema neu "
                           "schreiben lassen.\n");
    EXPECT_EQ(readFile(dir.file("r_lst.txt")), "last month");
    EXPECT_FALSE(std::filesystem::exists(dir.file("r_lst.sql")));
}

struct UsageCase {
    const char* name;
    std::string table; // the layout file's contents, if one is named
    std::vector<std::string> args;
    std::string message;
};
class ColumnsUsage : public Columns, public testing::WithParamInterface<UsageCase> {};

TEST_P(ColumnsUsage, WrongUsageIsStatusTwo)
{
    if (!GetParam().table.empty())
        writeFile(dir.file("t.csv"), GetParam().table);
    std::vector<std::string> args = GetParam().args;
    for (auto& a : args)
        if (a == "t.csv")
            a = dir.file(a);
    const auto r = run(args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Hilfe: rastolin-convert --help"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnsUsage, testing::Values(
    UsageCase{"UnknownRule", "", {"--columns", "tabs", "r.lst"}, "--columns kennt nur header oder gaps, nicht „tabs“."},
    UsageCase{"GapsAndATable", "", {"--columns", "gaps", "--layout", "t.csv", "r.lst"}, "schließen sich aus"},
    UsageCase{"Overlapping", "column,start,length\nA,1,5\nB,3,5\n", {"--layout", "t.csv", "r.lst"},
              "t.csv“, Zeile 3: die Spalte beginnt bei 3, bevor die Spalte darüber endet (1 + 5)"},
    UsageCase{"NotANumber", "column,start,length\nA,eins,5\n", {"--layout", "t.csv", "r.lst"},
              "t.csv“, Zeile 2: „eins“ (start) ist keine ganze Zahl ab 1"},
    UsageCase{"NameTheScriptCannotCarry", "column,start,length,result_name\n%CPU,1,5,%CPU\n",
              {"--layout", "t.csv", "r.lst"}, "t.csv“, Zeile 2: Der Spaltenname „%CPU“"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
