#pragma once
// A thread beside the caller's, the lock and the signal both sides wait on,
// and the first failure the thread met, kept for the caller to rethrow. The
// owner keeps its own state under the lock and writes the thread's loop.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace rastolin {

class Worker {
public:
    using Lock = std::unique_lock<std::mutex>;

    Worker() = default;
    ~Worker() { stop(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Runs loop on the thread, the lock held; it returns once stopping() is
    // true, or earlier. Throws std::system_error when no thread can be started.
    void start(std::function<void(Lock&)> loop)
    {
        m_thread = std::thread([this, loop = std::move(loop)] {
            Lock lock(m_mutex);
            loop(lock);
        });
    }
    // Asks the loop to end and waits until it has.
    void stop()
    {
        change([&] { m_stopping = true; });
        if (m_thread.joinable())
            m_thread.join();
    }

    Lock lock() { return Lock(m_mutex); }
    // Runs f under the lock, then wakes whoever waits.
    template <class F>
    void change(F f)
    {
        {
            std::lock_guard lock(m_mutex);
            f();
        }
        m_changed.notify_all();
    }
    void notify() { m_changed.notify_all(); }
    template <class Ready>
    void wait(Lock& lock, Ready ready)
    {
        m_changed.wait(lock, ready);
    }
    // Until ready, or until the thread has failed: then throws its failure.
    template <class Ready>
    void waitUnlessFailed(Lock& lock, Ready ready)
    {
        m_changed.wait(lock, [&] { return ready() || m_error; });
        rethrowFailure();
    }

    // These with the lock held.
    bool stopping() const { return m_stopping; }
    void rethrowFailure() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }

    // On the thread: runs job without the lock, so that the other side goes
    // on meanwhile, and keeps the first failure.
    template <class Job>
    void runUnlocked(Lock& lock, Job&& job)
    {
        lock.unlock();
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error && !m_error)
            m_error = error;
    }
    // The same, but once the thread has failed the rest of its work is skipped.
    template <class Job>
    void runUnlessFailed(Lock& lock, Job&& job)
    {
        const bool failed = m_error != nullptr;
        runUnlocked(lock, [&] {
            if (!failed)
                job();
        });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    std::exception_ptr m_error;
    std::thread m_thread;
};

} // namespace rastolin
