#pragma once
// Searches that run over every byte of a report, sixteen bytes at a time
// where the processor has SSE2 (every x86-64 does), a byte at a time
// elsewhere. Each returns n when nothing is found.

#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace rastolin {

// The first CR or LF.
inline std::size_t findLineBreak(const char* p, std::size_t n)
{
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (m)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(m)));
    }
#endif
    for (; i < n; ++i)
        if (p[i] == '\r' || p[i] == '\n')
            return i;
    return n;
}

#ifdef __SSE2__
// Bit i set where p[i] is 128 or above, for sixteen bytes.
inline unsigned highBytesOf16(const char* p)
{
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}
#endif

// The first byte of 128 or above.
inline std::size_t findHighByte(const char* p, std::size_t n)
{
    std::size_t i = 0;
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16)
        if (const unsigned m = highBytesOf16(p + i))
            return i + static_cast<std::size_t>(__builtin_ctz(m));
#endif
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 128)
            return i;
    return n;
}

// The first blank right before or right after a double quote: the first
// position i with p[i], p[i + 1] a blank and a quote in either order.
inline std::size_t findBlankAtQuote(const char* p, std::size_t n)
{
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i blank = _mm_set1_epi8(' '), quote = _mm_set1_epi8('"');
    auto pairsAt = [&](std::size_t at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
        const __m128i hit = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(a, blank), _mm_cmpeq_epi8(b, quote)),
                                         _mm_and_si128(_mm_cmpeq_epi8(a, quote), _mm_cmpeq_epi8(b, blank)));
        return static_cast<unsigned>(_mm_movemask_epi8(hit));
    };
    for (; i + 17 <= n; i += 16)
        if (const unsigned m = pairsAt(i))
            return i + static_cast<std::size_t>(__builtin_ctz(m));
    // The rest in one look that overlaps what was searched, where no pair was.
    if (n >= 17 && i + 1 < n) {
        const unsigned m = pairsAt(n - 17);
        return m ? n - 17 + static_cast<std::size_t>(__builtin_ctz(m)) : n;
    }
#endif
    for (; i + 1 < n; ++i)
        if ((p[i] == ' ' && p[i + 1] == '"') || (p[i] == '"' && p[i + 1] == ' '))
            return i;
    return n;
}

} // namespace rastolin
