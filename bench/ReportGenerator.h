#pragma once
// A seeded generator of realistic report printouts in code page 850: margin,
// page titles and repeated column headers, rules, page sums, carried sums and
// a grand total right-aligned under the amounts, footers, comments, umlauts,
// and values with blanks, commas and double quotes.

#include <cstdint>
#include <ostream>
#include <string>

namespace rastolin::bench {

struct ReportShape {
    std::uint64_t seed = 1;
    std::uint64_t dataRows = 1000;
    int rowsPerPage = 60;
    int margin = 4;
};

// Writes the report; returns the number of bytes written.
std::uint64_t writeReport(std::ostream& out, const ReportShape& shape);

// Rows needed for about this many bytes.
std::uint64_t rowsForBytes(std::uint64_t bytes);

} // namespace rastolin::bench
