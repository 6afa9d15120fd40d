#pragma once
// Replacing files so that a reader never sees half of one, and a pair of files
// never ends up half old and half new, even when the process is killed or the
// machine loses power in the middle.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

// Buffered writer to one temporary file; throws WriteError.
class OutputSink {
public:
    // bufferSize 0 takes the default (1 MB, or what faults::setSinkBufferSize set).
    OutputSink(int fd, std::string what, std::string path, std::size_t bufferSize = 0);
    ~OutputSink();
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    void write(std::string_view s)
    {
        if (s.size() <= m_cap - m_used) {
            std::memcpy(m_buf.get() + m_used, s.data(), s.size());
            m_used += s.size();
        } else {
            writeSlow(s);
        }
    }
    // Everything written so far is in the file; throws the first failure.
    void flush();

private:
    void writeSlow(std::string_view s);
    void writeRaw(const char* p, std::size_t n);
    void handOff();
    void startSyncer();

    int m_fd;
    std::string m_what;
    std::string m_path;
    std::size_t m_cap;
    std::unique_ptr<char[]> m_buf;
    std::size_t m_used = 0;
    std::uint64_t m_written = 0;
    std::uint64_t m_syncStarted = 0;
    std::uint64_t m_syncAsked = 0;
    class Worker;
    std::unique_ptr<Worker> m_syncer;
};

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

    std::vector<std::unique_ptr<Entry>> m_entries;
    std::vector<std::unique_ptr<Folder>> m_folders;
};

// Writes every file in full, one after the other, as one StagedFiles set.
void writeFilesAtomically(const std::vector<OutputFile>& files);

// Completes or undoes a commit into folder that a killed process left
// unfinished, and removes temporary files no running job holds. Every
// StagedFiles does this for its folders before it writes.
void repairFolder(const std::string& folder);

namespace faults {
// Makes every write fail (as a full disk would) once this many bytes have
// gone to temporary files; nullopt turns it off.
void failWritesAfter(std::optional<std::uint64_t> bytes);
// The buffer of every OutputSink made from now on; 0 restores 1 MB.
void setSinkBufferSize(std::size_t bytes);
// Called after every write to a temporary file with the bytes written so far.
void onWrite(std::function<void(std::uint64_t total)> hook);
// Called in a commit after each target is put in place, with their count.
void onCommitStep(std::function<void(std::size_t done)> hook);
// Makes the syncs that run beside the writing fail with this error, as a
// failing disk would; nullopt turns it off.
void failBackgroundSyncs(std::optional<int> err);
// Makes every OutputSink made from now on find no thread to start, as under
// a limit on processes.
void refuseSinkThreads(bool refuse);
// Named temporary files, as on a file system without unnamed ones.
void useNamedTemporaries(bool named);
} // namespace faults

} // namespace rastolin
