// The one-pass job against the step sequence it stands in for: both run on
// the same reports in the same folder, and everything the user gets must be
// the same (both files byte for byte, the error, the warnings, the table).

#include "TestUtil.h"

#include "ReportGenerator.h"
#include "app/driver/StreamJob.h"
#include "app/driver/Job.h"
#include "core/Errors.h"
#include "steps/Account.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <tuple>

namespace rastolin::test {
namespace {

struct Settings {
    TargetCharset charset = TargetCharset::Ansi;
    bool normaliseCase = false;
    std::optional<std::string> xch{}; // contents; nullopt: no exchange file
    std::size_t buffer = 0;          // reading buffer of the one-pass job; 0: default
    ColumnRule columns = ColumnRule::HeaderNames;
    std::optional<ColumnLayout> layout{};
};

struct Outcome {
    std::string error;
    std::optional<std::string> result, sql;
    bool lengthChanged = false;
    std::size_t spillRows = 0;
    std::vector<std::string> spillSamples;
    std::optional<std::size_t> saved;
    std::int32_t colCount = 0, maxLen = 0;
    std::vector<std::string> table;
    std::vector<std::string> leftovers;
    std::size_t uncoveredRows = 0, uncoveredFirst = 0;
    // Where every line went, and the list of removed lines.
    AccountSummary account;
    std::optional<std::string> rejects;
    // How the job ran, not what it gave: left out of the comparison.
    std::size_t piecesSplit = 0;

