#include "core/AtomicWrite.h"

#include "core/Errors.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h> // sync_file_range needs _GNU_SOURCE, which g++ defines
#include <sys/stat.h>
#include <unistd.h>

namespace rastolin {

namespace {

std::optional<std::uint64_t> g_failAfter;
std::uint64_t g_totalWritten = 0;

[[noreturn]] void fail(const std::string& what, const std::string& path, int err)
{
    throw WriteError(what + " „" + path + "“ kann nicht geschrieben werden: " + describeErrno(err) + ".");
}

std::string posixFolder(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A unique, unused name in the target's folder, created empty by mkstemp.
int makeTemp(const std::string& target, std::string& name)
{
    name = posixFolder(target) + ".rastolin-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd >= 0)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

mode_t defaultMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

struct Staged {
    std::string target;
    std::string temp;
    std::string backup; // hard link to the old target, when there was one
    bool existed = false;
};

} // namespace

namespace faults {
void failWritesAfter(std::optional<std::uint64_t> bytes)
{
    g_failAfter = bytes;
    g_totalWritten = 0;
}
} // namespace faults

OutputSink::OutputSink(int fd, std::string what, std::string path)
    : m_fd(fd), m_what(std::move(what)), m_path(std::move(path)), m_buf(new char[kBufSize])
{
}

OutputSink::~OutputSink() = default;

void OutputSink::writeSlow(std::string_view s)
{
    flush();
    if (s.size() >= kBufSize) {
        writeRaw(s.data(), s.size());
    } else {
        std::memcpy(m_buf.get(), s.data(), s.size());
        m_used = s.size();
    }
}

void OutputSink::flush()
{
    if (m_used == 0)
        return;
    const std::size_t n = m_used;
    m_used = 0;
    writeRaw(m_buf.get(), n);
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
    }
    // Start writing back what is there while the rest is produced, so the
    // fsync before the rename finds little left to wait for.
    constexpr std::uint64_t kSyncChunk = 32 << 20;
    if (m_written - m_syncStarted >= kSyncChunk) {
        ::sync_file_range(m_fd, static_cast<off_t>(m_syncStarted), static_cast<off_t>(m_written - m_syncStarted),
                          SYNC_FILE_RANGE_WRITE);
        m_syncStarted = m_written;
    }
}

void writeFilesAtomically(const std::vector<OutputFile>& files)
{
    std::vector<Staged> staged;
    staged.reserve(files.size());
    auto cleanup = [&] {
        for (auto& s : staged) {
            if (!s.temp.empty())
                ::unlink(s.temp.c_str());
            if (!s.backup.empty())
                ::unlink(s.backup.c_str());
        }
    };

    try {
        for (const auto& f : files) {
            struct stat st {};
            const bool exists = ::stat(f.path.c_str(), &st) == 0;
            if (exists && S_ISDIR(st.st_mode))
                fail(f.what, f.path, EISDIR);
            if (f.path.empty() || f.path.back() == '/')
                fail(f.what, f.path, EISDIR);

            Staged s;
            s.target = f.path;
            s.existed = exists;
            const int fd = makeTemp(f.path, s.temp);
            if (fd < 0) {
                const int err = errno;
                s.temp.clear();
                fail(f.what, f.path, err);
            }
            staged.push_back(s);
            struct Closer {
                int fd;
                ~Closer()
                {
                    if (fd >= 0)
                        ::close(fd);
                }
            } closer{fd};

            OutputSink sink(fd, f.what, f.path);
            f.produce(sink);
            sink.flush();
            if (::fchmod(fd, exists ? (st.st_mode & 07777) : defaultMode()) != 0)
                fail(f.what, f.path, errno);
            if (::fsync(fd) != 0)
                fail(f.what, f.path, errno);
            closer.fd = -1;
            if (::close(fd) != 0)
                fail(f.what, f.path, errno);
        }

        // Keep the old targets reachable until every rename has worked, so a
        // failure in the middle can put the first ones back.
        for (auto& s : staged) {
            if (!s.existed)
                continue;
            std::string name;
            const int fd = makeTemp(s.target, name);
            if (fd < 0)
                continue;
            ::close(fd);
            ::unlink(name.c_str());
            if (::link(s.target.c_str(), name.c_str()) == 0)
                s.backup = name;
        }

        for (std::size_t i = 0; i < staged.size(); ++i) {
            auto& s = staged[i];
            if (::rename(s.temp.c_str(), s.target.c_str()) != 0) {
                const int err = errno;
                for (std::size_t j = 0; j < i; ++j) {
                    auto& r = staged[j];
                    if (!r.backup.empty()) {
                        if (::rename(r.backup.c_str(), r.target.c_str()) == 0)
                            r.backup.clear();
                    } else if (!r.existed) {
                        ::unlink(r.target.c_str());
                    }
                }
                fail(files[i].what, files[i].path, err);
            }
            s.temp.clear();
        }
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
}

} // namespace rastolin
