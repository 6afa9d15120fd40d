// The account of the lines through the converter: the list of removed lines
// (--rejects) as it stood in each report, the summary on a terminal or with
// --stats, the warnings about losses, and the list in the commit of the
// files: all or none.
#include "cli/Convert.h"
#include "TestUtil.h"
#include "ReportGenerator.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <sstream>

using namespace rastolin;
using test::readFile;
using test::writeFile;

namespace {

// Holds what a test can check of a run in memory: the exit status and the error stream. Summaries,
// warnings and error messages arrive in err, while result files and the list are read back from
// the temporary folder. What goes to the output stream is dropped in run().
struct Said {
    int status;
    std::string err;
};

// A header and two rows whose amounts stand right-aligned under it.
const std::string kAmounts = "KONTO                   BETRAG\r\n1                         2,50\r\n";

// GoogleTest builds a new fixture object for each test, so reports, results and lists of one test
// are not seen by the next. Within a test the folder is shared, and a second run finds the files
// of the first.
class ConvertAccount : public testing::Test {
protected:
    // Takes args by value because it puts the program name in front. With terminal left false and
    // no --stats the summary stays out, which lets tests compare err with an empty string.
    Said run(std::vector<std::string> args, bool terminal = false)
    {
        args.insert(args.begin(), dir.file("rastolin-convert"));
        std::ostringstream out, err;
        const int status = convertCommand(args, out, err, terminal);
        return {status, err.str()};
    }
    // Works on a copy because the result is written beside the report: Mai.lst gives Mai_lst.txt
    // in the same folder. The shared test data thus stays untouched.
    std::string sample()
    {
        writeFile(dir.file("Mai.lst"), readFile(test::dataFile("e2e/Mai.lst")));
        return dir.file("Mai.lst");
    }
    test::TempDir dir;
};

} // namespace

TEST_F(ConvertAccount, SampleRejectsAreTheRemovedLinesAsTheyStood)
{
    const Said r = run({"--rejects", dir.file("weg.csv"), sample()});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string name = dir.file("Mai.lst");
    // Quotes the path and the text but not the line number and the rule. It doubles no quotes, so
    // it only suits texts that contain none.
    auto row = [&](int line, const char* rule, const char* text) {
        return "\"" + name + "\"," + std::to_string(line) + "," + rule + ",\"" + text + "\"\r\n";
    };
    // The comparison is of the whole file, so the gaps count too: 5, 7, 8, 10, 11, 20 and 21 are
    // missing because they were kept, as the header and six data rows. With the 19 rows here that
    // makes 26 lines.
    EXPECT_EQ(readFile(dir.file("weg.csv")),
              "report,line,rule,text\r\n"
                  + row(1, "before-start",
                        "    ABR33  Kontenliste Mandant 001            Hergestellt am 07.11.2017   Seite   1")
                  + row(2, "before-start", "") + row(3, "before-start", "    Kontenliste aller aktiven Konten")
                  + row(4, "start-marker", "    ANFANG der Liste")
                  + row(6, "rule", "    ____________________________________________________")
                  + row(9, "comment", "    ## Konto 4713 ist gesperrt")
                  + row(12, "rule", "     ___________________________________________________")
                  + row(13, "indented", "                 Summe Seite 1                    2.233,60")
                  + row(14, "blank", "")
                  + row(15, "indented", "                                                 Seite 1 von 2")
                  + row(16, "page-title",
                        "    ABR33  Kontenliste Mandant 001            Hergestellt am 07.11.2017   Seite   2")
                  + row(17, "blank", "") + row(18, "repeated-header", "    KTO_NR   NAME                ORT            BETRAG")
                  + row(19, "rule", "    ____________________________________________________")
                  + row(22, "rule", "     ___________________________________________________")
                  + row(23, "total", "    Konten gesamt (7)                            2.808,85")
                  + row(24, "end-marker", "    ENDE") + row(25, "after-end", "")
                  + row(26, "after-end", "    Ende des Ausdrucks   RP-Nr 0815"));
    // The result is the one it always was.
    EXPECT_EQ(readFile(dir.file("Mai_lst.txt")), readFile(test::dataFile("e2e/Mai_lst.txt")));
}

