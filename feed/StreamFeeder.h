#pragma once
// The stream feeder: reads bytes through a rolling buffer, splits them into
// lines as the loader does, and hands each line to a chain of stages at once.
// Memory is bounded by the longest line: before the buffer moves its bytes,
// every stage copies the few lines it holds.

#include "feed/Stage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace rastolin {

class LineReader;

// Reads from bytes, taking what it gives; for tests and fuzzing.
std::function<std::size_t(char* buf, std::size_t n)> readFromBytes(std::string_view& bytes);

class StreamFeeder {
public:
    StreamFeeder(Stage& first, std::size_t bufferSize);
    ~StreamFeeder();
    StreamFeeder(const StreamFeeder&) = delete;
    StreamFeeder& operator=(const StreamFeeder&) = delete;

    // Reads one source until read gives 0 bytes; its last line ends with it,
    // broken or not. afterRead runs after every read.
    using Read = std::function<std::size_t(char* buf, std::size_t n)>;
    void feed(const Read& read, const std::function<void()>& afterRead = {});
    // No more sources: the chain hands on what it holds.
    void finish();

    // Every source's bytes fed in one string, for tests and fuzzing.
    void feedBytes(std::string_view bytes);

private:
    class Buffer;
    void detachChain();
    Stage& m_first;
    std::size_t m_want;
    std::unique_ptr<Buffer> m_buf;
    std::unique_ptr<LineReader> m_reader;
};

} // namespace rastolin
