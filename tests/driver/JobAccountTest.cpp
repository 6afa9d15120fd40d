// The window's job shows the losses in its memo, under the list, with the
// words the converter prints, and writes the same files as without them;
// the sample report shows none.
#include "app/driver/Driver.h"
#include "cli/Convert.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace rastolin;
using test::readFile;
using test::writeFile;

namespace {

// A report built to lose or misplace something in exactly one way, so that one warning is expected
// and no second one can hide it.
struct LossCase {
    const char* name;
    std::string report;
    std::string warning; // a part of the one warning both show
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class WindowLosses : public testing::TestWithParam<LossCase> {};

// The limit of 30 characters drives three of these. In the first case the row of 4712 starts with
// the same 30 blanks as the header and is taken for a repeat of it, while the row of 4711 is not.
// In the last, KONTO NAME and 20 blanks fill the 30 characters, so ORT and Ulm differ only beyond
// the part that is compared.
const LossCase kLosses[] = {
    {"HeaderBeginsWith30Blanks",
     "ANFANG\r\n" + std::string(30, ' ') + "KONTO  NAME\r\n4711" + std::string(30, ' ') + "Meier\r\n"
         + std::string(30, ' ') + "4712   Huber\r\nENDE\r\nx\r\n",
     "Die Kopfzeile beginnt mit 30 Leerzeichen; daher wurde 1 Zeile"},
    {"FirstLineOfBlanks", "   \r\nANFANG\r\nKONTO NAME\r\n   4711 Meier\r\n   4712 Huber\r\nENDE\r\nx\r\n",
     "Die erste Zeile des Berichts hat in ihren ersten 30 Zeichen nur Leerzeichen"},
    {"TextLeftOfTheFirstColumn", "ANFANG\r\n  KONTO NAME\r\n  4711  Meier\r\nDM4712  Huber\r\nENDE\r\nx\r\n",
     "In 1 Datenzeile steht Text links der ersten Spalte"},
    {"RowThatBeginsLikeTheHeader",
     "ANFANG\r\nKONTO NAME                    ORT\r\n4711  Meier                   Bonn\r\n"
     "KONTO NAME                    Ulm\r\nENDE\r\nx\r\n",
     "1 Zeile wurde als wiederholte Kopfzeile entfernt, obwohl sie der Kopfzeile nur in deren ersten 30 Zeichen"},
};

struct Shown {
    std::vector<std::string> warnings; // as shown, or as printed without the program's name
    std::string result, sql;
};

Shown throughTheWindow(const test::TempDir& dir, const std::string& report)
{
    writeFile(dir.file("r.lst"), report);
    Job job;
    job.commandLineArgs = {dir.file("r.lst")};
    test::RecordingHost h;
    runJob(job, h);
    Shown r;
    // The memo also holds the lines of the list, so the warnings are picked out by their opening
    // word.
    for (const auto& line : h.memo)
        if (line.starts_with("Warnung: "))
            r.warnings.push_back(line);
    r.result = readFile(dir.file("r_lst.txt"));
    r.sql = readFile(dir.file("r_lst.sql"));
    // Both ways write to the same names in the same folder. Without the removal, a converter that
    // wrote nothing would be compared with the window's files and pass.
    std::filesystem::remove(dir.file("r_lst.txt"));
    std::filesystem::remove(dir.file("r_lst.sql"));
    return r;
}

Shown throughTheConverter(const test::TempDir& dir, const std::string& report)
{
    writeFile(dir.file("r.lst"), report);
    std::ostringstream out, err;
    // The first element stands for the program's path, as in argv; messages carry only its last
    // part, which is the prefix cut off below.
    EXPECT_EQ(convertCommand({dir.file("rastolin-convert"), dir.file("r.lst")}, out, err), kExitOk) << err.str();
    Shown r;
    std::istringstream said(err.str());
    const std::string prefix = "rastolin-convert: ";
    for (std::string line; std::getline(said, line);)
        if (line.starts_with(prefix + "Warnung: "))
            r.warnings.push_back(line.substr(prefix.size()));
    r.result = readFile(dir.file("r_lst.txt"));
    r.sql = readFile(dir.file("r_lst.sql"));
    std::filesystem::remove(dir.file("r_lst.txt"));
    std::filesystem::remove(dir.file("r_lst.sql"));
    return r;
}

} // namespace

TEST_P(WindowLosses, MemoShowsWhatTheConverterPrints)
{
    const LossCase& c = GetParam();
    test::TempDir dir;
    const Shown window = throughTheWindow(dir, c.report);
    const Shown converter = throughTheConverter(dir, c.report);
    // Stops the test here if the count is wrong, because the next check reads the first warning.
    ASSERT_EQ(window.warnings.size(), 1u);
    EXPECT_NE(window.warnings[0].find(c.warning), std::string::npos) << window.warnings[0];
    EXPECT_EQ(window.warnings, converter.warnings);
    EXPECT_EQ(window.result, converter.result);
    EXPECT_EQ(window.sql, converter.sql);
}

INSTANTIATE_TEST_SUITE_P(Losses, WindowLosses, testing::ValuesIn(kLosses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowAccount, SampleShowsNoLoss)
{
    test::TempDir dir;
    const Shown r = throughTheWindow(dir, readFile(test::dataFile("e2e/Mai.lst")));
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
    EXPECT_FALSE(r.result.empty());
}
