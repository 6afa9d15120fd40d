/*
 * Moves text between UTF-8 and three single-byte codes. One helper, which turns a single byte into
 * its UTF-8 form, serves both directions: appendAsUtf8 calls it for high bytes, and fromUtf8 runs
 * it over the high bytes until one yields the wanted character. A change to that helper therefore
 * changes reading and writing together.
 */
#include "core/Recode.h"

#include "core/ByteScan.h"
#include "core/CodePage.h"

#include <array>

namespace rastolin {

namespace {

void appendCharacter(std::string& out, unsigned char c, TextCode code)
{
    switch (code) {
    case TextCode::Oem850: appendOemCharacter(out, c, OemPage::Cp850); return;
    case TextCode::Oem437: appendOemCharacter(out, c, OemPage::Cp437); return;
    case TextCode::Ansi1252:
        // A byte without a character in the code page becomes the control character of the same
        // value, in two bytes: 0x81 gives C2 81.
        if (!appendAnsiCharacter(out, c)) {
            out += static_cast<char>(0xC2);
            out += static_cast<char>(c);
        }
        return;
    case TextCode::Utf8: out += static_cast<char>(c); return;
    }
}

} // namespace

void appendAsUtf8(std::string& out, std::string_view text, TextCode code)
{
    if (code == TextCode::Utf8) {
        out.append(text);
        return;
    }
    const char* p = text.data();
    std::size_t n = text.size();
    for (;;) {
        const std::size_t k = findHighByte(p, n);
        out.append(p, k);
        // No high byte is left, so the run just appended was the last.
        if (k == n)
            return;
        appendCharacter(out, static_cast<unsigned char>(p[k]), code);
        p += k + 1;
        n -= k + 1;
    }
}

std::optional<std::string> fromUtf8(std::string_view utf8, TextCode code)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t len = utf8CharacterLength(utf8, i);
        if (len == 0)
            return std::nullopt;
        const std::string_view ch = utf8.substr(i, len);
        i += len;
        if (len == 1 || code == TextCode::Utf8) {
            out.append(ch);
            continue;
        }
        // Names are short: each character is looked up among the 128 high
        // bytes of the code.
        bool found = false;
        // For é in code page 1252 the search stops at 0xE9, whose UTF-8 form C3 A9 equals ch.
        for (int c = 128; c < 256 && !found; ++c) {
            std::string as;
            appendCharacter(as, static_cast<unsigned char>(c), code);
            if (as == ch) {
                out += static_cast<char>(c);
                found = true;
            }
        }
        if (!found)
            return std::nullopt;
    }
    return out;
}

std::string_view codeName(TextCode code)
{
    switch (code) {
    case TextCode::Oem850: return "Codepage 850";
    case TextCode::Oem437: return "Codepage 437";
    case TextCode::Ansi1252: return "Codepage 1252";
    case TextCode::Utf8: break;
    }
    return "UTF-8";
}

} // namespace rastolin
