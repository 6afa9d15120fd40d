#include "core/AtomicWrite.h"

#include "core/Errors.h"
#include "core/Signals.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h> // sync_file_range and O_TMPFILE need _GNU_SOURCE, which g++ defines
#include <random>
#include <tuple>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rastolin {

namespace {

std::optional<std::uint64_t> g_failAfter;
std::atomic<std::uint64_t> g_totalWritten = 0;
std::size_t g_sinkBuffer = 1 << 20;
std::function<void(std::uint64_t)> g_onWrite;
std::function<void(std::size_t)> g_onCommitStep;
std::optional<int> g_failSyncs;
bool g_refuseThreads = false;
bool g_named = false;

constexpr const char* kTempPrefix = ".rastolin-";
constexpr const char* kJournalName = ".rastolin-journal";
constexpr std::string_view kJournalMagic = "rastolin journal 1\n";

[[noreturn]] void failWith(const std::string& what, const std::string& path, const std::string& reason,
                           bool removing = false)
{
    throw WriteError(what + " „" + path + "“ kann nicht " + (removing ? "entfernt" : "geschrieben")
                     + " werden: " + reason + ".");
}

[[noreturn]] void fail(const std::string& what, const std::string& path, int err, bool removing = false)
{
    failWith(what, path, describeErrno(err), removing);
}

std::string dirOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string join(const std::string& dir, const std::string& name)
{
    return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        return path;
    return join(cwd, path);
}

// The file a path finally names: its symbolic links followed, even to a file
// that is not there yet. 0 or the errno.
int resolve(const std::string& path, std::string& real)
{
    real = absolute(path);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(real.c_str(), &st) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(real.c_str(), link.data(), link.size());
        if (n < 0)
            return errno;
        link.resize(static_cast<std::size_t>(n));
        real = link[0] == '/' ? link : join(dirOf(real), link);
    }
    return ELOOP;
}

mode_t defaultMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool inGroup(gid_t gid)
{
    if (gid == ::getegid())
        return true;
    gid_t groups[NGROUPS_MAX];
    const int n = ::getgroups(NGROUPS_MAX, groups);
    return std::find(groups, groups + std::max(n, 0), gid) != groups + std::max(n, 0);
}

