/*
 * Reads report bytes from a file, a pipe or standard input, and guards against cut results and
 * lines too long for memory. The ReportFile constructor settles which descriptor is read and who
 * closes it; readText then delivers text until the end or a NUL, counting each byte in m_offset,
 * and at the end checkWhole compares that count with the file's size. Input that must be read
 * twice goes through spoolStandardInput first, whose descriptor is handed to the second
 * constructor. The line limits share one memory figure, measured on first use and then kept.
 */
#include "core/ReportFile.h"

#include "core/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace rastolin {

namespace {

std::function<void(std::uint64_t)> g_onRead;
// 0 means not measured yet; lineMemoryLimit fills it in.
std::uint64_t g_memoryLimit = 0;

// read() that is not cut short by a signal.
ssize_t readSome(int fd, char* buf, std::size_t n)
{
    ssize_t got;
    do
        got = ::read(fd, buf, n);
    while (got < 0 && errno == EINTR);
    return got;
}

// Closes the descriptor on every way out of readWholeFile. A returned errno is copied before this
// destructor runs, so close() cannot change it.
struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string named(const std::string& path) { return path == "-" ? "Die Standardeingabe" : "Die Datei „" + path + "“"; }

[[noreturn]] void throwCannotRead(const std::string& path, int err)
{
    throw LoadError(named(path) + " kann nicht gelesen werden: " + describeErrno(err) + ".");
}

// offset is the file position of bytes[0], and nulAt that of the NUL which ended the text. With
// offset 5000, a letter at bytes[7] is reported at position 5007.
void checkPadding(const std::string& path, const char* bytes, std::size_t n, std::uint64_t nulAt,
                  std::uint64_t offset)
{
    for (std::size_t k = 0; k < n; ++k)
        if (bytes[k] != '\0' && bytes[k] != '\x1a')
            throw TextAfterNulError(named(path) + " enthält nach einem NUL-Byte an Byte-Position "
                                    + std::to_string(nulAt) + " weiteren Text (ab Byte-Position "
                                    + std::to_string(offset + k)
                                    + "), der sonst verloren ginge. Es wurde nichts umgewandelt.");
}

std::uint64_t usableMemory()
{
    // Starts from the physical memory and only ever lowers it: by the soft resource limits, then
    // by the control group.
    std::uint64_t m = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES))
                      * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    for (const int res : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit rl {};
        if (::getrlimit(res, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
            m = std::min<std::uint64_t>(m, rl.rlim_cur);
    }
    std::ifstream cgroup("/sys/fs/cgroup/memory.max");
    std::uint64_t limit = 0;
    // Without a limit the file holds the word "max", which does not parse as a number, so m stays
    // as it is.
    if (cgroup >> limit && limit > 0)
        m = std::min(m, limit);
    return m;
}

std::string megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

} // namespace

namespace faults {
void onReportRead(std::function<void(std::uint64_t)> hook) { g_onRead = std::move(hook); }
void setLineMemoryLimit(std::uint64_t bytes) { g_memoryLimit = bytes; }
} // namespace faults

std::uint64_t lineMemoryLimit()
{
    if (!g_memoryLimit)
        g_memoryLimit = usableMemory() / 2;
    return g_memoryLimit;
}

void checkLineLength(std::size_t n)
{
    // The 32-bit bound is tested first, so a line beyond both bounds gets the message about 4 GB.
    if (n > std::numeric_limits<std::uint32_t>::max())
        throw Error("Eine Zeile ist länger als 4 GB; so lange Zeilen kann Rastolin nicht verarbeiten.");
    if (n > lineMemoryLimit())
        throw Error("Eine Zeile des Berichts braucht mehr als die Hälfte des verfügbaren Speichers ("
                    + megabytes(lineMemoryLimit()) + "); so lange Zeilen kann Rastolin nicht verarbeiten.");
}

std::uint64_t longestLineAllowed()
{
    return std::min<std::uint64_t>(lineMemoryLimit(), std::numeric_limits<std::uint32_t>::max());
}

void checkLineLength(std::uint64_t n, std::uint64_t lineNumber)
{
    // The usual case leaves before any message text is built. Past it, at least one bound is
    // broken: with a memory limit of 2 GB, a line of 3 GB fails by memory and one of 5 GB by the 4
    // GB message.
    if (n <= longestLineAllowed())
        return;
    const std::string line = "Zeile " + std::to_string(lineNumber) + " des Berichts";
    if (n > std::numeric_limits<std::uint32_t>::max())
        throw Error(line + " ist länger als 4 GB; so lange Zeilen kann Rastolin nicht verarbeiten.");
    throw Error(line + " braucht mehr als die Hälfte des verfügbaren Speichers (" + megabytes(lineMemoryLimit())
                    + "); so lange Zeilen kann Rastolin nicht verarbeiten.");
}

int readWholeFile(const std::string& path, std::string& data, std::size_t atMost)
{
    data.clear();
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0)
        return errno;
    // Opening a directory for reading succeeds, so it has to be recognised here.
    struct stat st {};
    if (::fstat(f.fd, &st) == 0 && S_ISDIR(st.st_mode))
        return EISDIR;
    std::size_t have = 0;
    // One byte more than the file holds, so that the read which finds its
    // end needs no bigger buffer (a file that grows meanwhile still gets one).
    data.resize(std::min(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 0, atMost));
    while (have < atMost) {
        // The buffer must have room before each read: a read of zero bytes returns 0 and would
        // pass for the end of the file. A file that tells no size starts with an empty buffer,
        // which grows to 64 KB and then doubles, up to atMost.
        if (have == data.size())
            data.resize(std::min(std::max<std::size_t>(data.size() * 2, 1 << 16), atMost));
        const ssize_t n = readSome(f.fd, data.data() + have, data.size() - have);
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    // Cuts off the unused room, so that data holds just the bytes read.
    data.resize(have);
    return 0;
}

