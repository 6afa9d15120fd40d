#pragma once
// Replacing files so that a reader never sees half of one, and a pair of files
// never ends up half old and half new, even when the process is killed or the
// machine loses power in the middle.

#include "core/Journal.h"
#include "core/OutputSink.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rastolin {

struct OutputFile {
    std::string path;
    std::string what; // "Die Ergebnisdatei", "Das SQL-Skript": starts the message
    std::function<void(OutputSink&)> produce;
};

// A set of files written side by side to temporary files in their targets'
// folders and put in place together by commit(). Until then no target
// changes; a set that is not committed, or whose commit fails, leaves every
// target as it was and no temporary file behind.
//
// The temporary files have no name until the commit where the file system
// allows it, so a killed process leaves nothing; elsewhere INT, TERM and HUP
// remove them (see installSignalCleanup) and the next set written into that
// folder removes what a killed process left. Commits into one folder take
// turns (a lock on the folder), and a small journal beside the targets lets
// the next set complete a commit that was cut short, so the files of one set
// are always all old or all new.
//
// A target that is a symbolic link is written through it. A target the user
// may not write (no write permission in its mode, even for root, or another
// user's file in a folder with the sticky bit) and a target that is not a
// regular file are refused. Failures are WriteErrors that say which file and
// why.
class StagedFiles {
public:
    StagedFiles();
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // what starts the message: "Die Ergebnisdatei", "Das SQL-Skript".
    OutputSink& add(const std::string& path, const std::string& what);
    // For a writer that opens its file by name (a database library): an
    // empty file under a temporary name beside path, which commit() puts in
    // place of path like the others. Returns that name.
    const std::string& addNamed(const std::string& path, const std::string& what);
    // addNamed for a file that must still be missing at the commit: when
    // another process has made path in the meantime, the commit fails and
    // leaves that file as it is.
    const std::string& addNew(const std::string& path, const std::string& what);
    // Takes over every file of other, to be put in place by this set's commit.
    void merge(StagedFiles&& other);
    // A transaction that stands or falls with the set (a database's):
    // commit() runs it once every target is in place and before the way back
    // goes, with INT, TERM and HUP held back, so that a signal finds both done
    // or neither. When it throws, every target is put back as it was and the
    // exception goes on; a process killed before it returned leaves a journal
    // that the next set written into the folder undoes. Where a target cannot
    // be kept for the way back (a file system without hard links) it runs
    // before the first target changes instead. It runs also when the set has
    // nothing to put in place. Where the transaction, once begun, is carried
    // out even when this process is killed (a server's COMMIT, once sent), a
    // process killed while it runs leaves a journal that keeps the targets.
    struct Alongside {
        std::function<void()> transaction{};
        bool outlivesUs = false;
    };
    void commitAlongside(Alongside alongside);
    // Gives up a file added before: its target stays as it is.
    void discard(const OutputSink& sink);
    // Removes path in the same commit, when it is there then.
    void removeAtCommit(const std::string& path, const std::string& what = "Die Datei");
    void commit();

    struct Entry;
    struct Folder;

private:
    Folder& folderFor(const std::string& dir, const std::string& what, const std::string& shown);
    Entry& prepare(const std::string& path, const std::string& what, bool remove);
    void createNamed(Entry& e);

    std::vector<std::unique_ptr<Entry>> m_entries;
    std::vector<std::unique_ptr<Folder>> m_folders;
    Alongside m_alongside;
};

// Writes every file in full, one after the other, as one StagedFiles set.
void writeFilesAtomically(const std::vector<OutputFile>& files);

namespace faults {
// Called in a commit after each target is put in place, with their count.
void onCommitStep(std::function<void(std::size_t done)> hook);
// Named temporary files, as on a file system without unnamed ones.
void useNamedTemporaries(bool named);
} // namespace faults

} // namespace rastolin
