#include "steps/Comments.h"

#include "core/TextRules.h"
#include "steps/Account.h"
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
Rule holdsAt(std::string_view l, std::size_t p, std::string_view key)
{
    const std::string_view rest = l.substr(p);
    switch (rest[0]) {
    case 'g':
        if (rest.substr(0, 7) == "gesamt " && (rest.substr(7, 1) == "(" || rest.substr(7, 2) == " ("))
            return Rule::Total;
        break;
    case 'R':
        if (rest.substr(0, 5) == "RP-Nr")
            return Rule::Footer;
        break;
    case 'E':
        if (rest.substr(0, 17) == "Ende des Ausdruck")
            return Rule::Footer;
        break;
    default:
        break;
    }
    return !key.empty() && rest[0] == key[0] && rest.substr(0, key.size()) == key ? Rule::RepeatedHeader : Rule::None;
}

Rule holdsMarkedText(std::string_view l, std::string_view key)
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
                if (const Rule r = holdsAt(l, p + static_cast<std::size_t>(__builtin_ctz(mask)), key); r != Rule::None)
                    return r;
        // Up to the last pair in one look that overlaps, without what was seen.
        if (p + 1 < l.size()) {
            const std::size_t from = l.size() - 17, skip = p - from;
            for (unsigned mask = pairsAt(from) >> skip << skip; mask; mask &= mask - 1)
                if (const Rule r = holdsAt(l, from + static_cast<std::size_t>(__builtin_ctz(mask)), key);
                    r != Rule::None)
                    return r;
        }
        // Only a key of one byte can stand in the last byte.
        p = l.size() - 1;
    }
#endif
    for (; p < l.size(); ++p) {
        const char c = l[p];
        if (c == 'g' || c == 'R' || c == 'E' || c == k0)
            if (const Rule r = holdsAt(l, p, key); r != Rule::None)
                return r;
    }
    return Rule::None;
}

} // namespace

Rule nonDataRule(std::string_view l, std::string_view key)
{
    // Each rule only deletes, so the order they are tested in cannot change
    // which lines go; it gives the name of a line that two rules would take.
    if (l.size() < 5)
        return Rule::Short;
    const char c0 = l[0];
    if (c0 == ' ' && beginsWith(l, "             ")) // 13 blanks: footers, continuations
        return Rule::Indented;
    if ((c0 == ' ' || c0 == '_') && (beginsWith(l, " ____________") || beginsWith(l, "_____________")))
        return Rule::RuleLine;
    if (c0 == 'A' && beginsWith(l, "ABR") && contains(l, "Hergestellt am"))
        return Rule::Title;
    return holdsMarkedText(l, key); // totals, page footers, the column header where it repeats
}

bool isNonDataLine(std::string_view l, std::string_view key) { return nonDataRule(l, key) != Rule::None; }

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
        m_blankKey = !m_key.empty() && trimView(m_key).empty();
        m_headerRest = std::string(trimRightView(l.view().substr(m_key.size())));
        handOn(l);
        return;
    }
    if (const Rule r = nonDataRule(l.view(), m_key); r != Rule::None) {
        removeLine(id(r), l);
        if (r == Rule::RepeatedHeader && account())
            noteRepeatedHeader(l.view());
        return;
    }
    // The first line that passes is spared its mark: the mark is cut from it.
    if (!m_passedOne) {
        m_passedOne = true;
        if (beginsWith(l.view(), "##"))
            l = l.cutFront(2);
    }
    if (beginsWith(l.view(), "##")) {
        removeLine(id(Rule::Comment), l);
        return;
    }
    handOn(l);
}

void CommentStage::noteRepeatedHeader(std::string_view l)
{
    // A key of blanks is found in every line that holds as many in a row.
    if (m_blankKey) {
        account()->note(id(Loss::BlankHeaderKey));
        return;
    }
    const std::size_t at = l.find(m_key);
    if (at != std::string_view::npos && trimRightView(l.substr(at + m_key.size())) != m_headerRest)
        account()->note(id(Loss::HeaderLikeRow));
}

} // namespace rastolin
