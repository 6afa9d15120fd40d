#pragma once
// The start and end marker lines that bracket the table, and the margin cut.

#include "core/WorkList.h"
#include "feed/Stage.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace rastolin {

// The start marker is looked for among the first lines of the text, the end
// marker among the last.
inline constexpr std::size_t kStartMarkerWindow = 100;
inline constexpr std::size_t kEndMarkerWindow = 51;

bool isStartMarker(std::string_view line);
bool isEndMarker(std::string_view line);

struct StartMarker {
    std::size_t line;   // index in the text
    std::size_t column; // 1-based column of "ANFANG", which gives the margin
};

// Holds the first lines until it knows where the first start marker among
// them stands, then hands every line on; with dropThroughMarker, the lines up
// to and with the marker go.
class StartMarkerStage : public Stage {
public:
    explicit StartMarkerStage(bool dropThroughMarker = false) : m_drop(dropThroughMarker) {}
    void line(Line l) override;
    void finish() override;
    void detach() override { m_held.detach(); }
    bool settled() const override { return m_decided; }
    std::unique_ptr<Stage> forPiece() const override;

    const std::optional<StartMarker>& found() const { return m_found; }
    bool decided() const { return m_decided; }

private:
    void decide();
    bool m_drop;
    bool m_decided = false;
    HeldLines m_held;
    std::optional<StartMarker> m_found;
};

// Holds the last lines until the text ends, then tells whether an end marker
// stands among them: the first line of the window is examined even when it
// is also the last, any later one only when it is not the last. With
// cutTrailer, a found marker takes the text from the last end marker on with
// it.
class EndMarkerStage : public Stage {
public:
    explicit EndMarkerStage(bool cutTrailer = false) : m_cut(cutTrailer) {}
    void line(Line l) override;
    void finish() override;
    void detach() override { m_held.detach(); }
    // A piece is never among the last lines: the feeder keeps them back.
    bool settled() const override { return true; }
    std::unique_ptr<Stage> forPiece() const override;
    void absorb(Stage& piece) override;
    std::size_t tailLines() const override { return kEndMarkerWindow; }

    // Index in the text of the marker found.
    const std::optional<std::size_t>& found() const { return m_found; }

private:
    bool m_cut;
    bool m_piece = false; // hands every line on at once
    std::size_t m_count = 0;
    HeldLines m_held;
    std::optional<std::size_t> m_found;
};

// Cuts the margin (the blanks before the start marker's column) from every
// line but the last; a text of one line loses it too. The column is asked for
// when the first line comes, since the start marker stage decides it only
// then.
class MarginStage : public Stage {
public:
    explicit MarginStage(std::function<long long()> column) : m_column(std::move(column)) {}
    void line(Line l) override;
    void finish() override;
    void detach() override { m_held.detach(); }
    bool settled() const override { return m_count > 0; }
    std::unique_ptr<Stage> forPiece() const override;
    void absorb(Stage& piece) override;
    std::size_t tailLines() const override { return 1; }
    bool reachesTail(std::string_view& line) const override;

private:
    Line cut(Line l) const;
    // Hands on a held line, cut or not; the account learns what was cut.
    void handOnCut(std::size_t held, bool cutIt);
    std::function<long long()> m_column;
    std::size_t m_margin = 0;
    std::size_t m_count = 0;
    HeldLines m_held; // the line before the current one
};

std::optional<std::size_t> FindStartMarker(const WorkList& list);
std::optional<std::size_t> FindEndMarker(const WorkList& list);

} // namespace rastolin
