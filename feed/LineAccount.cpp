/*
 * Tallies removed lines by rule and, with a sink or when everything is to be kept, holds a record
 * of each. A record's text is the margin cut from the line plus what the stage saw, stored end to
 * end in one shared string. A kept line settles the lines before it, which drops their cuts and
 * sends their records to the sink in line order. A piece's account counts from 0 and is absorbed
 * with its numbers shifted, so pieces must be taken in in text order.
 */
#include "feed/LineAccount.h"

#include <algorithm>

namespace rastolin {

namespace {

bool holdsText(std::string_view bytes)
{
    // The cast makes bytes from 0x80 on count as text where char is signed; blanks, tabs and other
    // control bytes do not count.
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) > ' '; });
}

} // namespace

std::uint64_t AccountSummary::removedLines() const
{
    std::uint64_t n = 0;
    for (const Tally& t : removed)
        n += t.count;
    return n;
}

AccountSummary::Place AccountSummary::place(std::uint64_t line) const
{
    if (reports.size() == 1 && line >= reports.front().firstLine)
        return {reports.front().name, line - reports.front().firstLine + 1};
    const auto after = std::upper_bound(reports.begin(), reports.end(), line,
                                        [](std::uint64_t l, const ReportStart& r) { return l < r.firstLine; });
    if (after == reports.begin())
        return {{}, line + 1};
    const ReportStart& r = *(after - 1);
    return {r.name, line - r.firstLine + 1};
}

LineAccount::LineAccount() = default;
LineAccount::~LineAccount() = default;

void LineAccount::beginReport(std::string name)
{
    m_summary.reports.push_back({std::move(name), m_summary.linesRead});
}

void LineAccount::removedAt(std::uint64_t n, RuleId rule, std::string_view seen)
{
    // Tally and listener get the removal even when no record is held.
    m_summary.removed[rule].add(n);
    if (m_listener)
        m_listener->removed(n, rule, seen);
    if (!holdsRecords())
        return;
    Record r{n, rule, m_texts.size(), 0};
    if (m_withText) {
        // The margin must be fetched before the line counts as decided, since its cut is dropped
        // then.
        m_texts.append(marginOf(n));
        m_texts.append(seen);
        r.size = m_texts.size() - r.at;
    }
    m_records.push_back(r);
    m_recordsFrom = std::min(m_recordsFrom, n);
}

void LineAccount::decidedUpTo(std::uint64_t n)
{
    m_anyKept = true;
    m_lastKept = n;
    // The cut of line n itself goes too, and m_textCuts falls with each cut that held text.
    while (!m_cuts.empty() && m_cuts.front().first <= n) {
        m_textCuts -= holdsText(m_cuts.front().second);
        m_cuts.pop_front();
    }
    if (m_sink && m_recordsFrom < n)
        flushBelow(n);
}

void LineAccount::cutOtherwise(std::uint64_t n, std::string_view cut)
{
    // Without a list of removed lines only the text a margin cut matters.
    const bool text = holdsText(cut);
    if (!m_withText && !text)
        return;
    // Appending keeps m_cuts sorted only if cuts arrive in line order; the binary search in
    // marginOf relies on that.
    m_cuts.emplace_back(n, std::string(cut));
    m_textCuts += text;
}

bool LineAccount::cutTextAt(std::uint64_t n) const { return holdsText(marginOf(n)); }

// The view points into m_cuts or m_blanks, so use it before either changes. A line with no stored
// cut gets m_margin blanks.
std::string_view LineAccount::marginOf(std::uint64_t n) const
{
    // Lines are decided soon after they were cut: the one looked for is mostly the last.
    if (!m_cuts.empty() && m_cuts.back().first == n)
        return m_cuts.back().second;
    if (m_cuts.empty() || m_cuts.back().first < n)
        return std::string_view(m_blanks).substr(0, m_margin);
    const auto at = std::lower_bound(m_cuts.begin(), m_cuts.end(), n,
                                     [](const auto& c, std::uint64_t l) { return c.first < l; });
    if (at != m_cuts.end() && at->first == n)
        return at->second;
    return std::string_view(m_blanks).substr(0, m_margin);
}

void LineAccount::setMargin(std::size_t margin)
{
    m_margin = margin;
    if (m_blanks.size() < margin)
        m_blanks.assign(margin, ' ');
}

