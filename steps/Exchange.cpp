#include "steps/Exchange.h"

#include "core/ByteScan.h"
#include "core/Errors.h"
#include "core/FileNames.h"
#include "core/ReportFile.h"
#include "core/TextRules.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace rastolin {

namespace {

constexpr std::size_t kNowhere = std::string_view::npos;
const std::string kLimitText = "64 KB (65.536 Bytes)";
static_assert(kExchangeLimit == 65536, "the messages name the limit");

// The first occurrence of name (not empty) in text, or kNowhere: the rule's
// plain search, at a cost the bytes cannot drive up. The starts are taken 256
// at a time and ruled out one byte of the name after the other, which the
// compiler does for many starts at once: a block costs at most the name's
// length in vector steps, so all pairs of a file together cost at most the
// header's length times the file's over the vector's width (0.2 s at the
// limits). std::string::find pays a call or two for every start whose first
// byte fits: thousands of names of two or three bytes against a header of one
// letter took it over 5 s.
std::size_t findFirst(std::string_view text, std::string_view name)
{
    const std::size_t m = name.size();
    if (m > text.size())
        return kNowhere;
    const std::size_t starts = text.size() - m + 1;
    constexpr std::size_t kBlock = 256; // a fixed count, so that the loop is vectorised
    std::size_t i = 0;
    for (; i + kBlock <= starts; i += kBlock) {
        std::array<unsigned char, kBlock> alive;
        alive.fill(1);
        unsigned char any = 1;
        for (std::size_t j = 0; j < m && any; ++j) {
            const char c = name[j];
            const char* t = text.data() + i + j;
            any = 0;
            for (std::size_t k = 0; k < kBlock; ++k) {
                alive[k] &= t[k] == c;
                any |= alive[k];
            }
        }
        if (any)
            return i + static_cast<std::size_t>(std::find(alive.begin(), alive.end(), 1) - alive.begin());
    }
    for (; i < starts; ++i) // fewer starts than a block
        if (text.substr(i, m) == name)
            return i;
    return kNowhere;
}

// " „path“", or nothing for text not read from a file.
std::string named(const std::string& path) { return path.empty() ? std::string() : " „" + path + "“"; }

} // namespace

ExchangeFile ExchangeFile::fromText(std::string_view text, std::string path)
{
    ExchangeFile f;
    f.path = std::move(path);
    std::size_t number = 0;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = from + findLineBreak(text.data() + from, text.size() - from);
        const std::string_view line = text.substr(from, end - from);
        from = end;
        if (from < text.size())
            from += text[from] == '\r' && from + 1 < text.size() && text[from + 1] == '\n' ? 2 : 1;
        ++number;
        if (const auto eq = line.find('='); eq != std::string_view::npos)
            f.pairs.push_back({std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)), number});
        else if (!isBlankLine(line) && f.junk.lines++ == 0)
            f.junk.firstLine = number;
    }
    return f;
}

std::string exchangeFileFor(const std::string& programPath)
{
    return changeExtension(programPath, ".xch");
}

ExchangeFile readExchangeFile(const std::string& path)
{
    if (path.empty())
        return {};
    std::string data;
    // A byte beyond the limit tells a file that is too large.
    if (const int err = readWholeFile(path, data, kExchangeLimit + 1)) {
        if (err == ENOENT || err == ENOTDIR) // no such file: nothing to rename
            return {};
        throw ExchangeFileError("Die Austauschdatei „" + path + "“ kann nicht gelesen werden: "
                                + describeErrno(err) + ".");
    }
    if (data.size() > kExchangeLimit)
        throw ExchangeFileError("Die Austauschdatei „" + path + "“ ist größer als " + kLimitText
                                + " und wird nicht angewandt. Es wurde nichts umgewandelt.");
    // A NUL would end the lines read before it without a word; a file that
    // holds one is not the text it was meant to be.
    if (const void* nul = std::memchr(data.data(), '\0', data.size()))
        throw ExchangeFileError("Die Austauschdatei „" + path + "“ enthält an Byte-Position "
                                + std::to_string(static_cast<const char*>(nul) - data.data())
                                + " ein NUL-Byte und ist damit keine Textdatei. Es wurde nichts umgewandelt.");
    return ExchangeFile::fromText(data, path);
}

bool applyExchangePairs(std::string& header, const ExchangeFile& file)
{
    if (file.pairs.empty())
        return false;
    if (header.size() > kExchangeLimit)
        throw ExchangeFileError("Die Kopfzeile ist länger als " + kLimitText
                                + "; auf so lange Kopfzeilen wird die Austauschdatei" + named(file.path)
                                + " nicht angewandt. Es wurde nichts umgewandelt.");
    bool lengthChanged = false;
    for (const auto& [oldName, newName, line] : file.pairs) {
        lengthChanged = lengthChanged || oldName.size() != newName.size();
        const std::size_t p = oldName.empty() ? kNowhere : findFirst(header, oldName); // an empty name is never found
        const std::size_t after = p + oldName.size();
        if (p == kNowhere || (after != header.size() && header[after] != ' '))
            continue;
        if (header.size() - oldName.size() + newName.size() > kExchangeLimit)
            throw ExchangeFileError("Das Paar in Zeile " + std::to_string(line) + " der Austauschdatei"
                                    + named(file.path) + " macht die Kopfzeile länger als " + kLimitText
                                    + "; so lang darf sie mit einer Austauschdatei nicht werden."
                                    + " Es wurde nichts umgewandelt.");
        header.replace(p, oldName.size(), newName);
    }
    return lengthChanged;
}

std::string exchangeJunkWarning(const ExchangeJunk& junk)
{
    if (junk.lines == 0)
        return {};
    // Plain ASCII: the window shows it in the memo, whatever its code page.
    if (junk.lines == 1)
        return "Austauschdatei: Zeile " + std::to_string(junk.firstLine)
               + " ist kein Paar ALT=NEU und bleibt ohne Wirkung.";
    return "Austauschdatei: " + std::to_string(junk.lines)
           + " Zeilen sind kein Paar ALT=NEU und bleiben ohne Wirkung (die erste: Zeile "
           + std::to_string(junk.firstLine) + ").";
}

} // namespace rastolin
