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
    const char k0 = key.empty() ? 'g' : key[0];
    std::size_t p = 0;
#ifdef __SSE2__
    const __m128i g = _mm_set1_epi8('g'), r = _mm_set1_epi8('R'), e = _mm_set1_epi8('E'), k = _mm_set1_epi8(k0);
    for (; p + 16 <= l.size(); p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.data() + p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, g), _mm_cmpeq_epi8(v, r)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, e), _mm_cmpeq_epi8(v, k)));
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask; mask &= mask - 1)
            if (holdsAt(l, p + static_cast<std::size_t>(__builtin_ctz(mask)), key))
                return true;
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
        if (m_keepFirst)
            m_first = std::string(l.view());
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