    bool operator==(const Outcome& o) const
    {
        return std::tie(error, result, sql, lengthChanged, spillRows, spillSamples, saved, colCount, maxLen, table,
                        leftovers, uncoveredRows, uncoveredFirst, account, rejects)
            == std::tie(o.error, o.result, o.sql, o.lengthChanged, o.spillRows, o.spillSamples, o.saved, o.colCount,
                        o.maxLen, o.table, o.leftovers, o.uncoveredRows, o.uncoveredFirst, o.account, o.rejects);
    }
};

std::ostream& operator<<(std::ostream& os, const Outcome& o)
{
    os << "error=" << o.error << "\nresult=" << (o.result ? *o.result : "<none>")
       << "\nsql=" << (o.sql ? *o.sql : "<none>") << "\nlength changed=" << o.lengthChanged << " spill=" << o.spillRows
       << " saved=" << (o.saved ? std::to_string(*o.saved) : "-") << " cols=" << o.colCount << " max=" << o.maxLen
       << " uncovered=" << o.uncoveredRows << "@" << o.uncoveredFirst;
    for (const auto& t : o.table)
        os << "\n  " << t;
    for (const auto& t : o.leftovers)
        os << "\n  left: " << t;
    const AccountSummary& a = o.account;
    os << "\naccount: read " << a.linesRead << " kept " << a.kept;
    for (std::size_t r = 0; r < a.removed.size(); ++r)
        if (a.removed[r].count)
            os << " " << ruleName(static_cast<RuleId>(r)) << "=" << a.removed[r].count << "@" << a.removed[r].first;
    for (std::size_t r = 0; r < a.notes.size(); ++r)
        if (a.notes[r].count)
            os << " note" << r << "=" << a.notes[r].count << "@" << a.notes[r].first;
    os << "\nrejects=" << (o.rejects ? *o.rejects : "<none>");
    return os;
}

std::optional<std::string> readIfThere(const std::string& path)
{
    if (!std::filesystem::exists(path))
        return std::nullopt;
    return readFile(path);
}

// The window's steps, the one-pass chain as read, and the chain on pieces of
// the report (as small as the reading buffer, or a few dozen bytes) on two threads.
enum class Way { Steps, Stream, Split };

Outcome runJob(const TempDir& dir, const std::vector<std::string>& files, const Settings& set, Way way)
{
    Job s;
    s.settings.exchangeFile = set.xch ? dir.file("conv.xch") : std::string();
    s.settings.charset = set.charset;
    s.settings.normaliseCase = set.normaliseCase;
    s.settings.warnSpills = true;
    s.settings.columns = set.columns;
    s.settings.layout = set.layout;
    Outcome o;
    // Every way writes the list of removed lines beside the result.
    const std::string rejects = dir.file("r0_rejects.csv");
    JobFiles jobFiles = JobFiles::of(files, std::nullopt);
    jobFiles.rejects = rejects;
    s.chosenRejects = rejects;
    try {
        if (way == Way::Split) {
            faults::setSplitPieceBytes(set.buffer ? set.buffer : 40);
            runStreamingJob(s.settings, jobFiles, s.findings, {.threads = 2});
            faults::setSplitPieceBytes(0);
        } else if (way == Way::Stream) {
            faults::setStreamBufferSize(set.buffer);
            runStreamingJob(s.settings, jobFiles, s.findings);
            faults::setStreamBufferSize(0);
        } else {
            RecordingHost h;
            if (files.size() == 1)
                s.commandLineArgs = files;
            else
                h.filesToChoose = files;
            runJob(s, h);
        }
    } catch (const std::exception& e) {
        faults::setStreamBufferSize(0);
        faults::setSplitPieceBytes(0);
        o.error = e.what();
    }
    const JobFindings& f = s.findings;
    const std::string result = dir.file("r0_lst.txt");
    o.result = readIfThere(result);
    o.sql = readIfThere(dir.file("r0_lst.sql"));
    o.rejects = readIfThere(rejects);
    std::filesystem::remove(result);
    std::filesystem::remove(dir.file("r0_lst.sql"));
    std::filesystem::remove(rejects);
    o.account = f.account;
    // Each line ends as the column list, a data row or a removed line.
    if (o.error.empty()) {
        EXPECT_EQ(o.account.linesRead, o.account.kept + o.account.removedLines()) << o;
    }
    o.lengthChanged = f.lengthChanged;
    o.spillRows = f.spill.rows;
    for (const auto& x : f.spill.samples)
        o.spillSamples.push_back(std::to_string(x.row) + "|" + x.left + "|" + x.right);
    o.saved = f.savedResultLines;
    o.colCount = f.columnCount;
    o.maxLen = f.maxLineLength;
    o.uncoveredRows = f.uncovered.rows;
    o.uncoveredFirst = f.uncovered.firstRow;
    o.piecesSplit = f.piecesSplit;
    for (const auto& e : f.columns)
        o.table.push_back(e.ColName + "@" + std::to_string(e.ColPos) + "+" + std::to_string(e.ColLen));
    for (const auto& name : dir.entries())
        if (name.rfind("r", 0) != 0 && name != "conv.xch")
            o.leftovers.push_back(name);
    return o;
}

// Runs every way on the reports (one file each) and compares; returns how
// many pieces ran beside the reading thread, so that a test can tell that
// its reports really were split. The chain settles, and pieces begin, only
// once the windows of the start marker (100 lines), the end marker (51) and
// the leader (100 more) have filled: after about 250 lines.
std::size_t expectSame(const std::vector<std::string>& reports, const Settings& set = {}, const std::string& label = "")
{
    TempDir dir;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        files.push_back(dir.file("r" + std::to_string(i) + ".lst"));
        writeFile(files.back(), reports[i]);
    }
    if (set.xch)
        writeFile(dir.file("conv.xch"), *set.xch);
    const Outcome steps = runJob(dir, files, set, Way::Steps);
    if (steps.error.empty()) {
        std::uint64_t lines = 0;
        for (const auto& f : files)
            lines += loadReport(f).count();
        EXPECT_EQ(steps.account.linesRead, lines) << label;
    }
    const Outcome stream = runJob(dir, files, set, Way::Stream);
    EXPECT_EQ(steps, stream) << label << "\n--- steps:\n" << steps << "\n--- one pass:\n" << stream;
    const Outcome split = runJob(dir, files, set, Way::Split);
    EXPECT_EQ(steps, split) << label << "\n--- steps:\n" << steps << "\n--- in pieces:\n" << split;
    return split.piecesSplit;
}

std::string join(const std::vector<std::string>& lines, const std::string& eol = "\r\n")
{
    std::string t;
    for (const auto& l : lines)
        t += l + eol;
    return t;
}

const std::string kHeader = "KONTO   NAME          BETRAG   DAT_UM";

std::string report(std::size_t rows, const std::string& margin = "  ")
{
    std::vector<std::string> l{margin + "Bericht ABR33 Seite 1", margin + "ANFANG", margin + kHeader,
                               margin + "_____________________________________"};
    for (std::size_t i = 0; i < rows; ++i)
        l.push_back(margin + std::to_string(4700 + i) + "    M\x9A" + "ller, \"A\"  " + std::to_string(i % 7)
                    + ",50    01.02.");
    l.push_back(margin + "             Summe gesamt (3)");
    l.push_back(margin + "ENDE");
    l.push_back("Fu\xE1zeile");
    return join(l);
}

// The windows of the two marker searches, the margin's last line, and the
// places where the trailer and the leader decide, each at its edge.
TEST(StreamJobTest, SameAsTheStepsAtTheEdgesOfTheMarkerWindows)
{
    std::size_t pieces = 0;
    for (const std::size_t rows : {0u, 1u, 2u, 40u, 42u, 43u, 44u, 45u, 46u, 47u, 48u, 49u, 50u, 94u, 95u, 96u, 97u,
                                   98u, 99u, 100u, 150u, 300u})
        pieces += expectSame({report(rows)}, {}, "rows " + std::to_string(rows));

    // Start marker at line 99 and 100 of the report.
    for (const std::size_t before : {97u, 98u, 99u, 100u}) {
        std::vector<std::string> l;
        for (std::size_t i = 0; i < before; ++i)
            l.push_back("   Zeile " + std::to_string(i) + " des Vorspanns");
        l.push_back("   ANFANG");
        l.push_back("   " + kHeader);
        for (int i = 0; i < 30; ++i)
            l.push_back("   1234    Name " + std::to_string(i) + "        5,00    x");
        l.push_back("   ENDE");
        expectSame({join(l)}, {}, "ANFANG after " + std::to_string(before));
    }
    // End marker at the window's edges, on the last line, and twice.
    for (const std::size_t after : {0u, 1u, 2u, 49u, 50u, 51u, 52u}) {
        std::vector<std::string> l{"ANFANG", kHeader};
        for (int i = 0; i < 60; ++i)
            l.push_back("1234    Name " + std::to_string(i) + "        5,00    x");
        l.push_back("ENDE eins");
        for (std::size_t i = 0; i < after; ++i)
            l.push_back(i % 3 ? "  Nachspann" : "  ENDE " + std::to_string(i));
        pieces += expectSame({join(l)}, {}, "ENDE before " + std::to_string(after));
    }
    EXPECT_GT(pieces, 0u) << "no report ran in pieces";
}

TEST(StreamJobTest, SameAsTheStepsOnOddReports)
{
    // The 50th column takes in the rest, so the column list ends in a blank.
    std::string names51;
    for (int i = 1; i <= 50; ++i)
        names51 += "N" + std::to_string(i) + " ";
    names51 += "_";
    const std::vector<std::pair<std::string, std::string>> cases{
        {"empty", ""},
        {"one line", "ANFANG"},
        {"one blank line", "   \r\n"},
        {"only markers", "ANFANG\r\nENDE\r\n"},
        {"no markers", join({kHeader, "1    a b    c    d", "2    e f    g    h"})},
        {"lone CR and LF", "  ANFANG\r  " + kHeader + "\n  1    x    2    3\r\n  ENDE\r"},
        {"CR at the end", "ANFANG\r\n" + kHeader + "\r\n12345 x\r"},
        {"no line break at the end", "ANFANG\r\n" + kHeader + "\r\n12345 x"},
        {"NUL padding", report(3) + std::string("\0\0\x1a\0", 4)},
        {"text after a NUL", report(3) + std::string("\0\0x", 3)},
        // Enough rows to pass every step before the NUL is read.
        {"rows that spill, then text after a NUL",
         join({"ANFANG", "A  B"}) + join(std::vector<std::string>(400, "12345")) + std::string("\0x", 2)},
        {"NUL inside a line", "ANFANG\r\n" + kHeader + "\r\n1234 ab" + std::string("\0\0", 2)},
        {"blank header", join({"ANFANG", "      ", "\t", "12345   x"})},
        {"header with underscores only", join({"ANFANG", "_ __   _", "12345 6789 0"})},
        {"header ends in an underscore", join({"ANFANG", "AB C_"})},
        {"51 names, the last an underscore", join({"ANFANG", names51})},
        {"empty column name", join({"ANFANG", "AB _ CD", "1234567"})},
        {"unsafe column name", join({"ANFANG", "A B(x) C", "1 2    3"})},
        {"comment lines", join({"ANFANG", kHeader, "##erste", "12345 1", "## zweite", "####x", "12345 2",
                                "  ## bleibt", "ENDE"})},
        {"first data line with four hashes", join({"ANFANG", kHeader, "####12345", "12345 2"})},
        {"header repeated mid-line", join({"ANFANG", kHeader, "xx " + kHeader, "12345 1"})},
        {"blanks around quotes", join({"ANFANG", "A    B     C", "\"  \"   x \" y  \"\"  z"})},
        {"a line longer than the header", join({"ANFANG", "A  B", "1  2  3  4  5  6  7  8  9"})},
        {"tabs and form feeds", join({"\t\fANFANG", "\t\fA  B", "\t\f1  2", "x"})},
        {"umlauts both ways", join({"ANFANG", "NAME   \x8E\x99\x9A", "\x84\x94\x81\xE1  \xC4\xD6\xDC\xDF"})},
    };
    for (const auto& [label, text] : cases) {
        expectSame({text}, {}, label);
        expectSame({text}, {TargetCharset::Ascii, true, std::nullopt, 7}, label + " (ASCII, case, small buffer)");
    }
}

TEST(StreamJobTest, SameAsTheStepsWithExchangeFilesAndSeveralReports)
{
    // Long enough to run in pieces after the markers' windows.
    const std::string r = report(300);
    for (const std::string xch : {"KONTO=KTONR\r\nNAME=NAME\r\n", "NAME=NAME_LANG\nX=Y\n", "BETRAG=\n",
                                  "=X\r\n", "KONTO=K(\r\n", "DAT_UM=D\r\nD=E\r\n"}) {
        const std::size_t pieces = expectSame({r}, {TargetCharset::Ansi, false, xch, 0}, "xch " + xch);
        // A column list the script refuses ends the job in the first pass.
        if (xch != "KONTO=K(\r\n" && xch != "=X\r\n") {
            EXPECT_GT(pieces, 0u) << xch;
        }
    }

    expectSame({r, r}, {}, "two reports");
    expectSame({"ANFANG\r\n" + kHeader + "\r\n1234 x", "5678 y\r\nENDE\r\n"}, {}, "a line at the join");
    expectSame({report(3), std::string("abc\0z", 5)}, {}, "text after a NUL in the second report");
    expectSame({"", report(3), ""}, {TargetCharset::Ascii, false, std::nullopt, 16}, "empty reports around one");

    // An exchange file that cannot be read is told once the report is in, so
    // the report's own error comes first; nothing is written.
    for (const std::string& text : {r, std::string("abc\0z", 5)}) {
        TempDir dir;
        const std::string file = dir.file("r0.lst");
        writeFile(file, text);
        std::filesystem::create_directory(dir.file("conv.xch"));
        std::string streamed, stepped;
        JobSettings settings;
        settings.exchangeFile = dir.file("conv.xch");
        JobFindings found;
        try {
            runStreamingJob(settings, JobFiles::of({file}, std::nullopt), found);
        } catch (const std::exception& e) {
            streamed = e.what();
        }
        Job t;
        t.settings = settings;
        t.commandLineArgs = {file};
        RecordingHost h;
        try {
            runJob(t, h);
        } catch (const std::exception& e) {
            stepped = e.what();
        }
        EXPECT_NE(streamed, "");
        EXPECT_EQ(streamed, stepped);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"conv.xch", "r0.lst"}));
    }
}

