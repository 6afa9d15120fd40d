#include "steps/Comments.h"

#include "core/TextRules.h"
#include "steps/HeaderTrailer.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace rastolin {

namespace {

// The texts a non-data line may hold anywhere: "gesamt (" or "gesamt  (",
// "RP-Nr", "Ende des Ausdruck" and the header key. Every line of the report
// is searched for all of them, so one pass looks for their first bytes
// together and compares only where one of those stands.
bool holdsAt(std::string_view l, std::size_t p, std::string_view key)
{
    const std::string_view rest = l.substr(p);
    switch (rest[0]) {
    case 'g':
        if (rest.substr(0, 7) == "gesamt " && (rest.substr(7, 1) == "(" || rest.substr(7, 2) == " ("))
            return true;
        break;
    case 'R':
        if (rest.substr(0, 5) == "RP-Nr")
            return true;
        break;
    case 'E':
        if (rest.substr(0, 17) == "Ende des Ausdruck")
            return true;
        break;
    default:
        break;
    }
    return !key.empty() && rest[0] == key[0] && rest.substr(0, key.size()) == key;
}

bool holdsMarkedText(std::string_view l, std::string_view key)
{
    // Letters like 'g' and 'E' stand in most lines; a pair of bytes ("ge",
    // "RP", "En" and the key's first two) rarely does, so the pairs are looked
    // for and only they are compared in full.
    const bool anySecond = key.size() == 1;
    const char k0 = key.empty() ? 'g' : key[0];
    const char k1 = key.size() >= 2 ? key[1] : 'e';
    std::size_t p = 0;
#ifdef __SSE2__
    if (l.size() >= 17) {
        const __m128i g = _mm_set1_epi8('g'), e = _mm_set1_epi8('e'), r = _mm_set1_epi8('R'), pp = _mm_set1_epi8('P'),
                      bigE = _mm_set1_epi8('E'), n = _mm_set1_epi8('n'), a0 = _mm_set1_epi8(k0), a1 = _mm_set1_epi8(k1);
        auto pairsAt = [&](std::size_t at) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.data() + at));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.data() + at + 1));
            const __m128i key2 = anySecond ? _mm_cmpeq_epi8(a, a0)
                                           : _mm_and_si128(_mm_cmpeq_epi8(a, a0), _mm_cmpeq_epi8(b, a1));
            const __m128i hit = _mm_or_si128(
                _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(a, g), _mm_cmpeq_epi8(b, e)),
                             _mm_and_si128(_mm_cmpeq_epi8(a, r), _mm_cmpeq_epi8(b, pp))),
                _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(a, bigE), _mm_cmpeq_epi8(b, n)), key2));
            return static_cast<unsigned>(_mm_movemask_epi8(hit));
        };
        for (; p + 17 <= l.size(); p += 16)
            for (unsigned mask = pairsAt(p); mask; mask &= mask - 1)
                if (holdsAt(l, p + static_cast<std::size_t>(__builtin_ctz(mask)), key))
                    return true;
        // Up to the last pair in one look that overlaps, without what was seen.
        if (p + 1 < l.size()) {
            const std::size_t from = l.size() - 17, skip = p - from;
            for (unsigned mask = pairsAt(from) >> skip << skip; mask; mask &= mask - 1)
                if (holdsAt(l, from + static_cast<std::size_t>(__builtin_ctz(mask)), key))
                    return true;
        }
        // Only a key of one byte can stand in the last byte.
        p = l.size() - 1;
    }
#endif
    for (; p < l.size(); ++p) {
        const char c = l[p];
        if ((c == 'g' || c == 'R' || c == 'E' || c == k0) && holdsAt(l, p, key))
            return true;
    }
    return false;
}

} // namespace

bool isNonDataLine(std::string_view l, std::string_view key)
{
    // Each rule only deletes, so the order they are tested in cannot matter.
    if (l.size() < 5)
        return true;
    const char c0 = l[0];
    if ((c0 == ' ' || c0 == '_')
        && (beginsWith(l, "             ")     // 13 blanks: footers, continuations
            || beginsWith(l, " ____________")  // rules
            || beginsWith(l, "_____________")))
        return true;
    if (c0 == 'A' && beginsWith(l, "ABR") && contains(l, "Hergestellt am"))
        return true;
    return holdsMarkedText(l, key); // totals, page footers, the column header where it repeats
}

CommentStage::CommentStage() = default;

void CommentStage::line(Line l)
{
    if (!m_seenFirst) {
        // The column header goes first, and only there: every copy of it
        // looks like a page header to the filter below, and so does the
        // header itself, which holds its own key (or is shorter than five
        // bytes), so it is not filtered again once the stages after this
        // one may have changed its bytes.
        m_seenFirst = true;
        m_key = std::string(headerKey(l.view()));
        handOn(l);
        return;
    }
    if (isNonDataLine(l.view(), m_key))
        return;
    // The first line that passes is spared its mark: the mark is cut from it.
    if (!m_passedOne) {
        m_passedOne = true;
        if (beginsWith(l.view(), "##"))
            l = l.cutFront(2);
    }
    if (beginsWith(l.view(), "##"))
        return;
    handOn(l);
}

} // namespace rastolin
