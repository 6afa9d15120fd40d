// Text crossing a border between codes: a name the file system gives in
// UTF-8 into the code a result is written in, and result text into UTF-8.
#include "core/Recode.h"

#include <gtest/gtest.h>

using namespace rastolin;

namespace {

struct RecodeCase {
    const char* name;
    TextCode code;
    std::string inCode;  // the text as the code writes it
    std::string utf8;    // and as UTF-8
    bool fromUtf8 = true; // whether UTF-8 into the code gives inCode back
};

void PrintTo(const RecodeCase& c, std::ostream* os) { *os << c.name; }

class Recodes : public testing::TestWithParam<RecodeCase> {};

} // namespace

TEST_P(Recodes, BothWays)
{
    const RecodeCase& c = GetParam();
    std::string out = "vor ";
    appendAsUtf8(out, c.inCode, c.code);
    EXPECT_EQ(out, "vor " + c.utf8);
    if (c.fromUtf8) {
        EXPECT_EQ(fromUtf8(c.utf8, c.code), c.inCode);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Recodes,
    testing::Values(
        RecodeCase{"UmlautIn1252", TextCode::Ansi1252, "M\xfcller_lst", "M\xc3\xbcller_lst"},
        RecodeCase{"EuroAndQuotesIn1252", TextCode::Ansi1252, "\x80 \x84\x93", "\xe2\x82\xac \xe2\x80\x9e\xe2\x80\x9c"},
        // The five bytes 1252 leaves undefined read as the control
        // characters of their value, as Windows reads them.
        RecodeCase{"UndefinedIn1252", TextCode::Ansi1252, "\x81\x8d\x8f\x90\x9d",
                   "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},
        RecodeCase{"UmlautIn850", TextCode::Oem850, "M\x81ller", "M\xc3\xbcller"},
        RecodeCase{"LineDrawingIn437", TextCode::Oem437, "\xc4\xb3", "\xe2\x94\x80\xe2\x94\x82", false},
        RecodeCase{"Utf8AsItIs", TextCode::Utf8, "Bestände", "Bestände"},
        RecodeCase{"Empty", TextCode::Ansi1252, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A name the code cannot hold, or bytes that are no UTF-8, give none: the
// caller says so instead of writing something else.
TEST(Recode, WhatTheCodeCannotHoldGivesNone)
{
    EXPECT_EQ(fromUtf8("\xc4\x80" "bt", TextCode::Ansi1252), std::nullopt); // Ā
    EXPECT_EQ(fromUtf8("\xe6\x9d\xb1\xe4\xba\xac", TextCode::Ansi1252), std::nullopt);
    EXPECT_EQ(fromUtf8("M\xfcller", TextCode::Ansi1252), std::nullopt); // 1252, not UTF-8
    EXPECT_EQ(fromUtf8("M\xfcller", TextCode::Utf8), std::nullopt);
    EXPECT_EQ(fromUtf8("\xed\xa0\x80", TextCode::Utf8), std::nullopt); // a lone surrogate
    EXPECT_EQ(fromUtf8("\xc3\xbc", TextCode::Ansi1252), "\xfc");
}
