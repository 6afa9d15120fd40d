#pragma once
// Text from one code into another where it crosses a border: names the file
// system gives (UTF-8) into the code a result is written in, and result text
// into UTF-8 for a database that reads nothing else.

#include "core/Messages.h"

#include <optional>
#include <string>
#include <string_view>

namespace rastolin {

// Text in code, appended as UTF-8: code page 1252 as its characters (the five
// bytes it leaves undefined as the control characters of their value, as
// Windows reads them), an OEM page as its characters, UTF-8 as it is.
void appendAsUtf8(std::string& out, std::string_view text, TextCode code);

// UTF-8 text in code; none where it is no UTF-8 or holds a character code
// has not.
std::optional<std::string> fromUtf8(std::string_view utf8, TextCode code);

// How messages name a code: "Codepage 1252", "UTF-8".
std::string_view codeName(TextCode code);

} // namespace rastolin
