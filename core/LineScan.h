#pragma once
// Splitting bytes into lines at CR LF, lone CR or lone LF, in pieces as they
// are read.

#include "core/ByteScan.h"

#include <cstddef>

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
        const std::size_t k = p + findLineBreak(d + p, avail - p);
        if (k == avail)
            break;
        if (d[k] == '\r') {
            if (k + 1 == avail && !eof)
                return start;
            emit(start, k);
            p = (k + 1 < avail && d[k + 1] == '\n') ? k + 2 : k + 1;
        } else {
            emit(start, k);
            p = k + 1;
        }
        start = p;
    }
    if (eof && start < avail) {
        emit(start, avail);
        start = avail;
    }
    return start;
}

} // namespace rastolin
