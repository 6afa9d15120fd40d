/*
 * Writes and reads rows of quoted fields. appendField and splitRow are inverses: what one quotes
 * and doubles, the other strips and halves, so a change to the format must be made in both.
 * csvField quotes through appendField only when it must.
 */
#include "core/RowFormat.h"

#include <cstring>

namespace rastolin {

std::size_t doubleQuotes(std::string_view value, char* out)
{
    // Values are short: a plain loop beats a library search per value.
    std::size_t len = 0;
    for (const char c : value) {
        if (c == '"')
            out[len++] = '"';
        out[len++] = c;
    }
    return len;
}

void appendField(std::string& out, std::string_view value)
{
    const std::size_t at = out.size();
    // Makes room for the worst case, a value of nothing but quotes, then trims. For a"b that is 8
    // bytes, of which 6 are used: n is 4, plus the two outer quotes.
    out.resize(at + 2 * value.size() + 2);
    out[at] = '"';
    const std::size_t n = doubleQuotes(value, out.data() + at + 1);
    out[at + 1 + n] = '"';
    out.resize(at + n + 2);
}

std::string csvField(std::string_view s)
{
    if (s.find_first_of(",\"\r\n ") == std::string::npos)
        return std::string(s);
    std::string out;
    appendField(out, s);
    return out;
}

std::vector<std::string_view> splitColumnList(std::string_view columnList)
{
    std::vector<std::string_view> names;
    // Yields at least one name: an empty list gives one empty name. The views point into
    // columnList's text, which must outlive them.
    for (;;) {
        const auto comma = columnList.find(',');
        names.push_back(columnList.substr(0, comma));
        if (comma == std::string_view::npos)
            return names;
        columnList.remove_prefix(comma + 1);
    }
}

bool splitRow(std::string_view row, std::vector<std::string>& fields)
{
    std::size_t count = 0;
    std::size_t i = 0;
    const std::size_t n = row.size();
    while (i < n) {
        if (row[i] != '"')
            return false;
        if (count == fields.size())
            fields.emplace_back();
        std::string& v = fields[count++];
        v.clear();
        for (++i;;) {
            const char* q = static_cast<const char*>(std::memchr(row.data() + i, '"', n - i));
            if (!q)
                return false;
            const auto k = static_cast<std::size_t>(q - row.data());
            v.append(row, i, k - i);
            i = k + 1;
            // Two quotes in a row stand for one inside the value; a single one closes the field.
            if (i < n && row[i] == '"') {
                v += '"';
                ++i;
                continue;
            }
            break;
        }
        if (i < n) {
            // A comma must be followed by another field, so a row ending in one is refused.
            if (row[i] != ',' || i + 1 == n)
                return false;
            ++i;
        }
    }
    fields.resize(count);
    return true;
}

} // namespace rastolin
