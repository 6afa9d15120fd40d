/*
 * Pins down the rules for trimming, searching, cutting and splitting names that work on bytes
 * rather than characters. Fixed examples state each rule, and the trims are also compared with a
 * simple loop on generated lines, whole and in cuts. Positions in a line count from 1, which
 * leaves 0 free to mean not found. The tests are independent of each other.
 */
#include "core/FileNames.h"
#include "core/TextRules.h"

#include <gtest/gtest.h>

using namespace rastolin;

TEST(TextRules, TrimRemovesControlBytesButKeepsHighBytes)
{
    // The literal is split because \x takes as many hex digits as follow: "\x01abc" would be read
    // as one oversized number.
    EXPECT_EQ(trimView(" \t\f\x01" "abc \r\n"), "abc");
    // 0x81 is negative where char is signed, so a comparison with 32 that skips the cast to
    // unsigned would trim it away.
    EXPECT_EQ(trimView("\x81 x \x81"), "\x81 x \x81");
    // The length is given because a plain literal would end at its first NUL and leave an empty
    // view.
    EXPECT_EQ(trimView(std::string_view("\0 a\0", 4)), "a");
    EXPECT_EQ(trimView("   "), "");
}

// The trims look at eight bytes at once; a byte at a time must agree, at every
// length and with the bytes either side of 32 and 128 anywhere.
TEST(TextRules, TrimAgreesWithAByteLoop)
{
    const unsigned char alphabet[] = {0, 1, 9, 31, 32, 33, 'a', 127, 128, 160, 255};
    // A fixed seed makes a failure repeat with the same line.
    std::uint64_t seed = 12345;
    for (std::size_t len = 0; len <= 40; ++len)
        for (int round = 0; round < 300; ++round) {
            std::string s(len, ' ');
            for (auto& c : s) {
                // The choices below use the upper bits, as the low bits of such a generator repeat
                // after short periods. Nine of the sixteen values of the top four bits give a
                // blank.
                seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                // Mostly blanks, so the runs of them are long.
                c = static_cast<char>((seed >> 60) < 9 ? ' ' : alphabet[(seed >> 33) % sizeof alphabet]);
            }
            std::size_t b = 0, e = len;
            while (b < len && static_cast<unsigned char>(s[b]) <= 32)
                ++b;
            while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
                --e;
            ASSERT_EQ(trimView(s), std::string_view(s).substr(b, e - b)) << len << " " << round;
            ASSERT_EQ(trimLeftView(s), std::string_view(s).substr(b)) << len << " " << round;
            // The right trim needs its own loop: e stops at b, while r may run down to 0. Both
            // leave nothing of a line of blanks.
            std::size_t r = len;
            while (r > 0 && static_cast<unsigned char>(s[r - 1]) <= 32)
                --r;
            ASSERT_EQ(trimRightView(s), std::string_view(s).substr(0, r)) << len << " " << round;
            // Every cut of the line, trimmed with the line around it.
            for (std::size_t cb = 0; cb <= len; ++cb)
                for (std::size_t ce = cb; ce <= len; ce += 1 + round % 3)
                    ASSERT_EQ(trimCut(s, cb, ce), trimView(std::string_view(s).substr(cb, ce - cb)))
                        << len << " " << round << " " << cb << " " << ce;
        }
}

TEST(TextRules, EmptySearchTextIsNeverFound)
{
    EXPECT_FALSE(beginsWith("abc", ""));
    EXPECT_FALSE(contains("abc", ""));
    EXPECT_EQ(pos("abc", ""), 0u);
    EXPECT_TRUE(beginsWith("ANFANG", "ANF"));
    EXPECT_FALSE(beginsWith("xANFANG", "ANF"));
    EXPECT_TRUE(contains("xANFANG", "ANF"));
    EXPECT_FALSE(contains("Anfang", "ANF"));
    // NR stands at 4 and at 7; the first one counts.
    EXPECT_EQ(pos("KTONR NR", "NR"), 4u);
}

struct CutCase {
    const char* name;
    std::string s;
    // Signed, so that a negative count can be passed. It cuts nothing, like 0.
    long long pos, count;
    std::string cut, afterDelete;
};

class ClippedCut : public testing::TestWithParam<CutCase> {};

TEST_P(ClippedCut, CutAndDeleteStayInsideTheLine)
{
    const auto& c = GetParam();
    // A count beyond the end is shortened: from 4, 10 characters of "abcdef" give "def". A start
    // outside the line is not moved inside: from 0, 2 characters of "abc" give nothing rather than
    // "a".
    EXPECT_EQ(cutView(c.s, c.pos, c.count), c.cut);
    std::string d = c.s;
    deleteChars(d, c.pos, c.count);
    EXPECT_EQ(d, c.afterDelete);
}

INSTANTIATE_TEST_SUITE_P(Rules, ClippedCut,
    testing::Values(CutCase{"Inside", "abcdef", 2, 3, "bcd", "aef"},
                    CutCase{"PastTheEnd", "abcdef", 4, 10, "def", "abc"},
                    CutCase{"ZeroCount", "abcdef", 2, 0, "", "abcdef"},
                    CutCase{"NegativeCount", "abcdef", 2, -2, "", "abcdef"},
                    CutCase{"StartBeyondEnd", "abc", 4, 1, "", "abc"},
                    CutCase{"StartBeforeLine", "abc", 0, 2, "", "abc"},
                    CutCase{"EmptyLine", "", 1, 1, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct PathCase {
    const char* name;
    std::string path, folder, file, ext, sql;
};

class PathPieces : public testing::TestWithParam<PathCase> {};

TEST_P(PathPieces, SplitAtBackslashColonAndSlash)
{
    const auto& c = GetParam();
    // Folder and file name joined give the path again, as the folder keeps its separator, even the
    // colon of "D:".
    EXPECT_EQ(folderPart(c.path), c.folder);
    EXPECT_EQ(fileNamePart(c.path), c.file);
    EXPECT_EQ(extensionOf(c.path), c.ext);
    // Only the last extension is replaced, so "r.lst.txt" becomes "r.lst.sql". A point in a folder
    // name is none: "C:\d.e\x" gets .sql appended.
    EXPECT_EQ(changeExtension(c.path, ".sql"), c.sql);
}

INSTANTIATE_TEST_SUITE_P(Names, PathPieces,
    testing::Values(PathCase{"Windows", "C:\\d\\x.txt", "C:\\d\\", "x.txt", ".txt", "C:\\d\\x.sql"},
                    PathCase{"NoExtension", "C:\\d\\x", "C:\\d\\", "x", "", "C:\\d\\x.sql"},
                    PathCase{"PointInFolder", "C:\\d.e\\x", "C:\\d.e\\", "x", "", "C:\\d.e\\x.sql"},
                    PathCase{"DriveOnly", "D:x.txt", "D:", "x.txt", ".txt", "D:x.sql"},
                    PathCase{"Slash", "/data.alt/Mai", "/data.alt/", "Mai", "", "/data.alt/Mai.sql"},
                    PathCase{"SlashWithExt", "/tmp/a.b/r.lst.txt", "/tmp/a.b/", "r.lst.txt", ".txt", "/tmp/a.b/r.lst.sql"},
                    PathCase{"Bare", "report", "", "report", "", "report.sql"}),
    [](const auto& info) { return std::string(info.param.name); });
