/*
 * A column table is checked against a report's header, the differences are put into words, and the
 * table the rows are cut by is filled. compareHeader() goes through the columns first and collects
 * the words of their names, then strikes these off against the header's words; what remains is
 * new. layoutMismatchMessage() expects at least one difference. Positions are 1-based in layouts
 * and messages, 0-based in the word helpers.
 */
#include "steps/Layout.h"

#include "core/TextRules.h"

#include <algorithm>
#include <climits>
#include <set>

namespace rastolin {

namespace {

struct Word {
    std::string_view text;
    std::size_t at; // 0-based
};

std::vector<Word> wordsOf(std::string_view s)
{
    std::vector<Word> words;
    for (std::size_t c = 0; c < s.size();) {
        if (isCtlOrBlank(static_cast<unsigned char>(s[c]))) {
            ++c;
            continue;
        }
        const std::size_t b = c;
        while (c < s.size() && !isCtlOrBlank(static_cast<unsigned char>(s[c])))
            ++c;
        words.push_back({s.substr(b, c - b), b});
    }
    return words;
}

// Where the name stands in the header as words of their own: blanks or the
// line's ends around it.
std::size_t findAsWords(std::string_view header, std::string_view name)
{
    // A hit inside a longer word is passed over and the search resumes one byte on: for "AB" in
    // "ABC AB" position 0 fails at the C and 4 is returned. The caller skips empty names.
    for (std::size_t p = header.find(name); p != std::string_view::npos; p = header.find(name, p + 1)) {
        const std::size_t e = p + name.size();
        if ((p == 0 || isCtlOrBlank(static_cast<unsigned char>(header[p - 1])))
            && (e == header.size() || isCtlOrBlank(static_cast<unsigned char>(header[e]))))
            return p;
    }
    return std::string_view::npos;
}

} // namespace

std::vector<LayoutDifference> compareHeader(const ColumnLayout& layout, std::string_view header)
{
    std::vector<LayoutDifference> out;
    const auto& cols = layout.columns;
    // A multiset, since names may share a word: each one in the layout covers one in the header,
    // so a second "Size" there is new if the layout has it once. Words of moved columns are in it
    // too, so these are not reported again as new.
    std::multiset<std::string_view> names;
    for (std::size_t k = 0; k < cols.size(); ++k) {
        const LayoutColumn& c = cols[k];
        for (const Word& w : wordsOf(c.header))
            names.insert(w.text);
        if (c.header.empty())
            continue;
        const bool last = k + 1 == cols.size();
        const std::string_view over =
            trimView(cutView(header, c.start, last ? static_cast<long long>(header.size()) : c.length));
        // Lets "Mem" fit where its span shows "Mem Total"; the word loop below then reports
        // "Total" unless some name holds it.
        const bool atStart = cutView(header, c.start, static_cast<long long>(c.header.size())) == c.header;
        if (over == c.header || atStart)
            continue;
        LayoutDifference d;
        d.name = c.header;
        if (const std::size_t p = findAsWords(header, c.header); p != std::string_view::npos) {
            d.kind = LayoutDifference::Kind::Moved;
            d.from = c.start;
            d.to = last ? 0 : c.start + c.length - 1;
            d.at = static_cast<std::int32_t>(p + 1);
        }
        out.push_back(std::move(d));
    }
    // Becomes the 0-based end of the last name: with start 41 and a four-byte name, words from 44
    // on are ignored.
    std::size_t ignoredFrom = SIZE_MAX;
    if (cols.size() == static_cast<std::size_t>(kColTableSize))
        ignoredFrom = static_cast<std::size_t>(cols.back().start - 1) + cols.back().header.size();
    for (const Word& w : wordsOf(header)) {
        if (w.at >= ignoredFrom)
            continue;
        if (const auto it = names.find(w.text); it != names.end()) {
            names.erase(it);
            continue;
        }
        LayoutDifference d;
        d.kind = LayoutDifference::Kind::New;
        d.name = std::string(w.text);
        d.at = static_cast<std::int32_t>(w.at + 1);
        out.push_back(std::move(d));
    }
    return out;
}

std::string layoutMismatchMessage(const std::vector<LayoutDifference>& differences, const std::string& path,
                                  TextCode code)
{
    std::string m = "Die Kopfzeile des Berichts passt nicht mehr zur Spaltentabelle „" + path + "“:";
    for (const auto& d : differences) {
        m += "\n  „" + bytesForMessage(d.name, code) + "“ ";
        switch (d.kind) {
        case LayoutDifference::Kind::Moved:
            m += "verschoben von Stelle " + std::to_string(d.from)
                + (d.to ? " bis " + std::to_string(d.to) : std::string()) + " nach Stelle " + std::to_string(d.at);
            break;
        case LayoutDifference::Kind::New:
            m += "neu, ab Stelle " + std::to_string(d.at);
            break;
        case LayoutDifference::Kind::Missing:
            m += "fehlt";
            break;
        }
    }
    // Tells the reader that nothing was written, so the message belongs before any output.
    m += "\nEs wurde nichts geschrieben. Bitte die Spaltentabelle berichtigen oder mit --schema neu schreiben lassen.";
    return m;
}

std::int32_t tableFromLayout(ColTableArray& table, const ColumnLayout& layout)
{
    // Entries beyond the layout's columns must not keep an earlier table's values.
    for (auto& e : table)
        e = TblStruct{};
    const std::size_t n = std::min(layout.columns.size(), static_cast<std::size_t>(kColTableSize));
    for (std::size_t k = 0; k < n; ++k) {
        const LayoutColumn& c = layout.columns[k];
        TblStruct& e = table[k];
        e.ColName = (c.name.empty() ? c.header : c.name).substr(0, kMaxColNameLen);
        e.HeaderText = c.header;
        e.ColPos = c.start;
        // The last column kept, even of a longer layout, ends at INT32_MAX: start 41 gives length
        // 2147483607. The start must be at least 1, or the sum overflows.
        e.ColLen = k + 1 == n ? INT32_MAX - c.start + 1 : c.length;
    }
    return static_cast<std::int32_t>(n);
}

} // namespace rastolin
