#pragma once
// Splitting bytes into lines at CR LF, lone CR or lone LF, in pieces as they
// are read.

#include <cstddef>
#include <cstring>

namespace rastolin {

// Finds the lines in d[from, avail) and hands each to emit. Returns where the
// unfinished last line begins. A CR at the very end waits for the next read,
// since an LF may follow it.
template <class Emit>
std::size_t scanLines(const char* d, std::size_t from, std::size_t avail, bool eof, Emit emit)
{
    std::size_t start = from;
    std::size_t p = from;
    while (p < avail) {
        const void* lf = std::memchr(d + p, '\n', avail - p);
        const std::size_t segEnd = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - d) : avail;
        const void* cr = std::memchr(d + p, '\r', segEnd - p);
        if (cr) {
            const std::size_t c = static_cast<std::size_t>(static_cast<const char*>(cr) - d);
            if (c + 1 == avail && !eof)
                return start;
            emit(start, c);
            p = (c + 1 < avail && d[c + 1] == '\n') ? c + 2 : c + 1;
            start = p;
            continue;
        }
        if (!lf) {
            p = avail;
            break;
        }
        emit(start, segEnd);
        p = segEnd + 1;
        start = p;
    }
    if (eof && start < avail) {
        emit(start, avail);
        start = avail;
    }
    return start;
}

} // namespace rastolin
