#pragma once
// The byte rules every step shares. Positions are 1-based, as column
// positions are counted in the report; nothing here decodes a code page.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace rastolin {

inline bool isCtlOrBlank(unsigned char c) { return c <= 32; }

// Eight bytes at once: the top bit of each byte of the result is set where
// that byte is above 32. The low seven bits plus 0x5f carry into the top bit
// from 33 on and never into the next byte; bytes of 128 and above have it
// set already.
inline std::uint64_t aboveBlankBits(std::uint64_t w)
{
    constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7fULL, add = 0x5f5f5f5f5f5f5f5fULL, top = 0x8080808080808080ULL;
    return (((w & low7) + add) | w) & top;
}

// Removes every byte of code 0 to 32 at both ends; 128 and above stay.
// Inline, like the two tests below: they run for every value of every line,
// and values are padded with blanks to their column's width, so the blanks are
// looked at eight at a time.
inline std::string_view trimLeftView(std::string_view s)
{
    std::size_t b = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; b + 8 <= s.size(); b += 8) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + b, 8);
            if (const std::uint64_t m = aboveBlankBits(w))
                return s.substr(b + static_cast<std::size_t>(std::countr_zero(m)) / 8);
        }
    }
    while (b < s.size() && isCtlOrBlank(static_cast<unsigned char>(s[b])))
        ++b;
    return {s.data() + b, s.size() - b};
}
inline std::string_view trimRightView(std::string_view s)
{
    std::size_t e = s.size();
    if constexpr (std::endian::native == std::endian::little) {
        for (; e >= 8; e -= 8) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + e - 8, 8);
            if (const std::uint64_t m = aboveBlankBits(w))
                return {s.data(), e - 8 + (63 - static_cast<std::size_t>(std::countl_zero(m))) / 8 + 1};
        }
    }
    while (e > 0 && isCtlOrBlank(static_cast<unsigned char>(s[e - 1])))
        --e;
    return {s.data(), e};
}
inline std::string_view trimView(std::string_view s) { return trimRightView(trimLeftView(s)); }

// trimView of line[b, e), for a cut of a longer line: the eight bytes looked
// at together may reach into the line either side of the cut, so a short
// value needs one look at each end, not one per byte.
inline std::string_view trimCut(std::string_view line, std::size_t b, std::size_t e)
{
    const char* d = line.data();
    // Most values begin or end at a letter or digit: one byte tells.
    bool found = b == e || !isCtlOrBlank(static_cast<unsigned char>(d[b]));
    if constexpr (std::endian::native == std::endian::little) {
        while (!found && b < e && b + 8 <= line.size()) {
            std::uint64_t w;
            std::memcpy(&w, d + b, 8);
            std::uint64_t m = aboveBlankBits(w);
            if (e - b < 8)
                m &= (std::uint64_t(1) << (8 * (e - b))) - 1;
            if (m) {
                b += static_cast<std::size_t>(std::countr_zero(m)) / 8;
                found = true;
            } else {
                b = e - b < 8 ? e : b + 8;
            }
        }
    }
    while (!found && b < e && isCtlOrBlank(static_cast<unsigned char>(d[b])))
        ++b;
    if (e > b && !isCtlOrBlank(static_cast<unsigned char>(d[e - 1])))
        return {d + b, e - b};
    if constexpr (std::endian::native == std::endian::little) {
        while (e > b && e >= 8) {
            std::uint64_t w;
            std::memcpy(&w, d + e - 8, 8);
            std::uint64_t m = aboveBlankBits(w);
            if (e - b < 8)
                m &= ~((std::uint64_t(1) << (8 * (8 - (e - b)))) - 1);
            if (m)
                return {d + b, e - 8 + (63 - static_cast<std::size_t>(std::countl_zero(m))) / 8 + 1 - b};
            e = e - b < 8 ? b : e - 8;
        }
    }
    while (e > b && isCtlOrBlank(static_cast<unsigned char>(d[e - 1])))
        --e;
    return {d + b, e - b};
}

// An empty search text is never found.
inline bool beginsWith(std::string_view line, std::string_view text)
{
    // The first byte first: most lines differ there, and the comparison of
    // the rest is a call.
    return !text.empty() && line.size() >= text.size() && line[0] == text[0]
        && std::memcmp(line.data() + 1, text.data() + 1, text.size() - 1) == 0;
}
inline bool contains(std::string_view line, std::string_view text)
{
    return !text.empty() && line.find(text) != std::string_view::npos;
}

// 1-based position of the first occurrence, 0 when absent or text is empty.
std::size_t pos(std::string_view line, std::string_view text);

// Clipped cut: count <= 0 or a start outside the line gives nothing; a count
// past the end stops at the end. Inline: it cuts every value of every line.
inline std::string_view cutView(std::string_view s, long long pos1, long long count)
{
    const auto size = static_cast<long long>(s.size());
    if (count <= 0 || pos1 < 1 || pos1 > size)
        return {};
    const long long rest = size - (pos1 - 1);
    return {s.data() + (pos1 - 1), static_cast<std::size_t>(count < rest ? count : rest)};
}

// Clipped delete with the same rules as cutView.
void deleteChars(std::string& s, long long pos1, long long count);

// Empty once trimmed: blanks and control characters only, or nothing.
// Inline: a filter asks it of every line.
inline bool isBlankLine(std::string_view s) { return trimLeftView(s).empty(); }

// Whole decimal number, as a caption is read back; anything else gives 0.
long long toIntDef0(std::string_view s);

} // namespace rastolin
