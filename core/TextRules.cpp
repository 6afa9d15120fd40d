/*
 * Finds and deletes text by 1-based byte position, converting to the library's 0-based offsets.
 */
#include "core/TextRules.h"

#include <cstring>

namespace rastolin {

std::size_t pos(std::string_view line, std::string_view text)
{
    // Otherwise find would report an empty text at position 1.
    if (text.empty())
        return 0;
    const auto p = line.find(text);
    return p == std::string_view::npos ? 0 : p + 1;
}

void deleteChars(std::string& s, long long pos1, long long count)
{
    if (count <= 0 || pos1 < 1 || pos1 > static_cast<long long>(s.size()))
        return;
    // erase clips the count itself: "abc", 2, 9 leaves "a".
    s.erase(static_cast<std::size_t>(pos1 - 1), static_cast<std::size_t>(count));
}

} // namespace rastolin
