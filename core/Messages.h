#pragma once
// Pieces of messages that come from outside: names the user gave and text
// from the report. Each stays short and readable whatever it holds, and all
// of them are shown here, by one rule: bytes decoded to UTF-8 in their own
// code, control bytes as \xNN, a cut after 80 bytes marked with "…".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rastolin {

// The code bytes in a message are written in.
enum class TextCode { Oem850, Oem437, Ansi1252, Utf8 };

// The bytes as UTF-8 for a message on a terminal or in a window, cut after
// maxBytes of them with "…" appended; a cut of UTF-8 never splits a
// character. Control bytes below 32 are shown as \xNN, and so are the bytes
// code has no character for: the five code page 1252 leaves undefined, and
// in UTF-8 DEL and every byte that is no part of a valid character.
std::string bytesForMessage(std::string_view bytes, TextCode code, std::size_t maxBytes = 80);

// A UTF-8 text cut as above, its bytes as they are.
std::string shortForMessage(std::string_view text, std::size_t maxBytes = 80);

// Report bytes in code page 850, as bytesForMessage shows them.
inline std::string reportTextForMessage(std::string_view bytes, std::size_t maxBytes = 80)
{
    return bytesForMessage(bytes, TextCode::Oem850, maxBytes);
}
// Whole texts, not cut.
inline std::string cp850ToUtf8(std::string_view bytes)
{
    return bytesForMessage(bytes, TextCode::Oem850, std::string_view::npos);
}
inline std::string cp1252ToUtf8(std::string_view bytes)
{
    return bytesForMessage(bytes, TextCode::Ansi1252, std::string_view::npos);
}

// One byte: printable ASCII as itself, any other as \xNN.
std::string byteForMessage(unsigned char c);

// Why a file name that holds a control character (a line break, an escape
// sequence) is refused: such a name breaks every message and listing that
// shows it. what starts the message: "Der Name der Ergebnisdatei". None for a
// name without one.
std::optional<std::string> controlCharacterProblem(std::string_view name, std::string_view what);

} // namespace rastolin
