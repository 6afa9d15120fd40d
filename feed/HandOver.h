#pragma once
// Splits a chain of stages over two threads: the stages before this one run
// where the lines are read, the stages from `back` on run on a thread of
// their own, so that cutting rows and writing them overlaps reading and
// filtering the next lines.

#include "core/Worker.h"
#include "feed/Stage.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace rastolin {

class HandOver : public Stage {
public:
    // Lines go over in batches of about batchBytes; a longer line goes alone
    // and is not copied: the reading side waits until it has been taken.
    explicit HandOver(Stage& back, std::size_t batchBytes = 256u << 10);
    // Stops the other thread, whatever it was doing.
    ~HandOver() override;

    // Throws, on the reading side, what the other side met first.
    void line(Line l) override;
    // Waits until the other side has finished its stages.
    void finish() override;
    // Every line is copied when it comes, or taken before line() returns.
    void detach() override {}

private:
    struct Batch {
        std::string bytes;
        std::vector<std::pair<std::size_t, std::size_t>> lines; // offset, length
        Line alone{};                                           // a long line, not copied
    };
    void send(std::unique_ptr<Batch> b, bool wait);
    void run(Worker::Lock& lock);
    void feedBack(Batch& b);

    Stage& m_back;
    std::size_t m_batchBytes;
    std::unique_ptr<Batch> m_fill;

    // Under the worker's lock.
    std::deque<std::unique_ptr<Batch>> m_full;  // waiting for the other side
    std::vector<std::unique_ptr<Batch>> m_free; // emptied, for reuse
    std::size_t m_sent = 0;                     // batches handed over so far
    std::size_t m_taken = 0;                    // batches the other side is done with
    bool m_finishing = false;
    bool m_done = false;
    Worker m_worker;
};

} // namespace rastolin
