#include "feed/StreamFeeder.h"

#include "core/LineReader.h"
#include "core/ReportFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace rastolin {

// The stream's bytes; what lies before the unfinished line is given up when
// room is needed.
class StreamFeeder::Buffer {
public:
    explicit Buffer(std::size_t capacity)
        : m_initial(std::max<std::size_t>(capacity, 16)), m_cap(m_initial),
          m_data(static_cast<char*>(std::malloc(m_cap)))
    {
        if (!m_data)
            throw std::bad_alloc();
    }
    ~Buffer() { std::free(m_data); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Free space for a read of at least want bytes, keeping the bytes from
    // keep to used; beforeMove lets the stages copy the lines they hold
    // first. A line longer than the buffer makes it grow; realloc moves big
    // blocks by remapping pages, not by copying, so growing often costs little.
    template <class F>
    ReadRoom room(std::size_t& keep, std::size_t& used, std::size_t want, F beforeMove)
    {
        // Once the long line that made it grow has been read, the buffer
        // shrinks again before new bytes touch the rest of its pages.
        const bool oversized = m_cap > 2 * m_initial && keep >= m_initial;
        if (m_cap - used < want || oversized) {
            beforeMove();
            if (keep > 0) {
                std::memmove(m_data, m_data + keep, used - keep);
                used -= keep;
                keep = 0;
            }
            if (m_cap - used < want) {
                // By half, not double: under an address-space limit the
                // capacity counts, not just the pages the line fills.
                resize(std::max(m_cap + m_cap / 2, used + want));
            } else if (oversized && used + want <= m_initial) {
                resize(m_initial);
            }
        }
        return {m_data, m_cap - used};
    }

private:
    void resize(std::size_t cap)
    {
        char* p = static_cast<char*>(std::realloc(m_data, cap));
        if (!p)
            throw std::bad_alloc();
        m_data = p;
        m_cap = cap;
    }
    std::size_t m_initial;
    std::size_t m_cap;
    char* m_data;
};

StreamFeeder::StreamFeeder(Stage& first, std::size_t bufferSize)
    : m_first(first), m_want(std::max<std::size_t>(bufferSize / 8, 1)), m_buf(std::make_unique<Buffer>(bufferSize)),
      m_reader(std::make_unique<LineReader>())
{
}

StreamFeeder::~StreamFeeder() = default;

void StreamFeeder::detachChain()
{
    for (Stage* st = &m_first; st; st = st->next())
        st->detach();
}

void StreamFeeder::feed(const Read& read, const std::function<void()>& afterRead)
{
    auto room = [&](std::size_t& start, std::size_t& used, std::uint64_t lineNumber) {
        // The unfinished line is told by its number before it may take more
        // memory than the machine can give.
        checkLineLength(static_cast<std::uint64_t>(used - start) + m_want, lineNumber);
        return m_buf->room(start, used, m_want, [&] { detachChain(); });
    };
    LineAccount* const account = m_first.account();
    m_reader->readSource(
        room, read,
        [&](char* p, std::size_t n) {
            if (account)
                account->next();
            m_first.line({p, n, false});
        },
        [&] {
            if (afterRead)
                afterRead();
        });
}

std::function<std::size_t(char*, std::size_t)> readFromBytes(std::string_view& bytes)
{
    return [&bytes](char* p, std::size_t n) {
        const std::size_t k = std::min(n, bytes.size());
        if (k)
            std::memcpy(p, bytes.data(), k);
        bytes.remove_prefix(k);
        return k;
    };
}

void StreamFeeder::feedBytes(std::string_view bytes) { feed(readFromBytes(bytes)); }

void StreamFeeder::finish() { m_first.finish(); }

} // namespace rastolin
