#include "steps/CaseNorm.h"
#include "steps/Charset.h"
#include "app/driver/Panel.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace rastolin;
using Lines = std::vector<std::string>;

namespace {

Lines convertedWith(const std::string& caption, Lines in)
{
    auto s = test::stateWith(std::move(in));
    s.label(LabelId::AscAnsLbl).caption = caption;
    test::RecordingHost h;
    setBox(s, h, BoxId::CheckBox10, true);
    EXPECT_FALSE(s.box(BoxId::CheckBox10).enabled);
    return s.workList->lines();
}

struct CaseCase {
    const char* name;
    std::string in, out;
};
class CaseRule : public testing::TestWithParam<CaseCase> {};

} // namespace

TEST(Charset, SevenLettersEachWayAndNothingElse)
{
    const std::string oem = "\x8e\x99\x9a\x84\x94\x81\xe1|\x82|\xc4";
    const std::string ansi = "\xc4\xd6\xdc\xe4\xf6\xfc\xdf|\xe9|\xe1";
    EXPECT_EQ(convertedWith("ANSI", {oem, "x"}), (Lines{"\xc4\xd6\xdc\xe4\xf6\xfc\xdf|\x82|\xc4", "x"}));
    EXPECT_EQ(convertedWith("ASCII", {ansi}), (Lines{"\x8e\x99\x9a\x84\x94\x81\xe1|\xe9|\xe1"}));
    // By value alone: an ANSI á already in the text turns into ß's ANSI code.
    EXPECT_EQ(convertedWith("ANSI", {"\xe1\xe4"}), (Lines{"\xdf\xe4"}));
    EXPECT_EQ(convertedWith("ansi", {oem}), (Lines{oem}));
    EXPECT_EQ(convertedWith("ANSI", {}), Lines{});
}

TEST(Charset, LabelClickFollowsTheMemoFont)
{
    JobState s;
    test::RecordingHost h;
    AscAnsLblClick(s, h);
    EXPECT_EQ(s.label(LabelId::AscAnsLbl).caption, "ANSI");
    EXPECT_FALSE(s.memoOemCharset);
    AscAnsLblClick(s, h);
    EXPECT_EQ(s.label(LabelId::AscAnsLbl).caption, "ASCII");
    EXPECT_TRUE(s.memoOemCharset);
    AscAnsLblClick(s, h);
    EXPECT_EQ(s.label(LabelId::AscAnsLbl).caption, "ANSI");
}

TEST_P(CaseRule, WordsKeepTheirFirstCharacter)
{
    std::string l = GetParam().in;
    normaliseCase(l);
    EXPECT_EQ(l, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Words, CaseRule,
    testing::Values(CaseCase{"Umlauts", "\"M\x9aLLER GMBH\"", "\"M\x81ller Gmbh\""},
                    CaseCase{"AnsiUmlauts", "\"M\xdcLLER\"", "\"M\xfcller\""},
                    CaseCase{"Apostrophe", "\"O'NEIL & CO.\"", "\"O'Neil & Co.\""},
                    CaseCase{"AfterDigit", "\"4TEL\"", "\"4tel\""},
                    CaseCase{"AfterBar", "\"A|B\"", "\"A|b\""},
                    CaseCase{"AfterAtBackslashTab", "A@B\\C\tD", "A@b\\c\td"},
                    CaseCase{"Underscore", "\"BERICHT_LST\"", "\"Bericht_Lst\""},
                    CaseCase{"SharpSAndE", "X\xe1\x90\xc9", "X\xe1\x90\xc9"},
                    CaseCase{"LineCharacter", "X\xc4", "X\xe4"},
                    CaseCase{"OemBytesInAnsi", "X\x8e\x99\x9a", "X\x84\x94\x81"},
                    CaseCase{"OneCharacter", "A", "A"},
                    CaseCase{"FirstStays", "AB", "Ab"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaseStep, HeaderLineKeepsItsCapitals)
{
    auto s = test::stateWith({"KONTO,NAME", "\"\",\"MEIER\""});
    test::RecordingHost h;
    setBox(s, h, BoxId::CheckBox11, true);
    EXPECT_EQ(s.workList->lines(), (Lines{"KONTO,NAME", "\"\",\"Meier\""}));
    EXPECT_FALSE(s.box(BoxId::CheckBox11).enabled);
    EXPECT_EQ(h.memo, s.workList->lines());
}
