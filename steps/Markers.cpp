/*
 * Lines are held back until enough is known to decide on them: the start stage keeps the first
 * window of lines, the end stage the last, the margin stage just one. finish() settles what is
 * still held and must come after the last line. For work in pieces, forPiece() gives a stage with
 * its decision already made; absorb() of the end and margin stages hands on the older held lines
 * before it adds the piece's count.
 */
#include "steps/Markers.h"

#include "core/TextRules.h"
#include "steps/Account.h"
#include "feed/ListFeeder.h"

namespace rastolin {

bool isStartMarker(std::string_view line) { return beginsWith(trimView(line), "ANFANG"); }
bool isEndMarker(std::string_view line) { return beginsWith(trimView(line), "ENDE"); }

void StartMarkerStage::line(Line l)
{
    if (m_decided) {
        handOn(l);
        return;
    }
    m_held.push(l, lineNumber());
    if (m_held.size() == kStartMarkerWindow)
        decide();
}

void StartMarkerStage::decide()
{
    m_decided = true;
    m_held.freeze();
    std::size_t from = 0;
    for (std::size_t i = 0; i < m_held.size(); ++i)
        if (isStartMarker(m_held[i].view())) {
            m_found = StartMarker{i, pos(m_held[i].view(), "ANFANG")};
            if (m_drop)
                from = i + 1;
            break;
        }
    for (std::size_t i = 0; i < from; ++i)
        removeHeld(id(i + 1 == from ? Rule::StartMarker : Rule::BeforeStart), m_held[i], m_held.number(i));
    for (std::size_t i = from; i < m_held.size(); ++i)
        handOnHeld(m_held[i], m_held.number(i));
    m_held.clear();
}

std::unique_ptr<Stage> StartMarkerStage::forPiece() const
{
    auto p = std::make_unique<StartMarkerStage>(m_drop);
    p->m_decided = true;
    return p;
}

void StartMarkerStage::finish()
{
    if (!m_decided)
        decide();
    done();
}

void EndMarkerStage::line(Line l)
{
    ++m_count;
    if (m_piece) {
        handOn(l);
        return;
    }
    const std::uint64_t number = lineNumber();
    // With the window full, the oldest line can no longer be among the last ones, so it goes on.
    if (m_held.size() == kEndMarkerWindow) {
        handOnHeld(m_held.front(), m_held.number(0));
        m_held.popFront();
    }
    m_held.push(l, number);
}

void EndMarkerStage::finish()
{
    if (m_count > 0) {
        m_held.freeze();
        const std::size_t first = m_count - m_held.size(); // text index of m_held[0]
        // The window's first text index, 0 for a shorter text. The loop below leaves out the last
        // line, so a marker there alone cuts nothing unless s is that line.
        const std::size_t s = m_count >= kEndMarkerWindow ? m_count - kEndMarkerWindow : 0;
        auto isEnd = [&](std::size_t i) { return isEndMarker(m_held[i - first].view()); };
        if (isEnd(s))
            m_found = s;
        for (std::size_t i = s + 1; !m_found && i + 1 < m_count; ++i)
            if (isEnd(i))
                m_found = i;
        // Deleting from the end until an end marker has gone removes
        // everything from the last one on; the window only decides whether.
        if (m_found && m_cut) {
            // With all of 20 lines held and markers at 10 and 14, m_found is 10 but only 14 to 19
            // go. The marker found is still held, which is what ends the loop.
            for (bool marker = false; !marker;) {
                const std::size_t last = m_held.size() - 1;
                marker = isEndMarker(m_held.back().view());
                removeHeld(id(marker ? Rule::EndMarker : Rule::AfterEnd), m_held.back(), m_held.number(last));
                m_held.popBack();
            }
        }
        for (std::size_t i = 0; i < m_held.size(); ++i)
            handOnHeld(m_held[i], m_held.number(i));
        m_held.clear();
    }
    done();
}

std::unique_ptr<Stage> EndMarkerStage::forPiece() const
{
    auto p = std::make_unique<EndMarkerStage>(m_cut);
    p->m_piece = true;
    return p;
}

void EndMarkerStage::absorb(Stage& piece)
{
    // The lines held are not among the last: the window's lines come later.
    for (std::size_t i = 0; i < m_held.size(); ++i)
        handOnHeld(m_held[i], m_held.number(i));
    m_held.clear();
    // finish() derives text indexes from the total, so the piece's lines must be in it.
    m_count += static_cast<EndMarkerStage&>(piece).m_count;
}

Line MarginStage::cut(Line l) const { return l.cutFront(std::min(m_margin, l.n)); }

void MarginStage::handOnCut(std::size_t held, bool cutIt)
{
    const Line l = m_held[held];
    const std::uint64_t number = m_held.number(held);
    const Line c = cutIt ? cut(l) : l;
    if (LineAccount* a = account())
        a->cut(number, l.view().substr(0, l.n - c.n));
    handOnHeld(c, number);
}

void MarginStage::line(Line l)
{
    if (m_count++ == 0) {
        // Asked once, at the first line, so the column must be known by then. It is 1-based: 5
        // gives a margin of 4, and 1 or less gives none.
        const long long c = m_column();
        m_margin = c > 1 ? static_cast<std::size_t>(c - 1) : 0;
        if (LineAccount* a = account())
            a->setMargin(m_margin);
    }
    const std::uint64_t number = lineNumber();
    // A further line shows that the held one is not the text's only line, so it is cut.
    if (!m_held.empty()) {
        handOnCut(0, true);
        m_held.popFront();
    }
    m_held.push(l, number);
}

std::unique_ptr<Stage> MarginStage::forPiece() const
{
    const long long c = static_cast<long long>(m_margin) + 1;
    auto p = std::make_unique<MarginStage>([c] { return c; });
    // Counted as if the first line had come, so that no line of a piece is
    // taken for a text's only one.
    p->m_margin = m_margin;
    p->m_count = 1;
    return p;
}

void MarginStage::absorb(Stage& piece)
{
    auto& p = static_cast<MarginStage&>(piece);
    if (!m_held.empty()) {
        handOnCut(0, true);
        m_held.popFront();
    }
    // The account has counted every line before the piece, none of it yet.
    m_held.append(p.m_held, account() ? account()->summary().linesRead : 0);
    // The piece's count began at 1: three lines make it 4 and add 3 here.
    m_count += p.m_count - 1;
}

bool MarginStage::reachesTail(std::string_view& line) const
{
    line.remove_prefix(std::min(m_margin, line.size()));
    return true;
}

void MarginStage::finish()
{
    if (!m_held.empty()) {
        m_held.freeze();
        // A text's only line keeps its margin.
        handOnCut(0, m_count == 1);
        m_held.clear();
    }
    done();
}

std::optional<std::size_t> FindStartMarker(const WorkList& list)
{
    StartMarkerStage st;
    feedList(st, const_cast<WorkList&>(list), ListFeed::Observe);
    if (const auto& f = st.found())
        return f->line;
    return std::nullopt;
}

// Gives the first marker in the window, which need not be the one a cut would start from.
std::optional<std::size_t> FindEndMarker(const WorkList& list)
{
    EndMarkerStage st;
    feedList(st, const_cast<WorkList&>(list), ListFeed::Observe);
    return st.found();
}

} // namespace rastolin
