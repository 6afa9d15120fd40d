/*
 * Turns report bytes in code page 850 or 437 into code page 1252 or UTF-8 by table lookup. The
 * tables are built at compile time from the two lists of code points and never change afterwards,
 * so the functions share no other state and can be called in any order. Both ways of converting a
 * line count left-over bytes from the same table and so agree on the count. Showing a single byte
 * goes around these tables, straight to the code points of the page.
 */
#include "core/CodePage.h"

#include "core/ByteScan.h"

namespace rastolin {

namespace {

using High = std::array<char16_t, 128>;

// Unicode code points of the bytes 128 to 255 in code page 850.
constexpr High kHigh850 = {0xc7,0xfc,0xe9,0xe2,0xe4,0xe0,0xe5,0xe7,0xea,0xeb,0xe8,0xef,0xee,0xec,0xc4,0xc5,0xc9,0xe6,0xc6,0xf4,0xf6,0xf2,0xfb,0xf9,0xff,0xd6,0xdc,0xf8,0xa3,0xd8,0xd7,0x192,0xe1,0xed,0xf3,0xfa,0xf1,0xd1,0xaa,0xba,0xbf,0xae,0xac,0xbd,0xbc,0xa1,0xab,0xbb,0x2591,0x2592,0x2593,0x2502,0x2524,0xc1,0xc2,0xc0,0xa9,0x2563,0x2551,0x2557,0x255d,0xa2,0xa5,0x2510,0x2514,0x2534,0x252c,0x251c,0x2500,0x253c,0xe3,0xc3,0x255a,0x2554,0x2569,0x2566,0x2560,0x2550,0x256c,0xa4,0xf0,0xd0,0xca,0xcb,0xc8,0x131,0xcd,0xce,0xcf,0x2518,0x250c,0x2588,0x2584,0xa6,0xcc,0x2580,0xd3,0xdf,0xd4,0xd2,0xf5,0xd5,0xb5,0xfe,0xde,0xda,0xdb,0xd9,0xfd,0xdd,0xaf,0xb4,0xad,0xb1,0x2017,0xbe,0xb6,0xa7,0xf7,0xb8,0xb0,0xa8,0xb7,0xb9,0xb3,0xb2,0x25a0,0xa0};

// The same for code page 437.
constexpr High kHigh437 = {0xc7,0xfc,0xe9,0xe2,0xe4,0xe0,0xe5,0xe7,0xea,0xeb,0xe8,0xef,0xee,0xec,0xc4,0xc5,0xc9,0xe6,0xc6,0xf4,0xf6,0xf2,0xfb,0xf9,0xff,0xd6,0xdc,0xa2,0xa3,0xa5,0x20a7,0x192,0xe1,0xed,0xf3,0xfa,0xf1,0xd1,0xaa,0xba,0xbf,0x2310,0xac,0xbd,0xbc,0xa1,0xab,0xbb,0x2591,0x2592,0x2593,0x2502,0x2524,0x2561,0x2562,0x2556,0x2555,0x2563,0x2551,0x2557,0x255d,0x255c,0x255b,0x2510,0x2514,0x2534,0x252c,0x251c,0x2500,0x253c,0x255e,0x255f,0x255a,0x2554,0x2569,0x2566,0x2560,0x2550,0x256c,0x2567,0x2568,0x2564,0x2565,0x2559,0x2558,0x2552,0x2553,0x256b,0x256a,0x2518,0x250c,0x2588,0x2584,0x258c,0x2590,0x2580,0x3b1,0xdf,0x393,0x3c0,0x3a3,0x3c3,0xb5,0x3c4,0x3a6,0x398,0x3a9,0x3b4,0x221e,0x3c6,0x3b5,0x2229,0x2261,0xb1,0x2265,0x2264,0x2320,0x2321,0xf7,0x2248,0xb0,0x2219,0xb7,0x221a,0x207f,0xb2,0x25a0,0xa0};

// Code page 1252 at 0x80 to 0x9F (0 where it has no character); from 0xA0
// on its bytes are the code points themselves.
constexpr char16_t k1252Low[32] = {0x20ac,0,0x201a,0x192,0x201e,0x2026,0x2020,0x2021,0x2c6,0x2030,0x160,0x2039,0x152,0,0x17d,0,0,0x2018,0x2019,0x201c,0x201d,0x2022,0x2013,0x2014,0x2dc,0x2122,0x161,0x203a,0x153,0,0x17e,0x178};

// These byte values mean something else in the OEM pages: C4 is the horizontal line U+2500 in
// both. Here the letter wins, so such a line drawn in a report is read as Ä.
constexpr unsigned char kAnsiLetters[] = {0xc4, 0xd6, 0xdc, 0xe4, 0xf6, 0xfc, 0xdf};

constexpr char32_t cp1252CodePoint(unsigned char c)
{
    // Gives 0 for the unassigned bytes, but also for byte 0 itself, so a caller has to tell the
    // two apart.
    return c < 0x80 ? c : c < 0xa0 ? k1252Low[c - 0x80] : c;
}

// The code page 1252 byte of a character, or -1.
constexpr int cp1252Byte(char16_t u)
{
    if (u >= 0xa0 && u <= 0xff)
        return u;
    // The position in the table is the distance from 0x80: U+0192 stands at 3 and gives 0x83.
    for (int i = 0; i < 32; ++i)
        if (k1252Low[i] == u)
            return 0x80 + i;
    return -1;
}

constexpr bool isAnsiLetter(int c)
{
    for (const unsigned char l : kAnsiLetters)
        if (l == c)
            return true;
    return false;
}

// Three bytes are enough because the page tables hold char16_t values; a code point from 0x10000
// on would not fit.
struct Utf8 {
    unsigned char len = 0;
    char bytes[3] = {};
};

// Two examples: U+00E4 has the top bits 3 and the low bits 0x24 and gives C3 A4; U+2500 gives E2
// 94 80.
constexpr Utf8 encode(char32_t c)
{
    Utf8 u;
    if (c < 0x80) {
        u.len = 1;
        u.bytes[0] = static_cast<char>(c);
    } else if (c < 0x800) {
        u.len = 2;
        u.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
        u.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        u.len = 3;
        u.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
        u.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        u.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    }
    return u;
}

// A byte marked in leftOver has its own value in ansi, while utf8 holds its real character.
struct PageTables {
    ByteMap ansi{};
    std::array<bool, 256> leftOver{};
    std::array<Utf8, 128> utf8{}; // bytes 128 to 255
};

constexpr PageTables makeTables(const High& high)
{
    PageTables t;
    // Starting from the identity is what lets ASCII, the ANSI letters and left-over bytes keep
    // their value; the loop below writes just the bytes that change.
    for (int c = 0; c < 256; ++c)
        t.ansi[c] = static_cast<unsigned char>(c);
    for (int c = 128; c < 256; ++c) {
        const int b = cp1252Byte(high[c - 128]);
        // This test has to come first. Byte E4 is õ in page 850 and would otherwise become F5,
        // turning an ä already in ANSI into another letter. Of the others, 84 becomes E4, while B0
        // (U+2591) has no place in code page 1252 and is left over.
        if (isAnsiLetter(c))
            t.utf8[c - 128] = encode(cp1252CodePoint(static_cast<unsigned char>(c)));
        else if (b < 0) {
            t.leftOver[c] = true;
            t.utf8[c - 128] = encode(high[c - 128]);
        } else {
            t.ansi[c] = static_cast<unsigned char>(b);
            t.utf8[c - 128] = encode(high[c - 128]);
        }
    }
    return t;
}

constexpr PageTables k850 = makeTables(kHigh850);
constexpr PageTables k437 = makeTables(kHigh437);

// Every OEM German letter lands on its ANSI code in both pages.
static_assert(k850.ansi[0x8e] == 0xc4 && k850.ansi[0x99] == 0xd6 && k850.ansi[0x9a] == 0xdc &&
              k850.ansi[0x84] == 0xe4 && k850.ansi[0x94] == 0xf6 && k850.ansi[0x81] == 0xfc &&
              k850.ansi[0xe1] == 0xdf && k437.ansi[0x8e] == 0xc4 && k437.ansi[0xe1] == 0xdf);

const PageTables& tables(OemPage page) { return page == OemPage::Cp437 ? k437 : k850; }

} // namespace

std::optional<OemPage> oemPageFromName(std::string_view name)
{
    if (name == "850")
        return OemPage::Cp850;
    if (name == "437")
        return OemPage::Cp437;
    return std::nullopt;
}

const ByteMap& ansiMap(OemPage page) { return tables(page).ansi; }

bool isLeftOver(unsigned char c, OemPage page) { return tables(page).leftOver[c]; }

// Letters are sparse in a report: each loop jumps to the next high byte.
std::size_t countLeftOver(std::string_view line, OemPage page)
{
    const auto& left = tables(page).leftOver;
    const char* p = line.data();
    const std::size_t n = line.size();
    std::size_t count = 0;
    // When no high byte follows, the search returns the length of the rest and k lands exactly on
    // n: with n = 10 and k = 4 it adds 1 + 5.
    for (std::size_t k = findHighByte(p, n); k < n; k += 1 + findHighByte(p + k + 1, n - k - 1))
        count += left[static_cast<unsigned char>(p[k])];
    return count;
}

// Must run just once over a line, since mapped bytes can be mapped again: in page 850, 9B (ø)
// becomes F8, and F8 would then become B0.
std::size_t mapToAnsi(char* line, std::size_t size, OemPage page)
{
    const PageTables& t = tables(page);
    std::size_t count = 0;
    auto map = [&](std::size_t k) {
        const auto c = static_cast<unsigned char>(line[k]);
        count += t.leftOver[c];
        line[k] = static_cast<char>(t.ansi[c]);
    };
    std::size_t k = 0;
#ifdef __SSE2__
    // A row has a few letters to map among many plain ones: each block of
    // sixteen tells at once where they stand, and the rest is not looked at.
    for (; k + 16 <= size; k += 16)
        for (auto m = highBytesOf16(line + k); m; m &= m - 1)
            map(k + static_cast<std::size_t>(__builtin_ctz(m)));
    if (size >= 16 && k < size) {
        // The last sixteen, without the bytes mapped already: mapping twice
        // would map the mapped letter again.
        const std::size_t from = size - 16;
        // Shifting right and back clears the bits of bytes already done. With size 20, k is 16 and
        // from is 4, so the lowest 12 bits (bytes 4 to 15) go and bits 12 to 15 stand for bytes 16
        // to 19.
        for (auto m = highBytesOf16(line + from) >> (k - from) << (k - from); m; m &= m - 1)
            map(from + static_cast<std::size_t>(__builtin_ctz(m)));
        return count;
    }
#endif
    for (; k < size; ++k)
        if (static_cast<unsigned char>(line[k]) >= 128)
            map(k);
    return count;
}

std::size_t appendUtf8(std::string& out, std::string_view line, OemPage page)
{
    const PageTables& t = tables(page);
    std::size_t count = 0;
    const char* p = line.data();
    std::size_t n = line.size();
    // Copies each plain run in one piece, then the table entry for the high byte that ended it. A
    // line that ends in a high byte takes one more round with n = 0, which appends nothing and
    // returns.
    for (;;) {
        const std::size_t k = findHighByte(p, n);
        out.append(p, k);
        if (k == n)
            return count;
        const auto c = static_cast<unsigned char>(p[k]);
        count += t.leftOver[c];
        const Utf8& u = t.utf8[c - 128];
        out.append(u.bytes, u.len);
        p += k + 1;
        n -= k + 1;
    }
}

void appendOemCharacter(std::string& out, unsigned char c, OemPage page)
{
    if (c < 128) {
        out += static_cast<char>(c);
        return;
    }
    // Reads the page's own list, so C4 appears as the line U+2500 here, where appendUtf8 writes Ä.
    const Utf8 u = encode((page == OemPage::Cp437 ? kHigh437 : kHigh850)[c - 128]);
    out.append(u.bytes, u.len);
}

bool appendAnsiCharacter(std::string& out, unsigned char c)
{
    const char32_t u = cp1252CodePoint(c);
    // Byte 0 is a character of its own and is appended; a 0 for any other byte marks one of the
    // undefined ones (81, 8D, 8F, 90, 9D).
    if (u == 0 && c != 0)
        return false;
    const Utf8 e = encode(u);
    out.append(e.bytes, e.len);
    return true;
}

// The caller must pass an i below s.size(), as the first byte is read unchecked.
std::size_t utf8CharacterLength(std::string_view s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return 1;
    const std::size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size())
        return 0;
    // Keeps the payload bits of the first byte: the mask is 1F for two bytes, 0F for three and 07
    // for four.
    char32_t cp = c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The smallest code point that needs each length, indexed by len. C0 AF decodes to 2F, below
    // 0x80, and is refused as overlong.
    constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace rastolin
