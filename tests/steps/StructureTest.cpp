#include "core/Errors.h"
#include "steps/ApplyStructure.h"
#include "steps/Structure.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

using namespace rastolin;
using Lines = std::vector<std::string>;

namespace {

struct PairCase {
    const char* name;
    std::string header, oldName, newName, out;
    bool warns;
};

class ExchangePairs : public testing::TestWithParam<PairCase> {};

// The rule as written, one pair after the other, each searched from the start
// of the header: what the fast version must give in every case.
bool literalApply(std::string& header, const std::vector<ExchangePair>& pairs)
{
    bool lengthChanged = false;
    for (const auto& [o, n] : pairs) {
        lengthChanged = lengthChanged || o.size() != n.size();
        const std::size_t p = o.empty() ? std::string::npos : header.find(o);
        if (p != std::string::npos && (p + o.size() == header.size() || header[p + o.size()] == ' '))
            header.replace(p, o.size(), n);
    }
    return lengthChanged;
}

std::string fileOf(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string text;
    for (const auto& [o, n] : pairs)
        text += o + "=" + n + "\n";
    return text;
}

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
    EXPECT_EQ(applyExchangePairs(h, ExchangeFile::fromText(fileOf({{GetParam().oldName, GetParam().newName}}))),
              GetParam().warns);
    EXPECT_EQ(h, GetParam().out);
    std::string literal = GetParam().header;
    EXPECT_EQ(literalApply(literal, {{GetParam().oldName, GetParam().newName}}), GetParam().warns);
    EXPECT_EQ(literal, GetParam().out);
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
    EXPECT_EQ(readExchangeFile(dir.file("conv.xch")).pairs(),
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

namespace {

struct ChainCase {
    const char* name;
    std::string header;
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string out;
};

class ExchangeChains : public testing::TestWithParam<ChainCase> {};
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

// Text of few letters and blanks, so that names meet often.
std::string fewLetters(std::mt19937& rng, std::size_t n)
{
    const char letters[] = {'a', 'b', ' ', 'a'};
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += letters[rng() % 4];
    return s;
}

// The pairs applied to the header both ways: the same length warning and
// the same header, or what differs (the texts too, when they are short).
testing::AssertionResult sameAsPairByPair(const std::string& header,
                                          const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string fast = header, literal = header;
    const ExchangeFile file = ExchangeFile::fromText(fileOf(pairs));
    if (applyExchangePairs(fast, file) != literalApply(literal, file.pairs()))
        return testing::AssertionFailure() << "the length warning differs";
    if (fast == literal)
        return testing::AssertionSuccess();
    auto failure = testing::AssertionFailure() << "the headers differ";
    if (header.size() + file.text().size() < 4096)
        failure << ": header „" << header << "“, file:\n" << file.text() << "\ngave „" << fast << "“, pair by pair „"
                << literal << "“";
    return failure;
}

} // namespace

// Pairs that meet in the header: a rename moves, hides or makes the
// occurrence a later pair finds.
TEST_P(ExchangeChains, SameAsPairByPair)
{
    const auto& c = GetParam();
    std::string fast = c.header, literal = c.header;
    const ExchangeFile file = ExchangeFile::fromText(fileOf(c.pairs));
    const bool warned = applyExchangePairs(fast, file);
    EXPECT_EQ(literalApply(literal, file.pairs()), warned);
    EXPECT_EQ(literal, c.out);
    EXPECT_EQ(fast, c.out);
}

INSTANTIATE_TEST_SUITE_P(Chains, ExchangeChains,
    testing::Values(
        ChainCase{"ChainAToC", "A X", {{"A", "B"}, {"B", "C"}}, "C X"},
        ChainCase{"SecondPairFindsTheFreeName", "KTONR NR BETRAG", {{"NR", "NUMMER"}, {"NR", "NO"}},
                  "KTONUMMER NO BETRAG"},
        ChainCase{"SamePairWalksAlong", "a a a a", {{"a", "b"}, {"a", "b"}, {"a", "b"}}, "b b b a"},
        ChainCase{"RenameRemovesAnEarlierFind", "AB B", {{"AB", "X"}, {"B", "Y"}}, "X Y"},
        ChainCase{"RenameMakesAnEarlierFind", "Q ZZ", {{"Q", "ZZ"}, {"ZZ", "W"}}, "W ZZ"},
        ChainCase{"FindAcrossTheRenamedName", "X Y", {{"X", "Z"}, {"Z Y", "W"}}, "W"},
        ChainCase{"TextAfterARenameMoves", "A BB CC", {{"A", "AAAA"}, {"CC", "D"}, {"BB", "E"}}, "AAAA E D"},
        ChainCase{"NameEndingInAnotherName", "XAB AB", {{"AB", "1"}, {"B", "2"}, {"XA1", "3"}}, "X1 A2"},
        ChainCase{"LongerThanABatch", std::string(70000, 'a') + " z",
                  {{std::string(66000, 'a'), "X"}, {std::string(70000, 'a'), "L"}, {"z", "Q"}}, "L Q"},
        // A rename at the start of the header's second block of 2 KB makes
        // a 75-byte name that begins in the first.
        ChainCase{"LongNameMadeAcrossABlockStart",
                  std::string(2044, 'p') + " abcY " + std::string(70, 'p') + " " + std::string(6000, 'p'),
                  {{"Y", "Z"}, {"abcZ " + std::string(70, 'p'), "W"}},
                  std::string(2044, 'p') + " W " + std::string(6000, 'p')},
        ChainCase{"LongNameThenShortOnesInIt", std::string(1000, 'a') + "b NAME",
                  {{std::string(1000, 'a') + "c", "X"}, {"aac", "Y"}, {"ab", "Z"}, {"aab", "W"}},
                  std::string(999, 'a') + "Z NAME"}),
    [](const auto& info) { return std::string(info.param.name); });

// Headers and files of few letters, so that names meet often; headers long
// enough for several batches, and now and then a name of the header's length.
TEST(ExchangeChainsRandom, SameAsPairByPair)
{
    std::mt19937 rng(20);
    auto text = [&](std::size_t n) { return fewLetters(rng, n); };
    for (int round = 0; round < 3000; ++round) {
        const std::size_t headerLength = rng() % 8 == 0 ? 200 + rng() % 600 : rng() % 40;
        const std::string header = text(headerLength);
        std::vector<std::pair<std::string, std::string>> pairs(rng() % 300);
        for (auto& [o, n] : pairs) {
            if (rng() % 50 == 0 && !header.empty()) {
                const std::size_t b = rng() % header.size();
                o = header.substr(b, rng() % (header.size() - b + 1));
            } else {
                o = text(rng() % 5);
            }
            n = text(rng() % 4);
        }
        ASSERT_TRUE(sameAsPairByPair(header, pairs)) << "round " << round;
    }
}

// Headers of several blocks: renames far apart in turn, names taken apart
// and found again further on, new names long enough to split a block or
// empty, names with blanks in them, long names among short ones (beyond 64
// bytes and beyond the root of the header's length they take other paths).
TEST(ExchangeChainsRandom, LongHeadersSameAsPairByPair)
{
    std::mt19937 rng(21);
    auto text = [&](std::size_t n) { return fewLetters(rng, n); };
    for (int round = 0; round < 400; ++round) {
        const std::string header = text(3000 + rng() % 25000);
        std::vector<std::pair<std::string, std::string>> pairs(rng() % 200);
        std::string current = header;
        for (auto& [o, n] : pairs) {
            const unsigned kind = rng() % 8;
            // Near either end of the header as the pairs before left it.
            const std::size_t near = rng() % std::min<std::size_t>(40, current.size());
            const std::size_t b = rng() % 2 ? near : current.size() - 1 - near;
            if (kind < 4) {
                o = current.substr(b, 1 + rng() % 6);
            } else if (kind == 4) {
                o = current.substr(rng() % current.size() / 2, 100 + rng() % 3000); // long, searched alone
            } else if (kind == 5) {
                o = current.substr(b, 65 + rng() % 60); // long, kept up to date when asked for
            } else {
                o = text(1 + rng() % 4);
            }
            n = rng() % 6 == 0 ? std::string() : text(rng() % 5 == 0 ? 2000 + rng() % 5000 : rng() % 5);
            literalApply(current, {{o, n}});
            if (current.empty())
                current = " ";
        }
        ASSERT_TRUE(sameAsPairByPair(header, pairs)) << "round " << round;
    }
}

namespace {

// A header of few letters, short or a few blocks long, and up to 80 pairs:
// a quarter of the old names taken from the header, some new names long.
void fewLetterRound(std::mt19937& rng, std::string& header, std::vector<std::pair<std::string, std::string>>& pairs)
{
    auto text = [&](std::size_t n) { return fewLetters(rng, n); };
    header = text(rng() % 4 == 0 ? 2500 + rng() % 3000 : rng() % 60);
    pairs.assign(rng() % 80, {});
    for (auto& [o, n] : pairs) {
        if (rng() % 4 == 0 && !header.empty()) {
            const std::size_t b = rng() % header.size();
            o = header.substr(b, 1 + rng() % 4);
        } else {
            o = text(rng() % 4);
        }
        n = text(rng() % 3 == 0 ? rng() % 40 : rng() % 4);
    }
}

// Rounds of the above against the pair-by-pair rule, each after setHook
// set a fault hook for it; setHook(0) restores the hook at the end.
void fewLetterRoundsSameAsPairByPair(unsigned seed, int rounds, void (*setHook)(std::size_t),
                                     std::size_t hookLimit)
{
    struct Restore {
        void (*set)(std::size_t);
        ~Restore() { set(0); }
    } restore{setHook};
    std::mt19937 rng(seed);
    std::string header;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int round = 0; round < rounds; ++round) {
        setHook(1 + rng() % hookLimit);
        fewLetterRound(rng, header, pairs);
        ASSERT_TRUE(sameAsPairByPair(header, pairs)) << "round " << round;
    }
}

} // namespace

// New names of gigabytes go into the header in pieces, each pair of them on
// its own between batches: here with pieces of a few bytes, so that most
// new names take that path, behind, before and among ordinary pairs.
TEST(ExchangeChainsRandom, NewNamesInPiecesSameAsPairByPair)
{
    fewLetterRoundsSameAsPairByPair(22, 600, &faults::setExchangeNamePiece, 8);
}

// A name whose trie alone takes more than a batch may hold (a name of some
// 17,500 bytes in a header of 300 MB, with a file of less than 2 MB) once
// made the batch turn down its first pair and start again for ever: here
// every batch may hold a few bytes, so each takes its first pair alone.
TEST(ExchangeChainsRandom, BatchesTooSmallForTheirFirstPair)
{
    fewLetterRoundsSameAsPairByPair(25, 300, &faults::setExchangeBatchBytes, 64);
}

// A header of megabytes that renames make longer is put together in a new
// buffer, giving back the old one's pages as it goes (a megabyte at a time):
// renames in the first blocks, in the middle and at the end, with blocks
// that outgrew their room between blocks that did not.
TEST(ExchangeChains, ALongerHeaderOfMegabytesPutTogether)
{
    std::mt19937 rng(23);
    const std::string header = fewLetters(rng, 3u << 20);
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string current = header;
    for (int i = 0; i < 120; ++i) {
        const std::size_t at = i % 3 == 0 ? rng() % 4096 : i % 3 == 1 ? rng() % current.size() : current.size() - 1 - rng() % 4096;
        std::string o = current.substr(at, 1 + rng() % 3);
        std::string n = fewLetters(rng, 1 + rng() % (i % 10 == 0 ? 5000 : 6));
        literalApply(current, {{o, n}});
        pairs.emplace_back(std::move(o), std::move(n));
    }
    ASSERT_GT(current.size(), header.size()); // the pairs one by one made it longer
    ASSERT_TRUE(sameAsPairByPair(header, pairs));
}

// Blocks that outgrew their room grow again after others did, within their
// room to grow or beyond it, so that they move and are slid together, and
// the header is put together from blocks held out of its order: a name in
// every block of a megabyte and more, made longer five times over, in a
// random order, backwards and forwards.
TEST(ExchangeChains, BlocksGrownAgainFarApartPutTogether)
{
    const int names = 700;
    std::string header;
    for (int i = 0; i < names; ++i) {
        header += "K" + std::to_string(10000 + i) + " ";
        for (int j = 0; j < 997; ++j)
            header += "x ";
    }
    std::mt19937 rng(24);
    std::vector<int> order(names);
    std::iota(order.begin(), order.end(), 0);
    std::vector<std::pair<std::string, std::string>> pairs;
    const std::string letters = "KLMNOP";
    for (std::size_t pass = 0; pass + 1 < letters.size(); ++pass) {
        if (pass % 3 == 0)
            std::shuffle(order.begin(), order.end(), rng);
        else
            std::sort(order.begin(), order.end(), [&](int a, int b) { return pass % 3 == 1 ? a > b : a < b; });
        for (const int i : order) {
            const std::string id = std::to_string(10000 + i);
            std::string longer = letters[pass + 1] + id;
            for (unsigned j = 25 + rng() % 100; j > 0; --j)
                longer += " z";
            pairs.emplace_back(letters[pass] + id, longer);
        }
    }
    ASSERT_TRUE(sameAsPairByPair(header, pairs));
}

// Two names that turn into each other at the start of a header in which
// neither occurs again, and a rename that makes a second occurrence behind
// the first before the first is taken apart.
TEST(ExchangeChains, TakenApartAndFoundAgainFurtherOn)
{
    std::string tail;
    for (int i = 0; i < 3000; ++i)
        tail += " x";
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 50; ++i) {
        pairs.push_back({"A", "C"});
        pairs.push_back({"C", "A"});
        pairs.push_back({"x", "A"});
        pairs.push_back({"A", "C"});
        pairs.push_back({"A", "x"});
        pairs.push_back({"C", "A"});
    }
    EXPECT_TRUE(sameAsPairByPair("A" + tail, pairs));
}

