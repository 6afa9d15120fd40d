#pragma once
// What both fuzz targets check, and how they stop when a check fails.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace rastolin::fuzz {

[[noreturn]] inline void fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// The number of fields of a row of quoted fields, or -1 when it is no such row.
inline long countFields(std::string_view row)
{
    long fields = 0;
    std::size_t i = 0;
    if (row.empty())
        return -1;
    for (;;) {
        if (i >= row.size() || row[i] != '"')
            return -1;
        for (++i;; ++i) {
            if (i >= row.size())
                return -1;
            if (row[i] == '"') {
                if (i + 1 < row.size() && row[i + 1] == '"') {
                    ++i;
                    continue;
                }
                break;
            }
        }
        ++fields;
        ++i;
        if (i == row.size())
            return fields;
        if (row[i] != ',')
            return -1;
        ++i;
        if (i == row.size()) // a list that ends with the separator: an empty table
            return fields;
    }
}

} // namespace rastolin::fuzz
