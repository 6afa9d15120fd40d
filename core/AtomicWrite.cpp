#include "core/AtomicWrite.h"

#include "core/Signals.h"
#include "core/Targets.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h> // O_TMPFILE needs _GNU_SOURCE, which g++ defines
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace rastolin {

using journal::FolderLock;
using journal::Record;
using targets::dirOf;
using targets::fail;

namespace {

std::function<void(std::size_t)> g_onCommitStep;
bool g_named = false;

} // namespace

namespace faults {
void onCommitStep(std::function<void(std::size_t)> hook) { g_onCommitStep = std::move(hook); }
void useNamedTemporaries(bool named) { g_named = named; }
} // namespace faults

struct StagedFiles::Folder {
    std::string path; // absolute
    std::string what, shown; // of the first file written there, for messages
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
    bool mustBeNew = false;
    std::unique_ptr<OutputSink> sink;
};

namespace {

using Entries = std::vector<std::unique_ptr<StagedFiles::Entry>>;

// Whether committing the entry changes anything on the disk.
bool changes(const StagedFiles::Entry& e) { return !e.remove || e.existed; }

// Every temporary file complete, with its target's mode, and on the disk.
void syncTemporaries(const Entries& entries)
{
    for (const auto& e : entries) {
        if (e->remove)
            continue;
        if (e->sink)
            e->sink->flush();
        if (::fchmod(e->fd, e->mode) != 0)
            fail(e->what, e->shown, errno);
        if (::fsync(e->fd) != 0)
            fail(e->what, e->shown, errno);
    }
}

// In the same order in every job, so that two jobs sharing folders never
// each hold a lock the other waits for.
std::vector<std::unique_ptr<FolderLock>> lockFolders(const std::vector<std::unique_ptr<StagedFiles::Folder>>& all)
{
    using Folder = StagedFiles::Folder;
    std::vector<Folder*> folders;
    for (auto& f : all)
        folders.push_back(f.get());
    std::sort(folders.begin(), folders.end(),
              [](const Folder* a, const Folder* b) { return std::tie(a->dev, a->ino) < std::tie(b->dev, b->ino); });
    std::vector<std::unique_ptr<FolderLock>> locks;
    for (Folder* f : folders) {
        locks.push_back(std::make_unique<FolderLock>(f->path));
        if (const int err = locks.back()->error())
            fail(f->what, f->shown, err);
    }
    return locks;
}

// Unnamed temporary files get a name beside their target, every descriptor
// is closed, and each entry learns whether its target is there.
void nameTemporaries(const Entries& entries)
{
    for (const auto& e : entries) {
        if (!e->remove && e->temp.empty()) {
            const std::string proc = "/proc/self/fd/" + std::to_string(e->fd);
            const int fd = e->fd;
            e->temp = journal::linkFresh(e->folder->path, [&](const std::string& name) {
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
        if (e->existed && e->mustBeNew)
            targets::failWith(e->what, e->shown,
                              "ein anderes Programm hat sie angelegt, während dieser Job lief; sie bleibt, wie sie ist");
    }
}

// What the commit does, target by target; with backups of the old targets
// unless it is a single change.
std::vector<Record> recordChanges(const Entries& entries, bool single)
{
    std::vector<Record> records;
    for (const auto& e : entries) {
        // Keep the old target reachable until the commit is over, so that it
        // can be put back.
        if (e->existed && !single) {
            // Without hard links (FAT, some network file systems) the commit
            // can still go forward, only not be undone.
            e->backup = journal::linkFresh(e->folder->path,
                                           [&](const std::string& name) { return ::link(e->real.c_str(), name.c_str()); });
            if (e->backup.empty() && errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
                fail(e->what, e->shown, errno, e->remove);
        }
        if (changes(*e))
            records.push_back({e->remove ? 'R' : 'W', e->existed, e->real, e->temp, e->backup});
    }
    return records;
}

// Throws for the entry whose record failed, every target as it was.
void putInPlace(const Entries& entries, const std::vector<Record>& records, bool single,
                const StagedFiles::Alongside& alongside)
{
    const StagedFiles::Entry& first = *entries.front();
    // The undoing puts the backups back or removes them.
    auto undone = [&] {
        for (const auto& e : entries)
            e->backup.clear();
    };
    journal::Outcome out;
    try {
        out = journal::commitRecords(records, first.folder->path, first.folder->fd,
                                     {.journalled = !single, .onStep = g_onCommitStep,
                                      .alongside = alongside.transaction,
                                      .alongsideOutlivesUs = alongside.outlivesUs});
    } catch (...) {
        undone();
        throw;
    }
    if (!out.err)
        return;
    if (out.failed < 0)
        fail(first.what, first.shown, out.err);
    undone();
    const Record& r = records[static_cast<std::size_t>(out.failed)];
    for (const auto& e : entries)
        if (e->real == r.target)
            fail(e->what, e->shown, out.err, e->remove);
    fail(first.what, first.shown, out.err);
}

// Its writer must be done with the descriptor before it is closed.
void dropTemporary(StagedFiles::Entry& e)
{
    e.sink.reset();
    if (e.fd >= 0)
        ::close(e.fd);
    if (!e.temp.empty())
        ::unlink(e.temp.c_str());
    unregisterTemporary(e.slot);
}

// The targets hold the new files now: nothing is left to remove.
void forgetTemporaries(const Entries& entries)
{
    for (const auto& e : entries) {
        e->temp.clear();
        e->backup.clear();
        unregisterTemporary(e->slot);
        e->slot = -1;
    }
}

} // namespace

StagedFiles::StagedFiles() = default;

StagedFiles::~StagedFiles()
{
    for (auto& e : m_entries) {
        dropTemporary(*e);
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
    f->fd = journal::openFolder(dir);
    struct stat st {};
    if ((f->fd >= 0 ? ::fstat(f->fd, &st) : ::stat(dir.c_str(), &st)) != 0)
        fail(what, shown, errno);
    if (!S_ISDIR(st.st_mode))
        fail(what, shown, ENOTDIR);
    f->dev = st.st_dev;
    f->ino = st.st_ino;
    f->what = what;
    f->shown = shown;
    {
        FolderLock lock(dir);
        if (const int err = lock.error())
            fail(what, shown, err);
        journal::repairLocked(dir, f->fd);
    }
    m_folders.push_back(std::move(f));
    return *m_folders.back();
}

StagedFiles::Entry& StagedFiles::prepare(const std::string& path, const std::string& what, bool remove)
{
    const targets::Target target = targets::locate(path, what, remove);
    auto e = std::make_unique<Entry>();
    e->shown = path;
    e->what = what;
    e->remove = remove;
    e->real = target.real;
    e->folder = &folderFor(dirOf(e->real), what, path);
    targets::checkReplaceable(target, e->folder->path, what, path, remove);
    e->mode = target.mode;
    m_entries.push_back(std::move(e));
    return *m_entries.back();
}

// A named file: created, locked against the next job's clean-up and
// registered for the signal handler before any other job may look.
void StagedFiles::createNamed(Entry& e)
{
    FolderLock lock(e.folder->path);
    if (const int err = lock.error())
        fail(e.what, e.shown, err);
    std::string name = journal::tempPattern(e.folder->path);
    e.fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (e.fd < 0)
        fail(e.what, e.shown, errno);
    e.temp = name;
    e.slot = registerTemporary(name);
}

OutputSink& StagedFiles::add(const std::string& path, const std::string& what)
{
    Entry& e = prepare(path, what, false);
    if (!g_named && ::access("/proc/self/fd", X_OK) == 0) {
        e.fd = ::open(e.folder->path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (e.fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            fail(what, path, errno);
    }
    if (e.fd < 0)
        createNamed(e);
    ::flock(e.fd, LOCK_EX | LOCK_NB);
    e.sink = std::make_unique<OutputSink>(e.fd, what, path);
    return *e.sink;
}

const std::string& StagedFiles::addNamed(const std::string& path, const std::string& what)
{
    Entry& e = prepare(path, what, false);
    createNamed(e);
    ::flock(e.fd, LOCK_EX | LOCK_NB);
    return e.temp;
}

const std::string& StagedFiles::addNew(const std::string& path, const std::string& what)
{
    const std::string& temp = addNamed(path, what);
    m_entries.back()->mustBeNew = true;
    return temp;
}

void StagedFiles::commitAlongside(Alongside alongside) { m_alongside = std::move(alongside); }

void StagedFiles::merge(StagedFiles&& other)
{
    for (auto& f : other.m_folders) {
        Folder* mine = nullptr;
        for (auto& g : m_folders)
            if (g->path == f->path)
                mine = g.get();
        if (!mine) {
            m_folders.push_back(std::move(f));
            continue;
        }
        for (auto& e : other.m_entries)
            if (e->folder == f.get())
                e->folder = mine;
    }
    other.m_folders.clear();
    for (auto& e : other.m_entries)
        m_entries.push_back(std::move(e));
    other.m_entries.clear();
}

void StagedFiles::removeAtCommit(const std::string& path, const std::string& what) { prepare(path, what, true); }

void StagedFiles::discard(const OutputSink& sink)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        Entry& e = **it;
        if (e.sink.get() != &sink)
            continue;
        dropTemporary(e);
        m_entries.erase(it);
        return;
    }
}

void StagedFiles::commit()
{
    syncTemporaries(m_entries);
    // Held from the first lock on, so that a signal waits for the commit
    // and the locks' files to be gone.
    SignalBlock block;
    const auto locks = lockFolders(m_folders);
    nameTemporaries(m_entries);
    // One rename or removal is all or nothing by itself; only a set of them,
    // or one that another transaction may still take back, needs a way back
    // and a journal.
    const bool single = !m_alongside.transaction && std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) {
                                            return changes(*e);
                                        }) <= 1;
    const std::vector<Record> records = recordChanges(m_entries, single);
    if (records.empty()) {
        if (m_alongside.transaction)
            m_alongside.transaction();
        return;
    }
    putInPlace(m_entries, records, single, m_alongside);
    forgetTemporaries(m_entries);
}

void writeFilesAtomically(const std::vector<OutputFile>& files)
{
    StagedFiles set;
    for (const auto& f : files)
        f.produce(set.add(f.path, f.what));
    set.commit();
}

} // namespace rastolin
