/*
 * Runs byte strings through the charset conversion and the case normalisation and compares the
 * results byte for byte, which is why most letters stand as hex escapes. Each conversion case in
 * the table goes through a CharsetStage behind both feeders and, under the list feeder, also
 * through the job step, so the two routes must agree. Case rules are tried on single lines by
 * normaliseCase; the step is run as well, because only a list of lines shows that the header is
 * spared.
 */
#include "steps/CaseNorm.h"
#include "steps/Charset.h"
#include "TestUtil.h"
#include "feed/Feeders.h"

#include <gtest/gtest.h>

using namespace rastolin;
using Lines = std::vector<std::string>;

namespace {

// The target is a setting of the job and no argument of the step, so the callback writes it into
// the job that stepOverList hands over.
Lines convertedWith(TargetCharset target, Lines in)
{
    return test::stepOverList(std::move(in), Step::ConvertCharset, [&](Job& s) { s.settings.charset = target; });
}

struct CaseCase {
    const char* name;
    std::string in, out;
};
class CaseRule : public testing::TestWithParam<CaseCase> {};

} // namespace

struct CharsetCase {
    const char* name;
    TargetCharset target;
    Lines in, out;
};
class CharsetCases : public testing::TestWithParam<std::tuple<CharsetCase, test::Feeder>> {};

TEST_P(CharsetCases, LettersGoToTheTargetCodePage)
{
    const auto& [c, feeder] = GetParam();
    // The step takes the whole list and knows no feeder, so one of the feeders is enough to run it
    // once per case.
    if (feeder == test::Feeder::List) {
        EXPECT_EQ(convertedWith(c.target, c.in), c.out);
    }
    CharsetStage st(c.target);
    EXPECT_EQ(test::runThrough(st, c.in, feeder), c.out);
}

// The bars part three groups: seven letters (Ä Ö Ü ä ö ü ß), then é, then a byte that the two code
// pages read differently. Both constants hold the same seven letters and é, each in its own code
// page.
const std::string kOem = "\x8e\x99\x9a\x84\x94\x81\xe1|\x82|\xc4";
const std::string kAnsi = "\xc4\xd6\xdc\xe4\xf6\xfc\xdf|\xe9|\xe1";

// Towards Ascii, ß goes from DF to E1 while é (E9) and á (E1) stay, so E1 stands twice in that
// result with two origins. The literal "\x82""e" is split because e is a hex digit and would
// otherwise be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(Cases, CharsetCases, testing::Combine(testing::Values(
    // Every OEM letter that code page 1252 has goes there (é 82 -> E9); the
    // ANSI letter codes stay, though C4 is a box line in code page 850.
    CharsetCase{"OemToAnsi", TargetCharset::Ansi, {kOem, "x"}, {"\xc4\xd6\xdc\xe4\xf6\xfc\xdf|\xe9|\xc4", "x"}},
    CharsetCase{"CafeElysee", TargetCharset::Ansi, {"Caf\x82 \x90lys\x82""e", "Se\xa4or \x92r\x9b", "\xe6\xf1\xf8\xf5\x9c\xff"},
                {"Caf\xe9 \xc9lys\xe9""e", "Se\xf1or \xc6r\xf8", "\xb5\xb1\xb0\xa7\xa3\xa0"}},
    CharsetCase{"BoxDrawingStays", TargetCharset::Ansi, {"\xb3\xda\xdb"}, {"\xb3\xda\xdb"}},
    CharsetCase{"AnsiToOemSevenLettersOnly", TargetCharset::Ascii, {kAnsi}, {"\x8e\x99\x9a\x84\x94\x81\xe1|\xe9|\xe1"}},
    // By value alone: an ANSI á already in the text turns into ß's ANSI code.
    CharsetCase{"ByValueAlone", TargetCharset::Ansi, {"\xe1\xe4"}, {"\xdf\xe4"}},
    CharsetCase{"Empty", TargetCharset::Ansi, {}, {}}),
    test::kBothFeeders), test::caseName<CharsetCase>);

TEST(Charset, LeftOverBytesAreCountedWithTheFirstRow)
{
    CharsetStage st(TargetCharset::Ansi);
    // Two B3 bytes in one row and a DB in the next make three bytes but two rows. The first such
    // row is 2 when the header counts as 0, and its text is kept as it stood.
    test::runThrough(st, {"Sel,DVN,A", "\"\",\"x\",\"a\"", "\"\",\"x\",\"\xb3\xb3\"", "\"\",\"x\",\"\xdb\""},
                     test::Feeder::Stream);
    EXPECT_EQ(st.leftOver().bytes, 3u);
    EXPECT_EQ(st.leftOver().rows, 2u);
    EXPECT_EQ(st.leftOver().firstRow, 2u);
    EXPECT_EQ(st.leftOver().firstRowText, "\"\",\"x\",\"\xb3\xb3\"");
}

TEST(Charset, Utf8TakesTheAnsiReadingAndTheOemCharactersLeftOver)
{
    CharsetStage st(TargetCharset::Utf8);
    // Ä arrives twice, as the OEM byte 8E and as the ANSI byte C4, and both become C3 84. B3
    // becomes the box line E2 94 82, not the superscript three it is in code page 1252.
    EXPECT_EQ(test::runThrough(st, {"Caf\x82 \x8e \xc4 \xb3"}, test::Feeder::Stream),
              Lines{"Caf\xc3\xa9 \xc3\x84 \xc3\x84 \xe2\x94\x82"});
}

TEST_P(CaseRule, WordsKeepTheirFirstCharacter)
{
    // normaliseCase changes the string in place, so it gets a copy of the parameter.
    std::string l = GetParam().in;
    normaliseCase(l);
    EXPECT_EQ(l, GetParam().out);
}

// What stands before a letter decides: after a quote, blank, apostrophe or underscore it keeps its
// capital, after a digit, bar, at sign, backslash or tab it is lowered. Umlauts are lowered within
// their own code page, 9A to 81 and DC to FC. C4 is taken as the ANSI Ä and becomes E4, while E1,
// 90 and C9 stay as they are even inside a word.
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
    EXPECT_EQ(test::stepOverList({"KONTO,NAME", "\"\",\"MEIER\""}, Step::NormaliseCase),
              (Lines{"KONTO,NAME", "\"\",\"Meier\""}));
}

TEST(Charset, TheWindowsStepReadsTheReportsCodePage)
{
    auto s = test::jobWith({"\x9b"});
    s.settings.reportPage = OemPage::Cp437; // ¢ there, ø in code page 850
    test::RecordingHost h;
    // The report's code page has to be set before this call, since the step converts during it and
    // the result is read from the work list right after.
    setStep(s, h, Step::ConvertCharset, true);
    EXPECT_EQ(s.work.workList->lines(), Lines{"\xa2"});
}
