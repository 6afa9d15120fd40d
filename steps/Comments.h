#pragma once
// Totals, rules, footers, repeated headers and "##" comments.

#include "feed/Stage.h"
#include "steps/Account.h"

#include <optional>
#include <string>
#include <string_view>

namespace rastolin {

// The rule by which the comment filter deletes a line, given the header key;
// Rule::None for a line it keeps.
Rule nonDataRule(std::string_view line, std::string_view key);
// Whether the comment filter deletes a line, given the header key.
bool isNonDataLine(std::string_view line, std::string_view key);

// Keeps the first line (the column header) first and drops every line that
// is no data row; the first line that passes loses a leading "##", any later
// one that begins with it goes.
class CommentStage : public Stage {
public:
    CommentStage();
    void line(Line l) override;
    bool settled() const override { return m_passedOne; }
    std::unique_ptr<Stage> forPiece() const override { return std::unique_ptr<Stage>(new CommentStage(*this)); }

private:
    // A piece's stage is a copy of the settled one; the chain is no part of it.
    CommentStage(const CommentStage& settled)
        : Stage(), m_seenFirst(true), m_key(settled.m_key), m_blankKey(settled.m_blankKey),
          m_headerRest(settled.m_headerRest), m_passedOne(true)
    {
    }
    void noteRepeatedHeader(std::string_view line);
    bool m_seenFirst = false;
    std::string m_key;
    bool m_blankKey = false;
    std::string m_headerRest; // the header after its key, for lines removed as its repeats
    bool m_passedOne = false;
};

} // namespace rastolin
