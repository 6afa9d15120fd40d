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

struct StagedFiles::Entry {
    std::string target;
    std::string what;
    std::string temp;
    std::string backup; // hard link to the old target, when there was one
    bool existed = false;
    mode_t mode = 0;
    int fd = -1;
    std::unique_ptr<OutputSink> sink;
};

StagedFiles::StagedFiles() = default;

StagedFiles::~StagedFiles()
{
    for (auto& e : m_entries) {
        if (e->fd >= 0)
            ::close(e->fd);
        if (!e->temp.empty())
            ::unlink(e->temp.c_str());
        if (!e->backup.empty())
            ::unlink(e->backup.c_str());
    }
}

OutputSink& StagedFiles::add(const std::string& path, const std::string& what)
{
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        fail(what, path, EISDIR);
    if (path.empty() || path.back() == '/')
        fail(what, path, EISDIR);

    auto e = std::make_unique<Entry>();
    e->target = path;
    e->what = what;
    e->existed = exists;
    e->mode = exists ? (st.st_mode & 07777) : defaultMode();
    e->fd = makeTemp(path, e->temp);
    if (e->fd < 0) {
        const int err = errno;
        e->temp.clear();
        fail(what, path, err);
    }
    e->sink = std::make_unique<OutputSink>(e->fd, what, path);
    m_entries.push_back(std::move(e));
    return *m_entries.back()->sink;
}

void StagedFiles::commit()
{
    for (auto& e : m_entries) {
        e->sink->flush();
        if (::fchmod(e->fd, e->mode) != 0)
            fail(e->what, e->target, errno);
        if (::fsync(e->fd) != 0)
            fail(e->what, e->target, errno);
        const int fd = e->fd;
        e->fd = -1;
        if (::close(fd) != 0)
            fail(e->what, e->target, errno);
    }

    // Keep the old targets reachable until every rename has worked, so a
    // failure in the middle can put the first ones back.
    for (auto& e : m_entries) {
        if (!e->existed)
            continue;
        std::string name;
        const int fd = makeTemp(e->target, name);
        if (fd < 0)
            continue;
        ::close(fd);
        ::unlink(name.c_str());
        if (::link(e->target.c_str(), name.c_str()) == 0)
            e->backup = name;
    }

    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        auto& e = *m_entries[i];
        if (::rename(e.temp.c_str(), e.target.c_str()) != 0) {
            const int err = errno;
            for (std::size_t j = 0; j < i; ++j) {
                auto& r = *m_entries[j];
                if (!r.backup.empty()) {
                    if (::rename(r.backup.c_str(), r.target.c_str()) == 0)
                        r.backup.clear();
                } else if (!r.existed) {
                    ::unlink(r.target.c_str());
                }
            }
            fail(e.what, e.target, err);
        }
        e.temp.clear();
    }
}

void writeFilesAtomically(const std::vector<OutputFile>& files)
{
    StagedFiles set;
    for (const auto& f : files)
        f.produce(set.add(f.path, f.what));
    set.commit();
}

} // namespace rastolin
