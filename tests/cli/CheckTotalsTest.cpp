// The totals a report prints against its rows, through the converter: right
// sums pass and are counted, a wrong one stops the job before anything is
// written, and what only looks like a number in a total line is no total.
#include "cli/Convert.h"
#include "TestUtil.h"
#include "ReportGenerator.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace rastolin;
using test::readFile;
using test::writeFile;

namespace {

std::string pad(std::string s, std::size_t n)
{
    s.resize(std::max(s.size(), n), ' ');
    return s;
}
std::string right(const std::string& s, std::size_t n) { return std::string(n > s.size() ? n - s.size() : 0, ' ') + s; }

// A row: the account and the name, then each amount right-aligned in its
// column of twelve; a total line: a label over the first two columns.
std::string row(const std::string& konto, const std::string& name, const std::vector<std::string>& amounts)
{
    std::string l = pad(konto, 7) + pad(name, 26);
    for (const auto& a : amounts)
        l += right(a, 12);
    return l;
}
std::string total(const std::string& label, const std::vector<std::string>& amounts)
{
    std::string l = pad(label, 33);
    for (const auto& a : amounts)
        l += right(a, 12);
    return l;
}
std::string header(const std::vector<std::string>& amountColumns)
{
    std::string l = pad("KONTO", 7) + pad("NAME", 26);
    for (const auto& c : amountColumns)
        l += pad(c, 12);
    return l;
}
std::string report(const std::vector<std::string>& lines)
{
    std::string r = "ANFANG\r\n";
    for (const auto& l : lines)
        r += l + "\r\n";
    return r + "ENDE\r\nFusszeile\r\n";
}

const std::string kSum1 = "             Summe Seite 1";
const std::string kRule = std::string(55, '_');

struct TotalsCase {
    const char* name;
    std::string report;
    std::vector<std::string> options;
    int status;
    std::string message; // a part of standard error
};

void PrintTo(const TotalsCase& c, std::ostream* os) { *os << c.name; }

class CheckTotals : public testing::TestWithParam<TotalsCase> {};

const TotalsCase kCases[] = {
    {"PageSumAndGrandTotal",
     report({header({"BETRAG"}), kRule, row("4711", "Meier", {"12,50"}), row("4712", "Huber", {"1.100,00"}),
             total(kSum1, {"1.112,50"}), row("4713", "Weiss", {"7,00"}), total("Konten gesamt (3)", {"1.119,50"})}),
     {}, kExitOk, "Summen geprüft: 2 Summenzeilen, alle stimmen."},
    {"CarriedSumsAtTheTopOfEachPage",
     report({header({"BETRAG"}), row("4711", "Meier", {"12,50"}), total(kSum1, {"12,50"}),
             total("             \x9a" "bertrag", {"12,50"}), row("4712", "Huber", {"7,00"}),
             total("             Summe Seite 2", {"7,00"}), total("             \x9a" "bertrag", {"19,50"}),
             row("4713", "Weiss", {"0,50"}), total("             Summe Seite 3", {"20,00"}),
             total("Konten gesamt (3)", {"20,00"})}),
     {}, kExitOk, "Summen geprüft: 6 Summenzeilen, alle stimmen."},
    {"TwoNumericColumns",
     report({header({"SOLL", "HABEN"}), row("4711", "Meier", {"12,50", ""}), row("4712", "Huber", {"", "3,00"}),
             row("4713", "Weiss", {"1,00", "4,00"}), total("Konten gesamt (3)", {"13,50", "7,00"})}),
     {}, kExitOk, "Summen geprüft: 1 Summenzeile, sie stimmt."},
    {"TrailingMinus",
     report({header({"BETRAG"}), row("4711", "Meier", {"12,50-"}), row("4712", "Huber", {"7,50"}),
             total(kSum1, {"5,00-"})}),
     {}, kExitOk, "1 Summenzeile, sie stimmt."},
    // A report writer's subtotals, marked by stars for their level: a
    // higher one sums the rows since the higher one before it.
    {"SubtotalsMarkedByStars",
     report({header({"BETRAG"}), row("4711", "Meier", {"10,00"}), row("4712", "Meier", {"2,50"}),
             total("", {"12,50 *"}), row("4713", "Huber", {"5,00"}), total("", {"5,00 *"}),
             total("", {"17,50 **"}), row("4714", "Weiss", {"1,00"}), total("", {"1,00 *"}),
             total("", {"1,00 **"}), total("Konten gesamt (4)", {"18,50 ***"})}),
     {}, kExitOk, "6 Summenzeilen, alle stimmen."},
    {"LabelWithACountAndADate",
     report({header({"BETRAG"}), row("4711", "Meier", {"12,50"}),
             total("             Stand 31.12.2026 (1)", {"12,50"})}),
     {}, kExitOk, "1 Summenzeile, sie stimmt."},
    // "3" stands in the column of names, which are text.
    {"NumberUnderATextColumnIsNoTotal",
     report({header({"BETRAG"}), row("4711", "Meier", {"12,50"}), row("4712", "Huber", {"2,50"}),
             "             Posten  3", total(kSum1, {"15,00"})}),
     {}, kExitOk, "1 Summenzeile, sie stimmt."},
    {"FooterUnderANumericColumnIsNoTotal",
     report({header({"BETRAG"}), row("4711", "Meier", {"12,50"}),
             pad("             ", 36) + "Seite 1 von 2"}),
     {}, kExitOk, "Summen geprüft: keine Summenzeilen gefunden."},
    // The page number stands in the amounts' column, but left of where its
    // amounts stand.
    {"PageNumberBesideTheLabelIsNoTotal",
     report({header({"BETRAG"}), row("4711", "Meier", {"12,50"}),
             pad("             Summe Seite", 33) + "1" + right("12,50", 11)}),
     {}, kExitOk, "1 Summenzeile, sie stimmt."},
    // Numbers alone in an indented line are rather a row the rule took.
    {"BareNumbersAreNoTotal",
     report({header({"BETRAG"}), row("4711", "Meier", {"12,50"}), total("", {"99,00"})}),
     {}, kExitOk, "keine Summenzeilen gefunden."},
    {"NoTotalsAtAll", report({header({"BETRAG"}), row("4711", "Meier", {"12,50"})}), {}, kExitOk,
     "Summen geprüft: keine Summenzeilen gefunden."},
    {"DecimalPoint",
     report({header({"BETRAG"}), row("4711", "Meier", {"1,234.50"}), row("4712", "Huber", {"10.00"}),
             total(kSum1, {"1,244.50"})}),
     {"--decimal-point"}, kExitOk, "1 Summenzeile, sie stimmt."},
    // Columns from the gaps: the amounts' column is where they stand.
    {"ColumnsFromTheGaps",
     report({header({"BETRAG"}), kRule, row("4711", "Meier", {"12,50"}), row("4712", "Huber", {"1.100,00"}),
             total(kSum1, {"1.112,50"}), row("4713", "Weiss", {"7,00"}), total("Konten gesamt (3)", {"1.119,50"})}),
     {"--columns", "gaps"}, kExitOk, "Summen geprüft: 2 Summenzeilen, alle stimmen."},
    {"ColumnsFromTheGapsOneAmountChanged",
     report({header({"BETRAG"}), row("4711", "Meier", {"12,50"}), row("4712", "Huber", {"1.110,00"}),
             total(kSum1, {"1.112,50"})}),
     {"--columns", "gaps"}, kExitFailed, "Die Summenzeile in Zeile 5 von „r.lst“ stimmt nicht"},
    // The line of the total is named with its report.
    {"OneAmountChanged",
     report({header({"BETRAG"}), kRule, row("4711", "Meier", {"12,50"}), row("4712", "Huber", {"1.110,00"}),
             total(kSum1, {"1.112,50"}), row("4713", "Weiss", {"7,00"}), total("Konten gesamt (3)", {"1.119,50"})}),
     {}, kExitFailed,
     "Die Summenzeile in Zeile 6 von „r.lst“ stimmt nicht mit den Datenzeilen überein: in der Spalte „BETRAG“ "
     "steht 1.112,50, die Datenzeilen seit der vorigen Summenzeile ergeben 1.122,50, alle Datenzeilen bis dahin "
     "1.122,50. Es wird nichts geschrieben und nichts geladen."},
    {"WrongGrandTotalInTheSecondColumn",
     report({header({"SOLL", "HABEN"}), row("4711", "Meier", {"12,50", "1,00"}), total(kSum1, {"12,50", "1,00"}),
             row("4712", "Huber", {"", "3,00"}), total("Konten gesamt (2)", {"12,50", "4,01"})}),
     {}, kExitFailed, "Zeile 6 von „r.lst“ stimmt nicht mit den Datenzeilen überein: in der Spalte „HABEN“ steht 4,01, "
                      "die Datenzeilen seit der vorigen Summenzeile ergeben 3,00, alle Datenzeilen bis dahin 4,00."},
    {"WrongCarriedSum",
     report({header({"BETRAG"}), row("4711", "Meier", {"12,50"}), total(kSum1, {"12,50"}),
             total("             \x9a" "bertrag", {"21,50"}), row("4712", "Huber", {"7,00"})}),
     {}, kExitFailed, "Zeile 5 von „r.lst“ stimmt nicht mit den Datenzeilen überein: in der Spalte „BETRAG“ steht "
                      "21,50, die Datenzeilen seit der vorigen Summenzeile ergeben 0,00, alle Datenzeilen bis dahin "
                      "12,50."},
};

} // namespace

