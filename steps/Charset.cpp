/*
 * Converts each line to the target code page, in place for ANSI and ASCII and through a buffer for
 * UTF-8, then hands it on. The first line is the column list, so the running index doubles as the
 * 1-based number of a data row. ANSI and UTF-8 also count the bytes left without a character, and
 * absorbing a piece shifts its row numbers.
 */
#include "steps/Charset.h"

#include "core/ByteScan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace rastolin {

namespace {

struct Letter {
    unsigned char oem, ansi;
};
constexpr Letter kLetters[] = {
    {142, 196}, {153, 214}, {154, 220}, {132, 228}, {148, 246}, {129, 252}, {225, 223},
};

using Table = std::array<unsigned char, 256>;

// The ASCII target only takes the seven German letters back to their OEM
// codes; the way to ANSI is the whole code page map.
constexpr Table makeAnsiToOem()
{
    Table t{};
    // Starting from the identity leaves the other bytes alone, OEM letters already in the text
    // included: 196 becomes 142, and 142 stays 142.
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<unsigned char>(i);
    for (const auto& l : kLetters)
        t[l.ansi] = l.oem;
    return t;
}

constexpr Table kAnsiToOem = makeAnsiToOem();

void mapFrom(char* p, std::size_t k, std::size_t n, const Table& t)
{
    for (; k < n; ++k)
        p[k] = static_cast<char>(t[static_cast<unsigned char>(p[k])]);
}

} // namespace


void CharsetStage::line(Line l)
{
    const std::size_t i = m_index++;
    const std::size_t from = i > 0 && !m_kept.empty() && l.view().starts_with(m_kept) ? m_kept.size() : 0;
    std::size_t left = 0;
    switch (m_target) {
    case TargetCharset::Ascii: {
        const std::size_t k = from + findHighByte(l.p + from, l.n - from);
        if (k < l.n)
            mapFrom(l.p, k, l.n, kAnsiToOem);
        break;
    }
    case TargetCharset::Ansi:
        left = mapToAnsi(l.p + from, l.n - from, m_page);
        break;
    case TargetCharset::Utf8:
        // The kept lead is copied unconverted; the line then points into m_out, which the next
        // line overwrites.
        m_out.assign(l.p, from);
        left = appendUtf8(m_out, l.view().substr(from), m_page);
        l = {m_out.data(), m_out.size(), true};
        break;
    }
    if (left) {
        if (m_left.rows++ == 0) {
            m_left.firstRow = i;
            m_left.firstRowText.assign(l.view());
        }
        m_left.bytes += left;
    }
    handOn(l);
}

std::unique_ptr<Stage> CharsetStage::forPiece() const
{
    auto p = std::make_unique<CharsetStage>(m_target, m_page, m_kept);
    p->m_index = 1; // no piece holds the column list
    return p;
}

void CharsetStage::absorb(Stage& piece)
{
    auto& p = static_cast<CharsetStage&>(piece);
    // Taken before m_index grows: with 100 data rows here, a piece's row 3 becomes row 103. Pieces
    // must therefore be absorbed in report order.
    const std::size_t before = m_index - 1;
    m_index += p.m_index - 1;
    if (p.m_left.rows && m_left.rows == 0) {
        m_left.firstRow = p.m_left.firstRow + before;
        m_left.firstRowText = std::move(p.m_left.firstRowText);
    }
    m_left.rows += p.m_left.rows;
    m_left.bytes += p.m_left.bytes;
}

} // namespace rastolin
