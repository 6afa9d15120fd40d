#include "steps/StreamFeeder.h"

#include "core/ByteScan.h"
#include "core/LineScan.h"
#include "core/ReportFile.h"
#include "core/WorkList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace rastolin {

// The stream's bytes from base() on; what lies before the unfinished line is
// given up when room is needed.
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

    char* data() { return m_data; }
    std::uint64_t base() const { return m_base; }
    std::size_t used() const { return m_used; }
    std::uint64_t end() const { return m_base + m_used; }

    // Free space for a read of at least want bytes, keeping everything from
    // the stream offset keep on; beforeMove lets the stages copy the lines
    // they hold first. A line longer than the buffer makes it grow; realloc
    // moves big blocks by remapping pages, not by copying, so growing often
    // costs little.
    template <class F>
    std::pair<char*, std::size_t> room(std::uint64_t keep, std::size_t want, F beforeMove)
    {
        // Once the long line that made it grow has been read, the buffer
        // shrinks again before new bytes touch the rest of its pages.
        const bool oversized = m_cap > 2 * m_initial && keep - m_base >= m_initial;
        if (m_cap - m_used < want || oversized) {
            beforeMove();
            const std::size_t drop = static_cast<std::size_t>(keep - m_base);
            if (drop > 0) {
                std::memmove(m_data, m_data + drop, m_used - drop);
                m_used -= drop;
                m_base = keep;
            }
            if (m_cap - m_used < want) {
                // By half, not double: under an address-space limit the
                // capacity counts, not just the pages the line fills.
                resize(std::max(m_cap + m_cap / 2, m_used + want));
            } else if (oversized && m_used + want <= m_initial) {
                resize(m_initial);
            }
        }
        return {m_data + m_used, m_cap - m_used};
    }
    void commit(std::size_t n) { m_used += n; }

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
    std::uint64_t m_base = 0;
    std::size_t m_used = 0;
};

StreamFeeder::StreamFeeder(Stage& first, std::size_t bufferSize)
    : m_first(first), m_want(std::max<std::size_t>(bufferSize / 8, 1)), m_buf(std::make_unique<Buffer>(bufferSize))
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
    Buffer& buf = *m_buf;
    std::uint64_t lineStart = buf.end(); // stream offset of the unfinished line
    // Told once: finding it out for every line cost more than the line's check.
    const std::uint64_t lineLimit = longestLineAllowed();
    auto scan = [&](bool eof) {
        const std::uint64_t base = buf.base();
        const std::size_t from = static_cast<std::size_t>(lineStart - base);
        char* d = buf.data();
        const std::size_t next = scanLines(d, from, buf.used(), eof, [&](std::size_t b, std::size_t e) {
            ++m_lines;
            if (e - b > lineLimit)
                checkLineLength(e - b, m_lines);
            m_first.line({d + b, e - b, false});
        });
        lineStart = base + next;
    };
    for (;;) {
        // The unfinished line is told by its number before it may take more
        // memory than the machine can give.
        checkLineLength(static_cast<std::uint64_t>(buf.end() - lineStart) + m_want, m_lines + 1);
        auto [p, n] = buf.room(lineStart, m_want, [&] { detachChain(); });
        const bool afterCr = buf.used() > 0 && p[-1] == '\r';
        const std::size_t got = read(p, n);
        if (got == 0)
            break;
        buf.commit(got);
        // A read without a line break ends no line: a long line is not
        // searched again from its start for every piece of it.
        if (afterCr || findLineBreak(p, got) < got)
            scan(false);
        if (afterRead)
            afterRead();
    }
    scan(true);
}

void StreamFeeder::feedBytes(std::string_view bytes)
{
    feed([&](char* p, std::size_t n) {
        const std::size_t k = std::min(n, bytes.size());
        if (k)
            std::memcpy(p, bytes.data(), k);
        bytes.remove_prefix(k);
        return k;
    });
}

void StreamFeeder::finish() { m_first.finish(); }

} // namespace rastolin