// The limits of 64 KB on the exchange file and on the header it renames are
// told the same way by the one-pass job, typed or not, and by the window's
// steps; nothing is written.
TEST(StreamJobTest, ExchangeLimitsRefuseTheSameAsTheSteps)
{
    const std::string header = "KONTO NAME" + std::string(986, ' ') + "ORT";
    const std::string grow = "ORT=ORT" + std::string((64 << 10) - 1000, ' ') + "X\r\n";
    const struct {
        std::string xch, report, message;
    } cases[] = {
        {"NAME=NAME\r\n" + std::string((64 << 10) - 10, '\n'), report(3), "“ ist größer als 64 KB (65.536 Bytes)"},
        {"NAME=NAME\r\n", "ANFANG\r\n" + header + std::string(64 << 10, ' ') + "X\r\n1     2\r\nENDE\r\n",
         "Die Kopfzeile ist länger als 64 KB (65.536 Bytes)"},
        {grow + "X=XY\r\n", "ANFANG\r\n" + header + "\r\n1     2\r\nENDE\r\n",
         "Das Paar in Zeile 2 der Austauschdatei „"},
    };
    for (const auto& c : cases)
        for (const bool types : {false, true}) {
            TempDir dir;
            const std::string file = dir.file("r0.lst");
            writeFile(file, c.report);
            writeFile(dir.file("conv.xch"), c.xch);
            std::string streamed, stepped;
            JobSettings settings;
            settings.exchangeFile = dir.file("conv.xch");
            settings.types = types;
            JobFindings found;
            try {
                runStreamingJob(settings, JobFiles::of({file}, std::nullopt), found);
            } catch (const ExchangeFileError& e) {
                streamed = e.what();
            }
            Job t;
            t.settings = settings;
            t.commandLineArgs = {file};
            RecordingHost h;
            try {
                runJob(t, h);
            } catch (const ExchangeFileError& e) {
                stepped = e.what();
            }
            EXPECT_NE(streamed.find(c.message), std::string::npos) << streamed;
            EXPECT_EQ(streamed, stepped);
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"conv.xch", "r0.lst"}));
        }
    // Up to the limit the pairs apply, the same both ways.
    expectSame({"ANFANG\r\n" + header + "\r\n1     2\r\nENDE\r\n"}, {TargetCharset::Ansi, false, grow, 0},
               "a header grown to 64 KB");
}

