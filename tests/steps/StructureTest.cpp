/*
 * Checks how a report's header line becomes a column table: name pairs from an exchange file
 * rename parts of the header, then each name gets a position and a width, and short lines count as
 * padded to the longest. The fast renaming in applyExchangePairs is held against literalApply, a
 * plain version of the same rule, on tables of cases and on generated headers. Padding is held the
 * same way against blanks that are really appended. The remaining tests cover what an exchange
 * file may contain, its size limits and the German messages for files that are refused or partly
 * ignored.
 */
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
    // What applyExchangePairs returns: true when a pair's names differ in length, whether or not
    // the old name is found.
    bool warns;
};

class ExchangePairs : public testing::TestWithParam<PairCase> {};

// The rule as written, one pair after the other, each searched from the start
// of the header: what applyExchangePairs must give in every case.
bool literalApply(std::string& header, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    bool lengthChanged = false;
    for (const auto& [o, n] : pairs) {
        // Noted before the search, so Q=QQ warns for a header without a Q, and so does an empty
        // old name.
        lengthChanged = lengthChanged || o.size() != n.size();
        // find would report an empty name at position 0, and a header that begins with a blank
        // would then get the new name put in front. Treating it as not found prevents that.
        const std::size_t p = o.empty() ? std::string::npos : header.find(o);
        // Only this first occurrence is tested. In "NRX NR" the first NR is followed by X, so the
        // pair does nothing, although the second NR would fit.
        if (p != std::string::npos && (p + o.size() == header.size() || header[p + o.size()] == ' '))
            header.replace(p, o.size(), n);
    }
    return lengthChanged;
}

// Builds the text that fromText splits at the first "=" of each line. An old name with "=" or a
// line break in it would therefore come back as another pair.
std::string fileOf(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string text;
    for (const auto& [o, n] : pairs)
        text += o + "=" + n + "\n";
    return text;
}

struct Col {
    std::string name;
    // Positions count from 1. A width can be negative when a name is found to the left of the one
    // before it.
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
    // The plain version must meet the written results too, since later tests take it as their
    // measure.
    EXPECT_EQ(literalApply(literal, {{GetParam().oldName, GetParam().newName}}), GetParam().warns);
    EXPECT_EQ(literal, GetParam().out);
}

// In "KTONR NR BETRAG" the first NR is the end of KTONR, at index 3 with a blank behind it, so
// KTONR becomes KTONUMMER and the column NR stays. Removing B from "A B C" leaves both blanks
// around it.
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
    // The entries behind the last column must be empty, so no reader of the table can meet a
    // leftover name.
    for (std::size_t k = GetParam().cols.size(); k < kColTableSize; ++k)
        EXPECT_TRUE(s.findings.columns[k].ColName.empty());
}

// A width is the next position minus the column's own; the last column reaches to the end of the
// longest line. In the first case NAME gets 21 - 9 = 12 and BETRAG 29 - 21 + 1 = 9. Names are
// located by their first occurrence: the second A of "A B A" is found at 1 again, which gives B
// the width 1 - 3 = -2. A name is stored with at most 100 bytes, but its width still counts the
// full 120.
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

// The 55 names fill 220 bytes. Number 50 begins at 49 * 4 + 1 = 197 and takes the five names
// behind it into its width of 24.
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
    // The memo starts with another header than the list, to show that the step replaces its first
    // line.
    h.memo = {"old header", "1"};
    setStep(s, h, Step::AnalyseStructure, true);
    ASSERT_EQ(h.memo.size(), 4u);
    EXPECT_EQ(h.memo[0], s.work.workList->get(0));
    // Two lines and two columns give four memo lines. A listing line pads the name to 25 bytes,
    // then come three blanks, the position, a tab and the width; a name of 30 bytes is neither
    // padded nor cut.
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
    // The analysis records the length 25 and leaves the lines short; this call appends the blanks,
    // 15 to the line of 10 and 8 to the line of 17.
    materializePadding(s.work);
    EXPECT_EQ(s.work.workList->lines(),
              (Lines{std::string(10, 'a') + std::string(15, ' '), std::string(25, 'b'),
                     std::string(17, 'c') + std::string(8, ' ')}));
}

