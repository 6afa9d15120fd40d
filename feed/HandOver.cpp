#include "feed/HandOver.h"

#include <algorithm>
#include <utility>

namespace rastolin {

namespace {

// Enough to keep the other side busy while this one fills the next, few
// enough that memory stays a few megabytes.
constexpr std::size_t kInFlight = 4;

} // namespace

HandOver::HandOver(Stage& back, std::size_t batchBytes)
    : m_back(back), m_batchBytes(std::max<std::size_t>(batchBytes, 1)), m_fill(std::make_unique<Batch>())
{
    m_worker.start([this](Worker::Lock& lock) { run(lock); });
}

HandOver::~HandOver() { m_worker.stop(); }

void HandOver::line(Line l)
{
    if (l.n > m_batchBytes) {
        if (!m_fill->lines.empty())
            send(std::exchange(m_fill, nullptr), false);
        auto alone = std::make_unique<Batch>();
        alone->alone = l;
        // The bytes stay where they are until the other side has taken them.
        send(std::move(alone), true);
        return;
    }
    if (m_fill->bytes.size() + l.n > m_batchBytes && !m_fill->lines.empty())
        send(std::exchange(m_fill, nullptr), false);
    m_fill->lines.emplace_back(m_fill->bytes.size(), std::size_t(l.n));
    m_fill->bytes.append(l.p, l.n);
}

void HandOver::send(std::unique_ptr<Batch> b, bool wait)
{
    Worker::Lock lock = m_worker.lock();
    m_worker.waitUnlessFailed(lock, [&] { return m_full.size() < kInFlight; });
    m_full.push_back(std::move(b));
    const std::size_t mine = ++m_sent;
    m_worker.notify();
    if (wait)
        m_worker.waitUnlessFailed(lock, [&] { return m_taken >= mine; });
    if (!m_fill) {
        if (m_free.empty()) {
            m_fill = std::make_unique<Batch>();
        } else {
            m_fill = std::move(m_free.back());
            m_free.pop_back();
        }
    }
}

void HandOver::finish()
{
    if (!m_fill->lines.empty())
        send(std::exchange(m_fill, nullptr), false);
    Worker::Lock lock = m_worker.lock();
    m_finishing = true;
    m_worker.notify();
    m_worker.wait(lock, [&] { return m_done; });
    m_worker.rethrowFailure();
}

void HandOver::feedBack(Batch& b)
{
    // The stages behind may keep an account of their own, which this side
    // numbers as a feeder would.
    LineAccount* const account = m_back.account();
    if (b.alone.p) {
        if (account)
            account->next();
        m_back.line(b.alone);
    } else {
        for (const auto& [offset, n] : b.lines) {
            if (account)
                account->next();
            m_back.line({b.bytes.data() + offset, n, false});
        }
    }
    // The batch is about to be filled again: what the stages hold of it
    // becomes their own copy.
    for (Stage* st = &m_back; st; st = st->next())
        st->detach();
}

void HandOver::run(Worker::Lock& lock)
{
    for (;;) {
        m_worker.wait(lock, [&] { return !m_full.empty() || m_finishing || m_worker.stopping(); });
        if (m_worker.stopping())
            return;
        if (m_full.empty())
            break;
        std::unique_ptr<Batch> b = std::move(m_full.front());
        m_full.pop_front();
        m_worker.runUnlessFailed(lock, [&] { feedBack(*b); });
        b->bytes.clear();
        b->lines.clear();
        b->alone = {};
        // A long line's batch is not kept: its bytes were never copied in.
        if (b->lines.capacity() || b->bytes.capacity())
            m_free.push_back(std::move(b));
        ++m_taken;
        m_worker.notify();
    }
    m_worker.runUnlessFailed(lock, [&] { m_back.finish(); });
    m_done = true;
    m_worker.notify();
}

} // namespace rastolin
