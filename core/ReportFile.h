#pragma once
// Reading reports: the open, the checks and the messages every reader of
// reports shares.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace rastolin {

// One state of a file: the same file (device and inode), of the same size
// and modification time. A report read twice must show the same both times.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

// An open report. Its text ends at the end of the file or at a NUL; only NUL
// or Ctrl-Z padding may follow that NUL, since anything else would be lost
// unseen (a TextAfterNulError naming the offsets). The path "-" is standard
// input. A pipe is read as a stream; a device is refused (/dev/zero would
// never end). A file that ends up shorter than its size at the open, or
// shorter than what was read of it, changed under the reader and would give
// a cut result: a LoadError when the end is reached. One that grows is read
// on. A file that cannot be opened or read is a LoadError.
class ReportFile {
public:
    explicit ReportFile(std::string path);
    // The report named path, read from an open descriptor the caller keeps
    // (standard input spooled to a file, say) from where it stands.
    ReportFile(std::string path, int fd);
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // The file's size at the open, 0 where it has none (a pipe).
    std::uint64_t size() const { return m_size; }
    // Up to n bytes of the text; 0 once it has ended. Reaching a NUL reads
    // the rest of the file to check it is padding.
    std::size_t readText(char* buf, std::size_t n);
    // Bytes of the file read so far, padding included.
    std::uint64_t bytesRead() const { return m_offset; }
    // The open file as it stands now.
    FileIdentity identity() const;

private:
    void checkWhole();

    std::string m_path;
    int m_fd = -1;
    bool m_ownsFd = true;
    bool m_regular = false;
    std::uint64_t m_size = 0;
    std::uint64_t m_offset = 0;
    bool m_ended = false;
};

// Copies standard input to an unnamed temporary file (in $TMPDIR, else /tmp)
// and returns its descriptor, at offset 0, so that a report read from a pipe
// can be read twice. Throws a LoadError.
int spoolStandardInput();

// Lines are counted in 32 bits, and one line may take at most half the memory
// the process may use (the machine's, or less under ulimit -v or a control
// group): beyond that the job would be killed or swap for hours. Throws an
// Error; with lineNumber (from 1) the message names the line. A reader calls
// this with what it is about to hold for an unfinished line, before it asks
// for the memory.
void checkLineLength(std::size_t n);
void checkLineLength(std::uint64_t n, std::uint64_t lineNumber);
// Half the memory the process may use, as checkLineLength counts it.
std::uint64_t lineMemoryLimit();
// The longest line checkLineLength lets pass: a reader that asks once per
// source needs to call it only for lines longer than this.
std::uint64_t longestLineAllowed();

// Reads a file's bytes into data, at most atMost of them; returns 0 or the
// errno of the failure.
int readWholeFile(const std::string& path, std::string& data, std::size_t atMost = SIZE_MAX);

namespace faults {
// Called after every read of a report with the bytes read so far.
void onReportRead(std::function<void(std::uint64_t)> hook);
// Takes the place of the memory checkLineLength counts with; 0 measures it
// again (after a change of ulimit).
void setLineMemoryLimit(std::uint64_t bytes);
} // namespace faults

} // namespace rastolin
