// The floor a converter cannot beat: reads a report through and writes and
// syncs as many bytes as the conversion wrote, to as many files.
//   floor_write [--sync-while-writing] REPORT FILE BYTES [FILE BYTES ...]
// Plain, it syncs each file once at the end. With --sync-while-writing a
// second thread syncs every 32 MB while the writing goes on, as the
// converter does, so that the disk's flush overlaps the writing here too.
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

bool writeAll(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        if (k < 0)
            return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const bool syncWhileWriting = argc > 1 && std::strcmp(argv[1], "--sync-while-writing") == 0;
    if (syncWhileWriting) {
        ++argv;
        --argc;
    }
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: floor_write [--sync-while-writing] REPORT FILE BYTES [FILE BYTES ...]\n");
        return 2;
    }
    std::vector<char> buf(1 << 20);
    const int in = ::open(argv[1], O_RDONLY);
    if (in < 0)
        return 1;
    // The bytes read are what is written again, so the writes cost what the
    // converter's cost, page for page.
    std::vector<int> outs;
    std::vector<unsigned long long> left;
    for (int i = 2; i + 1 < argc; i += 2) {
        outs.push_back(::open(argv[i], O_WRONLY | O_CREAT | O_TRUNC, 0644));
        if (outs.back() < 0)
            return 1;
        left.push_back(std::strtoull(argv[i + 1], nullptr, 10));
    }
    std::mutex m;
    std::condition_variable cv;
    bool wanted = false, stop = false;
    std::thread syncer;
    if (syncWhileWriting)
        syncer = std::thread([&] {
            std::unique_lock lock(m);
            for (;;) {
                cv.wait(lock, [&] { return wanted || stop; });
                if (!wanted)
                    return;
                wanted = false;
                lock.unlock();
                for (const int fd : outs)
                    ::fdatasync(fd);
                lock.lock();
            }
        });
    unsigned long long written = 0, synced = 0;
    ssize_t got = 0;
    bool more = true;
    for (;;) {
        got = more ? ::read(in, buf.data(), buf.size()) : 0;
        if (got <= 0) {
            more = false;
            got = static_cast<ssize_t>(buf.size());
        }
        bool any = false;
        for (std::size_t k = 0; k < outs.size(); ++k) {
            // A converter writes about twice what it reads: every read is
            // written once to each file, and then some until each has its size.
            const std::size_t n = static_cast<std::size_t>(std::min<unsigned long long>(left[k], got));
            if (n && !writeAll(outs[k], buf.data(), n))
                return 1;
            left[k] -= n;
            written += n;
            any = any || left[k] > 0;
        }
        if (syncWhileWriting && written - synced >= (32u << 20)) {
            synced = written;
            {
                std::lock_guard lock(m);
                wanted = true;
            }
            cv.notify_one();
        }
        if (!more && !any)
            break;
    }
    if (syncer.joinable()) {
        {
            std::lock_guard lock(m);
            stop = true;
        }
        cv.notify_one();
        syncer.join();
    }
    for (const int fd : outs)
        if (::fsync(fd) != 0 || ::close(fd) != 0)
            return 1;
    ::close(in);
    return 0;
}