// Random reports of marker, header, comment, blank and data lines, in
// counts around the search windows, read through buffers from tiny to large.
TEST(StreamJobTest, SameAsTheStepsOnRandomReports)
{
    const std::vector<std::string> vocabulary{
        "ANFANG", "    ANFANG", "\tANFANG Liste", "ENDE", "  ENDE der Liste", "Ende des Ausdruck", kHeader,
        "  " + kHeader, "", "   ", "\t", "##Kommentar", "####x", "  ## mitten", "_____________",
        " ____________x", "             Fu\xE1", "Summe gesamt (3)", "ABR33 Hergestellt am 1.1.", "RP-Nr 7",
        "abc", "x", "1234    M\x9Aller, \"A\"   12,50    01.02.", "98765432 \"\" ,  \" x \"  \x8E\x99  7  9",
        "12 4 6 8 10 12 14 16 18 20 22 24 26 28 30 32 34 36 38 40"};
    std::mt19937_64 rng(20261217);
    std::size_t pieces = 0;
    for (int round = 0; round < 400; ++round) {
        const std::size_t count = rng() % 4 == 0 ? rng() % 8 : rng() % 260;
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            std::string l = vocabulary[rng() % vocabulary.size()];
            if (rng() % 5 == 0)
                l = std::string(rng() % 6, ' ') + l;
            text += l;
            const auto eol = rng() % 10;
            text += eol < 7 ? "\r\n" : eol < 9 ? "\n" : "\r";
        }
        if (rng() % 10 == 0)
            text += std::string(rng() % 3 + 1, '\0');
        const std::size_t buffers[] = {0, 1, 16, 100, 4096};
        Settings set{rng() % 2 ? TargetCharset::Ansi : TargetCharset::Ascii, rng() % 4 == 0, std::nullopt, buffers[rng() % 5]};
        if (rng() % 4 == 0)
            set.xch = "KONTO=KTO\r\nBETRAG=BETRAG_EUR\r\n";
        std::vector<std::string> reports{text};
        if (rng() % 6 == 0) {
            const std::size_t cut = text.empty() ? 0 : rng() % text.size();
            reports = {text.substr(0, cut), text.substr(cut)};
        }
        pieces += expectSame(reports, set, "round " + std::to_string(round));
        if (HasFailure())
            break;
    }
    EXPECT_GT(pieces, 0u) << "no report ran in pieces";
}

