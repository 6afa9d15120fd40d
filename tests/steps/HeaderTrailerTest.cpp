/*
 * Checks that only the table of a printout is left: the lines up to ANFANG and from ENDE on go,
 * and so do blank lines and page headers that repeat the start of the first line. Whether a marker
 * counts depends on its place in the list, so several cases are built to an exact length. Each
 * case runs through a HeaderTrailerStage and, under the list feeder, through the job step too.
 */
#include "steps/HeaderTrailer.h"
#include "TestUtil.h"
#include "feed/Feeders.h"

#include <gtest/gtest.h>

using namespace rastolin;
using Lines = std::vector<std::string>;

namespace {

const std::string kTitle = "ABR33  Kontenliste Mandant 001  Seite 1"; // key: its first 30 bytes

// Pads head up to fillTo lines in all, not by fillTo lines, so the tail begins at index fillTo:
// with 100, ANFANG stands at index 100. Each filler line carries its own index, and a head that is
// already long enough gets none.
Lines withFiller(Lines head, std::size_t fillTo, Lines tail)
{
    while (head.size() < fillTo)
        head.push_back("Zeile " + std::to_string(head.size()));
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

struct HtCase {
    const char* name;
    Lines in, out;
};

class HeaderTrailer : public testing::TestWithParam<std::tuple<HtCase, test::Feeder>> {};

} // namespace

TEST_P(HeaderTrailer, LeavesTheTableBetweenTheMarkers)
{
    const auto& [c, feeder] = GetParam();
    HeaderTrailerStage st;
    EXPECT_EQ(test::runThrough(st, c.in, feeder), c.out);
    if (feeder == test::Feeder::List) {
        EXPECT_EQ(test::stepOverList(c.in, Step::RemoveHeaderTrailer), c.out);
    }
}

// The last ENDE that counts ends the table: with one at index 2 and one in the last line, the
// earlier stays as data. A lone ENDE in the last line stays as well. At index 0 it counts in a
// list of 51 lines, which leaves nothing, but not in one of 52. The first line is spared by its
// own key, so "T" stays while "T2" goes.
INSTANTIATE_TEST_SUITE_P(Cases, HeaderTrailer, testing::Combine(
    testing::Values(
        HtCase{"WholePrintout",
               {kTitle, "", "Vorspann", "ANFANG", "K1 K2", "a", " \t ", kTitle.substr(0, 30) + " Seite 2", "b", "ENDE",
                "", "Nachspann"},
               {"K1 K2", "a", "b"}},
        HtCase{"PageHeaderOnlyAtLineStart",
               {kTitle, "x " + kTitle, kTitle.substr(0, 30) + "anders"},
               {kTitle, "x " + kTitle}},
        // The key is the title's first thirty bytes, not twenty-nine.
        HtCase{"PageHeaderKeyIsThirtyBytes", {kTitle, kTitle.substr(0, 29) + "!", kTitle.substr(0, 30) + "!"},
               {kTitle, kTitle.substr(0, 29) + "!"}},
        HtCase{"ShortFirstLineIsTheWholeKey", {"HDR", "HDRX", "xHDR", "HD"}, {"HDR", "xHDR", "HD"}},
        HtCase{"EmptyFirstLineRemovesNoHeaderButGoesAsBlank", {"", "a", "", "b"}, {"a", "b"}},
        HtCase{"LastLineEndeWithEarlierMarker", {"h", "a", "ENDE", "b", "ENDE"}, {"h", "a", "ENDE", "b"}},
        HtCase{"OnlyEndMarkerIsLastLine", {"h", "a", "ENDE"}, {"h", "a", "ENDE"}},
        HtCase{"FirstLineIsTheStartMarker", {"ANFANG", "a", "b"}, {"a", "b"}},
        HtCase{"NoMarkersOnlyHeadersAndBlanksGo", {"T", "a", "", "T2", "\t"}, {"T", "a"}},
        HtCase{"EndMarkerLine0EmptiesShortList", withFiller({"ENDE"}, 51, {}), {}},
        HtCase{"EndMarkerLine0OutsideWindowOfLongList", withFiller({"ENDE"}, 52, {}), withFiller({"ENDE"}, 52, {})},
        HtCase{"StartMarkerAt100StaysLeader", withFiller({"T"}, 100, {"ANFANG", "x"}),
               withFiller({"T"}, 100, {"ANFANG", "x"})},
        HtCase{"EmptyList", {}, {}}),
    test::kBothFeeders), test::caseName<HtCase>);
