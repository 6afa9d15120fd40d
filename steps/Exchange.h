#pragma once
// The exchange file: lines of OLD=NEW that rename names in the column header.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

// The limit on both the exchange file and, while a file with pairs is
// applied, the header: 64 KB. A larger file is refused when it is read; a
// header that is longer, or that a pair would make longer, when the pairs are
// applied. Within these limits every file is applied in a fraction of a
// second, however its pairs are made.
inline constexpr std::size_t kExchangeLimit = 64 * 1024;

struct ExchangePair {
    std::string oldName, newName;
    std::size_t line = 0; // 1-based, in the file
    bool operator==(const ExchangePair&) const = default;
};

// Lines that are neither a pair nor empty (blanks and control bytes only):
// their number and the 1-based number of the first.
struct ExchangeJunk {
    std::size_t lines = 0;
    std::size_t firstLine = 0;
    bool operator==(const ExchangeJunk&) const = default;
};

struct ExchangeFile {
    std::string path; // for messages; empty for text not read from a file
    std::vector<ExchangePair> pairs; // in file order: a line's text before its first "=" and after it
    ExchangeJunk junk;

    // No pair to apply.
    bool empty() const { return pairs.empty(); }
    // The lines of text, split as the file's are (CR, LF or CR LF).
    static ExchangeFile fromText(std::string_view text, std::string path = {});
};

// The pairs of the exchange file at path. A missing file, or an empty path,
// gives none; one that exists but cannot be read, holds a NUL byte or is
// larger than kExchangeLimit is an ExchangeFileError.
ExchangeFile readExchangeFile(const std::string& path);

// The exchange file that belongs to a program file: same folder, same name,
// extension ".xch".
std::string exchangeFileFor(const std::string& programPath);

// Applies every pair in order, each to the header the pairs before it left:
// a pair renames the first occurrence of its old name when that ends the
// header or a blank follows it. Returns whether any pair changes a name's
// length (the caller warns). With pairs, a header longer than kExchangeLimit,
// or one a pair would make longer, is an ExchangeFileError; the header is
// then left half renamed.
bool applyExchangePairs(std::string& header, const ExchangeFile& file);

// The warning for lines that are not pairs, without the program's prefix;
// empty when there are none. Plain ASCII.
std::string exchangeJunkWarning(const ExchangeJunk& junk);

} // namespace rastolin
