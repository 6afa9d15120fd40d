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
        if (!appendAnsiCharacter(out, c)) {
            out += static_cast<char>(0xC2);
            out += static_cast<char>(c);
        }
        return;
    case TextCode::Utf8: out += static_cast<char>(c); return;
    }
}

// The length of the UTF-8 character at i; 0 where the bytes there are none.
std::size_t characterLength(std::string_view s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return 1;
    const std::size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size())
        return 0;
    char32_t cp = c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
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
        const std::size_t len = characterLength(utf8, i);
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
