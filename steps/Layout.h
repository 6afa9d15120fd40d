#pragma once
// A column table the rows are cut by instead of one the header gives: read
// from a file (--layout, in the form --schema writes) or found from the gaps
// between the columns (--columns gaps). A layout from a file is checked
// against the header of the report before anything is cut.

#include "core/Errors.h"
#include "core/Messages.h"
#include "steps/ConversionState.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

struct LayoutColumn {
    // The name as the header shows it, in report bytes: what the header is
    // matched against. Empty for a column without header text.
    std::string header{};
    std::int32_t start = 0;  // 1-based
    std::int32_t length = 0; // the last column reaches to the end of every line whatever it says
    // The name the result carries, in report bytes; empty where the column
    // list is cut from the header, as the header names rule does.
    std::string name{};
    std::size_t line = 0; // of the file, for messages; 0: not read from one
    bool operator==(const LayoutColumn&) const = default;
};

struct ColumnLayout {
    std::vector<LayoutColumn> columns{};
    // Every column has a name of its own (LayoutColumn::name).
    bool names = false;
    std::string path{}; // for messages; empty for a layout found from the gaps
    bool operator==(const ColumnLayout&) const = default;
};

// A layout file that is not a column table the rows can be cut by: a usage
// error, its message naming the line.
class LayoutFileError : public Error {
public:
    using Error::Error;
};

// A report whose header no longer fits the layout: nothing is written.
class LayoutMismatchError : public Error {
public:
    using Error::Error;
};

// Where a header differs from a layout.
struct LayoutDifference {
    enum class Kind { Moved, New, Missing };
    Kind kind = Kind::Missing;
    std::string name{};    // report bytes
    std::int32_t from = 0; // Moved: the column's first position in the layout, 1-based
    std::int32_t to = 0;   // Moved: its last, or 0 for the last column, which reaches to the end
    std::int32_t at = 0;   // Moved, New: where the header shows the name, 1-based
    bool operator==(const LayoutDifference&) const = default;
};

// The differences between the layout and a header: a column whose name the
// header no longer shows at its place (moved where the header shows it
// elsewhere, missing where it does not), then every word of the header that
// no name of the layout holds (new). The header shows a column's name at its
// place when its text over the column, without the blanks around it, is the
// name, or when the name begins at the column's first position (as the
// header names rule places a name found inside an earlier one). A table of
// kColTableSize columns, the most the program holds, takes every word after
// its last name into its last column. None: the header fits.
std::vector<LayoutDifference> compareHeader(const ColumnLayout& layout, std::string_view header);

// The differences as one German message, names in code.
std::string layoutMismatchMessage(const std::vector<LayoutDifference>& differences, const std::string& path,
                                  TextCode code);

// Fills the table from the layout; returns ColCount. ColName is the column's
// name where it has one, else its header text; the last column is open to
// the end of every line.
std::int32_t tableFromLayout(ColTableArray& table, const ColumnLayout& layout);

} // namespace rastolin
