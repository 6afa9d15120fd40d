#include "steps/ApplyStructure.h"

#include "app/driver/Panel.h"
#include "core/FileNames.h"
#include "core/TextRules.h"

#include <algorithm>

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

namespace {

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

} // namespace

namespace steps {

void applyStructure(JobState& s, Host& h)
{
    // Any padding still pending only appends blanks, which the trimmed values
    // never show; the cut below gives the same fields without them.
    s.pendingPad = 0;
    const std::string base = baseNameOf(s.ResultFileName);
    int entries = 0;
    while (entries < kColTableSize && !s.ColTable[entries].ColName.empty())
        ++entries;

    std::string lead0;
    appendField(lead0, "Sel");
    lead0 += FieldSep;
    appendField(lead0, "DVN");
    lead0 += FieldSep;
    std::string leadData;
    appendField(leadData, "");
    leadData += FieldSep;
    appendField(leadData, base);
    leadData += FieldSep;

    s.spill.rows = 0;
    s.spill.samples.clear();
    const std::size_t count = s.workList->count();
    s.workList->rewriteAll([&](std::size_t i, std::string_view line, std::string& row) {
        if (i > 0 && s.spill.enabled)
            checkSpill(s.spill, s.ColTable, entries, line, i);
        row.assign(i == 0 ? lead0 : leadData);
        // A long line's row is reserved at its largest at once: growing it
        // step by step would hold two copies while it moves.
        if (line.size() >= (1 << 20))
            row.reserve(row.size() + 2 * line.size() + 3 * static_cast<std::size_t>(entries) + 1);
        for (int k = 0; k < entries; ++k) {
            auto& e = s.ColTable[k];
            const auto v = cutView(line, e.ColPos, e.ColLen);
            // Only the last line's values remain in the table; nothing reads
            // them in between, so they are kept for that line alone.
            if (i + 1 == count)
                e.ColValue.assign(v);
            if (k > 0)
                row += FieldSep;
            appendField(row, trimView(v));
        }
        if (i == 0)
            row.erase(std::remove(row.begin(), row.end(), '_'), row.end());
    });
    CopyLinesToREMemoByMemoryStream(s, h);
    setBoxEnabled(s, h, BoxId::CheckBox8, false);
}

} // namespace steps
} // namespace rastolin