void LineAccount::streamTo(Sink* sink)
{
    m_sink = sink;
    m_withText = sink != nullptr;
}

void LineAccount::keepEverything(bool withText)
{
    m_keepAll = true;
    m_withText = withText;
}

// Needs m_sink set. With records 7, 3, 9 and limit 8, the sink gets 3 and 7, while 9 stays and
// becomes m_recordsFrom.
void LineAccount::flushBelow(std::uint64_t limit)
{
    std::sort(m_records.begin(), m_records.end(), [](const Record& a, const Record& b) { return a.line < b.line; });
    std::size_t k = 0;
    for (; k < m_records.size() && m_records[k].line < limit; ++k) {
        const Record& r = m_records[k];
        m_sink->removed(r.line, r.rule, std::string_view(m_texts).substr(r.at, r.size));
    }
    if (k == m_records.size()) {
        m_records.clear();
        m_texts.clear();
        m_recordsFrom = UINT64_MAX;
        return;
    }
    // Texts lie in order of removal, not of line, so those still needed may be scattered; they are
    // copied together and their offsets rewritten.
    std::string rest;
    for (std::size_t i = k; i < m_records.size(); ++i) {
        Record& r = m_records[i];
        const std::size_t at = rest.size();
        rest.append(m_texts, r.at, r.size);
        r.at = at;
    }
    m_records.erase(m_records.begin(), m_records.begin() + static_cast<std::ptrdiff_t>(k));
    m_texts.swap(rest);
    m_recordsFrom = m_records.front().line;
}

void LineAccount::flushTo(Sink& sink)
{
    Sink* const was = m_sink;
    m_sink = &sink;
    flushBelow(UINT64_MAX);
    m_sink = was;
}

void LineAccount::writeTo(Sink& sink) const
{
    // Sorting pointers leaves the records themselves untouched.
    std::vector<const Record*> order;
    order.reserve(m_records.size());
    for (const Record& r : m_records)
        order.push_back(&r);
    std::sort(order.begin(), order.end(), [](const Record* a, const Record* b) { return a->line < b->line; });
    for (const Record* r : order)
        sink.removed(r->line, r->rule, std::string_view(m_texts).substr(r->at, r->size));
}

// With 1 and 2 gone, successive calls give 0, 3, 4. The numbers must ascend without repeats, as a
// repeat would block the skipping of later ones.
std::uint64_t LineAccount::Numbering::next()
{
    while (m_at < m_gone.size() && m_gone[m_at] == m_line) {
        ++m_at;
        ++m_line;
    }
    return m_line++;
}

LineAccount::Numbering LineAccount::numbering() const
{
    Numbering n;
    n.m_gone.reserve(m_records.size());
    for (const Record& r : m_records)
        n.m_gone.push_back(r.line);
    std::sort(n.m_gone.begin(), n.m_gone.end());
    return n;
}

std::unique_ptr<LineAccount> LineAccount::forPiece() const
{
    auto p = std::make_unique<LineAccount>();
    p->setMargin(m_margin);
    p->m_withText = m_withText;
    // A piece holds what it removed until it is taken in.
    p->m_keepAll = holdsRecords();
    return p;
}

void LineAccount::absorb(LineAccount& piece)
{
    const std::uint64_t offset = m_summary.linesRead;
    const AccountSummary& s = piece.m_summary;
    m_summary.linesRead += s.linesRead;
    m_summary.kept += s.kept;
    for (std::size_t i = 0; i < kRuleSlots; ++i) {
        m_summary.removed[i].add(s.removed[i], offset);
        m_summary.notes[i].add(s.notes[i], offset);
    }
    for (auto& [n, cut] : piece.m_cuts)
        m_cuts.emplace_back(n + offset, std::move(cut));
    m_textCuts += piece.m_textCuts;
    if (holdsRecords()) {
        for (const Record& r : piece.m_records) {
            // The text offset is shifted by the length of m_texts before the piece's texts are
            // appended below.
            m_records.push_back({r.line + offset, r.rule, m_texts.size() + r.at, r.size});
            m_recordsFrom = std::min(m_recordsFrom, r.line + offset);
        }
        m_texts += piece.m_texts;
    }
    // Comes last, so that the piece's own cuts and records are already here to be settled.
    if (piece.m_anyKept)
        decidedUpTo(piece.m_lastKept + offset);
}

} // namespace rastolin
