#include "steps/ApplyStructure.h"

#include "app/driver/Panel.h"
#include "core/FileNames.h"
#include "core/TextRules.h"
#include "steps/Save.h"

#include <algorithm>
#include <cstring>

namespace rastolin {

void appendField(std::string& out, std::string_view value)
{
    // Values are short: a plain loop beats a library search per value.
    out += '"';
    for (const char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

std::string baseNameOf(std::string_view resultFileName)
{
    std::string name = fileNamePart(resultFileName);
    const auto dot = name.find('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

void checkSpill(SpillReport& report, const std::array<TblStruct, kColTableSize>& table, int entries,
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

RowMaker::RowMaker(const std::array<TblStruct, kColTableSize>& table, std::string_view resultFileName)
    : m_table(&table)
{
    while (m_entries < kColTableSize && !table[m_entries].ColName.empty())
        ++m_entries;
    appendField(m_lead0, "Sel");
    m_lead0 += FieldSep;
    appendField(m_lead0, "DVN");
    m_lead0 += FieldSep;
    appendField(m_leadData, "");
    m_leadData += FieldSep;
    appendField(m_leadData, baseNameOf(resultFileName));
    m_leadData += FieldSep;
    m_leadDataTidy = m_leadData;
    removeBlanksAroundQuotes(m_leadDataTidy);
}

namespace {

// A value's bytes between its quotes: every quote doubled and, when tidying,
// every run of blanks that touches a quote dropped, as the save does to the
// whole row. The value's own quotes stand at each end. Returns the length;
// writes only when out is given.
std::size_t quoteValue(const char* v, std::size_t n, bool tidy, char* out)
{
    std::size_t len = 0;
    for (std::size_t i = 0; i < n;) {
        const char c = v[i];
        if (c == ' ' && tidy) {
            std::size_t j = i;
            while (j < n && v[j] == ' ')
                ++j;
            const bool touches = i == 0 || v[i - 1] == '"' || j == n || v[j] == '"';
            if (!touches) {
                if (out)
                    std::memset(out + len, ' ', j - i);
                len += j - i;
            }
            i = j;
            continue;
        }
        if (c == '"') {
            if (out)
                out[len] = '"';
            ++len;
        }
        if (out)
            out[len] = c;
        ++len;
        ++i;
    }
    return len;
}

} // namespace

void RowMaker::make(std::size_t i, std::string_view line, std::string& row, bool tidy) const
{
    // The row is written in place at its exact size: a byte at a time through
    // the string would cost a capacity check per byte on every value.
    // The header loses its quotes before the save tidies, so it keeps its blanks.
    tidy = tidy && i > 0;
    const std::string& lead = i == 0 ? m_lead0 : tidy ? m_leadDataTidy : m_leadData;
    // Left uninitialised on purpose: only the first m_entries are used, and
    // clearing all fifty for every line cost more than the cutting itself.
    struct Piece {
        const char* p;
        std::size_t n;
        bool plain; // no quote: copied as it is
    };
    Piece pieces[kColTableSize];
    std::size_t size = lead.size();
    const bool anyQuote = !line.empty() && std::memchr(line.data(), '"', line.size()) != nullptr;
    for (int k = 0; k < m_entries; ++k) {
        const auto& e = (*m_table)[k];
        const std::string_view v = trimView(cutView(line, e.ColPos, e.ColLen));
        const bool plain = !anyQuote || v.empty() || !std::memchr(v.data(), '"', v.size());
        pieces[k] = {v.data(), v.size(), plain};
        size += (plain ? v.size() : quoteValue(v.data(), v.size(), tidy, nullptr)) + 2 + (k > 0 ? 1 : 0);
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
        if (v.plain) {
            if (v.n)
                std::memcpy(out, v.p, v.n);
            out += v.n;
        } else {
            out += quoteValue(v.p, v.n, tidy, out);
        }
        *out++ = '"';
    }
    if (i == 0)
        row.erase(std::remove(row.begin(), row.end(), '_'), row.end());
}

namespace steps {

void applyStructure(JobState& s, Host& h)
{
    // Any padding still pending only appends blanks, which the trimmed values
    // never show; the cut below gives the same fields without them.
    s.pendingPad = 0;
    const RowMaker maker(s.ColTable, s.ResultFileName);
    s.spill.rows = 0;
    s.spill.samples.clear();
    const std::size_t count = s.workList->count();
    s.workList->rewriteAll([&](std::size_t i, std::string_view line, std::string& row) {
        if (i > 0 && s.spill.enabled)
            checkSpill(s.spill, s.ColTable, maker.entries(), line, i);
        // Only the last line's values remain in the table; nothing reads them
        // in between, so they are kept for that line alone.
        if (i + 1 == count)
            for (int k = 0; k < maker.entries(); ++k)
                s.ColTable[k].ColValue.assign(cutView(line, s.ColTable[k].ColPos, s.ColTable[k].ColLen));
        maker.make(i, line, row);
    });
    CopyLinesToREMemoByMemoryStream(s, h);
    setBoxEnabled(s, h, BoxId::CheckBox8, false);
}

} // namespace steps
} // namespace rastolin
