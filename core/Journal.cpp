#include "core/Journal.h"

#include "core/Targets.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rastolin {

using targets::dirOf;
using targets::join;

namespace journal {

namespace {

constexpr const char* kTempPrefix = ".rastolin-";
constexpr const char* kJournalName = ".rastolin-journal";
constexpr const char* kLockName = ".rastolin-lock";
constexpr std::string_view kJournalMagic = "rastolin journal 1\n";
// What the journal says the next repair is to do.
constexpr char kForward = 'F';
constexpr char kUndo = 'U';

std::function<void(const std::string&)> g_onFolderSync;

// Makes the folder's entries (names created, renamed, removed) last.
void syncFolder(int dirFd, const std::string& dir)
{
    if (dirFd < 0)
        return;
    if (g_onFolderSync)
        g_onFolderSync(dir);
    ::fsync(dirFd);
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

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Whether a target is still the file its backup was linked from; the entries
// themselves are compared, links not followed.
bool sameEntry(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
           && sa.st_ino == sb.st_ino;
}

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
    return mode == kForward || mode == kUndo;
}

std::string readAll(int fd)
{
    std::string text;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(buf, static_cast<std::size_t>(n));
    return text;
}

// Written beside the targets before the first of them changes, so that a
// process killed in the middle leaves enough to finish or undo the commit.
int writeJournal(const std::string& dir, int dirFd, char mode, const std::vector<Record>& records)
{
    const std::string text = journalText(mode, records);
    std::string name = tempPattern(dir);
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
    syncFolder(dirFd, dir);
    return 0;
}

// Puts every target in place. Safe to run again on a commit it has partly
// done: what is done already is skipped. Returns the index of the record that
// failed, with err set, or -1.
long rollForward(const std::vector<Record>& records, int& err, const std::function<void(std::size_t)>& onStep)
{
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        if (r.op == 'W') {
            if (exists(r.temp) && ::rename(r.temp.c_str(), r.target.c_str()) != 0) {
                err = errno;
                return static_cast<long>(i);
            }
        } else if ((r.backup.empty() ? exists(r.target) : sameEntry(r.target, r.backup))
                   && ::unlink(r.target.c_str()) != 0 && errno != ENOENT) {
            err = errno;
            return static_cast<long>(i);
        }
        if (onStep)
            onStep(i + 1);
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
        syncFolder(fd, d);
        if (fd >= 0)
            ::close(fd);
    }
}

void dropBackups(const std::vector<Record>& records)
{
    for (const auto& r : records)
        if (!r.backup.empty())
            ::unlink(r.backup.c_str());
}

// Once the records are all in place or all back: makes that last, and
// removes what served only the way back.
void settle(const std::vector<Record>& records, const std::string& journal)
{
    syncFolders(records);
    if (journal.empty())
        return;
    dropBackups(records);
    ::unlink(journal.c_str());
}

// Live temporary files are locked by their process, so a lock that can be
// taken marks a leftover.
void removeLeftovers(int dirFd)
{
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

int openFolder(const std::string& dir) { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

FolderLock::FolderLock(const std::string& dir) : m_path(join(dir, kLockName))
{
    for (;;) {
        // Opened without O_CREAT first: a folder shared with the sticky bit
        // refuses O_CREAT on another user's file (protected_regular).
        m_fd = ::open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0 && errno == ENOENT) {
            m_fd = ::open(m_path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0444);
            if (m_fd < 0 && errno == EEXIST)
                continue;
            // Whoever shares the folder must be able to open it, whatever the umask.
            if (m_fd >= 0)
                ::fchmod(m_fd, 0444);
        }
        if (m_fd < 0) {
            m_err = errno;
            if (::access(dir.c_str(), W_OK | X_OK) != 0)
                m_err = 0;
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0)
            if (errno != EINTR) {
                m_err = errno;
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        // The holder before removed the file it held: locked, but no longer
        // the folder's lock.
        struct stat held {}, named {};
        if (::fstat(m_fd, &held) == 0 && ::lstat(m_path.c_str(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino)
            return;
        ::close(m_fd);
    }
}

FolderLock::~FolderLock()
{
    if (m_fd < 0)
        return;
    ::unlink(m_path.c_str());
    ::close(m_fd);
}

std::string tempPattern(const std::string& dir) { return join(dir, std::string(kTempPrefix) + "XXXXXX"); }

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

void repairLocked(const std::string& dir, int dirFd)
{
    const std::string journal = join(dir, kJournalName);
    if (const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); fd >= 0) {
        const std::string text = readAll(fd);
        ::close(fd);
        char mode = 0;
        std::vector<Record> records;
        if (parseJournal(text, mode, records)) {
            int err = 0;
            if (mode == kUndo || rollForward(records, err, {}) >= 0) {
                writeJournal(dir, dirFd, kUndo, records);
                rollBack(records);
            }
            settle(records, journal);
        } else {
            ::unlink(journal.c_str());
        }
        syncFolder(dirFd, dir);
    }
    if (dirFd >= 0)
        removeLeftovers(dirFd);
}

Outcome commitRecords(const std::vector<Record>& records, const std::string& dir, int dirFd,
                      const CommitOptions& options)
{
    const bool undoable = options.journalled && std::all_of(records.begin(), records.end(), [](const Record& r) {
        return !r.existed || !r.backup.empty();
    });
    // Without a way back the other transaction goes first: should a rename
    // fail after it, the message can still say which side holds what.
    if (options.alongside && !undoable)
        options.alongside();
    const bool waits = options.alongside && undoable;
    const std::string journal = options.journalled ? join(dir, kJournalName) : std::string();
    if (options.journalled)
        if (const int err = writeJournal(dir, dirFd, waits ? kUndo : kForward, records))
            return {err, -1};
    Outcome out;
    out.failed = rollForward(records, out.err, options.onStep);
    if (out.failed >= 0) {
        if (options.journalled && !waits)
            writeJournal(dir, dirFd, kUndo, records);
        rollBack(records);
    } else if (waits) {
        // Its verdict is known; all that is left is its COMMIT. Where that is
        // carried out once sent, a process killed from here on has most
        // likely committed, and the journal keeps the files. Where the
        // journal cannot be turned, it still undoes them.
        const bool kept = options.alongsideOutlivesUs && writeJournal(dir, dirFd, kForward, records) == 0;
        try {
            options.alongside();
        } catch (...) {
            if (kept)
                writeJournal(dir, dirFd, kUndo, records);
            rollBack(records);
            settle(records, journal);
            throw;
        }
        // Both are done.
        ::unlink(journal.c_str());
    }
    settle(records, journal);
    return out;
}

} // namespace journal

namespace faults {
void onFolderSync(std::function<void(const std::string& dir)> hook) { journal::g_onFolderSync = std::move(hook); }
} // namespace faults

void repairFolder(const std::string& folder)
{
    const std::string dir = targets::absolute(folder);
    const int fd = journal::openFolder(dir);
    {
        journal::FolderLock lock(dir);
        if (!lock.error())
            journal::repairLocked(dir, fd);
    }
    if (fd >= 0)
        ::close(fd);
}

} // namespace rastolin
