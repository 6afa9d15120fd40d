#pragma once
// A buffered writer to one temporary file that makes what it has written
// durable while the rest is still being produced.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
    class Syncer;
    std::unique_ptr<Syncer> m_syncer;
};

namespace faults {
// Makes every write fail (as a full disk would) once this many bytes have
// gone to temporary files; nullopt turns it off.
void failWritesAfter(std::optional<std::uint64_t> bytes);
// The buffer of every OutputSink made from now on; 0 restores 1 MB.
void setSinkBufferSize(std::size_t bytes);
// Called after every write to a temporary file with the bytes written so far.
void onWrite(std::function<void(std::uint64_t total)> hook);
// Makes the syncs that run beside the writing fail with this error, as a
// failing disk would; nullopt turns it off.
void failBackgroundSyncs(std::optional<int> err);
// Makes every OutputSink made from now on find no thread to start, as under
// a limit on processes.
void refuseSinkThreads(bool refuse);
} // namespace faults

} // namespace rastolin
