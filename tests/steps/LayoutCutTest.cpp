// Rows cut by a layout: the column list from its names, a value that runs over
// a boundary kept whole, text where no column lies counted; and the header
// held against the layout before any row is cut. Through every feeder.
#include "steps/ApplyStructure.h"
#include "steps/Structure.h"

#include "feed/Feeders.h"

#include <gtest/gtest.h>

using namespace rastolin;
using Lines = std::vector<std::string>;

namespace {

// A, B and C adjoining, each with a name for the result.
ColumnLayout threeColumns()
{
    ColumnLayout l;
    l.names = true;
    l.columns = {{"A", 1, 5, "A_1"}, {"B", 6, 5, "B_1"}, {"C", 11, 1, "C_1"}};
    return l;
}

struct CutCase {
    const char* name;
    ColumnLayout layout;
    Lines in;           // the header, then data rows
    Lines out;          // the column list, then the rows
    std::size_t moved;  // rows with a value kept whole across a boundary
    std::size_t uncovered;
};

class LayoutCuts : public testing::TestWithParam<std::tuple<CutCase, test::Feeder>> {};

TEST_P(LayoutCuts, RowsAsTheLayoutCutsThem)
{
    const auto& [c, feeder] = GetParam();
    StructureStage structure({}, {.layout = &c.layout, .checkHeader = true});
    ApplyStage apply(structure.openTable(), "r_lst.txt",
                     {.list = c.layout.names ? ColumnList::TableNames : ColumnList::CutFromHeader, .wholeValues = true});
    SpillReport moved;
    UncoveredText uncovered;
    apply.checkSpills(moved);
    apply.checkUncovered(uncovered);
    structure.connect(&apply);
    EXPECT_EQ(test::runThrough(structure, apply, c.in, feeder, ListFeed::Rewrite), c.out);
    EXPECT_EQ(moved.rows, c.moved);
    EXPECT_EQ(uncovered.rows, c.uncovered);
}

const std::string kList = R"("Sel","DVN","A_1","B_1","C_1")";

INSTANTIATE_TEST_SUITE_P(Cases, LayoutCuts, testing::Combine(testing::Values(
    CutCase{"EveryValueInItsColumn", threeColumns(), {"A    B    C", "12345 678  x", "1         y z"},
            {kList, R"("","r_lst","12345","678","x")", R"("","r_lst","1","","y z")"}, 0, 0},
    // As ps prints a value too long for its column: the rest of the row
    // pushed right.
    CutCase{"ValuePushedRightStaysLeft", threeColumns(), {"A    B    C", "1234567 89 x"},
            {kList, R"("","r_lst","1234567","89","x")"}, 1, 0},
    // A right-aligned number longer than its column reaches into the one before.
    CutCase{"NumberReachingLeftStaysRight", threeColumns(), {"A    B    C", "ab 1234567 x"},
            {kList, R"("","r_lst","ab","1234567","x")"}, 1, 0},
    CutCase{"AloneOnBothSidesGoesWhereMoreOfItIs", threeColumns(), {"A    B    C", "  1234567  x"},
            {kList, R"("","r_lst","","1234567","x")"}, 1, 0},
    CutCase{"AsMuchOnBothSidesGoesLeft", threeColumns(), {"A    B    C", "   1234   x"},
            {kList, R"("","r_lst","1234","","x")"}, 1, 0},
    CutCase{"TwoBoundariesInARow", threeColumns(), {"A    B    C", "1234567 8901234 x"},
            {kList, R"("","r_lst","1234567","8901234","x")"}, 1, 0},
    // As ps prints a VSZ too wide for its column: RSS pushed wholly into TTY's
    // place, which then holds two values.
    CutCase{"PushedValueGoesBackToItsColumn",
            [] {
                ColumnLayout l;
                l.names = true;
                l.columns = {{"V", 1, 8, "V"}, {"R", 9, 4, "R"}, {"T", 13, 8, "T"}, {"S", 21, 1, "S"}};
                return l;
            }(),
            {"      V    R T       S", "  63680 1442 ?       Sl", "21474927164 7017 ?    Sl"},
            {R"("Sel","DVN","V","R","T","S")", R"("","r_lst","63680","1442","?","Sl")",
             R"("","r_lst","21474927164","7017","?","Sl")"},
            1, 0},
    // The last column's free text is never taken for an empty one before it.
    CutCase{"FreeTextOfTheLastColumnStays",
            [] {
                ColumnLayout l;
                l.names = true;
                l.columns = {{"N", 1, 6, "N"}, {"K", 7, 4, "K"}, {"C", 11, 1, "C"}};
                return l;
            }(),
            {"N     K   C", "Bernhard  Bad Homburg"}, {R"("Sel","DVN","N","K","C")", R"("","r_lst","Bernhard","","Bad Homburg")"},
            1, 0},
    CutCase{"LastColumnTakesTheRest", threeColumns(), {"A    B    C", "1    2    free text here"},
            {kList, R"("","r_lst","1","2","free text here")"}, 0, 0},
    // Columns with room between them: what stands there is counted, and the
    // boundaries do not move.
    CutCase{"TextBetweenColumns",
            [] {
                ColumnLayout l;
                l.names = true;
                l.columns = {{"A", 3, 2, "A_1"}, {"B", 8, 2, "B_1"}, {"C", 11, 1, "C_1"}};
                return l;
            }(),
            {"  A    B  C", "  12   34 5", "x 12 y 3456"},
            {kList, R"("","r_lst","12","34","5")", R"("","r_lst","12","34","6")"}, 0, 1},
    // Without names of its own, the column list is cut from the header as
    // the header names rule cuts it.
    CutCase{"ColumnListCutFromTheHeader",
            [] {
                ColumnLayout l;
                l.columns = {{"KTO_NR", 1, 7}, {"NAME", 8, 5}};
                return l;
            }(),
            {"KTO_NR NAME", "4711   Anna"}, {R"("Sel","DVN","KTONR","NAME")", R"("","r_lst","4711","Anna")"}, 0, 0}),
    test::kBothFeeders), test::caseName<CutCase>);

// The header is held against the layout before any line goes on.
TEST(LayoutCuts, AHeaderThatNoLongerFitsStopsTheText)
{
    const ColumnLayout layout = [] {
        ColumnLayout l = threeColumns();
        l.path = "t.csv";
        return l;
    }();
    for (const auto feeder : {test::Feeder::List, test::Feeder::Stream, test::Feeder::Split}) {
        StructureStage structure({}, {.layout = &layout, .checkHeader = true});
        try {
            test::runThrough(structure, {"A    C    B", "1    2    3"}, feeder);
            ADD_FAILURE() << "no mismatch";
        } catch (const LayoutMismatchError& e) {
            EXPECT_NE(std::string(e.what()).find("„B“ verschoben von Stelle 6 bis 10 nach Stelle 11"),
                      std::string::npos)
                << e.what();
        }
    }
    // A layout the job found itself is not held against its own header.
    StructureStage own({}, {.layout = &layout});
    EXPECT_EQ(test::runThrough(own, {"A    C    B", "1    2    3"}, test::Feeder::Stream).size(), 2u);
}

// A table the header names rule wrote holds the names as the exchange pairs
// left them; the header fits it once renamed.
TEST(LayoutCuts, HeaderFitsAsTheExchangePairsRenameIt)
{
    ColumnLayout layout;
    layout.columns = {{"KONTO", 1, 8}, {"NAME", 9, 4}};
    StructureStage structure(ExchangeFile::fromText("KTONR=KONTO\r\n"), {.layout = &layout, .checkHeader = true});
    const Lines out = test::runThrough(structure, {"KTONR   NAME", "4711    Anna"}, test::Feeder::Stream);
    // Without names of its own the renamed header goes on, for the column list.
    EXPECT_EQ(out.front(), "KONTO   NAME");
}

// A rule of dashes crosses every boundary and lands whole in one column far
// to the right; the row is told by the first pair of columns that shows it,
// not by two empty ones.
TEST(LayoutCuts, AValueAcrossSeveralBoundariesIsToldWhereItLanded)
{
    ColumnLayout layout;
    layout.names = true;
    layout.columns = {{"A", 1, 5, "A"}, {"B", 6, 5, "B"}, {"C", 11, 5, "C"}, {"D", 16, 1, "D"}};
    for (const auto feeder : {test::Feeder::List, test::Feeder::Stream, test::Feeder::Split}) {
        StructureStage structure({}, {.layout = &layout});
        ApplyStage apply(structure.openTable(), "r_lst.txt", {.list = ColumnList::TableNames, .wholeValues = true});
        SpillReport moved;
        apply.checkSpills(moved);
        structure.connect(&apply);
        const Lines out = test::runThrough(structure, apply, {"A    B    C    D", std::string(30, '='), "1    2    3    4"},
                                           feeder, ListFeed::Rewrite);
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(out[1], R"("","r_lst","","","==============================","")") << test::nameOf(feeder);
        ASSERT_EQ(moved.samples.size(), 1u);
        EXPECT_EQ(moved.samples[0].left, "");
        EXPECT_EQ(moved.samples[0].right, std::string(30, '='));
    }
}

} // namespace
