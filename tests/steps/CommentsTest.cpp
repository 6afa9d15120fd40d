/*
 * Checks which lines of a report are dropped as comments, rules, totals or repeated headers.
 * Single lines go to isNonDataLine together with a header key, first as chosen examples at the
 * edges of each rule, then as random lines held against a plain search per rule. Whole texts go
 * through a CommentStage, since keeping the header and taking off the first mark depend on the
 * lines before. Under the list feeder the job step must give the same result.
 */
#include "steps/Comments.h"
#include "TestUtil.h"
#include "feed/Feeders.h"

#include <gtest/gtest.h>

using namespace rastolin;
using Lines = std::vector<std::string>;

namespace {

// Longer than thirty bytes, so that the key is only its front part and a line can differ from the
// header inside the key or behind it.
const std::string kHeader = "KONTO    NAME                ORT            BETRAG";

struct RuleCase {
    const char* name;
    std::string line;
    bool deleted;
};

class CommentRules : public testing::TestWithParam<RuleCase> {};

struct StepCase {
    const char* name;
    Lines in, out;
};

class CommentStep : public testing::TestWithParam<std::tuple<StepCase, test::Feeder>> {};

} // namespace

TEST_P(CommentRules, DecidesOnTheLineAlone)
{
    // The key is cut to thirty bytes here, by the caller; isNonDataLine takes it as given and
    // looks for it anywhere in the line.
    EXPECT_EQ(isNonDataLine(GetParam().line, kHeader.substr(0, 30)), GetParam().deleted);
}