// Applying the structure without the blanks must give what it gives with them.
TEST(StructureStep, DeferredPaddingCutsLikeLiteralPadding)
{
    // The fixed seed gives the same 300 lists on every run, so a failure can be repeated.
    std::mt19937 rng(11);
    // The blank stands twice to make gaps between names more frequent; the index below is taken
    // modulo 7, the size of this array.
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
        // Both jobs get the same files, so the padding is the one difference between them.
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
    const ExchangeFile file = readExchangeFile(dir.file("conv.xch"));
    EXPECT_EQ(file.pairs, (std::vector<ExchangePair>{{"A", "B", 2}, {"B", "C", 4}, {"X", "Y=Z", 5}, {"NR", "NUMMER", 6}}));
    EXPECT_EQ(file.path, dir.file("conv.xch"));
    EXPECT_EQ(file.junk, (ExchangeJunk{1, 1}));
    EXPECT_EQ(exchangeFileFor(dir.file("conv")), dir.file("conv.xch"));
    EXPECT_EQ(exchangeFileFor("/opt/r/convert.exe"), "/opt/r/convert.xch");

    // A becomes B and then C, because the second pair sees what the first one wrote. NR is renamed
    // at the end of KTONR. The result has 17 bytes, so asking for 18 also shows that nothing
    // follows.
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
    // A missing file, a missing folder and an empty name all give an empty set of pairs; a folder
    // in the file's place is an error.
    EXPECT_TRUE(readExchangeFile(dir.file("none.xch")).empty());
    EXPECT_TRUE(readExchangeFile(dir.file("none/x.xch")).empty());
    EXPECT_TRUE(readExchangeFile("").empty());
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
    // The error comes before the step has changed the list.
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
// Failure messages name the case instead of printing its fields, one of which is a header of over
// 1000 bytes.
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

} // namespace

// Pairs that meet in the header: a rename moves, hides or makes the
// occurrence a later pair finds.
TEST_P(ExchangeChains, SameAsPairByPair)
{
    const auto& c = GetParam();
    // Each version changes its argument in place, so each gets its own copy of the header.
    std::string applied = c.header, literal = c.header;
    const bool warned = applyExchangePairs(applied, ExchangeFile::fromText(fileOf(c.pairs)));
    EXPECT_EQ(literalApply(literal, c.pairs), warned);
    EXPECT_EQ(literal, c.out);
    EXPECT_EQ(applied, c.out);
}

// "XAB AB" shows how the pairs act on each other: AB is first found inside XAB, giving "X1 AB"; B
// is then found at the end, giving "X1 A2"; XA1 no longer exists. With "AB B" the first B is at
// first hidden in AB, and only the rename to X lets the second pair reach the last B.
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
        ChainCase{"TheWholeHeader", "A B", {{"A B", "C"}, {"C", ""}}, ""},
        ChainCase{"LongerThanTheHeader", "A B", {{"A B ", "C"}, {"A B", "D E"}}, "D E"},
        ChainCase{"LongNameThenShortOnesInIt", std::string(1000, 'a') + "b NAME",
                  {{std::string(1000, 'a') + "c", "X"}, {"aac", "Y"}, {"ab", "Z"}, {"aab", "W"}},
                  std::string(999, 'a') + "Z NAME"}),
    [](const auto& info) { return std::string(info.param.name); });

// The header's starts are searched a block of 256 at a time: a name of one,
// a few or hundreds of bytes, found on either side of a block's edge, at the
// header's end and as the whole header, behind near misses ("aa…ab" in a
// header of "a").
TEST(ExchangePairs, FoundWhereverTheyStand)
{
    for (const std::size_t length : {1, 2, 3, 255, 256, 257, 258, 511, 512, 513, 600, 1030})
        for (const std::size_t k : {1, 2, 3, 9, 256, 300}) {
            if (k > length)
                continue;
            // The header has one "b", so the name can end only there. Every earlier start matches
            // up to the last byte and then fails.
            const std::string name = std::string(k - 1, 'a') + "b";
            for (std::size_t at = 0; at + k <= length; ++at) {
                std::string header(length, 'a');
                header[at + k - 1] = 'b';
                if (at + k < length)
                    header[at + k] = ' ';
                // The first pair is one byte longer than the name and never fits, as a blank or
                // the end follows the "b". It must leave the header alone for the second pair.
                const std::vector<std::pair<std::string, std::string>> pairs{{name + "a", "Y"}, {name, "Z"}};
                std::string applied = header, literal = header;
                applyExchangePairs(applied, ExchangeFile::fromText(fileOf(pairs)));
                literalApply(literal, pairs);
                ASSERT_EQ(applied, header.substr(0, at) + "Z" + header.substr(at + k))
                    << "length " << length << ", name of " << k << " at " << at;
                ASSERT_EQ(applied, literal);
            }
        }
}

