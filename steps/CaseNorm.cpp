#include "steps/CaseNorm.h"


#include <array>

namespace rastolin {

namespace {

constexpr std::array<unsigned char, 256> makeLower()
{
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<unsigned char>(i);
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = static_cast<unsigned char>(c + 32);
    // Umlauts of both code pages; ß and other accented capitals stay.
    t[142] = 132;
    t[153] = 148;
    t[154] = 129;
    t[196] = 228;
    t[214] = 246;
    t[220] = 252;
    return t;
}

constexpr std::array<bool, 256> makeSeparators()
{
    std::array<bool, 256> t{};
    for (int c = 32; c <= 47; ++c)
        t[c] = true;
    for (int c = 58; c <= 63; ++c)
        t[c] = true;
    t[91] = t[93] = t[95] = t[126] = true;
    return t;
}

constexpr auto kLower = makeLower();
constexpr auto kSeparator = makeSeparators();

} // namespace

unsigned char LowerGermanChar(unsigned char c) { return kLower[c]; }
bool isWordSeparator(unsigned char c) { return kSeparator[c]; }

void normaliseCase(char* line, std::size_t size)
{
    // Lowering never makes or unmakes a separator, so testing the already
    // treated previous byte is the same as testing the original.
    for (std::size_t i = 1; i < size; ++i)
        if (!kSeparator[static_cast<unsigned char>(line[i - 1])])
            line[i] = static_cast<char>(kLower[static_cast<unsigned char>(line[i])]);
}

void CaseStage::line(Line l)
{
    // The column list keeps its names as they are.
    if (m_index++ > 0 && l.n > 1)
        normaliseCase(l.p, l.n);
    handOn(l);
}

} // namespace rastolin
