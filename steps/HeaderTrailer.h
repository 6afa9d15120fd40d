#pragma once
// Page headers, leader, trailer and blank lines.

#include "steps/Markers.h"
#include "feed/Stage.h"

#include <string>
#include <string_view>

namespace rastolin {

// The first 30 bytes of a line, the key that marks its repeats.
std::string_view headerKey(std::string_view firstLine);

// Drops every line after the first that begins with the first line's key
// (the page headers), then the trailer from an end marker near the end, the
// leader up to a start marker near the top, and every blank line.
class HeaderTrailerStage : public Stage {
public:
    HeaderTrailerStage();
    void line(Line l) override;
    void finish() override { m_end.finish(); }
    void detach() override;
    bool settled() const override { return m_seenFirst && m_leader.settled(); }
    std::unique_ptr<Stage> forPiece() const override;
    void absorb(Stage& piece) override;
    std::size_t tailLines() const override { return m_end.tailLines(); }
    bool reachesTail(std::string_view& line) const override;
    void setAccount(LineAccount* account) override;

private:
    class Blanks : public Stage {
    public:
        explicit Blanks(HeaderTrailerStage& owner) : m_owner(owner) {}
        void line(Line l) override;
        void finish() override;

    private:
        HeaderTrailerStage& m_owner;
    };
    friend class Blanks;

    bool m_seenFirst = false;
    std::string m_key;
    bool m_blankKey = false; // blanks only: every line that begins with as many goes
    EndMarkerStage m_end{true};
    StartMarkerStage m_leader{true};
    Blanks m_blanks{*this};
    // A piece's: the end and leader stages in their settled state.
    std::unique_ptr<Stage> m_pieceEnd, m_pieceLeader;
};

} // namespace rastolin