// A report whose pieces end at every line in turn: page titles, comments, the
// header and the markers on a boundary; spills in the first and the last data
// row; an end marker whose window reaches back over many pieces.
TEST(StreamJobTest, SameAsTheStepsWithPiecesOfEverySize)
{
    const std::string title = "  Bericht ABR33 Seite 1 vom 17.12.2026";
    std::vector<std::string> l{title, "  Vorspann", "  ANFANG", "  " + kHeader, "  ____________________________"};
    l.push_back("  47001234567 M\x9Aller      1,00   01.02."); // spills into NAME
    // Enough rows for pieces to begin after the markers' windows.
    for (int i = 0; i < 240; ++i) {
        l.push_back("  " + std::to_string(4800 + i) + "    Name " + std::to_string(i) + "       2,00   03.04.");
        if (i % 4 == 1)
            l.push_back(title);
        if (i % 4 == 2)
            l.push_back("  ## Kommentar " + std::to_string(i));
        if (i % 5 == 3)
            l.push_back("             Summe gesamt (3)");
    }
    l.push_back("  4900    Letzter     3,00   05.06.07.08"); // spills into DAT_UM
    l.push_back("  ENDE");
    for (int i = 0; i < 40; ++i)
        l.push_back(i % 9 ? "  Nachspann " + std::to_string(i) : title);
    const std::string text = join(l);
    for (std::size_t piece = 1; piece <= 90; piece += piece < 40 ? 1 : 7) {
        EXPECT_GT(expectSame({text}, {TargetCharset::Ansi, false, std::nullopt, piece}, "pieces of " + std::to_string(piece)),
                  0u)
            << piece;
        if (HasFailure())
            break;
    }
    // The end marker's window over many pieces: the marker at its first line,
    // just before it, and a trailer that holds a second marker.
    for (const std::size_t after : {49u, 50u, 51u, 52u, 80u}) {
        std::vector<std::string> m{"ANFANG", kHeader};
        for (int i = 0; i < 300; ++i)
            m.push_back("1234    Name " + std::to_string(i) + "        5,00    x");
        m.push_back("ENDE eins");
        for (std::size_t i = 0; i < after; ++i)
            m.push_back(i == 20 ? "ENDE zwei" : "  Nachspann");
        EXPECT_GT(expectSame({join(m)}, {TargetCharset::Ansi, false, std::nullopt, 3}, "ENDE before " + std::to_string(after)),
                  0u)
            << after;
    }
}