// The limits: a file of 64 KB is read, one byte more is refused; a header of
// 64 KB takes pairs, and may grow to that, but not beyond. Without a pair
// the header has no limit.
TEST(ExchangeLimits, FileAndHeaderUpTo64KB)
{
    test::TempDir dir;
    std::string text;
    while (text.size() + 5 <= kExchangeLimit)
        text += "A=B\r\n";
    // The loop fits 13107 pairs of 5 bytes into 65535 bytes; one line feed fills the file to
    // exactly 65536.
    text.resize(kExchangeLimit, '\n');
    test::writeFile(dir.file("conv.xch"), text);
    EXPECT_EQ(readExchangeFile(dir.file("conv.xch")).pairs.size(), kExchangeLimit / 5);
    test::writeFile(dir.file("conv.xch"), text + "\n");
    try {
        readExchangeFile(dir.file("conv.xch"));
        FAIL();
    } catch (const ExchangeFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Die Austauschdatei „" + dir.file("conv.xch")
                                             + "“ ist größer als 64 KB (65.536 Bytes) und wird nicht angewandt."
                                               " Es wurde nichts umgewandelt.");
    }

    // The first pair turns "A B" into 65534 + 2 = 65536 bytes, just within the limit; the second
    // would add one byte. fromText takes this text although it is longer than a file may be.
    const ExchangeFile file = ExchangeFile::fromText("A=" + std::string(kExchangeLimit - 2, 'x') + "\nB=BC\n",
                                                     "conv.xch");
    std::string header = "A B";
    try {
        applyExchangePairs(header, file);
        FAIL();
    } catch (const ExchangeFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Das Paar in Zeile 2 der Austauschdatei „conv.xch“ macht die Kopfzeile"
                                         " länger als 64 KB (65.536 Bytes); so lang darf sie mit einer"
                                         " Austauschdatei nicht werden. Es wurde nichts umgewandelt.");
    }
    // The pairs before the refused one stay applied, so after the exception the header is no
    // longer the one passed in.
    EXPECT_EQ(header.size(), kExchangeLimit); // the first pair made it as long as it may be
    header = "A C";
    EXPECT_TRUE(applyExchangePairs(header, file)); // B is not found: the header does not grow
    EXPECT_EQ(header.size(), kExchangeLimit);
    EXPECT_TRUE(applyExchangePairs(header, file)); // nor does it when A is not

    // A header at the limit is accepted. Its first A is followed by another A, so no pair applies;
    // with one byte more it is refused before any pair is tried.
    header = std::string(kExchangeLimit, 'A');
    EXPECT_TRUE(applyExchangePairs(header, file));
    header += ' ';
    try {
        applyExchangePairs(header, file);
        FAIL();
    } catch (const ExchangeFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Die Kopfzeile ist länger als 64 KB (65.536 Bytes); auf so lange"
                                         " Kopfzeilen wird die Austauschdatei „conv.xch“ nicht angewandt."
                                         " Es wurde nichts umgewandelt.");
    }
    EXPECT_EQ(header, std::string(kExchangeLimit, 'A') + " ");

    for (const char* none : {"", "nur eine Bemerkung\n"}) {
        header = "A " + std::string(1 << 20, 'B');
        EXPECT_FALSE(applyExchangePairs(header, ExchangeFile::fromText(none)));
        EXPECT_EQ(header, "A " + std::string(1 << 20, 'B'));
    }
}

namespace {

struct JunkCase {
    const char* name;
    // The text of an exchange file as it would be read, with its own line breaks.
    std::string text;
    ExchangeJunk junk;
    std::string warning;
};

class ExchangeJunkLines : public testing::TestWithParam<JunkCase> {};

} // namespace

TEST_P(ExchangeJunkLines, CountedWithTheFirstLine)
{
    const ExchangeFile file = ExchangeFile::fromText(GetParam().text);
    EXPECT_EQ(file.junk, GetParam().junk);
    EXPECT_EQ(exchangeJunkWarning(file.junk), GetParam().warning);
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
    // The explicit length 11 keeps the NUL byte, which would otherwise end the literal. It stands
    // behind six bytes, so the position in the message counts from 0.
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
    // Junk does not stop the step; its warning is added as the last line of the memo, behind the
    // column listing.
    EXPECT_EQ(h.memo.back(), exchangeJunkWarning({1, 2}));
}
