/*
 * Finds where columns begin from the blanks between a report's values. Each row is folded into
 * counts per byte position, so no row is kept and the counts of pieces can be merged in any order.
 * The column search then weighs the header's words against these counts, picks starts that cut no
 * value or few, and takes the names from the header. The stage hands no line on.
 */
#include "steps/Gaps.h"

#include "core/TextRules.h"

#include <algorithm>

namespace rastolin {

namespace {

bool textAt(std::string_view line, std::size_t c) { return c < line.size() && !isCtlOrBlank(static_cast<unsigned char>(line[c])); }

} // namespace

void GapCounts::grow(std::size_t width)
{
    if (width <= m_any.size())
        return;
    m_any.resize(width, 0);
    // New positions start as if filled in every row, since the rows before never reached them;
    // everyRow() makes up for it by stopping at the shortest row.
    m_all.resize(width, 1);
    m_begins.resize(width, 0);
    m_crossings.resize(width, 0);
}

void GapCounts::header(std::string_view line) { m_header.assign(line); }

void GapCounts::row(std::string_view line)
{
    ++m_rows;
    // Noted before the return below: one empty row makes the shortest 0, and everyRow() is then
    // false for any range.
    m_shortest = std::min(m_shortest, line.size());
    const std::size_t n = std::min(line.size(), kGapWidthLimit);
    if (n == 0)
        return;
    grow(n);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(line.data());
    unsigned char* any = m_any.data();
    unsigned char* all = m_all.data();
    unsigned char* begins = m_begins.data();
    std::uint32_t* crossings = m_crossings.data();
    // Branch-free, so that the compiler does many positions at a time: this
    // runs over every byte of the report.
    for (std::size_t c = 0; c < n; ++c) {
        const unsigned char t = b[c] > 32;
        any[c] |= t;
        all[c] &= t;
    }
    begins[0] |= b[0] > 32;
    // A crossing at c means text at both c - 1 and c, so a boundary before c would cut a value.
    // For "ab c" the crossings rise at 1, and begins is set at 0 and 3.
    for (std::size_t c = 1; c < n; ++c) {
        const unsigned char t = b[c] > 32, before = b[c - 1] > 32;
        begins[c] |= t & (before ^ 1);
        crossings[c] += t & before;
    }
}

void GapCounts::absorb(const GapCounts& other)
{
    grow(other.m_any.size());
    for (std::size_t c = 0; c < other.m_any.size(); ++c) {
        m_any[c] |= other.m_any[c];
        m_all[c] &= other.m_all[c];
        m_begins[c] |= other.m_begins[c];
        m_crossings[c] += other.m_crossings[c];
    }
    m_rows += other.m_rows;
    m_shortest = std::min(m_shortest, other.m_shortest);
}

bool GapCounts::headerCrosses(std::size_t p) const { return p > 0 && textAt(m_header, p - 1) && textAt(m_header, p); }

std::size_t GapCounts::crossings(std::size_t p) const { return p < m_crossings.size() ? m_crossings[p] : 0; }

bool GapCounts::open(std::size_t p) const { return !headerCrosses(p) && crossings(p) == 0; }

bool GapCounts::anyText(std::size_t from, std::size_t to) const
{
    to = std::min(to, m_any.size());
    for (std::size_t c = from; c < to; ++c)
        if (m_any[c])
            return true;
    return false;
}

bool GapCounts::anyBegins(std::size_t from, std::size_t to) const
{
    to = std::min(to, m_begins.size());
    for (std::size_t c = from; c < to; ++c)
        if (m_begins[c])
            return true;
    return false;
}

// Needs a single position filled in every row, not just some text in each: "7  " and "  7" share
// none, while "  7" and "123" share position 2.
bool GapCounts::everyRow(std::size_t from, std::size_t to) const
{
    if (m_rows == 0)
        return false;
    to = std::min({to, m_all.size(), m_shortest});
    for (std::size_t c = from; c < to; ++c)
        if (m_all[c])
            return true;
    return false;
}

std::vector<GapColumn> GapCounts::columns(std::size_t maxColumns) const
{
    const std::size_t headerWidth = std::min(m_header.size(), kGapWidthLimit);
    const std::size_t width = std::max(m_any.size(), headerWidth);
    struct Word {
        std::size_t start, end;
    };
    std::vector<Word> words;
    for (std::size_t c = 0; c < headerWidth;) {
        if (!textAt(m_header, c)) {
            ++c;
            continue;
        }
        const std::size_t s = c;
        while (c < headerWidth && textAt(m_header, c))
            ++c;
        words.push_back({s, c});
    }

    // The first column begins at 0 whatever the counts say, and startAt() ignores a position that
    // is not right of the last start, so the starts stay strictly ascending.
    std::vector<std::size_t> starts{0};
    auto startAt = [&](std::size_t p) {
        if (p > starts.back())
            starts.push_back(p);
    };
    // The stretches between the free lines from `from` up to `to`: each that
    // every row has text in begins a column; the others belong to the column
    // on their left. Returns whether a column was begun or was there.
    auto stretches = [&](std::size_t from, std::size_t to, bool haveColumn) {
        std::size_t begin = from;
        for (std::size_t p = from + 1; p <= to; ++p) {
            if (p < to && !open(p))
                continue;
            if (everyRow(begin, p)) {
                if (haveColumn)
                    startAt(begin);
                haveColumn = true;
            }
            begin = p;
        }
        return haveColumn;
    };

    if (words.empty()) {
        stretches(0, width, true);
    } else {
        // Left of the first header word: a line free up to it begins the
        // header's column, after the stretches left of it.
        std::size_t last = 0;
        for (std::size_t p = 1; p <= words.front().start; ++p)
            if (open(p))
                last = p;
        if (stretches(0, last, false))
            startAt(last);
        for (std::size_t i = 0; i + 1 < words.size(); ++i) {
            const std::size_t from = words[i].end, to = words[i + 1].start;
            std::size_t firstOpen = 0, lastOpen = 0, fewest = 0;
            // Zero can stand for "none" here, as p lies right of a header word. Among equally
            // crossed positions the rightmost wins, the one nearest the next word.
            for (std::size_t p = from; p <= to; ++p) {
                if (open(p)) {
                    firstOpen = firstOpen ? firstOpen : p;
                    lastOpen = p;
                } else if (!fewest || crossings(p) <= crossings(fewest)) {
                    fewest = p;
                }
            }
            if (lastOpen) {
                stretches(firstOpen, lastOpen, true);
                startAt(lastOpen);
            } else if (fewest && crossings(fewest) <= std::max<std::size_t>(1, m_rows / 20)
                       && anyBegins(fewest, words[i + 1].end)) {
                // With no free line a few values may be cut, up to a twentieth of the rows (10 of
                // 200) but at least one, provided some value begins between here and the end of
                // the next word. Otherwise both words stay over one column.
                startAt(fewest);
            }
        }
        std::size_t firstOpen = width;
        for (std::size_t p = words.back().end; p < width; ++p)
            if (open(p)) {
                firstOpen = p;
                break;
            }
        stretches(firstOpen, width, true);
    }

    auto endOf = [&](std::size_t k) { return k + 1 < starts.size() ? starts[k + 1] : width; };
    // A header word over no value, one blank right of the header text of a
    // column with values, is the rest of that column's name.
    for (std::size_t k = 1; k < starts.size();) {
        const std::size_t s = starts[k];
        std::size_t first = s;
        while (first < endOf(k) && !textAt(m_header, first))
            ++first;
        const bool named = first < endOf(k);
        // With values only under "Unit", the header "Unit Price" first gives the starts 0 and 5,
        // and the 5 is erased here. k stays as it is, so the start that moves up is tested against
        // the widened column.
        if (named && first >= 2 && first - 2 >= starts[k - 1] && !textAt(m_header, first - 1)
            && textAt(m_header, first - 2) && !anyText(s, endOf(k)) && anyText(starts[k - 1], s)) {
            starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        }
        ++k;
    }
    // Columns past the limit lose their start, and the last one kept takes the rest of the header
    // into its name.
    if (starts.size() > maxColumns)
        starts.resize(maxColumns);

    std::vector<GapColumn> columns;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        // Clamped because a column may start right of a short header; its name is then empty.
        const std::size_t s = std::min(starts[k], m_header.size());
        const std::size_t e = k + 1 < starts.size() ? std::min(starts[k + 1], m_header.size()) : m_header.size();
        columns.push_back({starts[k], std::string(trimView(std::string_view(m_header).substr(s, e - s)))});
    }
    return columns;
}

void GapCountStage::line(Line l)
{
    if (!m_seenHeader) {
        m_seenHeader = true;
        m_counts.header(l.view());
        return;
    }
    m_counts.row(l.view());
}

std::unique_ptr<Stage> GapCountStage::forPiece() const
{
    auto p = std::make_unique<GapCountStage>();
    // A piece has no header, so its first line must count as a row.
    p->m_seenHeader = true;
    return p;
}

void GapCountStage::absorb(Stage& piece) { m_counts.absorb(static_cast<GapCountStage&>(piece).m_counts); }

} // namespace rastolin
