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

// The first position in line[b, e) of a byte above 32, or e. Values are
// padded with blanks to their column's width, so after a look at the first
// byte the blanks are looked at eight at a time; those eight may reach past
// e into the line, never past its end.
inline std::size_t firstAboveBlank(std::string_view line, std::size_t b, std::size_t e)
{
    const char* d = line.data();
    if (b == e || !isCtlOrBlank(static_cast<unsigned char>(d[b])))
        return b;
    if constexpr (std::endian::native == std::endian::little) {
        while (b < e && b + 8 <= line.size()) {
            std::uint64_t w;
            std::memcpy(&w, d + b, 8);
            std::uint64_t m = aboveBlankBits(w);
            if (e - b < 8)
                m &= (std::uint64_t(1) << (8 * (e - b))) - 1;
            if (m)
                return b + static_cast<std::size_t>(std::countr_zero(m)) / 8;
            b = e - b < 8 ? e : b + 8;
        }
    }
    while (b < e && isCtlOrBlank(static_cast<unsigned char>(d[b])))
        ++b;
    return b;
}

// One past the last byte above 32 in line[b, e), or b; reads as
// firstAboveBlank does, before b but never before the line.
inline std::size_t endAboveBlank(std::string_view line, std::size_t b, std::size_t e)
{
    const char* d = line.data();
    if (e == b || !isCtlOrBlank(static_cast<unsigned char>(d[e - 1])))
        return e;
    if constexpr (std::endian::native == std::endian::little) {
        while (e > b && e >= 8) {
            std::uint64_t w;
            std::memcpy(&w, d + e - 8, 8);
            std::uint64_t m = aboveBlankBits(w);
            if (e - b < 8)
                m &= ~((std::uint64_t(1) << (8 * (8 - (e - b)))) - 1);
            if (m)
                return e - 8 + (63 - static_cast<std::size_t>(std::countl_zero(m))) / 8 + 1;
            e = e - b < 8 ? b : e - 8;
        }
    }
    while (e > b && isCtlOrBlank(static_cast<unsigned char>(d[e - 1])))
        --e;
    return e;
}

// Removes every byte of code 0 to 32 at both ends; 128 and above stay.
// Inline, like the two tests below: they run for every value of every line.
inline std::string_view trimLeftView(std::string_view s)
{
    const std::size_t b = firstAboveBlank(s, 0, s.size());
    return {s.data() + b, s.size() - b};
}
inline std::string_view trimRightView(std::string_view s) { return {s.data(), endAboveBlank(s, 0, s.size())}; }

// trimView of line[b, e), for a cut of a longer line: a short value needs one
// look at each end, not one per byte.
inline std::string_view trimCut(std::string_view line, std::size_t b, std::size_t e)
{
    b = firstAboveBlank(line, b, e);
    return {line.data() + b, endAboveBlank(line, b, e) - b};
}
inline std::string_view trimView(std::string_view s) { return trimCut(s, 0, s.size()); }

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

} // namespace rastolin