// The text is decoded from the report's code page; quotes in it are doubled.
TEST_F(ConvertAccount, RejectsDecodeTheCodePage)
{
    // The literal is split after \x9a because a hex escape takes every hex digit that follows, and
    // the b and e of "bertrag" are such digits.
    const std::string text = "ANFANG\r\nKONTO NAME\r\n1     x\r\n             \x9a" "bertrag \"\x9d\", 5\r\nENDE\r\nx\r\n";
    // Byte 0x9a is Ü in both pages, but 0x9d is Ø in 850 and ¥ in 437, so that byte shows whether
    // --oem reached the list. The quotes are already doubled here.
    const std::pair<const char*, const char*> pages[] = {{"850", "Übertrag \"\"Ø\"\", 5"}, {"437", "Übertrag \"\"¥\"\", 5"}};
    for (const auto& [page, decoded] : pages) {
        writeFile(dir.file("r.lst"), text);
        ASSERT_EQ(run({"--oem", page, "--rejects", dir.file("weg.csv"), dir.file("r.lst")}).status, kExitOk);
        EXPECT_NE(readFile(dir.file("weg.csv")).find(",4,indented,\"             " + std::string(decoded) + "\"\r\n"),
                  std::string::npos)
            << readFile(dir.file("weg.csv"));
    }
    // Quotes and letters of the upper half at the edges of eight bytes, and last.
    writeFile(dir.file("r.lst"), "ANFANG\r\nKONTO NAME\r\n1     x\r\n## abc\"\x84" "efgh\x81\"ijklmnop\"\r\n"
                                 "## 1234567\x94\r\nENDE\r\nx\r\n");
    ASSERT_EQ(run({"--rejects", dir.file("weg.csv"), dir.file("r.lst")}).status, kExitOk);
    // Both rows are searched for as one string, so they must also follow each other directly.
    EXPECT_NE(readFile(dir.file("weg.csv"))
                  .find(",4,comment,\"## abc\"\"äefghü\"\"ijklmnop\"\"\"\r\n\"" + dir.file("r.lst")
                        + "\",5,comment,\"## 1234567ö\"\r\n"),
              std::string::npos)
        << readFile(dir.file("weg.csv"));
}

// Joined reports: each removed line by its own report and its line there.
TEST_F(ConvertAccount, JoinedReportsCountTheirLinesEachFromOne)
{
    // The first report has no ENDE line and the second no header: the data runs on from one into
    // the other, and only the joined pair is a complete list.
    writeFile(dir.file("a.lst"), "ANFANG\r\nKONTO NAME\r\n1     x\r\n\r\n");
    writeFile(dir.file("b.lst"), "2     y\r\n## weg\r\nENDE\r\nx\r\n");
    const Said r = run({"--stats", "--rejects", dir.file("weg.csv"), dir.file("a.lst"), dir.file("b.lst")});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(readFile(dir.file("weg.csv")), "report,line,rule,text\r\n\"" + dir.file("a.lst") + "\",1,start-marker,\"ANFANG\"\r\n\""
                                                 + dir.file("a.lst") + "\",4,blank,\"\"\r\n\"" + dir.file("b.lst")
                                                 + "\",2,comment,\"## weg\"\r\n\"" + dir.file("b.lst")
                                                 + "\",3,end-marker,\"ENDE\"\r\n\"" + dir.file("b.lst")
                                                 + "\",4,after-end,\"x\"\r\n");
    // The summary counts over both reports, unlike the list: 4 + 4 lines are 8, made up of one
    // header, 2 data rows and 5 removed lines.
    EXPECT_NE(r.err.find("8 Zeilen aus 2 Berichten gelesen: die Spaltenliste, 2 Datenzeilen, 5 entfernt\n"),
              std::string::npos)
        << r.err;
}

// Standard input is the report "-", read twice for the totals through the
// same temporary file.
TEST_F(ConvertAccount, StandardInputIsTheReportDash)
{
    // The two rows of 2,50 add up to the 5,00 of the Summe line, so the check of totals passes.
    writeFile(dir.file("in.lst"), "ANFANG\r\n" + kAmounts + "1                         2,50\r\n             Summe       5,00\r\nENDE\r\nx\r\n");
    // Keeps the real standard input, since descriptor 0 belongs to the whole test process and
    // later tests would otherwise inherit the report.
    const int saved = ::dup(0);
    const int fd = ::open(dir.file("in.lst").c_str(), O_RDONLY);
    // Stands before the redirection because a failed ASSERT returns at once; descriptor 0 is still
    // the original here. The checks of the run wait until it has been put back.
    ASSERT_GE(fd, 0);
    ::dup2(fd, 0);
    ::close(fd);
    const Said r = run({"--check-totals", "--rejects", dir.file("weg.csv"), "-o", dir.file("aus.txt"), "-"});
    ::dup2(saved, 0);
    ::close(saved);
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err, "rastolin-convert: Summen geprüft: 1 Summenzeile, sie stimmt.\n");
    EXPECT_EQ(readFile(dir.file("weg.csv")), "report,line,rule,text\r\n\"-\",1,start-marker,\"ANFANG\"\r\n"
                                             "\"-\",5,indented,\"             Summe       5,00\"\r\n"
                                             "\"-\",6,end-marker,\"ENDE\"\r\n\"-\",7,after-end,\"x\"\r\n");
}

