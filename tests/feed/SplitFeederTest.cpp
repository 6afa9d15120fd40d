// The split feeder against the stream feeder: the same chain of stages gives
// the same lines, whether pieces run on the reading thread or beside it, and
// a chain that cannot split runs whole.

#include "steps/Comments.h"
#include "steps/HeaderTrailer.h"
#include "steps/Markers.h"
#include "tests/feed/Feeders.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace rastolin::test {
namespace {

std::string sampleText()
{
    std::vector<std::string> l{"  Kopf ABR33 Seite 1", "  Vorspann", "  ANFANG", "  KONTO   NAME"};
    for (int i = 0; i < 300; ++i) {
        l.push_back("  " + std::to_string(1000 + i) + "    Name" + std::string(i % 7, 'x'));
        if (i % 37 == 5)
            l.push_back("  Kopf ABR33 Seite 1");
        if (i % 41 == 7)
            l.push_back("  ##Kommentar");
        if (i % 13 == 0)
            l.push_back("   ");
    }
    l.push_back("  ENDE");
    l.push_back("  Nachspann");
    return asText(l);
}

// The chain of the converter's first half, which holds the windows at both ends.
struct FirstHalf {
    StartMarkerStage start;
    MarginStage margin{[this] { return start.found() ? static_cast<long long>(start.found()->column) : 0; }};
    HeaderTrailerStage headerTrailer;
    CommentStage comments;
    FirstHalf(Stage& out)
    {
        start.connect(&margin);
        margin.connect(&headerTrailer);
        headerTrailer.connect(&comments);
        comments.connect(&out);
    }
};

std::vector<std::string> streamed(const std::string& text)
{
    CollectingSink out;
    FirstHalf chain(out);
    StreamFeeder feeder(chain.start, 64);
    feeder.feedBytes(text);
    feeder.finish();
    return out.lines;
}

// A stage that knows nothing of pieces.
class Plain : public Stage {
public:
    void line(Line l) override { handOn(l); }
};

struct SplitRun {
    std::vector<std::string> lines;
    std::size_t piecesSplit;
};

SplitRun split(const std::string& text, std::size_t piece, unsigned threads, bool withPlainStage = false)
{
    CollectingSink out;
    Plain plain;
    plain.connect(&out);
    FirstHalf chain(withPlainStage ? static_cast<Stage&>(plain) : out);
    SplitFeeder feeder(chain.start, piece, threads);
    feeder.feedBytes(text);
    feeder.finish();
    return {out.lines, feeder.piecesSplit()};
}

TEST(SplitFeederTest, SameLinesAsTheStreamWithPiecesOfAnySizeOnAnyThreads)
{
    const std::string text = sampleText();
    const auto expected = streamed(text);
    for (const std::size_t piece : {1u, 2u, 7u, 64u, 1000u, 100000u})
        for (const unsigned threads : {1u, 2u, 3u}) {
            const SplitRun r = split(text, piece, threads);
            EXPECT_EQ(r.lines, expected) << piece << " bytes, " << threads << " threads";
            // Only a piece as large as the text leaves nothing to split.
            EXPECT_EQ(r.piecesSplit > 0, piece < text.size()) << piece << " bytes";
        }
}

// A line far longer than a piece runs on the reading thread, between pieces
// that run beside it.
TEST(SplitFeederTest, ALongLineAmongPieces)
{
    std::string text = sampleText();
    const std::size_t at = text.find("  1200");
    text.insert(at, "  " + std::string(300000, 'L') + "\r\n");
    const SplitRun r = split(text, 64, 2);
    EXPECT_EQ(r.lines, streamed(text));
    EXPECT_GT(r.piecesSplit, 0u);
}

// A stage that knows nothing of pieces keeps the whole chain on one thread.
TEST(SplitFeederTest, AChainWithAStageThatCannotSplitRunsWhole)
{
    const std::string text = sampleText();
    const SplitRun r = split(text, 5, 2, true);
    EXPECT_EQ(r.lines, streamed(text));
    EXPECT_EQ(r.piecesSplit, 0u);
}

// Throws at a line, on whichever thread its piece runs.
class Failing : public Stage {
public:
    void line(Line l) override
    {
        if (l.view().find("1250") != std::string_view::npos)
            throw std::runtime_error("Zeile 1250");
        handOn(l);
    }
    bool settled() const override { return true; }
    std::unique_ptr<Stage> forPiece() const override { return std::make_unique<Failing>(); }
};

TEST(SplitFeederTest, AFailureInAPieceReachesTheReader)
{
    for (const unsigned threads : {1u, 2u, 4u}) {
        CollectingSink out;
        Failing failing;
        failing.connect(&out);
        FirstHalf chain(failing);
        try {
            SplitFeeder feeder(chain.start, 16, threads);
            feeder.feedBytes(sampleText());
            feeder.finish();
            ADD_FAILURE() << "no failure with " << threads << " threads";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Zeile 1250");
        }
    }
}

} // namespace
} // namespace rastolin::test
