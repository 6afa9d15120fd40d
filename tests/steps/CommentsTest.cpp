#include "steps/Comments.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace rastolin;
using Lines = std::vector<std::string>;

namespace {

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

class CommentStep : public testing::TestWithParam<StepCase> {};

} // namespace

TEST_P(CommentRules, DecidesOnTheLineAlone)
{
    EXPECT_EQ(isNonDataLine(GetParam().line, kHeader.substr(0, 30)), GetParam().deleted);
}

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

TEST_P(CommentStep, KeepsOneHeaderFirstAndDropsComments)
{
    auto s = test::stateWith(GetParam().in);
    test::RecordingHost h;
    setBox(s, h, BoxId::CheckBox6, true);
    EXPECT_EQ(s.workList->lines(), GetParam().out);
    EXPECT_EQ(s.label(LabelId::RELinesAmount).caption, std::to_string(GetParam().out.size()) + " Zeilen");
    EXPECT_FALSE(s.box(BoxId::CheckBox6).enabled);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommentStep,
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
        StepCase{"OneLine", {"KONTO NAME"}, {"KONTO NAME"}},
        StepCase{"Empty", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });
