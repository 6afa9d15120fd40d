#include "steps/HandOver.h"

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
    m_thread = std::thread([this] { run(); });
}

HandOver::~HandOver()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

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
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_full.size() < kInFlight || m_error; });
    if (m_error)
        std::rethrow_exception(m_error);
    m_full.push_back(std::move(b));
    const std::size_t mine = ++m_sent;
    m_changed.notify_all();
    if (wait) {
        m_changed.wait(lock, [&] { return m_taken >= mine || m_error; });
        if (m_error)
            std::rethrow_exception(m_error);
    }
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
    std::unique_lock lock(m_mutex);
    m_finishing = true;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_done; });
    if (m_error)
        std::rethrow_exception(m_error);
}

void HandOver::feedBack(Batch& b)
{
    if (b.alone.p) {
        m_back.line(b.alone);
    } else {
        for (const auto& [offset, n] : b.lines)
            m_back.line({b.bytes.data() + offset, n, false});
    }
    // The batch is about to be filled again: what the stages hold of it
    // becomes their own copy.
    for (Stage* st = &m_back; st; st = st->next())
        st->detach();
}

// Runs f without the lock, unless the other side has failed already, and
// keeps the first failure.
template <class F>
void HandOver::unlessFailed(std::unique_lock<std::mutex>& lock, F f)
{
    const bool failed = m_error != nullptr;
    lock.unlock();
    std::exception_ptr error;
    if (!failed) {
        try {
            f();
        } catch (...) {
            error = std::current_exception();
        }
    }
    lock.lock();
    if (error && !m_error)
        m_error = error;
}

void HandOver::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return !m_full.empty() || m_finishing || m_stopping; });
        if (m_stopping)
            return;
        if (m_full.empty())
            break;
        std::unique_ptr<Batch> b = std::move(m_full.front());
        m_full.pop_front();
        unlessFailed(lock, [&] { feedBack(*b); });
        b->bytes.clear();
        b->lines.clear();
        b->alone = {};
        // A long line's batch is not kept: its bytes were never copied in.
        if (b->lines.capacity() || b->bytes.capacity())
            m_free.push_back(std::move(b));
        ++m_taken;
        m_changed.notify_all();
    }
    unlessFailed(lock, [&] { m_back.finish(); });
    m_done = true;
    m_changed.notify_all();
}

} // namespace rastolin