TEST(StreamJobTest, SameAsTheStepsOnGeneratedReports)
{
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        std::ostringstream out;
        bench::writeReport(out, {seed, 200 + seed * 37, static_cast<int>(20 + seed * 9), static_cast<int>(seed % 5)});
        EXPECT_GT(expectSame({out.str()}, {TargetCharset::Ansi, seed % 3 == 0, std::nullopt, seed % 2 ? 0u : 512u},
                             "seed " + std::to_string(seed)),
                  0u)
            << seed;
    }
}

// Right-aligned amounts that start left of their name, a name of two words, a
// place with blanks in the last column, and every fiftieth customer's name too
// long for its column, pushing the rest of its row right.
std::string gapsReport(std::size_t rows)
{
    std::vector<std::string> l{"Bericht ABR33 Seite 1", "ANFANG", "   NR KUNDE NAME          BETRAG ORT",
                               "## Stand Monatsende"};
    for (std::size_t i = 0; i < rows; ++i) {
        char row[128];
        std::snprintf(row, sizeof row, "%5zu %-16s %9s %s", 4700 + i,
                      i % 50 == 7 ? "M\x81ller-L\x81" "denscheidt" : i % 2 ? "M\x9Aller, \"A\"" : "Schmidt",
                      (std::to_string(i * 977 % 1000003) + ",50").c_str(), i % 3 ? "K\x94ln" : "Bad Homburg v. d. H.");
        l.push_back(row);
    }
    l.push_back("ENDE");
    return join(l);
}

