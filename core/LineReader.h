#pragma once
// Reading a source of report bytes into lines, for the loader that keeps
// every line and the stream that hands each on and forgets it. Each keeps the
// bytes in a buffer of its own; the reader decides when a read is scanned,
// splits the lines and holds them to the longest line allowed.

#include "core/ByteScan.h"
#include "core/LineScan.h"
#include "core/ReportFile.h"

#include <cstddef>
#include <cstdint>

namespace rastolin {

// Free bytes of a buffer for the next read: they begin at data + used.
struct ReadRoom {
    char* data;
    std::size_t free;
};

class LineReader {
public:
    // Reads one source until read(char*, n) gives 0 bytes; its last line ends
    // with it, broken or not. room(start, used, lineNumber) gives the buffer
    // with free bytes after the used ones; it may move the unfinished line
    // (from start to used) and then sets both anew, and before it asks for
    // memory it checks with checkLineLength what line lineNumber would then
    // take. emit(char*, size) gets each line, in the buffer; afterRead runs
    // after every read.
    template <class Room, class Read, class Emit, class AfterRead>
    void readSource(Room&& room, Read&& read, Emit&& emit, AfterRead&& afterRead)
    {
        // A source that ended in an error leaves its unfinished line behind:
        // it is no part of this one.
        m_start = m_used;
        // Told once: finding it out for every line cost more than the line's check.
        const std::uint64_t limit = longestLineAllowed();
        char* d = nullptr;
        auto scan = [&](bool eof) {
            m_start = scanLines(d, m_start, m_used, eof, [&](std::size_t b, std::size_t e) {
                ++m_lines;
                if (e - b > limit)
                    checkLineLength(e - b, m_lines);
                emit(d + b, e - b);
            });
        };
        for (;;) {
            const ReadRoom r = room(m_start, m_used, m_lines + 1);
            d = r.data;
            char* p = d + m_used;
            // A CR at the end of the last read waits for this one, since an LF may follow it.
            const bool afterCr = m_used > m_start && p[-1] == '\r';
            const std::size_t got = read(p, r.free);
            if (got == 0)
                break;
            m_used += got;
            // A read without a line break ends no line: a long line is not
            // searched again from its start for every piece of it.
            if (afterCr || findLineBreak(p, got) < got)
                scan(false);
            afterRead();
        }
        scan(true);
    }

    // Bytes of the buffer in use: a later source is read in after them.
    std::size_t used() const { return m_used; }
    // Lines handed on so far, from every source; messages number lines by it.
    std::uint64_t lines() const { return m_lines; }

private:
    std::size_t m_start = 0; // where the unfinished line begins
    std::size_t m_used = 0;
    std::uint64_t m_lines = 0;
};

} // namespace rastolin
