#include "core/TextRules.h"
#include "steps/ApplyStructure.h"
#include "output/Save.h"
#include "steps/Structure.h"
#include "TestUtil.h"
#include "feed/Feeders.h"

#include <gtest/gtest.h>

#include <random>

using namespace rastolin;
using Lines = std::vector<std::string>;

namespace {

// Runs the analysis and the cut on a list, as the automatic job does.
Lines applied(Lines in, std::string resultName = "C:\\d\\report_lst.txt")
{
    auto s = test::jobWith(std::move(in));
    s.files = JobFiles::of({}, std::move(resultName));
    test::RecordingHost h;
    test::tickStep(s, h, Step::AnalyseStructure);
    test::tickStep(s, h, Step::ApplyStructure);
    return s.work.workList->lines();
}

struct FieldCase {
    const char* name;
    std::string value, field;
};
class Fields : public testing::TestWithParam<FieldCase> {};

} // namespace

struct ApplyCase {
    const char* name;
    Lines in, out;
};
class ApplyCases : public testing::TestWithParam<std::tuple<ApplyCase, test::Feeder>> {};

// The analysis and the cut, as the automatic job runs them: over the list
// with the table built once the longest line is known, or chained over the
// stream with the last column open to the end of every line.
TEST_P(ApplyCases, RowsOfQuotedFields)
{
    const auto& [c, feeder] = GetParam();
    if (feeder == test::Feeder::List) {
        EXPECT_EQ(applied(c.in), c.out);
        return;
    }
    StructureStage structure;
    ApplyStage apply(structure.openTable(), "C:\\d\\report_lst.txt");
    structure.connect(&apply);
    EXPECT_EQ(test::runThrough(structure, apply, c.in, feeder), c.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyCases, testing::Combine(testing::Values(
    ApplyCase{"WorkedExample", {"KONTO   NAME        BETRAG  ", "815     Muster      12,50   "},
              {R"("Sel","DVN","KONTO","NAME","BETRAG")", R"("","report_lst","815","Muster","12,50")"}},
    ApplyCase{"ValuesAreTrimmedQuotedAndUnderscoresLeaveOnlyTheHeader",
              {"KTO_NR  NAME", "A_B     \tMuster Nord  ", "1       5\"x"},
              {R"("Sel","DVN","KTONR","NAME")", R"("","report_lst","A_B","Muster Nord")",
               R"("","report_lst","1","5""x")"}},
    ApplyCase{"NameInsideEarlierNameCutsTheHeaderByWidth", {"KTONR NR", "12345678"},
              {R"("Sel","DVN","KTO","NR NR")", R"("","report_lst","123","45678")"}},
    ApplyCase{"NonPositiveWidthGivesEmptyFieldsEverywhere", {"A B A", "1 2 3"},
              {R"("Sel","DVN","A","","A B A")", R"("","report_lst","1","","1 2 3")"}},
    ApplyCase{"HeaderAlone", {"A  B"}, {R"("Sel","DVN","A","B")"}},
    ApplyCase{"EmptyList", {}, {}}),
    test::kBothFeeders), test::caseName<ApplyCase>);

TEST(ApplyStructure, EmptyTableLeavesOnlyTheLeadingFields)
{
    auto s = test::jobWith({"irgendwas", "1"});
    s.files = JobFiles::of({}, std::string("/tmp/x"));
    test::RecordingHost h;
    setStep(s, h, Step::ApplyStructure, true); // no analysis since start: the table is empty
    EXPECT_EQ(s.work.workList->lines(), (Lines{R"("Sel","DVN",)", R"("","x",)"}));
}

// A row made as the rule reads: every column cut, trimmed and quoted on its
// own, against the maker's one pass, for tables whose columns overlap, have
// no width or lie past the line, and lines with quotes and blanks anywhere.
TEST(ApplyStructure, RowsAgreeWithCuttingEachColumnAlone)
{
    std::mt19937 rng(11);
    const char alphabet[] = {' ', ' ', ' ', '"', 'a', 'b', '\t', '\x8e', '_'};
    for (int round = 0; round < 3000; ++round) {
        ColTableArray table{};
        const int columns = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < columns; ++k) {
            table[k].ColName = "C" + std::to_string(k);
            table[k].ColPos = static_cast<std::int32_t>(rng() % 40) - 2;
            table[k].ColLen = rng() % 8 == 0 ? INT32_MAX : static_cast<std::int32_t>(rng() % 24) - 2;
        }
        std::string line(rng() % 48, ' ');
        for (auto& c : line)
            c = alphabet[rng() % sizeof alphabet];
        std::string want = R"("","r",)";
        for (int k = 0; k < columns; ++k) {
            if (k)
                want += ',';
            appendField(want, trimView(cutView(line, table[k].ColPos, table[k].ColLen)));
        }
        std::string got;
        RowMaker(table, "r.txt").make(1, line, got);
        ASSERT_EQ(got, want) << round << " line \"" << line << "\"";
    }
}

TEST(ApplyStructure, BaseNameIsCutBeforeTheFirstPoint)
{
    EXPECT_EQ(baseNameOf("C:\\d\\report.lst.txt"), "report");
    EXPECT_EQ(baseNameOf("/data.alt/Mai_lst.txt"), "Mai_lst");
    EXPECT_EQ(baseNameOf("C:\\d\\ohnepunkt"), "ohnepunkt");
}

TEST_P(Fields, InnerQuotesAreDoubled)
{
    std::string out;
    appendField(out, GetParam().value);
    EXPECT_EQ(out, GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(Quoting, Fields,
    testing::Values(FieldCase{"Empty", "", R"("")"}, FieldCase{"Plain", "12,50", R"("12,50")"},
                    FieldCase{"QuoteInside", "5\"x", R"("5""x")"}, FieldCase{"OnlyQuotes", "\"\"", R"("""""")"},
                    FieldCase{"QuoteAtEnds", "\"a\"", R"("""a""")"}),
    [](const auto& info) { return std::string(info.param.name); });

