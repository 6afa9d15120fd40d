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

constexpr Table makeTable(bool toAnsi)
{
    Table t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<unsigned char>(i);
    for (const auto& l : kLetters) {
        if (toAnsi)
            t[l.oem] = l.ansi;
        else
            t[l.ansi] = l.oem;
    }
    return t;
}

constexpr Table kOemToAnsi = makeTable(true);
constexpr Table kAnsiToOem = makeTable(false);

void mapFrom(char* p, std::size_t k, std::size_t n, const Table& t)
{
    for (; k < n; ++k)
        p[k] = static_cast<char>(t[static_cast<unsigned char>(p[k])]);
}

} // namespace

unsigned char OemToAnsiChar(unsigned char c) { return kOemToAnsi[c]; }
unsigned char AnsiToOemChar(unsigned char c) { return kAnsiToOem[c]; }

CharsetTarget charsetTarget(std::string_view caption)
{
    return caption == "ASCII" ? CharsetTarget::Ascii : caption == "ANSI" ? CharsetTarget::Ansi : CharsetTarget::None;
}

void convertCharset(char* line, std::size_t size, CharsetTarget target)
{
    if (target == CharsetTarget::None)
        return;
    const std::size_t k = findHighByte(line, size);
    if (k < size)
        mapFrom(line, k, size, target == CharsetTarget::Ansi ? kOemToAnsi : kAnsiToOem);
}

void CharsetStage::line(Line l)
{
    convertCharset(l.p, l.n, m_target);
    handOn(l);
}

} // namespace rastolin