// Why the user may not replace the file, or nullptr. Root is held to the mode
// bits too: a file nobody may write is one its owner meant to keep.
const char* refusal(const struct stat& file, const struct stat& dir)
{
    const uid_t me = ::geteuid();
    if ((dir.st_mode & S_ISVTX) && file.st_uid != me)
        return "die Datei gehört einem anderen Benutzer, und der Ordner erlaubt nur ihm, sie zu ersetzen";
    mode_t bits = S_IWOTH;
    if (me == 0)
        bits = S_IWUSR | S_IWGRP | S_IWOTH;
    else if (file.st_uid == me)
        bits = S_IWUSR;
    else if (inGroup(file.st_gid))
        bits = S_IWGRP;
    return (file.st_mode & bits) ? nullptr : "die Datei ist schreibgeschützt";
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string randomName(const std::string& dir)
{
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 rng(std::random_device{}() ^ (static_cast<std::uint64_t>(::getpid()) << 32));
    std::string name = kTempPrefix;
    for (int i = 0; i < 6; ++i)
        name += chars[rng() % 62];
    return join(dir, name);
}

// Gives a file a fresh temporary name in dir through makeLink; the name, or
// empty with errno set.
std::string linkFresh(const std::string& dir, const std::function<int(const std::string&)>& makeLink)
{
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = randomName(dir);
        if (makeLink(name) == 0)
            return name;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

bool isTempName(const char* name)
{
    const std::size_t prefix = std::strlen(kTempPrefix);
    if (std::strncmp(name, kTempPrefix, prefix) != 0 || std::strlen(name) != prefix + 6)
        return false;
    for (const char* p = name + prefix; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

struct FolderLock {
    int fd;
    explicit FolderLock(int f) : fd(f)
    {
        // A folder we may not open for reading (write and search only) cannot
        // be locked; jobs there do without.
        while (fd >= 0 && ::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock()
    {
        if (fd >= 0)
            ::flock(fd, LOCK_UN);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
};

int openFolder(const std::string& dir) { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// One target of a commit as the journal records it.
struct Record {
    char op;      // 'W' put temp in place of target, 'R' remove target
    bool existed; // target was there before the commit
    std::string target, temp, backup;
};

std::string journalText(char mode, const std::vector<Record>& records)
{
    std::string t(kJournalMagic);
    t += mode;
    t += '\n';
    for (const auto& r : records) {
        t += r.op;
        t += r.existed ? '1' : '0';
        for (const auto* s : {&r.target, &r.temp, &r.backup}) {
            t += *s;
            t += '\0';
        }
    }
    return t;
}

bool parseJournal(const std::string& t, char& mode, std::vector<Record>& records)
{
    if (t.compare(0, kJournalMagic.size(), kJournalMagic) != 0 || t.size() < kJournalMagic.size() + 2)
        return false;
    mode = t[kJournalMagic.size()];
    std::size_t p = kJournalMagic.size() + 2;
    while (p < t.size()) {
        if (p + 2 > t.size())
            return false;
        Record r{t[p], t[p + 1] == '1', {}, {}, {}};
        p += 2;
        for (auto* s : {&r.target, &r.temp, &r.backup}) {
            const auto nul = t.find('\0', p);
            if (nul == std::string::npos)
                return false;
            s->assign(t, p, nul - p);
            p = nul + 1;
        }
        records.push_back(std::move(r));
    }
    return mode == 'F' || mode == 'U';
}

// Written beside the targets before the first of them changes, so that a
// process killed in the middle leaves enough to finish or undo the commit.
int writeJournal(const std::string& dir, int dirFd, char mode, const std::vector<Record>& records)
{
    const std::string text = journalText(mode, records);
    std::string name = join(dir, std::string(kTempPrefix) + "XXXXXX");
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    std::size_t done = 0;
    int err = 0;
    while (done < text.size() && !err) {
        const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno != EINTR)
            err = errno;
        else if (w > 0)
            done += static_cast<std::size_t>(w);
    }
    if (!err && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && ::rename(name.c_str(), join(dir, kJournalName).c_str()) != 0)
        err = errno;
    if (err) {
        ::unlink(name.c_str());
        return err;
    }
    if (dirFd >= 0)
        ::fsync(dirFd);
    return 0;
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
           && sa.st_ino == sb.st_ino;
}

// Puts every target in place. Safe to run again on a commit it has partly
// done: what is done already is skipped. Returns the index of the record that
// failed, with err set, or -1.
long rollForward(const std::vector<Record>& records, int& err, bool hooks = false)
{
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        if (r.op == 'W') {
            if (exists(r.temp) && ::rename(r.temp.c_str(), r.target.c_str()) != 0) {
                err = errno;
                return static_cast<long>(i);
            }
        } else if ((r.backup.empty() ? exists(r.target) : sameFile(r.target, r.backup))
                   && ::unlink(r.target.c_str()) != 0 && errno != ENOENT) {
            err = errno;
            return static_cast<long>(i);
        }
        if (hooks && g_onCommitStep)
            g_onCommitStep(i + 1);
    }
    return -1;
}

// Puts every old target back; also safe to run again.
void rollBack(const std::vector<Record>& records)
{
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const Record& r = *it;
        if (r.op == 'W' && exists(r.temp))
            ::unlink(r.temp.c_str());
        else if (!r.backup.empty() && exists(r.backup))
            ::rename(r.backup.c_str(), r.target.c_str());
        else if (r.op == 'W' && !r.existed)
            ::unlink(r.target.c_str());
    }
}

void syncFolders(const std::vector<Record>& records)
{
    std::vector<std::string> dirs;
    for (const auto& r : records)
        dirs.push_back(dirOf(r.target));
    std::sort(dirs.begin(), dirs.end());
    dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
    for (const auto& d : dirs) {
        const int fd = openFolder(d);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

void dropBackups(const std::vector<Record>& records)
{
    for (const auto& r : records)
        if (!r.backup.empty())
            ::unlink(r.backup.c_str());
}

// With the folder locked: finishes what a killed commit left, then removes
// temporary files whose process is gone. Live ones are locked by their
// process, so a lock that can be taken marks a leftover.
void repairLocked(const std::string& dir, int dirFd)
{
    const std::string journal = join(dir, kJournalName);
    std::string text;
    if (const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); fd >= 0) {
        char buf[65536];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                text.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
        char mode = 0;
        std::vector<Record> records;
        if (parseJournal(text, mode, records)) {
            int err = 0;
            if (mode == 'U' || rollForward(records, err) >= 0) {
                writeJournal(dir, dirFd, 'U', records);
                rollBack(records);
            }
            syncFolders(records);
            dropBackups(records);
        }
        ::unlink(journal.c_str());
        if (dirFd >= 0)
            ::fsync(dirFd);
    }

    if (dirFd < 0)
        return;
    const int scanFd = ::dup(dirFd);
    DIR* d = scanFd >= 0 ? ::fdopendir(scanFd) : nullptr;
    if (!d) {
        if (scanFd >= 0)
            ::close(scanFd);
        return;
    }
    ::rewinddir(d);
    while (const dirent* e = ::readdir(d)) {
        if (!isTempName(e->d_name))
            continue;
        const int fd = ::openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(d);
}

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
void onCommitStep(std::function<void(std::size_t)> hook) { g_onCommitStep = std::move(hook); }
void useNamedTemporaries(bool named) { g_named = named; }
} // namespace faults

// A thread that runs one job whenever it is asked, and keeps the first
// failure for whoever waits for it. Asks made while the job runs give one
// more run, not one each.
class OutputSink::Worker {
public:
    explicit Worker(std::function<void()> job) : m_job(std::move(job)), m_thread([this] { run(); }) {}
    ~Worker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    void ask()
    {
        {
            std::lock_guard lock(m_mutex);
            m_wanted = true;
        }
        m_changed.notify_all();
    }
    // Until no run is wanted or running; throws the first failure.
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_wanted && !m_busy; });
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // What was asked before the stop still runs: a buffer handed off
            // is written.
            m_changed.wait(lock, [&] { return m_wanted || m_stop; });
            if (!m_wanted)
                return;
            m_wanted = false;
            m_busy = true;
            lock.unlock();
            std::exception_ptr error;
            try {
                m_job();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            if (error && !m_error)
                m_error = error;
            m_busy = false;
            m_changed.notify_all();
        }
    }

    std::function<void()> m_job;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_wanted = false;
    bool m_busy = false;
    bool m_stop = false;
    std::exception_ptr m_error;
    std::thread m_thread; // last: it starts once everything above is there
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
    m_syncer = std::make_unique<Worker>([this] {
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

struct StagedFiles::Folder {
    std::string path; // absolute
    int fd = -1;      // -1 where the folder cannot be opened for reading
    dev_t dev = 0;
    ino_t ino = 0;
    ~Folder()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct StagedFiles::Entry {
    std::string shown; // the path as given, for messages
    std::string what;
    std::string real; // the file replaced: absolute, its symbolic links followed
    Folder* folder = nullptr;
    bool remove = false;
    mode_t mode = 0;
    int fd = -1;
    std::string temp; // once the temporary file has a name
    int slot = -1;
    std::string backup;
    bool existed = false;
    std::unique_ptr<OutputSink> sink;
};

StagedFiles::StagedFiles() = default;

StagedFiles::~StagedFiles()
{
    for (auto& e : m_entries) {
        // Its writer must be done with the descriptor before it is closed.
        e->sink.reset();
        if (e->fd >= 0)
            ::close(e->fd);
        if (!e->temp.empty())
            ::unlink(e->temp.c_str());
        unregisterTemporary(e->slot);
        if (!e->backup.empty())
            ::unlink(e->backup.c_str());
    }
}

StagedFiles::Folder& StagedFiles::folderFor(const std::string& dir, const std::string& what, const std::string& shown)
{
    for (auto& f : m_folders)
        if (f->path == dir)
            return *f;
    auto f = std::make_unique<Folder>();
    f->path = dir;
    f->fd = openFolder(dir);
    struct stat st {};
    if ((f->fd >= 0 ? ::fstat(f->fd, &st) : ::stat(dir.c_str(), &st)) != 0)
        fail(what, shown, errno);
    if (!S_ISDIR(st.st_mode))
        fail(what, shown, ENOTDIR);
    f->dev = st.st_dev;
    f->ino = st.st_ino;
    {
        FolderLock lock(f->fd);
        repairLocked(dir, f->fd);
    }
    m_folders.push_back(std::move(f));
    return *m_folders.back();
}

StagedFiles::Entry& StagedFiles::prepare(const std::string& path, const std::string& what, bool remove)
{
    if (path.empty() || path.back() == '/')
        fail(what, path, EISDIR, remove);
    auto e = std::make_unique<Entry>();
    e->shown = path;
    e->what = what;
    e->remove = remove;
    if (const int err = resolve(path, e->real))
        fail(what, path, err, remove);

    struct stat st {};
    const bool there = ::stat(e->real.c_str(), &st) == 0;
    if (there && S_ISDIR(st.st_mode))
        fail(what, path, EISDIR, remove);
    if (there && !S_ISREG(st.st_mode))
        failWith(what, path, "das ist keine gewöhnliche Datei", remove);
    e->folder = &folderFor(dirOf(e->real), what, path);
    if (there) {
        struct stat dir {};
        if (::stat(e->folder->path.c_str(), &dir) == 0)
            if (const char* why = refusal(st, dir))
                failWith(what, path, why, remove);
    }
    e->mode = there ? (st.st_mode & 07777) : defaultMode();
    m_entries.push_back(std::move(e));
    return *m_entries.back();
}

OutputSink& StagedFiles::add(const std::string& path, const std::string& what)
{
    Entry& e = prepare(path, what, false);
    const Folder& f = *e.folder;
    if (!g_named && ::access("/proc/self/fd", X_OK) == 0) {
        e.fd = ::open(f.path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (e.fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            fail(what, path, errno);
    }
    if (e.fd < 0) {
        // A named file: created, locked against the next job's clean-up and
        // registered for the signal handler before any other job may look.
        FolderLock lock(f.fd);
        SignalBlock block;
        std::string name = join(f.path, std::string(kTempPrefix) + "XXXXXX");
        e.fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (e.fd < 0)
            fail(what, path, errno);
        e.temp = name;
        e.slot = registerTemporary(name);
    }
    ::flock(e.fd, LOCK_EX | LOCK_NB);
    e.sink = std::make_unique<OutputSink>(e.fd, what, path);
    return *e.sink;
}

void StagedFiles::removeAtCommit(const std::string& path, const std::string& what) { prepare(path, what, true); }

void StagedFiles::discard(const OutputSink& sink)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        Entry& e = **it;
        if (e.sink.get() != &sink)
            continue;
        e.sink.reset();
        if (e.fd >= 0)
            ::close(e.fd);
        if (!e.temp.empty())
            ::unlink(e.temp.c_str());
        unregisterTemporary(e.slot);
        m_entries.erase(it);
        return;
    }
}

void StagedFiles::commit()
{
    for (auto& e : m_entries) {
        if (e->remove)
            continue;
        e->sink->flush();
        if (::fchmod(e->fd, e->mode) != 0)
            fail(e->what, e->shown, errno);
        if (::fsync(e->fd) != 0)
            fail(e->what, e->shown, errno);
    }

    std::vector<Folder*> folders;
    for (auto& f : m_folders)
        folders.push_back(f.get());
    std::sort(folders.begin(), folders.end(),
              [](const Folder* a, const Folder* b) { return std::tie(a->dev, a->ino) < std::tie(b->dev, b->ino); });
    std::vector<std::unique_ptr<FolderLock>> locks;
    for (Folder* f : folders)
        locks.push_back(std::make_unique<FolderLock>(f->fd));
    SignalBlock block;

    std::vector<Record> records;
    std::size_t changes = 0;
    for (auto& e : m_entries) {
        if (!e->remove && e->temp.empty()) {
            const std::string proc = "/proc/self/fd/" + std::to_string(e->fd);
            const int fd = e->fd;
            e->temp = linkFresh(e->folder->path, [&](const std::string& name) {
                if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                    return 0;
                return errno == EEXIST ? -1 : ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
            });
            if (e->temp.empty())
                fail(e->what, e->shown, errno);
        }
        if (e->fd >= 0) {
            const int fd = e->fd;
            e->fd = -1;
            if (::close(fd) != 0)
                fail(e->what, e->shown, errno, e->remove);
        }
        struct stat st {};
        e->existed = ::lstat(e->real.c_str(), &st) == 0;
        if (!e->remove || e->existed)
            ++changes;
    }
    // One rename or removal is all or nothing by itself; only a set of them
    // needs a way back and a journal.
    const bool single = changes <= 1;
    for (auto& e : m_entries) {
        // Keep the old target reachable until the commit is over, so that it
        // can be put back.
        if (e->existed && !single) {
            // Without hard links (FAT, some network file systems) the commit
            // can still go forward, only not be undone.
            e->backup = linkFresh(e->folder->path,
                                  [&](const std::string& name) { return ::link(e->real.c_str(), name.c_str()); });
            if (e->backup.empty() && errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
                fail(e->what, e->shown, errno, e->remove);
        }
        if (!e->remove || e->existed)
            records.push_back({e->remove ? 'R' : 'W', e->existed, e->real, e->temp, e->backup});
    }
    if (records.empty())
        return;

    Entry& first = *m_entries.front();
    const std::string journal = join(first.folder->path, kJournalName);
    if (!single)
        if (const int err = writeJournal(first.folder->path, first.folder->fd, 'F', records))
            fail(first.what, first.shown, err);

    int err = 0;
    const long failed = rollForward(records, err, true);
    if (failed >= 0) {
        if (!single)
            writeJournal(first.folder->path, first.folder->fd, 'U', records);
        rollBack(records);
        syncFolders(records);
        if (!single) {
            dropBackups(records);
            ::unlink(journal.c_str());
        }
        for (auto& e : m_entries)
            e->backup.clear();
        const Record& r = records[static_cast<std::size_t>(failed)];
        for (auto& e : m_entries)
            if (e->real == r.target)
                fail(e->what, e->shown, err, e->remove);
        fail(first.what, first.shown, err);
    }
    syncFolders(records);
    if (!single) {
        dropBackups(records);
        ::unlink(journal.c_str());
    }
    for (auto& e : m_entries) {
        e->temp.clear();
        e->backup.clear();
        unregisterTemporary(e->slot);
        e->slot = -1;
    }
}

void writeFilesAtomically(const std::vector<OutputFile>& files)
{
    StagedFiles set;
    for (const auto& f : files)
        f.produce(set.add(f.path, f.what));
    set.commit();
}

void repairFolder(const std::string& folder)
{
    const std::string dir = absolute(folder);
    const int fd = openFolder(dir);
    {
        FolderLock lock(fd);
        repairLocked(dir, fd);
    }
    if (fd >= 0)
        ::close(fd);
}

} // namespace rastolin
