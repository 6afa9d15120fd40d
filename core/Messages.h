#pragma once
// Pieces of messages that come from outside: names the user gave and text
// from the report. Each stays short and readable whatever it holds.

#include <cstddef>
#include <string>
#include <string_view>

namespace rastolin {

enum class TextCode { Oem850, Oem437, Ansi1252, Utf8 };
std::string bytesForMessage(std::string_view bytes, TextCode code, std::size_t maxBytes = 80);

// The text cut after maxBytes bytes with "…" appended; a cut never splits a
// UTF-8 character.
std::string shortForMessage(std::string_view text, std::size_t maxBytes = 80);

// Report bytes (code page 850) as UTF-8 for a message on a terminal or in a
// window, cut as above; control bytes are shown as \xNN.
std::string reportTextForMessage(std::string_view bytes, std::size_t maxBytes = 80);

// Throws Error when a file name holds a control character (a line break, an
// escape sequence): such a name breaks every message and listing that shows
// it. what starts the message: "Der Name der Ergebnisdatei".
void checkNoControlCharacters(const std::string& name, const std::string& what);

} // namespace rastolin
