#include "core/OutputSink.h"

#include "core/Targets.h"
#include "core/Worker.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h> // sync_file_range needs _GNU_SOURCE, which g++ defines
#include <system_error>
#include <unistd.h>

namespace rastolin {

using targets::fail;

namespace {

std::optional<std::uint64_t> g_failAfter;
std::atomic<std::uint64_t> g_totalWritten = 0;
std::size_t g_sinkBuffer = 1 << 20;
std::function<void(std::uint64_t)> g_onWrite;
std::optional<int> g_failSyncs;
bool g_refuseThreads = false;

} // namespace

namespace faults {
void failWritesAfter(std::optional<std::uint64_t> bytes)
{
    g_failAfter = bytes;
    g_totalWritten = 0;
}
void failBackgroundSyncs(std::optional<int> err) { g_failSyncs = err; }
void refuseSinkThreads(bool refuse) { g_refuseThreads = refuse; }
void setSinkBufferSize(std::size_t bytes) { g_sinkBuffer = bytes ? bytes : 1 << 20; }
void onWrite(std::function<void(std::uint64_t)> hook)
{
    g_onWrite = std::move(hook);
    g_totalWritten = 0;
}
} // namespace faults

// Syncs the file whenever it is asked, and keeps the first failure for
// flush. Asks made while a sync runs give one more, not one each.
class OutputSink::Syncer {
public:
    explicit Syncer(std::function<void()> sync) : m_sync(std::move(sync))
    {
        m_worker.start([this](Worker::Lock& lock) { run(lock); });
    }
    void ask()
    {
        m_worker.change([&] { m_wanted = true; });
    }
    // Until no sync is wanted or running; throws the first failure.
    void wait()
    {
        Worker::Lock lock = m_worker.lock();
        m_worker.wait(lock, [&] { return !m_wanted && !m_busy; });
        m_worker.rethrowFailure();
    }

private:
    void run(Worker::Lock& lock)
    {
        for (;;) {
            // A sync asked before the stop still runs.
            m_worker.wait(lock, [&] { return m_wanted || m_worker.stopping(); });
            if (!m_wanted)
                return;
            m_wanted = false;
            m_busy = true;
            m_worker.runUnlocked(lock, m_sync);
            m_busy = false;
            m_worker.notify();
        }
    }

    std::function<void()> m_sync;
    bool m_wanted = false;
    bool m_busy = false;
    Worker m_worker; // last: stopped before what its loop uses goes
};

OutputSink::OutputSink(int fd, std::string what, std::string path, std::size_t bufferSize)
    : m_fd(fd), m_what(std::move(what)), m_path(std::move(path)), m_cap(bufferSize ? bufferSize : g_sinkBuffer),
      m_buf(new char[m_cap])
{
    // Small buffers (tests, fuzzing) are synced at the end alone.
    if (m_cap < (256u << 10))
        return;
    try {
        startSyncer();
    } catch (const std::system_error&) {
        // Without a thread (a limit on processes, say) the file is synced at
        // the end alone.
        m_syncer.reset();
    }
}

void OutputSink::startSyncer()
{
    if (g_refuseThreads)
        throw std::system_error(EAGAIN, std::generic_category());
    // What has been written is made durable while the rest is still being
    // made: a disk (or the host of a virtual one) that caches writes would
    // otherwise hold all of them for the fsync at the end, and the job would
    // wait for that whole flush after its work is done. On a thread of its
    // own, so that a sync never holds up the writing; its error is kept,
    // since the file's own fsync later would not report it again.
    //
    // The buffers themselves go to the file from the thread that fills them.
    // A writer thread beside it cost more than the overlap saved: every
    // buffer then crossed to the other processor's cache and back, which
    // made the converter's work a third dearer on two processors.
    m_syncer = std::make_unique<Syncer>([this] {
        const int err = g_failSyncs ? *g_failSyncs : (::fdatasync(m_fd) == 0 ? 0 : errno);
        if (err)
            fail(m_what, m_path, err);
    });
}

OutputSink::~OutputSink() { m_syncer.reset(); }

void OutputSink::handOff()
{
    if (m_used == 0)
        return;
    const std::size_t n = m_used;
    m_used = 0;
    writeRaw(m_buf.get(), n);
}

void OutputSink::writeSlow(std::string_view s)
{
    handOff();
    if (s.size() >= m_cap) {
        writeRaw(s.data(), s.size());
    } else {
        std::memcpy(m_buf.get(), s.data(), s.size());
        m_used = s.size();
    }
}

void OutputSink::flush()
{
    handOff();
    if (m_syncer)
        m_syncer->wait();
}

void OutputSink::writeRaw(const char* p, std::size_t n)
{
    while (n > 0) {
        std::size_t chunk = n;
        if (g_failAfter) {
            if (g_totalWritten >= *g_failAfter)
                fail(m_what, m_path, ENOSPC);
            chunk = std::min<std::uint64_t>(chunk, *g_failAfter - g_totalWritten);
        }
        const ssize_t w = ::write(m_fd, p, chunk);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            fail(m_what, m_path, errno);
        }
        p += w;
        n -= static_cast<std::size_t>(w);
        m_written += static_cast<std::uint64_t>(w);
        g_totalWritten += static_cast<std::uint64_t>(w);
        if (g_onWrite)
            g_onWrite(g_totalWritten);
    }
    // Start writing back what is there while the rest is produced, so the
    // fsync before the rename finds little left to wait for.
    constexpr std::uint64_t kSyncChunk = 32 << 20;
    if (m_written - m_syncStarted >= kSyncChunk) {
        ::sync_file_range(m_fd, static_cast<off_t>(m_syncStarted), static_cast<off_t>(m_written - m_syncStarted),
                          SYNC_FILE_RANGE_WRITE);
        m_syncStarted = m_written;
    }
    constexpr std::uint64_t kDurableChunk = 32 << 20;
    if (m_syncer && m_written - m_syncAsked >= kDurableChunk) {
        m_syncAsked = m_written;
        m_syncer->ask();
    }
}

} // namespace rastolin
