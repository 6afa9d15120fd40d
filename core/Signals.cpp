#include "core/Signals.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace rastolin {

namespace {

constexpr int kSlots = 32;
constexpr int kFree = 0, kFilling = 1, kReady = 2;

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
Slot g_slots[kSlots];

const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The blocks alive and the signal that waits for them to end, under one lock
// so that no block can begin between the decision to end and the end.
std::mutex g_mutex;
int g_blocks = 0;
int g_pending = 0;
void (*g_onSignalHeld)(int) = nullptr;

// With g_mutex held, so that no new block begins: never returns.
[[noreturn]] void endProcess(int sig)
{
    for (auto& s : g_slots)
        if (s.state.load(std::memory_order_acquire) == kReady)
            ::unlink(s.path);
    ::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    // raise() sends to this thread, which now takes the default action: the
    // process ends as the signal would have ended it.
    ::raise(sig);
    ::_exit(128 + sig);
}

void takeSignals(sigset_t set)
{
    for (;;) {
        int sig = 0;
        if (::sigwait(&set, &sig) != 0)
            continue;
        std::lock_guard lock(g_mutex);
        if (g_blocks == 0)
            endProcess(sig);
        if (g_pending == 0) {
            g_pending = sig;
            if (g_onSignalHeld)
                g_onSignalHeld(sig);
        }
    }
}

} // namespace

namespace faults {
void onSignalHeld(void (*hook)(int)) { g_onSignalHeld = hook; }
} // namespace faults

void installSignalCleanup()
{
    ::signal(SIGXFSZ, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kCleanupSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue; // nohup, or a background job of a shell without job control
        sigaddset(&set, sig);
    }
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &set, &before);
    try {
        std::thread(takeSignals, set).detach();
    } catch (...) {
        // Without the thread the signals keep their default action: a kill
        // cuts the job, and the next job in that folder repairs it.
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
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
    std::lock_guard lock(g_mutex);
    ++g_blocks;
}

SignalBlock::~SignalBlock()
{
    std::lock_guard lock(g_mutex);
    if (--g_blocks == 0 && g_pending != 0)
        endProcess(g_pending);
}

} // namespace rastolin
