#include "core/Messages.h"

#include "core/CodePage.h"
#include "core/Errors.h"

namespace rastolin {

std::string shortForMessage(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return std::string(text);
    std::size_t cut = maxBytes;
    // Back over continuation bytes, but no further than one character.
    for (int k = 0; k < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++k)
        --cut;
    return std::string(text.substr(0, cut)) + "…";
}

std::string reportTextForMessage(std::string_view bytes, std::size_t maxBytes)
{
    if (bytes.size() <= maxBytes)
        return cp850ToUtf8(bytes);
    return cp850ToUtf8(bytes.substr(0, maxBytes)) + "…";
}

std::string bytesForMessage(std::string_view bytes, TextCode code, std::size_t maxBytes)
{
    if (code == TextCode::Utf8)
        return shortForMessage(bytes, maxBytes);
    if (code == TextCode::Ansi1252)
        return shortForMessage(cp1252ToUtf8(bytes), maxBytes);
    return reportTextForMessage(bytes, maxBytes);
}

void checkNoControlCharacters(const std::string& name, const std::string& what)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 32 || c == 127) {
            std::string shown;
            for (const unsigned char d : shortForMessage(name)) {
                if (d < 32 || d == 127) {
                    static const char hex[] = "0123456789ABCDEF";
                    shown += "\\x";
                    shown += hex[d >> 4];
                    shown += hex[d & 15];
                } else {
                    shown += static_cast<char>(d);
                }
            }
            throw Error(what + " „" + shown + "“ enthält ein Steuerzeichen (an Byte-Position "
                        + std::to_string(i) + "); bitte einen Namen ohne Steuerzeichen wählen.");
        }
    }
}

} // namespace rastolin
