#pragma once
// The split feeder: reads bytes into pieces that end at a line's end and runs
// the chain of stages on several pieces side by side, each piece through
// copies of the stages made once the start of the text has settled them.
// What each piece made is taken into the chain in order, so the lines, the
// numbers and what the stages found are those of one pass. Until the chain
// has settled, and for the lines its stages must see at the end of the text,
// the chain runs on the reading thread.

#include "feed/Stage.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rastolin {

class SplitFeeder {
public:
    // pieceBytes: about how much a piece holds; threads: pieces run side by
    // side, the reading thread's among them while it waits for the oldest.
    SplitFeeder(Stage& first, std::size_t pieceBytes, unsigned threads);
    // Stops the threads, whatever they were doing.
    ~SplitFeeder();
    SplitFeeder(const SplitFeeder&) = delete;
    SplitFeeder& operator=(const SplitFeeder&) = delete;

    // Reads one source until read gives 0 bytes; its last line ends with it,
    // broken or not. afterRead runs after every read. Throws what a piece's
    // stages threw, once the pieces before it are taken in.
    using Read = std::function<std::size_t(char* buf, std::size_t n)>;
    void feed(const Read& read, const std::function<void()>& afterRead = {});
    // No more sources: the chain hands on what it holds.
    void finish();

    // Every source's bytes fed in one string, for tests and fuzzing.
    void feedBytes(std::string_view bytes);

    // Pieces that ran beside the reading thread so far.
    std::size_t piecesSplit() const { return m_split; }

private:
    struct Piece;
    void readInto(const Read& read, const std::function<void()>& afterRead);
    void cutPiece(std::size_t at);
    void pushCurrent();
    std::unique_ptr<Piece> newPiece(std::size_t capacity);
    void recycle(std::unique_ptr<Piece> p);
    void pump();
    bool feedAlone(Piece& p);
    bool chainSettled();
    std::size_t tailCount(Piece& p);
    void giveOut(std::unique_ptr<Piece> p);
    // Runs the oldest piece no thread has taken; the lock is held around it.
    void runQueued(std::unique_lock<std::mutex>& lock);
    void waitFor(Piece& p);
    void takeInFront();
    void runPiece(Piece& p);
    void work();
    void detachChain();
    [[noreturn]] void lineTooLong(std::size_t partial, std::size_t from);

    Stage& m_first;
    std::size_t m_pieceBytes;
    std::size_t m_want;
    unsigned m_threads;

    std::unique_ptr<Piece> m_cur;      // being read into
    std::size_t m_searched = 0;        // bytes of m_cur known to hold no line's end
    std::size_t m_lineStart = 0;       // where m_cur's unfinished line begins
    std::deque<std::unique_ptr<Piece>> m_waiting; // read, not yet run
    std::deque<std::unique_ptr<Piece>> m_running; // given out, in order
    std::vector<std::unique_ptr<Piece>> m_spare;  // taken in, for reuse
    std::uint64_t m_lines = 0;         // lines taken in so far
    std::size_t m_aloneLines = 0;      // lines run alone while the chain was settling
    bool m_settled = false;
    std::vector<Stage*> m_tailStages;  // up to the last stage with a window at the end
    std::size_t m_tailNeed = 0;
    std::size_t m_split = 0;

    // Under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Piece*> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_pool;
    bool m_poolTried = false;
};

} // namespace rastolin
