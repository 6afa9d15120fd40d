#include "core/Errors.h"
#include "steps/ApplyStructure.h"
#include "steps/Structure.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace rastolin;
using Lines = std::vector<std::string>;

namespace {

struct PairCase {
    const char* name;
    std::string header, oldName, newName, out;
    bool warns;
};

class ExchangePairs : public testing::TestWithParam<PairCase> {};

struct Col {
    std::string name;
    int pos, len;
    bool operator==(const Col&) const = default;
};
void PrintTo(const Col& c, std::ostream* os) { *os << c.name << "@" << c.pos << "+" << c.len; }

std::vector<Col> columns(const Job& s)
{
    std::vector<Col> cols;
    for (int k = 0; k < s.findings.columnCount; ++k)
        cols.push_back({s.findings.columns[k].ColName, s.findings.columns[k].ColPos, s.findings.columns[k].ColLen});
    return cols;
}

struct TableCase {
    const char* name;
    Lines lines;
    std::vector<Col> cols;
};

class ColumnTable : public testing::TestWithParam<TableCase> {};

} // namespace

TEST_P(ExchangePairs, OnlyTheFirstOccurrenceBeforeABlankOrTheEnd)
{
    std::string h = GetParam().header;
    EXPECT_EQ(ApplyExchangePair(h, GetParam().oldName, GetParam().newName), GetParam().warns);
    EXPECT_EQ(h, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ExchangePairs,
    testing::Values(PairCase{"EndOfEarlierName", "KTONR NR BETRAG", "NR", "NUMMER", "KTONUMMER NR BETRAG", true},
                    PairCase{"FirstOccurrenceFailsNoSecondTry", "NRX NR", "NR", "NO", "NRX NR", false},
                    PairCase{"EndsTheHeader", "X NR", "NR", "NO", "X NO", false},
                    PairCase{"EmptyOldNameWarnsOnly", "A B", "", "X", "A B", true},
                    PairCase{"EmptyNewNameRemovesName", "A B C", "B", "", "A  C", true},
                    PairCase{"NotFoundStillWarns", "A B", "Q", "QQ", "A B", true},
                    PairCase{"BlanksBelongToNames", "A B", "A ", "Z ", "A B", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(ColumnTable, PositionsAndWidthsFromTheHeader)
{
    auto s = test::jobWith(GetParam().lines);
    test::RecordingHost h;
    setStep(s, h, Step::AnalyseStructure, true);
    EXPECT_EQ(columns(s), GetParam().cols);
    for (std::size_t k = GetParam().cols.size(); k < kColTableSize; ++k)
        EXPECT_TRUE(s.findings.columns[k].ColName.empty());
}

INSTANTIATE_TEST_SUITE_P(Tables, ColumnTable,
    testing::Values(
        TableCase{"Plain", {"KONTO   NAME        BETRAG", "815     Muster      12,50 EUR"},
                  {{"KONTO", 1, 8}, {"NAME", 9, 12}, {"BETRAG", 21, 9}}},
        TableCase{"RepeatedName", {"A B A", "1234567890"}, {{"A", 1, 2}, {"B", 3, -2}, {"A", 1, 10}}},
        TableCase{"NameInsideEarlierName", {"KTONR NR"}, {{"KTONR", 1, 3}, {"NR", 4, 5}}},
        TableCase{"LastReachesLineEnd", {"  A  LANGNAME"}, {{"A", 3, 3}, {"LANGNAME", 6, 8}}},
        TableCase{"TabStaysInName", {"A\tB C"}, {{"A\tB", 1, 4}, {"C", 5, 1}}},
        TableCase{"BlanksOnly", {"     ", "12345678"}, {}},
        TableCase{"Empty", {}, {}},
        TableCase{"LongNameCut", {std::string(120, 'N') + " X"},
                  {{std::string(100, 'N'), 1, 121}, {"X", 122, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColumnTableLimits, FiftyNamesAtMostAndTheLastTakesTheRest)
{
    std::string header;
    for (int i = 0; i < 55; ++i)
        header += "C" + std::to_string(i + 10) + " "; // 4 bytes each
    auto s = test::jobWith({header});
    test::RecordingHost h;
    setStep(s, h, Step::AnalyseStructure, true);
    ASSERT_EQ(s.findings.columnCount, 50);
    EXPECT_EQ(s.findings.columns[49].ColName, "C59");
    EXPECT_EQ(s.findings.columns[49].ColPos, 197);
    EXPECT_EQ(s.findings.columns[49].ColLen, 220 - 197 + 1);
}

TEST(StructureStep, ListsTheTableAndWritesTheHeaderBackToMemo)
{
    auto s = test::jobWith({"KONTO       " + std::string(18, 'Y') + "X", "1"});
    test::RecordingHost h;
    h.memo = {"old header", "1"};
    setStep(s, h, Step::AnalyseStructure, true);
    ASSERT_EQ(h.memo.size(), 4u);
    EXPECT_EQ(h.memo[0], s.work.workList->get(0));
    EXPECT_EQ(h.memo[2], "KONTO" + std::string(20, ' ') + "   1\t12");
    EXPECT_EQ(listingLine({std::string(30, 'Z'), 13, 4, ""}), std::string(30, 'Z') + "   13\t4");
    EXPECT_FALSE(h.box(BoxId::CheckBox7).enabled);
}

TEST(StructureStep, PaddingReachesTheLongestLineWhenAStepNeedsIt)
{
    auto s = test::jobWith({std::string(10, 'a'), std::string(25, 'b'), std::string(17, 'c')});
    test::RecordingHost h;
    setStep(s, h, Step::AnalyseStructure, true);
    EXPECT_EQ(s.findings.maxLineLength, 25);
    materializePadding(s.work);
    EXPECT_EQ(s.work.workList->lines(),
              (Lines{std::string(10, 'a') + std::string(15, ' '), std::string(25, 'b'),
                     std::string(17, 'c') + std::string(8, ' ')}));
}

// Applying the structure without the blanks must give what it gives with them.
TEST(StructureStep, DeferredPaddingCutsLikeLiteralPadding)
{
    std::mt19937 rng(11);
    const char alphabet[] = {'a', 'B', ' ', ' ', '"', '_', '\t'};
    for (int round = 0; round < 300; ++round) {
        Lines lines;
        const int n = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < n; ++i) {
            std::string l;
            const int len = static_cast<int>(rng() % 30);
            for (int j = 0; j < len; ++j)
                l += alphabet[rng() % 7];
            lines.push_back(l);
        }
        auto lazy = test::jobWith(lines);
        auto literal = test::jobWith(lines);
        lazy.files = literal.files = JobFiles::of({}, std::string("/x/r_lst.txt"));
        test::RecordingHost h;
        setStep(lazy, h, Step::AnalyseStructure, true);
        setStep(lazy, h, Step::ApplyStructure, true);
        setStep(literal, h, Step::AnalyseStructure, true);
        materializePadding(literal.work);
        setStep(literal, h, Step::ApplyStructure, true);
        ASSERT_EQ(lazy.work.workList->lines(), literal.work.workList->lines()) << testing::PrintToString(lines);
    }
}

TEST(ExchangeFile, PairsChainInFileOrderAndWarnOnLengthChange)
{
    test::TempDir dir;
    test::writeFile(dir.file("conv.xch"), "Bemerkung ohne Gleichheitszeichen\r\nA=B\r\n\r\nB=C\nX=Y=Z\rNR=NUMMER\r\n");
    EXPECT_EQ(readExchangeFile(dir.file("conv.xch")),
              (std::vector<ExchangePair>{{"A", "B"}, {"B", "C"}, {"X", "Y=Z"}, {"NR", "NUMMER"}}));
    EXPECT_EQ(exchangeFileFor(dir.file("conv")), dir.file("conv.xch"));
    EXPECT_EQ(exchangeFileFor("/opt/r/convert.exe"), "/opt/r/convert.xch");

    auto s = test::jobWith({"A    KTONR NR", "1"});
    s.settings.exchangeFile = dir.file("conv.xch");
    test::RecordingHost h;
    setStep(s, h, Step::AnalyseStructure, true);
    EXPECT_EQ(s.work.workList->get(0).substr(0, 18), "C    KTONUMMER NR");
    EXPECT_EQ(h.label(LabelId::InfoLbl).caption, kLengthWarning);
}

TEST(ExchangeFile, MissingIsNoErrorUnreadableIsOne)
{
    test::TempDir dir;
    EXPECT_TRUE(readExchangeFile(dir.file("none.xch")).empty());
    EXPECT_TRUE(readExchangeFile(dir.file("none/x.xch")).empty());
    std::filesystem::create_directory(dir.file("dir.xch"));

    auto s = test::jobWith({"A B", "1 2"});
    s.settings.exchangeFile = dir.file("dir.xch");
    test::RecordingHost h;
    try {
        setStep(s, h, Step::AnalyseStructure, true);
        FAIL();
    } catch (const ExchangeFileError& e) {
        EXPECT_NE(std::string(e.what()).find("Austauschdatei"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("Ordner"), std::string::npos) << e.what();
    }
    EXPECT_EQ(s.work.workList->lines(), (Lines{"A B", "1 2"}));
}
