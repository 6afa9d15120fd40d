// Columns from the gaps: small printouts of each shape a person reads at a
// glance, the columns they give, through every feeder (the counts of pieces
// taken in must give what one pass gives).
#include "steps/ConversionState.h"
#include "steps/Gaps.h"

#include "feed/Feeders.h"

#include <gtest/gtest.h>

using namespace rastolin;
using Lines = std::vector<std::string>;

namespace {

struct GapCase {
    const char* name;
    Lines in; // the header, then the data rows
    // Each column as "start:header text", the start 1-based.
    std::vector<std::string> columns;
};

class GapCases : public testing::TestWithParam<std::tuple<GapCase, test::Feeder>> {};

std::vector<std::string> shown(const std::vector<GapColumn>& columns)
{
    std::vector<std::string> out;
    for (const auto& c : columns)
        out.push_back(std::to_string(c.start + 1) + ":" + c.headerText);
    return out;
}

TEST_P(GapCases, ColumnsAsAPersonReadsThem)
{
    const auto& [c, feeder] = GetParam();
    GapCountStage counter;
    test::runThrough(counter, c.in, feeder, ListFeed::Observe);
    EXPECT_EQ(shown(counter.counts().columns(kColTableSize)), c.columns);
    EXPECT_EQ(counter.counts().rows(), c.in.empty() ? 0 : c.in.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, GapCases, testing::Combine(testing::Values(
    // The header names rule cuts BETRAG's values in two: they begin left of it.
    GapCase{"NumbersBeginLeftOfTheirHeader",
            {"KONTO    BETRAG  ORT",
             "4711   12.345,00 Bonn",
             "12         12,50 Koeln",
             "8           1,00 Ulm"},
            {"1:KONTO", "8:BETRAG", "18:ORT"}},
    GapCase{"NameOfTwoWordsOverLongValues",
            {"NR  STATION NAME    ELEV",
             "1   BERLIN-TEMPELHOF  48",
             "2   HOHENPEISSENBERG 977"},
            {"1:NR", "5:STATION NAME", "21:ELEV"}},
    // Values short of the second word leave a free line before it; a word
    // over nothing, one blank after a column with values, is the rest of
    // its name.
    GapCase{"NameOfTwoWordsOverShortValues",
            {"Size  Mounted on",
             " 12G  /dev",
             "4.0K  /"},
            {"1:Size", "7:Mounted on"}},
    // Where a name is found inside an earlier one (ST in STATION, S in USER),
    // the header names rule puts it there; its own word anchors it here.
    GapCase{"ShortNameInsideALongerOne",
            {"STATION ST USER S",
             "Bonn    NW root R",
             "Ulm     BW anna S"},
            {"1:STATION", "9:ST", "12:USER", "17:S"}},
    GapCase{"RepeatedName",
            {"A    B    A",
             "1    2    3",
             "10   20   30"},
            {"1:A", "6:B", "11:A"}},
    // A label in every row left of the first header word is a column of its
    // own; a mark of one row there belongs to the first column.
    GapCase{"LabelLeftOfTheFirstHeaderWord",
            {"          total   used",
             "Mem:     246834  67515",
             "Swap:         0      0"},
            {"1:", "10:total", "18:used"}},
    GapCase{"MarkOfOneRowLeftOfTheFirstHeaderWord",
            {"     KONTO  BETRAG",
             "*    4711    12,50",
             "     4712     1,00"},
            {"1:KONTO", "13:BETRAG"}},
    // The rest of a free text belongs to its column, however its words fall.
    GapCase{"FreeTextLastColumn",
            {"PID COMMAND",
             "  1 /sbin/init splash",
             " 22 [kthreadd]",
             "345 sleep 100"},
            {"1:PID", "5:COMMAND"}},
    GapCase{"PathWithBlanksLastColumn",
            {"SIZE PATH",
             "  12 /home/anna/Meine Dateien/a b.txt",
             "1024 /tmp/x"},
            {"1:SIZE", "6:PATH"}},
    // Without a header over them, the columns every row has text in.
    GapCase{"ColumnsWithoutHeaderInEveryRow",
            {"total 48",
             "drwxr-xr-x  2 root root 4096 Jan  1 bin",
             "-rw-r--r-- 12 anna user   17 Feb 29 a b"},
            {"1:total 48", "12:", "15:", "20:", "25:", "30:", "34:", "37:"}},
    GapCase{"UnitColumnBetweenHeaders",
            {"BETRAG      DATUM",
             " 12,50 EUR  01.02.",
             "  1,00 EUR  03.04."},
            {"1:BETRAG", "8:", "13:DATUM"}},
    GapCase{"BlankHeader",
            {"     ",
             "a  1",
             "b  2"},
            {"1:", "4:"}},
    // One row in twenty or fewer that a long value pushed out of line (as ps
    // does) does not join two columns.
    GapCase{"OneRowPushedOutOfLine",
            {"USER   VSZ  RSS TTY",
             "root  1234 5678 ?",
             "root  2345 6789 ?",
             "anna 12345678 912345 pts/0"},
            {"1:USER", "6:VSZ", "12:RSS", "17:TTY"}},
    GapCase{"RowsPushedOutOfLineAreTooMany",
            {"USER   VSZ  RSS",
             "root  1234 5678",
             "anna 12345678 912345",
             "otto 23456789 823456"},
            {"1:USER", "6:VSZ  RSS"}},
    // A long value that crosses the blank between two words of one name
    // leaves no value beginning under the second.
    GapCase{"LongValueUnderANameOfTwoWords",
            {"Size  Mounted on", " 12G  /dev", "4.0K  /", "  1G  /sys/fs/cgroup", "  2G  /run", "  3G  /a",
             "  4G  /b", "  5G  /c", "  6G  /d", "  7G  /e", "  8G  /f", "  9G  /g", " 10G  /h", " 11G  /i",
             " 13G  /j", " 14G  /k", " 15G  /l", " 16G  /m", " 17G  /n", " 18G  /o", " 19G  /p", " 20G  /q"},
            {"1:Size", "7:Mounted on"}},
    // Two empty columns stay two: neither has a value to continue.
    GapCase{"EmptyColumnsStaySeparate",
            {"CMD   PID   TID TASKCMD   USER",
             "bash    1                 root",
             "sh     22                 anna"},
            {"1:CMD", "7:PID", "13:TID", "17:TASKCMD", "27:USER"}},
    GapCase{"HeaderOnly", {"KONTO   NAME  BETRAG"}, {"1:KONTO", "9:NAME", "15:BETRAG"}},
    GapCase{"TabsAreBlanks",
            {"A\tB",
             "1\t2"},
            {"1:A", "3:B"}}),
    test::kBothFeeders), test::caseName<GapCase>);

TEST(GapCounts, AtMostSoManyColumnsTheLastTakingTheRest)
{
    GapCounts counts;
    counts.header("A B C D E");
    counts.row("1 2 3 4 5");
    const auto columns = counts.columns(3);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[2].start, 4u);
    EXPECT_EQ(columns[2].headerText, "C D E");
}

// Columns begin within the width limit; a header word beyond it anchors
// nothing, and its text belongs to the last column.
TEST(GapCounts, NoColumnBeginsBeyondTheWidthLimit)
{
    GapCounts counts;
    const std::string wide(kGapWidthLimit, ' ');
    counts.header("A  B" + wide + "C");
    counts.row("1  2" + wide + "3");
    const auto columns = counts.columns(kColTableSize);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[1].start, 3u);
    EXPECT_EQ(columns[1].headerText, "B" + wide + "C");
}

} // namespace
