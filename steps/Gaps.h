#pragma once
// Columns as a person reads them: where the header line and every data row of
// the whole report leave a line between two positions that no value crosses.
// A first pass counts what the rows show at each position; the columns are
// read from the counts once every row is in.

#include "feed/Stage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

// Columns begin within this many bytes of a line's start; what lies further
// right belongs to the last column that begins before it. Reports are a few
// hundred bytes wide, and the counts take four bytes a position.
inline constexpr std::size_t kGapWidthLimit = 64 * 1024;

// A column the gaps give: it begins at start (0-based) and ends where the
// next begins; the last one at the end of every line.
struct GapColumn {
    std::size_t start = 0;
    std::string headerText{}; // the header's bytes over the column, trimmed; may be empty
    bool operator==(const GapColumn&) const = default;
};

// What the header and the data rows show at each position. Positions are
// blank where a line holds a byte of 0 to 32 or has ended.
class GapCounts {
public:
    void header(std::string_view line);
    void row(std::string_view line);
    // Adds another's rows to these, as if they had come after.
    void absorb(const GapCounts& other);

    // The columns, by these rules:
    // - A boundary lies on a line between two positions that the header does
    //   not cross (a blank on one side) and no data row crosses (a blank on
    //   one side, or the row has ended): no value is cut there.
    // - Each word of the header anchors a column. Between two header words
    //   the boundary is the last such line before the second word: text that
    //   starts left of its header and runs up to it (right-aligned numbers)
    //   stays with it. Where every line between them is crossed, the line
    //   the fewest data rows cross is taken (the last of them), if those are
    //   at most one in twenty (one at least) and a value of some row begins
    //   right of it under the second word: a few rows that a long value
    //   pushed out of line do not join two columns. The cut keeps those
    //   rows' values whole (RowMaker) and tells them. Where no line is taken,
    //   the two words name one column.
    // - Text between two free lines with no header word over it is a column
    //   of its own where every data row has text at one of its positions (a
    //   label left of the first header word, a unit, the columns of a
    //   printout without headers); otherwise it belongs to the column on its
    //   left (the rest of a free text, a command line, a path with blanks),
    //   at the left edge to the first column.
    // - A header word with no value under it in any row, one blank right of
    //   a column that has values, continues that column's name ("Mounted on").
    // - The first column begins at the line's start; at most maxColumns, the
    //   last of them taking in the rest.
    std::vector<GapColumn> columns(std::size_t maxColumns) const;

    std::size_t rows() const { return m_rows; }
    // The header as it came.
    const std::string& headerLine() const { return m_header; }

private:
    void grow(std::size_t width);
    bool headerCrosses(std::size_t p) const;
    bool open(std::size_t p) const;
    std::size_t crossings(std::size_t p) const;
    bool anyText(std::size_t from, std::size_t to) const;
    bool anyBegins(std::size_t from, std::size_t to) const;
    bool everyRow(std::size_t from, std::size_t to) const;

    std::string m_header;
    std::size_t m_rows = 0;
    std::size_t m_shortest = SIZE_MAX; // bytes of the shortest data row
    // Per position c: some row has text there; every row that reaches it
    // has; a value of some row begins there. Per line p, between c - 1 and
    // c: how many rows cross it.
    std::vector<unsigned char> m_any, m_all, m_begins;
    std::vector<std::uint32_t> m_crossings;
};

// The first pass's stage: the first line is the header, every other a data
// row; it hands nothing on.
class GapCountStage : public Stage {
public:
    void line(Line l) override;
    bool settled() const override { return m_seenHeader; }
    std::unique_ptr<Stage> forPiece() const override;
    void absorb(Stage& piece) override;

    bool sawHeader() const { return m_seenHeader; }
    const GapCounts& counts() const { return m_counts; }

private:
    bool m_seenHeader = false;
    GapCounts m_counts;
};

} // namespace rastolin