TEST(StreamJobTest, SameAsTheStepsWithColumnsFromTheGaps)
{
    std::size_t pieces = 0;
    for (const std::size_t rows : {0u, 1u, 8u, 60u, 400u})
        pieces += expectSame({gapsReport(rows)}, {.columns = ColumnRule::Gaps}, "rows " + std::to_string(rows));
    EXPECT_GT(pieces, 0u) << "no report ran in pieces";

    // The gaps, not the header's names, gave the columns: the amounts whole,
    // the two words one name.
    TempDir dir;
    writeFile(dir.file("r0.lst"), gapsReport(400));
    Job job;
    job.settings.columns = ColumnRule::Gaps;
    job.settings.warnSpills = true;
    faults::setSplitPieceBytes(40);
    runStreamingJob(job.settings, JobFiles::of({dir.file("r0.lst")}, std::nullopt), job.findings, {.threads = 2});
    faults::setSplitPieceBytes(0);
    EXPECT_GT(job.findings.piecesSplit, 0u);
    const std::string result = readFile(dir.file("r0_lst.txt"));
    EXPECT_EQ(result.substr(0, result.find("\r\n")), "Sel,DVN,NR,KUNDE_NAME,BETRAG,ORT");
    EXPECT_NE(result.find(R"("","r0_lst","4703","M)" "\xDC" R"(ller,""A""","2931,50","Bad Homburg v. d. H.")"),
              std::string::npos);
    EXPECT_EQ(job.findings.spill.rows, 8u); // the rows whose name pushed the rest right, kept whole
}

TEST(StreamJobTest, SameAsTheStepsWithAColumnTable)
{
    ColumnLayout layout;
    layout.names = true;
    // Nothing at 6 and 23: a pushed row's text there is counted.
    layout.columns = {{"NR", 1, 5, "NR"}, {"KUNDE NAME", 7, 16, "KUNDE_NAME"}, {"BETRAG", 24, 9, "BETRAG"},
                      {"ORT", 34, 1, "ORT"}};
    std::size_t pieces = 0;
    for (const std::size_t rows : {0u, 1u, 8u, 400u})
        pieces += expectSame({gapsReport(rows)}, {.layout = layout}, "rows " + std::to_string(rows));
    EXPECT_GT(pieces, 0u) << "no report ran in pieces";

    // A header that moved stops every way alike, before anything is written.
    std::string moved = gapsReport(400);
    moved.replace(moved.find("   NR KUNDE NAME"), 16, "  NR  KUNDE NAME");
    expectSame({moved}, {.layout = layout}, "moved");
}

} // namespace
} // namespace rastolin::test