namespace {

struct JunkCase {
    const char* name;
    std::string text;
    ExchangeJunk junk;
    std::string warning;
};

class ExchangeJunkLines : public testing::TestWithParam<JunkCase> {};

} // namespace

TEST_P(ExchangeJunkLines, CountedWithTheFirstLine)
{
    const ExchangeFile file = ExchangeFile::fromText(GetParam().text);
    EXPECT_EQ(file.junk(), GetParam().junk);
    EXPECT_EQ(exchangeJunkWarning(file.junk()), GetParam().warning);
}

INSTANTIATE_TEST_SUITE_P(Junk, ExchangeJunkLines,
    testing::Values(
        JunkCase{"PairsAndEmptyLinesOnly", "A=B\r\n\r\n  \t\nC=\r=D", {0, 0}, ""},
        JunkCase{"OneRemark", "A=B\r\nBemerkung\r\n", {1, 2},
                 "Austauschdatei: Zeile 2 ist kein Paar ALT=NEU und bleibt ohne Wirkung."},
        JunkCase{"LineBreaksOfEveryKind", "\x01x\rA=B\r\n\nzwei\ndrei", {3, 1},
                 "Austauschdatei: 3 Zeilen sind kein Paar ALT=NEU und bleiben ohne Wirkung (die erste: Zeile 1)."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExchangeFile, ANulByteIsRefusedAndJunkShowsInTheMemo)
{
    test::TempDir dir;
    test::writeFile(dir.file("nul.xch"), std::string("A=B\r\nC\0=D\r\n", 11));
    try {
        readExchangeFile(dir.file("nul.xch"));
        FAIL();
    } catch (const ExchangeFileError& e) {
        EXPECT_NE(std::string(e.what()).find("enthält an Byte-Position 6 ein NUL-Byte"), std::string::npos)
            << e.what();
    }

    test::writeFile(dir.file("junk.xch"), "KONTO=KTO\r\nnur eine Bemerkung\r\n");
    auto s = test::jobWith({"KONTO NAME", "1     Meier"});
    s.settings.exchangeFile = dir.file("junk.xch");
    test::RecordingHost h;
    setStep(s, h, Step::AnalyseStructure, true);
    EXPECT_EQ(s.findings.exchangeJunk, (ExchangeJunk{1, 2}));
    ASSERT_FALSE(h.memo.empty());
    EXPECT_EQ(h.memo.back(), exchangeJunkWarning({1, 2}));
}
