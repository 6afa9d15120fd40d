#pragma once
// The report's OEM code page and the two targets that read it whole: code
// page 1252 (ANSI) and UTF-8; and the characters of single bytes, which
// messages show (see core/Messages.h).

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rastolin {

enum class OemPage { Cp850, Cp437 };

// "850" or "437"; anything else gives nothing.
std::optional<OemPage> oemPageFromName(std::string_view name);

using ByteMap = std::array<unsigned char, 256>;

// A report byte in code page 1252. The seven OEM German letters become their
// ANSI codes; the seven ANSI letter codes (C4 D6 DC E4 F6 FC DF) keep their
// value, since text already in ANSI keeps its letters; every other byte whose
// character exists in code page 1252 becomes that byte; the rest keep their
// value and are left over.
const ByteMap& ansiMap(OemPage page);

// A byte the ANSI map keeps although its character is missing in code page
// 1252 (box drawing, shades, blocks ...). The seven ANSI letter codes are not
// left over.
bool isLeftOver(unsigned char c, OemPage page);
std::size_t countLeftOver(std::string_view line, OemPage page);

// Maps a line in place by ansiMap; returns the count of left-over bytes.
std::size_t mapToAnsi(char* line, std::size_t size, OemPage page);

// Appends a line as UTF-8: each byte as ansiMap reads it in code page 1252,
// a left-over byte as its character in the OEM page. Returns the count of
// left-over bytes.
std::size_t appendUtf8(std::string& out, std::string_view line, OemPage page);

// Appends a byte as UTF-8, as the character the OEM page gives it: unlike
// appendUtf8, the ANSI letter codes too, for text a person reads in messages.
void appendOemCharacter(std::string& out, unsigned char c, OemPage page);
// Appends a byte as UTF-8, as its character in code page 1252; false, with
// nothing appended, for the five bytes the page leaves undefined.
bool appendAnsiCharacter(std::string& out, unsigned char c);

// The length of the UTF-8 character at s[i]; 0 where the bytes there are none
// (a stray byte, an overlong form, a surrogate, a character cut by the end).
std::size_t utf8CharacterLength(std::string_view s, std::size_t i);

} // namespace rastolin