// The field summary is the expected outcome, the others are input. GoogleTest takes name as part
// of the test name, so it must be unique and hold only letters, digits and underscores.
struct SummaryCase {
    const char* name;
    std::vector<std::string> options;
    bool terminal;
    bool summary;
};

class ConvertSummary : public testing::TestWithParam<SummaryCase> {};

TEST_P(ConvertSummary, OnATerminalOrAskedForAndNeverWhenQuiet)
{
    const SummaryCase& c = GetParam();
    test::TempDir dir;
    writeFile(dir.file("Mai.lst"), readFile(test::dataFile("e2e/Mai.lst")));
    std::vector<std::string> args{dir.file("rastolin-convert")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir.file("Mai.lst"));
    std::ostringstream out, err;
    ASSERT_EQ(convertCommand(args, out, err, c.terminal), kExitOk) << err.str();
    const std::string summary = "rastolin-convert: 26 Zeilen gelesen: die Spaltenliste, 6 Datenzeilen, 19 entfernt\n"
                                "   3  before-start     vor der ANFANG-Zeile\n";
    // Comparing two booleans checks presence and absence with the same line, depending on the
    // case.
    EXPECT_EQ(err.str().find(summary) != std::string::npos, c.summary) << err.str();
    if (c.summary) {
        EXPECT_NE(err.str().find("   4  rule             Trennlinie aus Unterstrichen\n"
                                 "   1  total            Summe (gesamt ()\n"),
                  std::string::npos)
            << err.str();
    }
}

INSTANTIATE_TEST_SUITE_P(Summary, ConvertSummary, testing::Values(
    SummaryCase{"Terminal", {}, true, true},
    SummaryCase{"NoTerminal", {}, false, false},
    SummaryCase{"StatsWithoutTerminal", {"--stats"}, false, true},
    SummaryCase{"QuietOnATerminal", {"-q"}, true, false},
    SummaryCase{"QuietWithStats", {"--stats", "-q"}, false, false},
    SummaryCase{"EachWithStats", {"--each", "--stats"}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The list goes in the commit of the files: a wrong total writes none of
// them; a refused script leaves the result and the list.
TEST_F(ConvertAccount, RejectsGoInTheCommitOfTheFiles)
{
    // Known old content makes an untouched list distinguishable from one that was rewritten or
    // removed.
    writeFile(dir.file("weg.csv"), "earlier list\n");
    // The only row holds 2,50 against a stated total of 7,00, so the check fails and nothing may
    // be written.
    writeFile(dir.file("r.lst"), "ANFANG\r\n" + kAmounts + "             Summe       7,00\r\nENDE\r\nx\r\n");
    Said r = run({"--check-totals", "--rejects", dir.file("weg.csv"), dir.file("r.lst")});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_EQ(readFile(dir.file("weg.csv")), "earlier list\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("r_lst.txt")));

    writeFile(dir.file("r.lst"), "ANFANG\r\nKONTO B(x)\r\n1     2,50\r\nENDE\r\nx\r\n");
    r = run({"--rejects", dir.file("weg.csv"), dir.file("r.lst")});
    EXPECT_EQ(r.status, kExitFailed);
    // The status says failed although the result file stays, so the message has to tell the user
    // that it was written.
    EXPECT_NE(r.err.find("Die Ergebnisdatei „" + dir.file("r_lst.txt") + "“ wurde geschrieben"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("weg.csv")),
              "report,line,rule,text\r\n\"" + dir.file("r.lst") + "\",1,start-marker,\"ANFANG\"\r\n\"" + dir.file("r.lst")
                  + "\",4,end-marker,\"ENDE\"\r\n\"" + dir.file("r.lst") + "\",5,after-end,\"x\"\r\n");

    // A list that cannot be written keeps the pair from being written.
    std::filesystem::remove(dir.file("r_lst.txt"));
    // The folder "fehlt" is never created, so the list has nowhere to go, and the result must not
    // appear without it.
    r = run({"--rejects", dir.file("fehlt/weg.csv"), sample()});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("Die Liste der entfernten Zeilen"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("Mai_lst.txt")));
}

// The sample and generated reports lose nothing unmeant: no warning.
TEST_F(ConvertAccount, NoWarningOnTheSampleOrGeneratedReports)
{
    EXPECT_EQ(run({sample()}).err, "");
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        std::ostringstream out;
        // Each seed also changes the other values: seed 1 gives 237, 29 and 1, seed 5 gives 385,
        // 65 and 0. The casts are there because brace initialisation refuses to narrow a 64-bit
        // value to int.
        bench::writeReport(out, {seed, 200 + seed * 37, static_cast<int>(20 + seed * 9), static_cast<int>(seed % 5)});
        writeFile(dir.file("g.lst"), out.str());
        EXPECT_EQ(run({dir.file("g.lst")}).err, "") << seed;
    }
}