ReportFile::ReportFile(std::string path) : ReportFile(std::move(path), -1) {}

ReportFile::ReportFile(std::string path, int fd) : m_path(std::move(path))
{
    // A descriptor passed in wins over the path, which then serves only for messages. Neither it
    // nor standard input is closed by this object.
    if (fd >= 0) {
        m_fd = fd;
        m_ownsFd = false;
    } else if (m_path == "-") {
        m_fd = 0;
        m_ownsFd = false;
    } else {
        m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            throwCannotRead(m_path, errno);
    }
    struct stat st {};
    const int err = ::fstat(m_fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    // A terminal on standard input is someone typing; any other device is no report.
    const bool device = (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) && !(m_path == "-" && ::isatty(m_fd));
    // A constructor that throws never reaches the destructor, so an own descriptor is closed here.
    // err was taken before that, since close() may change errno.
    if (err || device) {
        if (m_ownsFd)
            ::close(m_fd);
        if (err)
            throwCannotRead(m_path, err);
        throw LoadError(named(m_path)
                        + " ist ein Gerät, kein Bericht; gelesen werden Dateien, Pipes und die Standardeingabe.");
    }
    m_regular = S_ISREG(st.st_mode);
    m_size = m_regular && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

FileIdentity ReportFile::identity() const
{
    // Asks the open descriptor, not the path, so the answer stays about the file being read even
    // if another has taken its name.
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        throwCannotRead(m_path, errno);
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

int spoolStandardInput()
{
    const char* dir = std::getenv("TMPDIR");
    const std::string folder = dir && *dir ? dir : "/tmp";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files: tmpfile() unlinks its file at once.
        if (std::FILE* f = std::tmpfile()) {
            // The duplicate keeps the unlinked file alive after fclose() has closed the original
            // descriptor.
            fd = ::fcntl(::fileno(f), F_DUPFD_CLOEXEC, 0);
            std::fclose(f);
        }
    }
    // Always throws; the int return type only lets callers write "return fail(...)". err is passed
    // by value, so the close() cannot disturb it.
    auto fail = [&](int err) -> int {
        if (fd >= 0)
            ::close(fd);
        throw LoadError("Die Standardeingabe kann nicht zwischengespeichert werden (" + folder
                        + "): " + describeErrno(err) + ".");
    };
    if (fd < 0)
        return fail(errno);
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = readSome(0, buf.data(), buf.size());
        if (n < 0)
            return fail(errno);
        if (n == 0)
            break;
        // write() may take fewer bytes than offered, so the rest is offered again; an interrupted
        // write is simply repeated.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, buf.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno != EINTR)
                return fail(errno);
            if (w > 0)
                done += w;
        }
    }
    // Writing left the offset at the end, and a ReportFile reads a descriptor from where it
    // stands.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return fail(errno);
    // The caller owns the descriptor from here on and must close it, as ReportFile leaves it open.
    return fd;
}

ReportFile::~ReportFile()
{
    if (m_ownsFd)
        ::close(m_fd);
}

void ReportFile::checkWhole()
{
    if (!m_regular)
        return;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        throwCannotRead(m_path, errno);
    const std::uint64_t now = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    if (m_size == 0 && now == 0)
        return; // a file of the kernel's (/proc) tells no size
    // Opened at 100 bytes, read 100, now 120: passes, the file has grown. Opened at 100 and read
    // 80, or read 150 and now 120: both throw.
    if (m_offset < m_size || now < m_offset)
        throw LoadError(named(m_path) + " ist beim Lesen kürzer geworden (" + std::to_string(m_size)
                        + " Bytes beim Öffnen, " + std::to_string(m_offset) + " gelesen, jetzt "
                        + std::to_string(now) + "). Es wurde nichts geschrieben.");
}

// n must be at least 1, since a read of zero bytes returns 0 and would be taken for the end.
std::size_t ReportFile::readText(char* buf, std::size_t n)
{
    if (m_ended)
        return 0;
    const ssize_t got = readSome(m_fd, buf, n);
    if (got < 0)
        throwCannotRead(m_path, errno);
    if (got == 0) {
        m_ended = true;
        checkWhole();
        return 0;
    }
    const std::size_t size = static_cast<std::size_t>(got);
    const void* nul = std::memchr(buf, '\0', size);
    if (!nul) {
        m_offset += size;
        if (g_onRead)
            g_onRead(m_offset);
        return size;
    }
    // With "abc" and two NULs read at offset 1000, at is 3 and nulAt 1003; the caller gets the 3
    // bytes before the NUL. A NUL in first place gives 0, the same answer as the end.
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nul) - buf);
    const std::uint64_t nulAt = m_offset + at;
    checkPadding(m_path, buf + at, size - at, nulAt, nulAt);
    m_offset += size;
    // Padding after a NUL is only looked at, never kept: a buffer of the
    // size the spooled standard input uses reads it quickly enough, and a
    // megabyte made ready for a few bytes of padding costs more than it saves.
    std::vector<char> rest(1 << 16);
    // Reads to the real end before the last text is returned, so text after the NUL throws before
    // the caller takes the report as complete.
    for (;;) {
        const ssize_t more = readSome(m_fd, rest.data(), rest.size());
        if (more < 0)
            throwCannotRead(m_path, errno);
        if (more == 0)
            break;
        checkPadding(m_path, rest.data(), static_cast<std::size_t>(more), nulAt, m_offset);
        m_offset += static_cast<std::uint64_t>(more);
    }
    m_ended = true;
    checkWhole();
    return at;
}

} // namespace rastolin
