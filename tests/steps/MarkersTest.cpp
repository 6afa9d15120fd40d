/*
 * Checks the searches for the two markers ANFANG and ENDE and the cut of the margin that follows
 * from them. One table of cases runs through the list functions and through two connected
 * streaming stages, so both forms must give the same hits. The later tests run the same searches
 * as job steps through setStep and read the labels, boxes and memo of a recording host. The margin
 * step works on what the start marker step found, so that step goes first.
 */
#include "steps/Markers.h"
#include "TestUtil.h"
#include "feed/Feeders.h"

#include <gtest/gtest.h>

using namespace rastolin;
using Lines = std::vector<std::string>;
using Found = std::optional<std::size_t>;

namespace {

// n filler lines with the given lines put at their indices.
Lines listOf(std::size_t n, std::initializer_list<std::pair<std::size_t, std::string>> at)
{
    // The filler "Text" holds neither marker, so a hit can come from a placed line. The indices
    // are not checked and must lie below n.
    Lines l(n, "Text");
    for (const auto& [i, s] : at)
        l[i] = s;
    return l;
}

struct MarkerCase {
    const char* name;
    Lines lines;
    // Line indices from 0; an empty optional means not found.
    Found start, end;
};

class MarkerWindows : public testing::TestWithParam<std::tuple<MarkerCase, test::Feeder>> {};

} // namespace

TEST_P(MarkerWindows, FirstHitInsideTheWindow)
{
    const auto& [c, feeder] = GetParam();
    // The list functions need a whole WorkList and so run with the List feeder; the stages below
    // run with every feeder.
    if (feeder == test::Feeder::List) {
        const WorkList w(c.lines);
        EXPECT_EQ(FindStartMarker(w), c.start);
        EXPECT_EQ(FindEndMarker(w), c.end);
    }
    StartMarkerStage start;
    EndMarkerStage end;
    start.connect(&end);
    EXPECT_EQ(test::runThrough(start, end, c.lines, feeder), c.lines); // they only look
    EXPECT_EQ(start.found() ? std::optional(start.found()->line) : std::nullopt, c.start);
    EXPECT_EQ(end.found(), c.end);
}

INSTANTIATE_TEST_SUITE_P(Markers, MarkerWindows, testing::Combine(
    testing::Values(
        MarkerCase{"StartOnLine0", {"ANFANG", "x"}, 0, std::nullopt},
        MarkerCase{"ControlBytesBeforeMarker", {"x", "\t\f ANFANG der Liste", "ENDE"}, 1, std::nullopt},
        MarkerCase{"StartAt100NotFound", listOf(130, {{100, "ANFANG"}}), std::nullopt, std::nullopt},
        MarkerCase{"StartAt99Found", listOf(130, {{99, "ANFANG"}}), 99, std::nullopt},
        MarkerCase{"StartOnLastLineOfShortList", listOf(30, {{29, "ANFANG"}}), 29, std::nullopt},
        MarkerCase{"TwoStartMarkersFirstWins", listOf(30, {{3, "ANFANG"}, {7, "  ANFANG"}}), 3, std::nullopt},
        MarkerCase{"LowerCaseIsNoMarker", {"Anfang", "Ende des Ausdruck", "ende", "x"}, std::nullopt, std::nullopt},
        MarkerCase{"EndOutsideWindow", listOf(120, {{60, "ENDE"}}), std::nullopt, std::nullopt},
        MarkerCase{"EndAtWindowStart", listOf(120, {{69, "ENDE"}}), std::nullopt, 69},
        MarkerCase{"EndOnLastLineNotFound", listOf(120, {{119, "ENDE"}}), std::nullopt, std::nullopt},
        MarkerCase{"TwoEndMarkersEarlierWins", listOf(120, {{80, "ENDE"}, {100, "ENDE"}}), std::nullopt, 80},
        MarkerCase{"TwoLinesEndOnLast", {"x", "ENDE"}, std::nullopt, std::nullopt},
        MarkerCase{"OneLineEnde", {"ENDE"}, std::nullopt, 0},
        MarkerCase{"FiftyLinesWindowFrom0", listOf(50, {{0, "ENDE"}}), std::nullopt, 0},
        MarkerCase{"FiftyOneLinesWindowFrom0", listOf(51, {{0, "ENDE"}}), std::nullopt, 0},
        MarkerCase{"FiftyTwoLinesWindowFrom1", listOf(52, {{0, "ENDE"}}), std::nullopt, std::nullopt}),
    test::kBothFeeders), test::caseName<MarkerCase>);

