#pragma once
// The exchange file: lines of OLD=NEW that rename names in the column header.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rastolin {

using ExchangePair = std::pair<std::string_view, std::string_view>;

// Lines that are neither a pair nor empty (blanks and control bytes only):
// their number and the 1-based number of the first.
struct ExchangeJunk {
    std::size_t lines = 0;
    std::size_t firstLine = 0;
    bool operator==(const ExchangeJunk&) const = default;
};

// The file's bytes, kept as read: the pairs are read from them as they are
// applied, so a file of many short pairs costs no more than its size.
class ExchangeFile {
public:
    ExchangeFile() = default;
    // The lines of text, split as the file's are.
    static ExchangeFile fromText(std::string text);

    bool empty() const { return m_text.empty(); }
    const std::string& text() const { return m_text; }
    ExchangeJunk junk() const;
    // The pairs in file order, for a look at them; applying needs no copy.
    std::vector<ExchangePair> pairs() const;

    // Calls f(old, new) for each pair from byte offset `from` on, until f
    // returns false; returns the offset of the line of the pair f turned
    // down, or the end.
    template <class F>
    std::size_t forEachPair(std::size_t from, F f) const;

private:
    std::string m_text;
};

// The pairs of the exchange file at path. A missing file, or an empty path,
// gives none; one that exists but cannot be read, or holds a NUL byte, is an
// ExchangeFileError.
ExchangeFile readExchangeFile(const std::string& path);

// The exchange file that belongs to a program file: same folder, same name,
// extension ".xch".
std::string exchangeFileFor(const std::string& programPath);

// Applies every pair in order, each to the header the pairs before it left:
// a pair renames the first occurrence of its old name when that ends the
// header or a blank follows it. Returns whether any pair changes a name's
// length (the caller warns). A rename costs about its own names and the
// longest old name of its batch, wherever it falls in the header; a name
// looked for again after a rename took its first occurrence apart reads
// only the header no pass has read for it, but alone: many names that each
// read the same long stretch cost a pass each (the README names this shape
// and the one where a name forgets what was read for it). Memory is the
// header and at most half the file again; the header's own pages go back to
// the system as renames leave them, and as a longer header is put together.
bool applyExchangePairs(std::string& header, const ExchangeFile& file);

// The warning for lines that are not pairs, without the program's prefix;
// empty when there are none. Plain ASCII.
std::string exchangeJunkWarning(const ExchangeJunk& junk);

namespace faults {
// New names longer than this are put into the header in pieces of this
// size, as names of gigabytes are; 0 restores the default of 2 GB.
void setExchangeNamePiece(std::size_t bytes);
// A batch's names and pairs take at most this many bytes, instead of half
// the file (at least a megabyte); 0 restores that.
void setExchangeBatchBytes(std::size_t bytes);
} // namespace faults

// ---------------------------------------------------------------------------

namespace exchange_detail {
// [b, e) of the line at from, and where the next one starts.
struct LineAt {
    std::size_t b, e, next;
};
LineAt lineAt(std::string_view text, std::size_t from);
} // namespace exchange_detail

template <class F>
std::size_t ExchangeFile::forEachPair(std::size_t from, F f) const
{
    const std::string_view t = m_text;
    while (from < t.size()) {
        const auto l = exchange_detail::lineAt(t, from);
        const std::string_view line = t.substr(l.b, l.e - l.b);
        const auto eq = line.find('=');
        if (eq != std::string_view::npos && !f(line.substr(0, eq), line.substr(eq + 1)))
            return from;
        from = l.next;
    }
    return from;
}

} // namespace rastolin
