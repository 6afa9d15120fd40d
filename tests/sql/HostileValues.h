#pragma once
// Values that try to end a string early, run as SQL, or lose bytes on the
// way into a database. Shared by the SQLite tests and the fixture program
// that the real-server check loads.

#include <string>
#include <vector>

namespace rastolin::test {

// Bytes every target code page holds; the umlauts come separately.
inline const std::vector<std::string> kHostileValues = {
    "",
    " a b ",
    "'",
    "''",
    "\"",
    "\"\"",
    "\\",
    "\\\\",
    "X\\",
    "\\X",
    "a\\\"b",
    "\\'",
    "'\\",
    "\\\"\\",
    "C:\\temp\\neu",
    "\\n\\r\\t\\0\\Z\\b\\%\\_\\x41\\u0041",
    ",1); DROP TABLE canary; #",
    "X\\\",1); DROP TABLE canary; #",
    "'); DROP TABLE canary; --",
    "\"); DROP TABLE canary; --",
    "\\'); DROP TABLE canary; --",
    "; --",
    "-- x",
    "# x",
    "/* x",
    "*/",
    "/*!50000 DROP TABLE canary */",
    "a\tb",
    "\x1a",
    "Strg-Z \x1a mitten",
    "100%",
    "_",
    "$1",
    "$$x$$",
    "E'\\x41'",
    "N'x'",
    "?",
    ":x",
    "@x",
    "a,b",
    "\x7f",
};

// The German letters and a few more, in code page 1252 and in UTF-8.
inline const std::vector<std::string> kLetters1252 = {
    "\xc4\xd6\xdc\xe4\xf6\xfc\xdf", "Caf\xe9 \xc9lys\xe9" "e", "\x80 \xa3 \xb5 \xa7 \xb0 \xa0", "\\\xe4\\",
};
inline const std::vector<std::string> kLettersUtf8 = {
    "\xc3\x84\xc3\x96\xc3\x9c\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f", "Caf\xc3\xa9 \xc3\x89lys\xc3\xa9" "e",
    "\xe2\x82\xac \xe2\x94\x80 \xe2\x96\x91", "\\\xc3\xa4\\",
};

// Letters, signs and box drawing in code page 850, for a report; the last
// holds the German letters as code page 1252 writes them.
inline const std::vector<std::string> kLetters850 = {
    "\x8e\x99\x9a\x84\x94\x81\xe1", "Caf\x82 \x90lys\x82" "e", "\x9b \x9c \xe6 \xf5 \xf8 \xff|",
    "\xda\xc4\xbf \xb3 \xb0\xb1\xb2 \xfe \xd5", "\\\x84\\", "\xc4\xd6\xdc\xe4\xf6\xfc\xdf",
};

} // namespace rastolin::test
