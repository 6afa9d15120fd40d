#pragma once
// Commits into one folder take turns (a lock on the folder), and a commit of
// several files first leaves a journal beside them, so that whatever a killed
// process cut short, the next job finishes or undoes: the files of one set
// are all old or all new. Temporary files carry names the repair knows.

#include "core/Signals.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace rastolin {

// Completes or undoes a commit into folder that a killed process left
// unfinished, and removes temporary files no running job holds. Every
// StagedFiles does this for its folders before it writes.
void repairFolder(const std::string& folder);

// For the atomic writing.
namespace journal {

// -1 where the folder may not be opened for reading (write and search only).
int openFolder(const std::string& dir);

// Holds the folder's lock while it lives: a lock file opened by name, which
// needs no read permission on the folder, and removed by its holder before it
// lets go. INT, TERM and HUP wait while it is held, so the lock file never
// outlives the job. Where the folder may not be written no lock is needed:
// nothing can change there. Where the lock cannot be had otherwise, error()
// says why, and the job must not go on.
class FolderLock {
public:
    explicit FolderLock(const std::string& dir);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    int error() const { return m_err; }

private:
    SignalBlock m_block;
    std::string m_path;
    int m_fd = -1;
    int m_err = 0;
};

// A pattern for mkostemp in dir that the repair takes for a temporary file.
std::string tempPattern(const std::string& dir);
// Gives a file a fresh temporary name in dir through makeLink (0 or -1 with
// errno, as link does); the name, or empty with errno set.
std::string linkFresh(const std::string& dir, const std::function<int(const std::string&)>& makeLink);

// With the folder locked (dirFd may be -1): finishes what a killed commit
// left, then removes temporary files whose process is gone.
void repairLocked(const std::string& dir, int dirFd);

// One target of a commit.
struct Record {
    char op;      // 'W' put temp in place of target, 'R' remove target
    bool existed; // target was there before the commit
    std::string target, temp, backup;
};

struct Outcome {
    int err = 0;      // 0: every record is in place
    long failed = -1; // the record that failed; -1 with err: the journal could not be written
};

struct CommitOptions {
    // A journal in the folder (its descriptor may be -1) makes all or nothing
    // hold for a killed process too; the backups go at the end.
    bool journalled = false;
    // Called after each record with their count.
    std::function<void(std::size_t done)> onStep{};
    // Another transaction that stands or falls with the records (a
    // database's), run once every record is in place: until it begins the
    // journal says undo, and when it throws every target is put back and
    // the exception goes on. Needs the journal, and a backup of every target
    // that was there; without them it runs before the first record instead.
    std::function<void()> alongside{};
    // Whether alongside, once begun, is carried out even when this process
    // is killed (a server runs a COMMIT it was sent): then the journal keeps
    // the records while it runs. Otherwise (a commit in this process, cut
    // short, is rolled back) it undoes them until alongside has returned.
    bool alongsideOutlivesUs = false;
};

// Puts every record in place, all or nothing: on failure every target is put
// back as it was.
Outcome commitRecords(const std::vector<Record>& records, const std::string& dir, int dirFd,
                      const CommitOptions& options);

} // namespace journal

namespace faults {
// Called before each sync of a folder, with the folder.
void onFolderSync(std::function<void(const std::string& dir)> hook);
} // namespace faults

} // namespace rastolin