TEST(MarkerSteps, StartMarkerGivesIndexAndMarginAndMarginStepCutsAllButTheLastLine)
{
    auto s = test::jobWith({"Kopf", "    ANFANG", "    12345", "    ENDE", "    Fuss"});
    test::RecordingHost h;
    setStep(s, h, Step::FindStartMarker, true);
    EXPECT_EQ(h.label(LabelId::ANFANGPos).caption, "1");
    // The caption is the column of the marker counted from 1: four blanks put ANFANG in column 5,
    // and the cut takes 4 bytes.
    EXPECT_EQ(h.label(LabelId::LeadingBlanks).caption, "5");
    EXPECT_TRUE(h.box(BoxId::CheckBox2).checked);
    EXPECT_FALSE(h.box(BoxId::CheckBox1).enabled);
    EXPECT_FALSE(h.label(LabelId::LeadingBlanks).enabled);

    setStep(s, h, Step::FindEndMarker, true);
    EXPECT_EQ(h.label(LabelId::ENDEPos).caption, "3");

    setStep(s, h, Step::RemoveMargin, true);
    // The cut does not look at what it removes: "Kopf" is four bytes long and becomes empty.
    EXPECT_EQ(s.work.workList->lines(), (Lines{"", "ANFANG", "12345", "ENDE", "    Fuss"}));
    EXPECT_EQ(h.memo, s.work.workList->lines());
    EXPECT_FALSE(h.box(BoxId::CheckBox3).enabled);
}

TEST(MarkerSteps, MarginCountsControlBytesAndOneLineListIsCut)
{
    auto s = test::jobWith({"\t\fANFANG"});
    test::RecordingHost h;
    setStep(s, h, Step::FindStartMarker, true);
    EXPECT_EQ(h.label(LabelId::LeadingBlanks).caption, "3");
    setStep(s, h, Step::RemoveMargin, true);
    EXPECT_EQ(s.work.workList->lines(), Lines{"ANFANG"});
}

TEST(MarkerSteps, NoMarkerShowsQuestionMarksAndMarginStepCutsNothing)
{
    auto s = test::jobWith({"    a", "    b"});
    test::RecordingHost h;
    setStep(s, h, Step::FindStartMarker, true);
    setStep(s, h, Step::FindEndMarker, true);
    EXPECT_EQ(h.label(LabelId::ANFANGPos).caption, "???");
    EXPECT_EQ(h.label(LabelId::ENDEPos).caption, "???");
    EXPECT_EQ(h.label(LabelId::LeadingBlanks).caption, "...");
    EXPECT_FALSE(h.box(BoxId::CheckBox2).checked);
    // Forgets the calls of the searches, so that "show" must come from the margin step.
    h.calls.clear();
    setStep(s, h, Step::RemoveMargin, true);
    EXPECT_EQ(s.work.workList->lines(), (Lines{"    a", "    b"}));
    EXPECT_NE(std::find(h.calls.begin(), h.calls.end(), "show"), h.calls.end());
}

TEST(MarkerSteps, EmptyListKeepsDotsAndDisablesBoxes)
{
    auto s = test::jobWith({});
    test::RecordingHost h;
    setStep(s, h, Step::FindStartMarker, true);
    setStep(s, h, Step::FindEndMarker, true);
    EXPECT_EQ(h.label(LabelId::ANFANGPos).caption, "...");
    EXPECT_EQ(h.label(LabelId::ENDEPos).caption, "...");
    EXPECT_FALSE(h.box(BoxId::CheckBox1).enabled);
    EXPECT_FALSE(h.box(BoxId::CheckBox4).enabled);
}
