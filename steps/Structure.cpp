#include "steps/Structure.h"

#include "core/Errors.h"
#include "core/FileNames.h"
#include "core/ReportFile.h"
#include "core/TextRules.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace rastolin {

namespace {

// The last column reaches to the end of the longest line, and is at least as
// long as its name.
void endLastColumn(ColTableArray& table, std::int32_t colCount, std::int32_t maxLineLen)
{
    if (colCount < 1)
        return;
    auto& last = table[colCount - 1];
    last.ColLen = maxLineLen - last.ColPos + 1;
    if (last.ColLen <= static_cast<std::int32_t>(last.ColName.size()))
        last.ColLen = static_cast<std::int32_t>(last.ColName.size());
}

} // namespace

std::int32_t buildColTable(std::array<TblStruct, kColTableSize>& table, std::string_view header,
                           std::int32_t maxLineLen)
{
    for (auto& e : table)
        e = TblStruct{};
    std::string_view text = header;
    int k = 0;
    for (;;) {
        text = trimView(text);
        if (!text.empty()) {
            ++k;
            const auto blank = text.find(' ');
            std::string_view name = blank == std::string_view::npos ? text : text.substr(0, blank);
            text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
            table[k - 1].ColName = std::string(name.substr(0, kMaxColNameLen));
            table[k - 1].HeaderText = table[k - 1].ColName;
        }
        if (text.empty() || k >= kColTableSize)
            break;
    }
    std::int32_t colCount = 0;
    for (int i = kColTableSize; i >= 1; --i)
        if (!table[i - 1].ColName.empty()) {
            colCount = i;
            break;
        }
    // Names carry no blank, so they are found the same in the unpadded header.
    for (int i = 1; i <= colCount; ++i)
        table[i - 1].ColPos = static_cast<std::int32_t>(pos(header, table[i - 1].ColName));
    for (int i = 1; i < colCount; ++i)
        table[i - 1].ColLen = table[i].ColPos - table[i - 1].ColPos;
    endLastColumn(table, colCount, maxLineLen);
    return colCount;
}

std::string listingLine(const TblStruct& e)
{
    std::string l = e.ColName;
    if (l.size() < 25)
        l.append(25 - l.size(), ' ');
    l += "   ";
    l += std::to_string(e.ColPos);
    l += '\t';
    l += std::to_string(e.ColLen);
    return l;
}

void materializePadding(ConversionState& s)
{
    const std::int32_t width = s.pendingPad;
    s.pendingPad = 0;
    if (width <= 0 || !s.workList)
        return;
    WorkList& list = *s.workList;
    unsigned long long extra = 0;
    for (std::size_t i = 0; i < list.count(); ++i)
        if (list.get(i).size() < static_cast<std::size_t>(width))
            extra += static_cast<std::size_t>(width) - list.get(i).size();
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    const unsigned long long budget =
        pages > 0 && pageSize > 0 ? static_cast<unsigned long long>(pages) * pageSize / 2 : (1ULL << 32);
    if (extra > budget)
        throw Error("Die Zeilen lassen sich nicht auf die Länge der längsten Zeile (" + std::to_string(width)
                    + " Zeichen) auffüllen: dafür wären " + std::to_string(extra / (1024 * 1024))
                    + " MB Speicher nötig.");
    std::string padded;
    for (std::size_t i = list.count(); i-- > 0;) {
        if (list.get(i).size() >= static_cast<std::size_t>(width))
            continue;
        padded.assign(list.get(i));
        padded.resize(static_cast<std::size_t>(width), ' ');
        list.put(i, padded);
    }
}

StructureStage::StructureStage(ExchangeFile exchange, StructureSource source)
    : m_exchange(std::move(exchange)), m_source(source), m_junk(m_exchange.junk)
{
}

void StructureStage::layoutHeader(Line l)
{
    const ColumnLayout& layout = *m_source.layout;
    std::string renamed;
    if (m_source.checkHeader) {
        auto differences = compareHeader(layout, l.view());
        // A table the header names rule wrote holds the names as the exchange
        // pairs left them; one found from the gaps, as the report prints them.
        if (!differences.empty() && !m_exchange.empty()) {
            renamed.assign(l.view());
            applyExchangePairs(renamed, m_exchange);
            auto second = compareHeader(layout, renamed);
            if (second.size() < differences.size())
                differences = std::move(second);
        }
        if (!differences.empty())
            throw LayoutMismatchError(layoutMismatchMessage(differences, layout.path, m_source.nameText));
    }
    if (!layout.names && !m_exchange.empty()) {
        renamed.assign(l.view());
        m_lengthChanged = applyExchangePairs(renamed, m_exchange);
        l = {renamed.data(), renamed.size(), true};
    }
    m_maxLen = l.n;
    m_colCount = tableFromLayout(m_table, layout);
    handOn(l);
}

void StructureStage::line(Line l)
{
    if (m_seenHeader) {
        m_maxLen = std::max(m_maxLen, l.n);
        handOn(l);
        return;
    }
    m_seenHeader = true;
    if (m_source.layout) {
        layoutHeader(l);
        return;
    }
    // The last column reaches to the end of the longest line, which is known
    // only at the end; cutting to the end of each line gives the same values.
    // The header itself is not kept: the table holds all that is needed of it.
    // Without exchange pairs the header goes on as it came, uncopied.
    std::string renamed;
    if (!m_exchange.empty()) {
        renamed.assign(l.view());
        m_lengthChanged = applyExchangePairs(renamed, m_exchange);
        l = {renamed.data(), renamed.size(), true};
    }
    m_maxLen = l.n;
    m_colCount = buildColTable(m_table, l.view(), INT32_MAX);
    handOn(l);
}

std::unique_ptr<Stage> StructureStage::forPiece() const
{
    // A piece only measures its lines: the table is this stage's.
    auto p = std::make_unique<StructureStage>();
    p->m_seenHeader = true;
    return p;
}

void StructureStage::absorb(Stage& piece)
{
    m_maxLen = std::max(m_maxLen, static_cast<StructureStage&>(piece).m_maxLen);
}

void StructureStage::finish()
{
    if (!m_seenHeader && !(m_source.layout && m_source.layout->names)) {
        std::string header; // an empty text has an empty header
        m_lengthChanged = applyExchangePairs(header, m_exchange);
    }
    done();
}

std::int32_t StructureStage::maxLineLen() const
{
    return static_cast<std::int32_t>(std::min<std::size_t>(m_maxLen, INT32_MAX));
}

std::int32_t StructureStage::finalTable(ColTableArray& table) const
{
    table = m_table;
    endLastColumn(table, m_colCount, maxLineLen());
    return m_colCount;
}

} // namespace rastolin
