#include "core/Signals.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace rastolin {

namespace {

constexpr int kSlots = 32;
constexpr int kFree = 0, kFilling = 1, kReady = 2;

// Fixed storage, because the handler may neither allocate nor lock.
struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
Slot g_slots[kSlots];

const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int sig)
{
    const int saved = errno;
    for (auto& s : g_slots)
        if (s.state.load(std::memory_order_acquire) == kReady)
            ::unlink(s.path);
    // The signal is held back while its handler runs: it arrives, now with
    // the default action, as soon as this returns.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    errno = saved;
}

} // namespace

void installSignalCleanup()
{
    ::signal(SIGXFSZ, SIG_IGN);
    for (const int sig : kCleanupSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue; // nohup, or a background job of a shell without job control
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        for (const int other : kCleanupSignals)
            sigaddset(&sa.sa_mask, other);
        sa.sa_flags = SA_RESTART;
        ::sigaction(sig, &sa, nullptr);
    }
}

int registerTemporary(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (g_slots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel)) {
            std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
            g_slots[i].state.store(kReady, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void unregisterTemporary(int slot)
{
    if (slot >= 0 && slot < kSlots)
        g_slots[slot].state.store(kFree, std::memory_order_release);
}

SignalBlock::SignalBlock()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kCleanupSignals)
        sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &m_old);
}

SignalBlock::~SignalBlock() { ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }

} // namespace rastolin
