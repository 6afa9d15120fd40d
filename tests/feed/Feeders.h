#pragma once
// Both feeders for the stage tests: every case runs over a whole list, as the
// window runs a step, and through the rolling buffer, as the converter does,
// with a buffer small enough that the stages must copy what they hold; and
// once more with the stages on a second thread behind a hand-over whose
// batches are as small, as the converter runs its second half; and split into
// pieces of a few bytes run on two threads, as the converter runs a large
// report once its start has settled the stages.

#include "feed/HandOver.h"
#include "feed/ListFeeder.h"
#include "feed/SplitFeeder.h"
#include "feed/StreamFeeder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <thread>
#include <tuple>
#include <string>
#include <vector>

namespace rastolin::test {

enum class Feeder { List, Stream, Threaded, Split };

inline const char* nameOf(Feeder f)
{
    return f == Feeder::List ? "List" : f == Feeder::Stream ? "Stream" : f == Feeder::Threaded ? "Threaded" : "Split";
}
inline std::ostream& operator<<(std::ostream& os, Feeder f) { return os << nameOf(f); }

inline const auto kBothFeeders = testing::Values(Feeder::List, Feeder::Stream, Feeder::Threaded, Feeder::Split);

// Pieces this small put a boundary between nearly any two lines.
inline constexpr std::size_t kTinyPiece = 5;

inline std::string asText(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines)
        text.append(l).append("\r\n");
    return text;
}

// What shows that a feeder ran its own way: the pieces the split feeder cut,
// and whether the last stage's lines came on a thread other than the
// reader's.
struct FeederRan {
    std::size_t pieces = 0;
    bool otherThread = false;
};

class ThreadNotingSink : public CollectingSink {
public:
    explicit ThreadNotingSink(bool& other) : m_other(other) {}
    void line(Line l) override
    {
        if (std::this_thread::get_id() != m_reader)
            m_other = true;
        CollectingSink::line(l);
    }

private:
    std::thread::id m_reader = std::this_thread::get_id();
    bool& m_other;
};

// Runs the chain from first to last over the lines; returns what it hands on.
inline std::vector<std::string> runThrough(Stage& first, Stage& last, const std::vector<std::string>& in, Feeder f,
                                           ListFeed mode = ListFeed::Rebuild, FeederRan* ran = nullptr)
{
    if (f == Feeder::List) {
        WorkList list(in);
        feedList(first, last, list, mode);
        return list.lines();
    }
    FeederRan noted;
    ThreadNotingSink out(noted.otherThread);
    last.connect(&out);
    if (f == Feeder::Split) {
        SplitFeeder feeder(first, kTinyPiece, 2);
        feeder.feedBytes(asText(in));
        feeder.finish();
        noted.pieces = feeder.piecesSplit();
    } else if (f == Feeder::Threaded) {
        HandOver over(first, 9);
        StreamFeeder feeder(over, 7);
        feeder.feedBytes(asText(in));
        feeder.finish();
    } else {
        StreamFeeder feeder(first, 7);
        feeder.feedBytes(asText(in));
        feeder.finish();
    }
    last.connect(nullptr);
    if (ran)
        *ran = noted;
    return out.lines;
}

inline std::vector<std::string> runThrough(Stage& st, const std::vector<std::string>& in, Feeder f,
                                           ListFeed mode = ListFeed::Rebuild)
{
    return runThrough(st, st, in, f, mode);
}

template <class Case>
std::string caseName(const testing::TestParamInfo<std::tuple<Case, Feeder>>& info)
{
    return std::string(std::get<0>(info.param).name) + nameOf(std::get<1>(info.param));
}

} // namespace rastolin::test
