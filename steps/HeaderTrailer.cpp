/*
 * Lines that repeat the first line's key are removed here; the rest run through a private chain of
 * end marker, leader and blanks, whose last link hands them to this stage's successor. Finishing
 * takes the same path. The blank test comes last, so blank lines still count in both marker
 * windows. A piece goes through settled copies of the two marker stages, and absorb() joins it to
 * the whole.
 */
#include "steps/HeaderTrailer.h"

#include "core/TextRules.h"
#include "steps/Account.h"

namespace rastolin {

std::string_view headerKey(std::string_view firstLine) { return firstLine.substr(0, 30); }

HeaderTrailerStage::HeaderTrailerStage()
{
    m_end.connect(&m_leader);
    m_leader.connect(&m_blanks);
}

void HeaderTrailerStage::line(Line l)
{
    if (!m_seenFirst) {
        m_seenFirst = true;
        // Copied, because the key outlives the first line's bytes. The first line itself goes on
        // down the chain.
        m_key = std::string(headerKey(l.view()));
        m_blankKey = !m_key.empty() && trimView(m_key).empty();
    } else if (beginsWith(l.view(), m_key)) {
        removeLine(id(Rule::PageTitle), l);
        if (m_blankKey && account())
            account()->note(id(Loss::BlankTitleKey));
        return;
    }
    if (m_pieceEnd)
        m_pieceEnd->line(l);
    else
        m_end.line(l);
}

void HeaderTrailerStage::setAccount(LineAccount* account)
{
    Stage::setAccount(account);
    m_end.setAccount(account);
    m_leader.setAccount(account);
    m_blanks.setAccount(account);
    if (m_pieceEnd) {
        m_pieceEnd->setAccount(account);
        m_pieceLeader->setAccount(account);
    }
}

void HeaderTrailerStage::detach()
{
    m_end.detach();
    m_leader.detach();
}

std::unique_ptr<Stage> HeaderTrailerStage::forPiece() const
{
    auto p = std::make_unique<HeaderTrailerStage>();
    // A piece starts inside the report: its own first line is tested against the key, not taken as
    // one.
    p->m_seenFirst = true;
    p->m_key = m_key;
    p->m_blankKey = m_blankKey;
    p->m_end.connect(nullptr);
    p->m_pieceEnd = m_end.forPiece();
    p->m_pieceLeader = m_leader.forPiece();
    p->m_pieceEnd->connect(p->m_pieceLeader.get());
    p->m_pieceLeader->connect(&p->m_blanks);
    return p;
}

void HeaderTrailerStage::absorb(Stage& piece)
{
    auto& p = static_cast<HeaderTrailerStage&>(piece);
    // The end stage goes first: the lines it holds precede the piece and still have to pass the
    // leader.
    m_end.absorb(*p.m_pieceEnd);
    m_leader.absorb(*p.m_pieceLeader);
}

bool HeaderTrailerStage::reachesTail(std::string_view& line) const { return !beginsWith(line, m_key); }

void HeaderTrailerStage::Blanks::line(Line l)
{
    if (!isBlankLine(l.view()))
        m_owner.handOn(l);
    else
        removeLine(id(Rule::Blank), l);
}

void HeaderTrailerStage::Blanks::finish() { m_owner.done(); }

} // namespace rastolin
