// The code page tables checked byte for byte against glibc's iconv.
#include "core/CodePage.h"
#include "core/Messages.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <initializer_list>
#include <optional>

using namespace rastolin;

namespace {

// One byte through iconv; nothing when the target has no such character.
std::optional<std::string> iconvByte(const char* from, const char* to, unsigned char byte)
{
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " -> " << to;
    char in[1] = {static_cast<char>(byte)};
    char out[8];
    char* ip = in;
    char* op = out;
    std::size_t il = 1, ol = sizeof out;
    const std::size_t rc = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1))
        return std::nullopt;
    return std::string(out, static_cast<std::size_t>(op - out));
}

std::string join(std::initializer_list<std::string_view> parts)
{
    std::string s;
    for (const auto p : parts)
        s += p;
    return s;
}

bool isAnsiLetterCode(unsigned char c)
{
    return std::string_view("\xc4\xd6\xdc\xe4\xf6\xfc\xdf").find(static_cast<char>(c)) != std::string_view::npos;
}

struct Page {
    const char* name;
    OemPage page;
    const char* iconvName;
    std::size_t leftOver;
    TextCode code;
};

class CodePageTable : public testing::TestWithParam<Page> {};

} // namespace

TEST_P(CodePageTable, AnsiMapAgreesWithIconv)
{
    const Page& p = GetParam();
    std::size_t leftOver = 0;
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
        const auto viaIconv = iconvByte(p.iconvName, "CP1252", c);
        if (isAnsiLetterCode(c)) {
            EXPECT_EQ(ansiMap(p.page)[c], c);
            EXPECT_FALSE(isLeftOver(c, p.page));
        } else if (viaIconv) {
            ASSERT_EQ(viaIconv->size(), 1u);
            EXPECT_EQ(ansiMap(p.page)[c], static_cast<unsigned char>((*viaIconv)[0]));
            EXPECT_FALSE(isLeftOver(c, p.page));
        } else {
            EXPECT_EQ(ansiMap(p.page)[c], c);
            EXPECT_TRUE(isLeftOver(c, p.page));
            ++leftOver;
        }
    }
    EXPECT_EQ(leftOver, p.leftOver);
    // Strict readers (PostgreSQL's WIN1252, Python) refuse a whole file for
    // one byte that code page 1252 leaves undefined.
    for (int b = 0; b < 256; ++b)
        EXPECT_TRUE(iconvByte("CP1252", "UTF-8", ansiMap(p.page)[static_cast<unsigned char>(b)])) << b;
}

TEST_P(CodePageTable, Utf8AgreesWithIconv)
{
    const Page& p = GetParam();
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
        // What the ANSI map made of the byte, read as code page 1252; what it
        // left over, read in the report's own page.
        const auto expected = isLeftOver(c, p.page) ? iconvByte(p.iconvName, "UTF-8", c)
                                                    : iconvByte("CP1252", "UTF-8", ansiMap(p.page)[c]);
        ASSERT_TRUE(expected);
        std::string out = "<";
        EXPECT_EQ(appendUtf8(out, std::string_view(reinterpret_cast<const char*>(&c), 1), p.page),
                  isLeftOver(c, p.page) ? 1u : 0u);
        EXPECT_EQ(out, join({"<", *expected}));
    }
}

// A message reads every byte in the page itself, the ANSI letter codes too;
// only control bytes are shown as codes.
TEST_P(CodePageTable, MessageTextAgreesWithIconv)
{
    const Page& p = GetParam();
    for (int b = 32; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
        const auto expected = iconvByte(p.iconvName, "UTF-8", c);
        ASSERT_TRUE(expected);
        EXPECT_EQ(bytesForMessage(std::string_view(reinterpret_cast<const char*>(&c), 1), p.code), *expected);
    }
}

TEST_P(CodePageTable, WholeLinesMapAndCountLeftOvers)
{
    const OemPage page = GetParam().page;
    // Plain runs longer than the sixteen-byte scan, letters at either end.
    const std::string a20(20, 'a'), b17(17, ' ');
    const std::string line = join({"\x8e", a20, "\xb0\xc4\xb1", b17, "\x81"});
    std::string ansi = line;
    EXPECT_EQ(mapToAnsi(ansi.data(), ansi.size(), page), 2u);
    EXPECT_EQ(ansi, join({"\xc4", a20, "\xb0\xc4\xb1", b17, "\xfc"}));
    EXPECT_EQ(countLeftOver(line, page), 2u);
    std::string utf8;
    EXPECT_EQ(appendUtf8(utf8, line, page), 2u);
    EXPECT_EQ(utf8, join({"\xc3\x84", a20, "\xe2\x96\x91\xc3\x84\xe2\x96\x92", b17, "\xc3\xbc"}));
    EXPECT_EQ(countLeftOver(std::string(40, 'x'), page), 0u);

    // Every length around the sixteen-byte blocks, letters anywhere: each byte
    // maps once, as one at a time would map it.
    std::uint64_t seed = 99;
    for (std::size_t len = 0; len <= 50; ++len)
        for (int round = 0; round < 50; ++round) {
            std::string in(len, 'a'), want(len, 'a');
            std::size_t leftOver = 0;
            for (std::size_t i = 0; i < len; ++i) {
                seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                const auto c = static_cast<unsigned char>((seed >> 61) < 2 ? 128 + (seed >> 33) % 128 : 'a');
                in[i] = static_cast<char>(c);
                want[i] = static_cast<char>(c < 128 ? c : ansiMap(page)[c]);
                leftOver += c >= 128 && isLeftOver(c, page);
            }
            std::string got = in;
            ASSERT_EQ(mapToAnsi(got.data(), got.size(), page), leftOver) << len;
            ASSERT_EQ(got, want) << len << " " << round;
        }
}

INSTANTIATE_TEST_SUITE_P(Pages, CodePageTable,
                         testing::Values(Page{"Cp850", OemPage::Cp850, "CP850", 28, TextCode::Oem850},
                                         Page{"Cp437", OemPage::Cp437, "CP437", 68, TextCode::Oem437}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodePage, IssueExamplesIn850)
{
    // "Café Élysée", "Señor Ærø", and µ ± ° § £ with a no-break space.
    std::string s = "Caf\x82 \x90lys\x82" "e|Se\xa4or \x92r\x9b|\xe6\xf1\xf8\xf5\x9c\xff";
    EXPECT_EQ(mapToAnsi(s.data(), s.size(), OemPage::Cp850), 0u);
    EXPECT_EQ(s, "Caf\xe9 \xc9lys\xe9" "e|Se\xf1or \xc6r\xf8|\xb5\xb1\xb0\xa7\xa3\xa0");
}

TEST(CodePage, AnsiMessageTextAgreesWithIconv)
{
    static const char hex[] = "0123456789ABCDEF";
    for (int b = 32; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        const auto expected = iconvByte("CP1252", "UTF-8", c);
        EXPECT_EQ(cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(&c), 1)),
                  expected ? *expected : std::string("\\x") + hex[b >> 4] + hex[b & 15])
            << b;
    }
}

TEST(CodePage, PageNames)
{
    EXPECT_EQ(oemPageFromName("850"), OemPage::Cp850);
    EXPECT_EQ(oemPageFromName("437"), OemPage::Cp437);
    EXPECT_EQ(oemPageFromName("1252"), std::nullopt);
    EXPECT_EQ(oemPageFromName(""), std::nullopt);
}
