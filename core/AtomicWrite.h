#pragma once
// Replacing files so that a reader never sees half of one, and a pair of files
// never ends up half old and half new.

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
    OutputSink(int fd, std::string what, std::string path);
    ~OutputSink();
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    void write(std::string_view s)
    {
        if (s.size() <= kBufSize - m_used) {
            std::memcpy(m_buf.get() + m_used, s.data(), s.size());
            m_used += s.size();
        } else {
            writeSlow(s);
        }
    }
    void flush();
    std::uint64_t written() const { return m_written + m_used; }

private:
    static constexpr std::size_t kBufSize = 1 << 20;
    void writeSlow(std::string_view s);
    void writeRaw(const char* p, std::size_t n);

    int m_fd;
    std::string m_what;
    std::string m_path;
    std::unique_ptr<char[]> m_buf;
    std::size_t m_used = 0;
    std::uint64_t m_written = 0;
    std::uint64_t m_syncStarted = 0;
};

struct OutputFile {
    std::string path;
    std::string what; // "Die Ergebnisdatei", "Das SQL-Skript": starts the message
    std::function<void(OutputSink&)> produce;
};

// A set of files written side by side to temporary files in their targets'
// folders and renamed over their targets together by commit(). Until then no
// target changes; a set that is not committed, or whose commit fails, leaves
// every target as it was and no temporary file behind. Failures are
// WriteErrors that say which file and why.
class StagedFiles {
public:
    StagedFiles();
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // what starts the message: "Die Ergebnisdatei", "Das SQL-Skript".
    OutputSink& add(const std::string& path, const std::string& what);
    void commit();

private:
    struct Entry;
    std::vector<std::unique_ptr<Entry>> m_entries;
};

// Writes every file in full, one after the other, as one StagedFiles set.
void writeFilesAtomically(const std::vector<OutputFile>& files);

namespace faults {
// Makes every write fail (as a full disk would) once this many bytes have
// gone to temporary files; nullopt turns it off.
void failWritesAfter(std::optional<std::uint64_t> bytes);
} // namespace faults

} // namespace rastolin
