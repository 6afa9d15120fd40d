/*
 * Turns bytes into short UTF-8 pieces for messages and words the refusal of names with control
 * characters. forMessage cuts the undecoded bytes first; appendDecoded then sends UTF-8 through
 * appendUtf8Text and single-byte codes through the code page functions. Bytes that cannot be shown
 * go to appendEscaped. shortForMessage shares the cut but decodes nothing.
 */
#include "core/Messages.h"

#include "core/CodePage.h"
#include "core/Errors.h"

namespace rastolin {

namespace {

void appendEscaped(std::string& out, unsigned char c)
{
    static const char hex[] = "0123456789ABCDEF";
    out += "\\x";
    // The unsigned type keeps both indexes within 0 to 15: 0x1B gives 1 and 11, so \x1B.
    out += hex[c >> 4];
    out += hex[c & 15];
}

// A file name is bytes: one that is no UTF-8 still names its file, and is
// shown as a listing of the folder shows it; only its control bytes are not.
enum class Stray { Escape, Keep };

void appendUtf8Text(std::string& out, std::string_view s, Stray stray)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t len = utf8CharacterLength(s, i);
        if (c < 32 || c == 127 || (len == 0 && stray == Stray::Escape)) {
            appendEscaped(out, c);
            ++i;
        } else {
            // A stray byte that is kept has length 0; it counts as one so that the loop moves on.
            const std::size_t n = len ? len : 1;
            out.append(s, i, n);
            i += n;
        }
    }
}

void appendDecoded(std::string& out, std::string_view bytes, TextCode code, Stray stray)
{
    if (code == TextCode::Utf8) {
        appendUtf8Text(out, bytes, stray);
        return;
    }
    const OemPage page = code == TextCode::Oem437 ? OemPage::Cp437 : OemPage::Cp850;
    for (const unsigned char c : bytes) {
        if (c < 32)
            appendEscaped(out, c);
        else if (code != TextCode::Ansi1252)
            appendOemCharacter(out, c, page);
        else if (!appendAnsiCharacter(out, c))
            appendEscaped(out, c);
    }
}

// Where a text longer than maxBytes is cut: before a UTF-8 character the
// cut would split, which has at most three bytes after its first.
std::size_t cutAt(std::string_view text, std::size_t maxBytes, bool utf8)
{
    // text must be longer than maxBytes, since the byte just after the cut is read. With "aä" (61
    // C3 A4) and maxBytes 2, that byte is A4, so the cut moves back to 1.
    std::size_t cut = maxBytes;
    for (int k = 0; utf8 && k < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++k)
        --cut;
    return cut;
}

std::string forMessage(std::string_view bytes, TextCode code, std::size_t maxBytes, Stray stray)
{
    std::string out;
    out.reserve(bytes.size() < maxBytes ? bytes.size() : maxBytes);
    if (bytes.size() <= maxBytes) {
        appendDecoded(out, bytes, code, stray);
        return out;
    }
    // The limit counts source bytes, not output: 80 control bytes become 320 characters before the
    // "…".
    appendDecoded(out, bytes.substr(0, cutAt(bytes, maxBytes, code == TextCode::Utf8)), code, stray);
    return out + "…";
}

} // namespace

std::string bytesForMessage(std::string_view bytes, TextCode code, std::size_t maxBytes)
{
    return forMessage(bytes, code, maxBytes, Stray::Escape);
}

std::string shortForMessage(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return std::string(text);
    return std::string(text.substr(0, cutAt(text, maxBytes, true))) + "…";
}

std::string byteForMessage(unsigned char c)
{
    std::string out;
    if (c >= 32 && c < 127)
        out += static_cast<char>(c);
    else
        appendEscaped(out, c);
    return out;
}

std::optional<std::string> controlCharacterProblem(std::string_view name, std::string_view what)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // The first control byte ends the search. Its position counts from 0 in the whole name, so
        // it can lie beyond the 80 bytes shown.
        if (c < 32 || c == 127)
            return std::string(what) + " „" + forMessage(name, TextCode::Utf8, 80, Stray::Keep)
                   + "“ enthält ein Steuerzeichen (an Byte-Position " + std::to_string(i)
                   + "); bitte einen Namen ohne Steuerzeichen wählen.";
    }
    return std::nullopt;
}

} // namespace rastolin
