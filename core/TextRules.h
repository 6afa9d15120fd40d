#pragma once
// The byte rules every step shares. Positions are 1-based, as column
// positions are counted in the report; nothing here decodes a code page.

#include <cstddef>
#include <string>
#include <string_view>

namespace rastolin {

inline bool isCtlOrBlank(unsigned char c) { return c <= 32; }

// Removes every byte of code 0 to 32 at both ends; 128 and above stay.
// Inline, like the two tests below: they run for every value of every line.
inline std::string_view trimLeftView(std::string_view s)
{
    std::size_t b = 0;
    while (b < s.size() && isCtlOrBlank(static_cast<unsigned char>(s[b])))
        ++b;
    return {s.data() + b, s.size() - b};
}
inline std::string_view trimRightView(std::string_view s)
{
    std::size_t e = s.size();
    while (e > 0 && isCtlOrBlank(static_cast<unsigned char>(s[e - 1])))
        --e;
    return {s.data(), e};
}
inline std::string_view trimView(std::string_view s) { return trimRightView(trimLeftView(s)); }

// An empty search text is never found.
inline bool beginsWith(std::string_view line, std::string_view text)
{
    return !text.empty() && line.substr(0, text.size()) == text;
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
bool isBlankLine(std::string_view s);

// Whole decimal number, as a caption is read back; anything else gives 0.
long long toIntDef0(std::string_view s);

} // namespace rastolin
