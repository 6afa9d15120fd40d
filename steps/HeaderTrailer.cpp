#include "steps/HeaderTrailer.h"

#include "core/TextRules.h"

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
        m_key = std::string(headerKey(l.view()));
    } else if (beginsWith(l.view(), m_key)) {
        return;
    }
    m_end.line(l);
}

void HeaderTrailerStage::detach()
{
    m_end.detach();
    m_leader.detach();
}

void HeaderTrailerStage::Blanks::line(Line l)
{
    if (!isBlankLine(l.view()))
        m_owner.handOn(l);
}

void HeaderTrailerStage::Blanks::finish() { m_owner.done(); }

} // namespace rastolin