// Most rules come as a pair on both sides of their limit: thirteen blanks go and twelve stay, four
// bytes go and five stay. Trailing blanks count, so "1 2 " has four bytes. The texts are matched
// with their case, and ABR works only at the start of the line and together with "Hergestellt am".
INSTANTIATE_TEST_SUITE_P(Rules, CommentRules,
    testing::Values(RuleCase{"TwelveBlanksStay", std::string(12, ' ') + "Wert", false},
                    RuleCase{"ThirteenBlanksGo", std::string(13, ' ') + "Summe", true},
                    RuleCase{"BlankAndUnderscores", " ____________ x", true},
                    RuleCase{"ThirteenUnderscores", std::string(13, '_'), true},
                    RuleCase{"TwelveUnderscoresStay", std::string(12, '_') + "x", false},
                    RuleCase{"GesamtTwoBlanks", "Konten gesamt  (3)", true},
                    RuleCase{"GesamtOneBlank", "xx gesamt (3)", true},
                    RuleCase{"CapitalGesamtStays", "Konten Gesamt (3)", false},
                    RuleCase{"AbrWithHergestellt", "ABR33 Hergestellt am 1.1.", true},
                    RuleCase{"AbrWithoutHergestellt", "ABR33 Liste", false},
                    RuleCase{"HergestelltWithoutAbr", "xABR Hergestellt am", false},
                    RuleCase{"RpNr", "Liste RP-Nr 7", true},
                    RuleCase{"EndeDesAusdruck", "** Ende des Ausdrucks **", true},
                    RuleCase{"FourBytes", "1 2 ", true},
                    RuleCase{"FiveBytes", "1 2 3", false},
                    RuleCase{"HeaderKeyAnywhere", "x" + kHeader, true},
                    RuleCase{"HeaderKeyCutShort", kHeader.substr(0, 29) + "!", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The rules as the table states them, one search each, against the one-pass
// search on random lines that put the texts at every offset.
TEST(CommentRulesLiteral, SameDecisionOnRandomLines)
{
    auto literal = [](std::string_view l, std::string_view key) {
        auto begins = [&](std::string_view t) { return l.find(t) == 0; };
        // An empty text is found in every line at offset 0, so without the check for it an empty
        // key would delete everything.
        auto has = [&](std::string_view t) { return !t.empty() && l.find(t) != std::string_view::npos; };
        return begins("             ") || begins(" ____________") || begins("_____________") || has("gesamt  (")
            || has("gesamt (") || (begins("ABR") && has("Hergestellt am")) || has("RP-Nr")
            || has("Ende des Ausdruck") || l.size() < 5 || has(key);
    };
    // Cut-off texts such as "RP-N" and single first letters give near misses, where a search must
    // give up one text and still find the next. Others join across pieces: "gesamt", " " and "("
    // make "gesamt (", and a second blank makes the other spelling.
    const std::vector<std::string> pieces{"gesamt", " ", "(", "gesamt (", "gesamt  (", "RP-Nr", "RP-N",
                                          "Ende des Ausdruck", "Ende des Ausdruc", "Ende des", "ABR", "Hergestellt am", "E", "g",
                                          "R", "KONTO", "K", "x", "\x8e", "_", "____________"};
    // The seed is fixed and the numbers are reduced with %, not by a distribution whose results
    // the standard leaves open, so a failing line comes up again in every run.
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        // Keys of one byte too: a header whose first line is a single letter.
        const char* const keys[] = {"", "KONTO NAME", "gesamt", "K"};
        // The keys take turns, so each one, the empty one included, gets 5000 of the 20000 lines.
        const std::string key = keys[round % 4];
        std::string l;
        // From 0 to 11 pieces; with none the line is empty, which both sides must delete as
        // shorter than five bytes.
        const int n = static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i)
            l += pieces[rng() % pieces.size()];
        // Stops at the first difference, with the line and key that led to it, instead of
        // reporting up to 20000 of them.
        ASSERT_EQ(isNonDataLine(l, key), literal(l, key)) << "line \"" << l << "\" key \"" << key << "\"";
    }
}

TEST_P(CommentStep, KeepsOneHeaderFirstAndDropsComments)
{
    const auto& [c, feeder] = GetParam();
    // The stage remembers its header and whether a line has already passed, so every case needs a
    // new one.
    CommentStage st;
    EXPECT_EQ(test::runThrough(st, c.in, feeder), c.out);
    if (feeder == test::Feeder::List) {
        EXPECT_EQ(test::stepOverList(c.in, Step::RemoveComments), c.out);
    }
}

// The first line is kept even where a rule would delete it: "K" is shorter than five bytes, yet
// only its repetition goes. The first line that passes after it loses one leading "##", later
// lines that begin with "##" are dropped. "####4711" therefore becomes "##4711", still a comment,
// and goes. Hashes further inside, as in "47 ## 13", mean nothing.
INSTANTIATE_TEST_SUITE_P(Cases, CommentStep, testing::Combine(
    testing::Values(
        StepCase{"RepeatedHeaderRulesTotals",
                 {kHeader, std::string(20, '_'), "4711 Meier", "## Bemerkung", kHeader, "4712 Huber",
                  "Konten gesamt (2)"},
                 {kHeader, "4711 Meier", "4712 Huber"}},
        StepCase{"FirstPassingLineLosesItsMark", {kHeader, "##4711 Meier", "##4712", "47 ## 13"},
                 {kHeader, "4711 Meier", "47 ## 13"}},
        StepCase{"FourHashesGoAltogether", {kHeader, "####4711", "4712 Huber"}, {kHeader, "4712 Huber"}},
        StepCase{"HashedHeaderComesBackAsIs", {"## Kopfzeile", "4711 Meier"}, {"## Kopfzeile", "4711 Meier"}},
        StepCase{"ShortHeaderStillFirst", {"K", "4711 Meier", "K"}, {"K", "4711 Meier"}},
        StepCase{"EmptyHeaderKeyDeletesNothingByKey", {"", "4711 Meier"}, {"", "4711 Meier"}},
        // A comment is two hashes: a data line with one is data.
        StepCase{"SingleHashIsData", {kHeader, "#4711 Meier", "4712 # Huber"}, {kHeader, "#4711 Meier", "4712 # Huber"}},
        // The key is the header's first thirty bytes: a line that shares
        // only twenty-nine of them is data.
        StepCase{"HeaderKeyIsThirtyBytes", {kHeader, kHeader.substr(0, 29) + "!", "x" + kHeader.substr(0, 30)},
                 {kHeader, kHeader.substr(0, 29) + "!"}},
        StepCase{"OneLine", {"KONTO NAME"}, {"KONTO NAME"}},
        StepCase{"Empty", {}, {}}),
    test::kBothFeeders), test::caseName<StepCase>);
