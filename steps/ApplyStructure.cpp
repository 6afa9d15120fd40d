#include "steps/ApplyStructure.h"

#include "core/FileNames.h"
#include "core/RowFormat.h"
#include "core/TextRules.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace rastolin {


std::string baseNameOf(std::string_view resultFileName)
{
    std::string name = fileNamePart(resultFileName);
    const auto dot = name.find('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

void checkSpill(SpillReport& report, const ColTableArray& table, int entries,
                std::string_view line, std::size_t row)
{
    for (int k = 0; k + 1 < entries; ++k) {
        const auto& e = table[k];
        const long long b = table[k + 1].ColPos; // first byte of the next column, 1-based
        if (e.ColLen <= 0 || e.ColPos + e.ColLen != b || b < 2 || b > static_cast<long long>(line.size()))
            continue;
        if (isCtlOrBlank(static_cast<unsigned char>(line[b - 2])) || isCtlOrBlank(static_cast<unsigned char>(line[b - 1])))
            continue;
        ++report.rows;
        if (report.samples.size() < kSpillSamples)
            report.samples.push_back({row, std::string(trimView(cutView(line, e.ColPos, e.ColLen))),
                                      std::string(trimView(cutView(line, b, table[k + 1].ColLen)))});
        return;
    }
}

RowMaker::RowMaker(const ColTableArray& table, std::string_view resultFileName, CutRule rule)
    : m_wholeValues(rule.wholeValues)
{
    const ColumnList list = rule.list;
    while (m_entries < kColTableSize && !table[m_entries].ColName.empty())
        ++m_entries;
    for (int k = 0; k < m_entries; ++k) {
        const auto& e = table[k];
        // A cut that never gives a byte starts past any line.
        const bool none = e.ColLen <= 0 || e.ColPos < 1;
        m_cuts[k] = {none ? SIZE_MAX : static_cast<std::size_t>(e.ColPos) - 1,
                     none ? 0 : static_cast<std::size_t>(e.ColLen)};
        m_adjoins[k] = k > 0 && !none && m_cuts[k - 1].begin != SIZE_MAX
            && m_cuts[k - 1].begin + m_cuts[k - 1].length == m_cuts[k].begin;
    }
    appendField(m_lead0, "Sel");
    m_lead0 += FieldSep;
    appendField(m_lead0, "DVN");
    m_lead0 += FieldSep;
    appendField(m_leadData, "");
    m_leadData += FieldSep;
    appendField(m_leadData, baseNameOf(resultFileName));
    m_leadData += FieldSep;
    if (list == ColumnList::TableNames) {
        m_names = m_lead0;
        for (int k = 0; k < m_entries; ++k) {
            if (k > 0)
                m_names += FieldSep;
            appendField(m_names, table[k].ColName);
        }
    }
}

namespace {

// Values are a few bytes long: two overlapping moves of eight or four bytes
// copy them without a call, reading nothing outside the value.
inline void copyShort(char* out, const char* v, std::size_t n)
{
    if (n >= 8 && n <= 16) {
        std::memcpy(out, v, 8);
        std::memcpy(out + n - 8, v + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(out, v, 4);
        std::memcpy(out + n - 4, v + n - 4, 4);
    } else if (n < 4) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = v[i];
    } else {
        std::memcpy(out, v, n);
    }
}

} // namespace

int RowMaker::wholeBounds(std::string_view line, std::size_t* begins, std::size_t* ends) const
{
    const std::size_t n = line.size();
    auto text = [&](std::size_t c) { return c < n && !isCtlOrBlank(static_cast<unsigned char>(line[c])); };
    // Where a value begins or ends between from and to.
    auto valueIn = [&](std::size_t from, std::size_t to) {
        to = std::min(to, n);
        return from < to && firstAboveBlank(line, from, to) < to;
    };
    // As a program prints a value too wide for its column, the rest of the
    // row pushed right over bytes: where nothing of column k is left, its
    // value is the one that begins at most that far into the next column,
    // if that column has a value after it (its own, pushed too). Taking it
    // pushes the next column in turn. Not from the last column, whose free
    // text may hold blanks.
    auto takePushed = [&](int k, std::size_t over) {
        if (k + 2 >= m_entries || !m_adjoins[k + 1] || ends[k] != m_cuts[k + 1].begin || ends[k] >= n
            || valueIn(begins[k], ends[k]))
            return;
        const std::size_t limit = std::min(n, ends[k] + over + 1);
        const std::size_t v = firstAboveBlank(line, ends[k], limit);
        if (v >= limit || text(v - 1))
            return;
        std::size_t e = v;
        while (e < n && text(e))
            ++e;
        if (!valueIn(e, m_cuts[k + 2].begin))
            return;
        ends[k] = e;
    };
    int moved = 0;
    for (int k = 0; k < m_entries; ++k) {
        const Cut& c = m_cuts[k];
        const std::size_t b = c.begin < n ? c.begin : n;
        begins[k] = b;
        ends[k] = c.begin < n ? b + std::min(c.length, n - b) : n;
    }
    for (int k = 1; k < m_entries; ++k) {
        if (!m_adjoins[k])
            continue;
        // A value kept whole may have taken the left column past this one's start.
        if (ends[k - 1] > m_cuts[k].begin) {
            const std::size_t over = ends[k - 1] - m_cuts[k].begin;
            begins[k] = std::max(begins[k], ends[k - 1]);
            ends[k] = std::max(ends[k], begins[k]);
            takePushed(k, over);
            continue;
        }
        const std::size_t b = m_cuts[k].begin;
        if (b >= n || b <= begins[k - 1] || !text(b - 1) || !text(b))
            continue;
        std::size_t from = b - 1, to = b + 1;
        while (from > begins[k - 1] && text(from - 1))
            --from;
        while (to < n && text(to))
            ++to;
        const bool firstOfLeft = !valueIn(begins[k - 1], from);
        const bool lastOfRight = !valueIn(to, k + 1 < m_entries ? m_cuts[k + 1].begin : n);
        const bool left = firstOfLeft != lastOfRight ? firstOfLeft : b - from >= to - b;
        const std::size_t cut = left ? to : from;
        ends[k - 1] = cut;
        begins[k] = cut;
        ends[k] = std::max(ends[k], cut);
        if (left)
            takePushed(k, cut - b);
        if (!moved)
            moved = k;
    }
    return moved;
}

void RowMaker::make(std::size_t i, std::string_view line, std::string& row, int* moved) const
{
    // The row is written in place at its exact size: a byte at a time through
    // the string would cost a capacity check per byte on every value.
    if (i == 0 && !m_names.empty()) {
        row = m_names;
        return;
    }
    const std::string& lead = i == 0 ? m_lead0 : m_leadData;
    // Left uninitialised on purpose: only the first m_entries are used, and
    // clearing all fifty for every line cost more than the cutting itself.
    struct Piece {
        const char* p;
        std::size_t n;
    };
    Piece pieces[kColTableSize];
    const std::size_t n = line.size();
    // Two quotes and a comma a value, one comma less than values.
    std::size_t size = lead.size() + 3 * static_cast<std::size_t>(m_entries) - (m_entries > 0 ? 1 : 0);
    std::size_t begins[kColTableSize], ends[kColTableSize];
    // Most rows have a blank at every boundary: a look at two bytes each
    // tells, before any bound is worked out again.
    bool crossed = false;
    if (m_wholeValues && i > 0)
        for (int k = 1; k < m_entries && !crossed; ++k) {
            const std::size_t b = m_cuts[k].begin;
            crossed = m_adjoins[k] && b < n && b > 0 && !isCtlOrBlank(static_cast<unsigned char>(line[b - 1]))
                && !isCtlOrBlank(static_cast<unsigned char>(line[b]));
        }
    const int shifted = crossed ? wholeBounds(line, begins, ends) : 0;
    if (moved)
        *moved = shifted;
    for (int k = 0; k < m_entries; ++k) {
        // cutView's clipping, from the column's bounds worked out once.
        const Cut& c = m_cuts[k];
        const std::size_t b = shifted ? begins[k] : c.begin < n ? c.begin : n;
        const std::size_t e = shifted ? ends[k] : c.begin < n ? b + std::min(c.length, n - b) : n;
        const std::string_view v = trimCut(line, b, e);
        pieces[k] = {v.data(), v.size()};
        size += v.size();
    }
    // The quotes of a line are few: each one found counts for the values it
    // stands in, and only those values are copied a byte at a time.
    unsigned quotes[kColTableSize];
    const char* q = n ? static_cast<const char*>(std::memchr(line.data(), '"', n)) : nullptr;
    const bool anyQuote = q != nullptr;
    if (anyQuote) {
        std::fill_n(quotes, m_entries, 0u);
        const char* end = line.data() + n;
        for (; q; q = q + 1 < end ? static_cast<const char*>(std::memchr(q + 1, '"', end - q - 1)) : nullptr)
            for (int k = 0; k < m_entries; ++k)
                if (q >= pieces[k].p && q < pieces[k].p + pieces[k].n) {
                    ++quotes[k];
                    ++size;
                }
    }
    row.resize(size);
    char* out = row.data();
    std::memcpy(out, lead.data(), lead.size());
    out += lead.size();
    for (int k = 0; k < m_entries; ++k) {
        if (k > 0)
            *out++ = FieldSep;
        *out++ = '"';
        const Piece& v = pieces[k];
        if (!anyQuote || quotes[k] == 0) {
            copyShort(out, v.p, v.n);
            out += v.n;
        } else {
            out += doubleQuotes({v.p, v.n}, out);
        }
        *out++ = '"';
    }
    if (i == 0)
        row.erase(std::remove(row.begin(), row.end(), '_'), row.end());
}

void ApplyStage::findHoles()
{
    m_holes.clear();
    std::size_t covered = 0; // 0-based, up to where the columns so far reach
    for (int k = 0; k < m_maker->entries(); ++k) {
        const TblStruct& e = (*m_table)[k];
        if (e.ColPos < 1 || e.ColLen < 1)
            continue;
        const std::size_t begin = static_cast<std::size_t>(e.ColPos) - 1;
        if (begin > covered)
            m_holes.push_back({covered, begin});
        covered = std::max(covered, begin + static_cast<std::size_t>(e.ColLen));
    }
}

void ApplyStage::checkHoles(std::string_view line, std::size_t row)
{
    for (const Hole& h : m_holes) {
        if (h.begin >= line.size())
            return;
        const std::string_view text = trimCut(line, h.begin, std::min(h.end, line.size()));
        if (text.empty())
            continue;
        if (m_uncovered->rows++ == 0) {
            m_uncovered->firstRow = row;
            m_uncovered->firstText.assign(text);
        }
        return;
    }
}

void ApplyStage::keepMoved(int column, std::size_t row)
{
    ++m_spill->rows;
    if (m_spill->samples.size() >= kSpillSamples)
        return;
    // The two values as the row has them now, from its fields. A value that
    // crosses several boundaries (a rule of dashes) may have left the first
    // pair empty: the first pair that shows it.
    std::vector<std::string> fields;
    if (!splitRow(m_row, fields))
        return;
    for (auto c = static_cast<std::size_t>(column); c + 2 < fields.size(); ++c)
        if (!fields[c + 1].empty() || !fields[c + 2].empty() || c + 3 == fields.size()) {
            m_spill->samples.push_back({row, fields[c + 1], fields[c + 2]});
            break;
        }
}

void ApplyStage::line(Line l)
{
    const std::size_t i = m_index++;
    if (i == 0) {
        m_maker.emplace(*m_table, m_resultFileName, m_rule);
        if (m_uncovered)
            findHoles();
    }
    const std::string_view v = l.view();
    if (i > 0 && m_spill && !m_rule.wholeValues)
        checkSpill(*m_spill, *m_table, m_maker->entries(), v, i);
    if (i > 0 && !m_holes.empty())
        checkHoles(v, i);
    // Only the last line's values remain in the table; nothing reads them in
    // between, so they are kept for that line alone.
    if (m_values && i + 1 == m_total)
        for (int k = 0; k < m_maker->entries(); ++k)
            (*m_values)[k].ColValue.assign(cutView(v, (*m_values)[k].ColPos, (*m_values)[k].ColLen));
    if (i == 0) {
        // The column list stays for the run: whoever keeps it (the save, until
        // it knows the script's form) needs no copy of its own.
        m_maker->make(0, v, m_columns);
        handOn({m_columns.data(), m_columns.size(), false, true});
        return;
    }
    int moved = 0;
    m_maker->make(i, v, m_row, &moved);
    if (moved && m_spill)
        keepMoved(moved, i);
    handOn({m_row.data(), m_row.size(), true});
    // A long row's storage is not kept for the short ones after it.
    if (m_row.capacity() > (std::size_t(1) << 20) && m_row.size() < m_row.capacity() / 2)
        std::string().swap(m_row);
}

} // namespace rastolin

namespace rastolin {

std::unique_ptr<Stage> ApplyStage::forPiece() const
{
    auto p = std::make_unique<ApplyStage>(*m_table, m_resultFileName, m_rule);
    p->m_maker = m_maker;
    p->m_holes = m_holes;
    if (m_uncovered) {
        p->m_pieceUncovered = std::make_unique<UncoveredText>();
        p->m_uncovered = p->m_pieceUncovered.get();
    }
    // Counted from the first data row; taking it in moves the numbers on.
    p->m_index = 1;
    if (m_spill) {
        p->m_pieceSpill = std::make_unique<SpillReport>();
        p->m_spill = p->m_pieceSpill.get();
    }
    return p;
}

void ApplyStage::absorb(Stage& piece)
{
    auto& p = static_cast<ApplyStage&>(piece);
    const std::size_t before = m_index - 1;
    m_index += p.m_index - 1;
    if (m_uncovered && p.m_uncovered->rows) {
        if (m_uncovered->rows == 0) {
            m_uncovered->firstRow = p.m_uncovered->firstRow + before;
            m_uncovered->firstText = std::move(p.m_uncovered->firstText);
        }
        m_uncovered->rows += p.m_uncovered->rows;
    }
    if (!m_spill)
        return;
    m_spill->rows += p.m_spill->rows;
    for (auto& s : p.m_spill->samples) {
        if (m_spill->samples.size() == kSpillSamples)
            break;
        m_spill->samples.push_back({s.row + before, std::move(s.left), std::move(s.right)});
    }
}

} // namespace rastolin