TEST_P(CheckTotals, StatusAndMessage)
{
    const TotalsCase& c = GetParam();
    test::TempDir dir;
    writeFile(dir.file("r.lst"), c.report);
    writeFile(dir.file("r_lst.txt"), "earlier result\r\n");
    std::vector<std::string> args{dir.file("rastolin-convert"), "--check-totals"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir.file("r.lst"));
    std::ostringstream out, err;
    EXPECT_EQ(convertCommand(args, out, err), c.status) << err.str();
    // The report as the message names it, without the test's folder.
    std::string said = err.str();
    const std::string folder = dir.path().string() + "/";
    for (std::size_t at; (at = said.find(folder)) != std::string::npos;)
        said.erase(at, folder.size());
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    // A wrong total stops the job before anything is written.
    if (c.status == kExitFailed) {
        EXPECT_EQ(readFile(dir.file("r_lst.txt")), "earlier result\r\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("r_lst.sql")));
    } else {
        EXPECT_NE(readFile(dir.file("r_lst.txt")), "earlier result\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Totals, CheckTotals, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The sample and generated reports: their page sums, carried sums and grand
// totals are all right, and every one is found; one row's amount changed
// stops the job at the page sum of its page.
TEST(CheckTotalsOnReports, SampleAndGeneratedReports)
{
    test::TempDir dir;
    auto run = [&](const std::string& text) {
        writeFile(dir.file("r.lst"), text);
        std::ostringstream out, err;
        const int status = convertCommand({dir.file("x"), "--check-totals", dir.file("r.lst")}, out, err);
        return std::pair{status, err.str()};
    };
    EXPECT_EQ(run(readFile(test::dataFile("e2e/Mai.lst"))),
              std::pair(kExitOk, std::string("rastolin-convert: Summen geprüft: 2 Summenzeilen, alle stimmen.\n")));
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        std::ostringstream out;
        const int perPage = static_cast<int>(10 + seed * 7);
        const std::uint64_t rows = 100 + seed * 41;
        bench::writeReport(out, {seed, rows, perPage, static_cast<int>(seed % 5)});
        const std::uint64_t pages = (rows - 1) / static_cast<std::uint64_t>(perPage) + 1;
        // A page sum and a carried sum between pages, and the grand total.
        EXPECT_EQ(run(out.str()), std::pair(kExitOk, "rastolin-convert: Summen geprüft: "
                                                         + std::to_string(2 * (pages - 1) + 1)
                                                         + " Summenzeilen, alle stimmen.\n"))
            << seed;
        // The first row's amount one cent more: its page's sum is wrong.
        std::string changed = out.str();
        const std::size_t line = changed.rfind('\n', changed.find("100000   ")) + 1;
        const std::size_t at = line + seed % 5 + 55;
        ASSERT_EQ(changed[at], ',');
        char& cent = changed[at + 2];
        cent = cent == '9' ? '8' : static_cast<char>(cent + 1);
        const auto [status, err] = run(changed);
        EXPECT_EQ(status, kExitFailed) << seed;
        EXPECT_NE(err.find("stimmt nicht mit den Datenzeilen überein: in der Spalte „BETRAG“"), std::string::npos)
            << err;
    }
}

// Printouts of programs on the machine, wrapped in markers: rows the rules
// took are no totals, and nothing stops the job for one. Their column names
// refuse the script; the check is told all the same.
TEST(CheckTotalsOnReports, CommandOutputsGiveNoFalseAlarm)
{
    const std::string outputs[] = {
        // ip -s link: counters indented 13 blanks go as indented lines.
        "1: lo: <LOOPBACK,UP,LOWER_UP> mtu 65536 qdisc noqueue state UNKNOWN mode DEFAULT group default qlen 1000\n"
        "    link/loopback 00:00:00:00:00:00 brd 00:00:00:00:00:00\n"
        "    RX:  bytes packets errors dropped  missed   mcast           \n"
        "          5167      67      0       0       0       0 \n"
        "    TX:  bytes packets errors dropped carrier collsns           \n"
        "          5167      67      0       0       0       0 \n"
        "2: ifb0: <BROADCAST,NOARP> mtu 1500 qdisc noop state DOWN mode DEFAULT group default qlen 32\n"
        "    link/ether 02:ec:bc:ba:47:c1 brd ff:ff:ff:ff:ff:ff\n"
        "    RX:  bytes packets errors dropped  missed   mcast           \n"
        "             0       0      0       0       0       0 \n"
        "    TX:  bytes packets errors dropped carrier collsns           \n"
        "             0       0      0       0       0       0 \n",
        // free
        "               total        used        free      shared  buff/cache   available\n"
        "Mem:        24683492     1236800    22258716       31012     1516388    23446692\n"
        "Swap:              0           0           0\n",
        // df
        "Filesystem              1K-blocks     Used Available Use% Mounted on\n"
        "devtmpfs                 12332476        0  12332476   0% /dev\n"
        "tmpfs                    24683492     2076  24681416   1% /dev/shm\n"
        "/dev/vda                264212084 18162672  82174516  19% /\n",
    };
    for (const auto& o : outputs) {
        test::TempDir dir;
        writeFile(dir.file("r.lst"), "ANFANG\n" + o + "ENDE\n\n");
        std::ostringstream out, err;
        convertCommand({dir.file("x"), "--check-totals", dir.file("r.lst")}, out, err);
        EXPECT_NE(err.str().find("Summen geprüft:"), std::string::npos) << err.str();
        EXPECT_EQ(err.str().find("stimmt nicht mit den Datenzeilen"), std::string::npos) << err.str();
    }
}
