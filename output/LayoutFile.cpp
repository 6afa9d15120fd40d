/*
 * Turns the text of a column table into a ColumnLayout that holds the start, length and names of
 * each column, the names as bytes of the report. readLayoutFile bounds the file and refuses NUL
 * bytes; parseLayout then takes the order of the fields from the first line and checks the rows
 * from top to bottom. Names come written as messages show them, so two Shown tables, built before
 * the first row is read, lead from a showing back to its byte. The first broken rule throws, so a
 * layout that is returned has passed them all.
 */
#include "output/LayoutFile.h"

#include "core/ByteScan.h"
#include "core/Errors.h"
#include "core/ReportFile.h"
#include "core/TextRules.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>

namespace rastolin {

namespace {

constexpr std::size_t kLayoutLimit = 1 << 20;

// How each byte shows in a message; a name read back is the bytes whose
// showing it is. Where several bytes show alike (an ANSI letter and its OEM
// code), the one that shows so in the report too serves; the result gets the
// same bytes from either.
class Shown {
public:
    template <class Show, class InReport>
    Shown(Show show, InReport inReport)
    {
        // emplace keeps the first entry, so the lowest byte wins among those that show alike. Byte
        // 0 is left out, so no name can contain it.
        for (int b = 1; b <= 255; ++b)
            m_bytes.emplace(show(static_cast<unsigned char>(b)), static_cast<char>(b));
        // The second pass overwrites that choice with the byte whose showing is the same in the
        // report, and so must run after the first.
        for (int b = 1; b <= 255; ++b) {
            std::string s = show(static_cast<unsigned char>(b));
            if (s == inReport(static_cast<unsigned char>(b)))
                m_bytes[s] = static_cast<char>(b);
        }
    }
    // None where a character has no byte.
    std::optional<std::string> bytes(std::string_view text, std::string& missing) const
    {
        std::string out;
        for (std::size_t i = 0; i < text.size();) {
            std::size_t n = 1;
            const auto c = static_cast<unsigned char>(text[i]);
            // \xNN is taken as one byte only where the table has that very spelling; otherwise the
            // backslash is looked up alone, as an ordinary character. For the rest, the lead byte
            // tells the length of the UTF-8 sequence.
            if (c == '\\' && i + 4 <= text.size() && text[i + 1] == 'x' && m_bytes.count(std::string(text.substr(i, 4))))
                n = 4;
            else if (c >= 0xF0)
                n = 4;
            else if (c >= 0xE0)
                n = 3;
            else if (c >= 0xC0)
                n = 2;
            // substr stops at the end of the text, so a sequence that is cut short becomes a
            // shorter piece and nothing is read past the end.
            const std::string one(text.substr(i, n));
            const auto it = m_bytes.find(one);
            if (it == m_bytes.end()) {
                missing = one;
                return std::nullopt;
            }
            out += it->second;
            i += n;
        }
        return out;
    }

private:
    std::map<std::string, char> m_bytes;
};

// The fields of a line: bare, or in double quotes with inner quotes doubled.
bool splitFields(std::string_view line, char sep, std::vector<std::string>& fields)
{
    // Every separator is followed by one more field, even an empty one: "1,2," gives three fields,
    // and an empty line gives one.
    fields.clear();
    std::size_t i = 0;
    for (;;) {
        std::string f;
        // A quote opens a quoted field only as its very first character. After a blank or a letter
        // it is an ordinary character of a bare field.
        if (i < line.size() && line[i] == '"') {
            for (++i;; ++i) {
                if (i >= line.size())
                    return false;
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        f += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                f += line[i];
            }
            // After the closing quote only a separator or the end of the line may follow, so "a"x
            // is refused.
            if (i < line.size() && line[i] != sep)
                return false;
        } else {
            // For the last field find gives npos, which min turns into the end of the line.
            const std::size_t e = std::min(line.find(sep, i), line.size());
            f.assign(line.substr(i, e - i));
            i = e;
        }
        fields.push_back(std::move(f));
        if (i >= line.size())
            return true;
        ++i; // the separator
    }
}

// A whole number from 1, blanks around it allowed.
std::optional<std::int32_t> positive(std::string_view s)
{
    s = trimView(s);
    // Nine digits at most keep the value below the 32-bit limit of 2147483647, so stoi cannot
    // throw. Signs and decimal points fail the digit test, and 0 fails the last one.
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const std::int32_t n = std::stoi(std::string(s));
    return n >= 1 ? std::optional(n) : std::nullopt;
}

// A spreadsheet that saved in code page 1252 wrote no UTF-8.
std::string unknownCharacter(const std::string& field, const std::string& character, const std::string& why)
{
    // Where the two showings of the field differ, its bytes are taken not to be UTF-8, and the
    // message speaks of the whole table instead of one character.
    const std::string shown = bytesForMessage(field, TextCode::Utf8);
    if (shown != shortForMessage(field))
        return "„" + shown + "“ ist kein Text in UTF-8; die Tabelle ist in UTF-8 zu speichern, wie --schema sie "
                             "schreibt.";
    return "das Zeichen „" + character + "“ " + why;
}

std::string lineBytes(const std::string& bytes, TextCode code)
{
    return "„" + bytesForMessage(bytes, code) + "“";
}

} // namespace

ColumnLayout parseLayout(std::string_view text, const std::string& path, const LayoutReading& reading)
{
    // Returns the error instead of throwing it, so that each throw stands visibly where the check
    // ends the reading. Lines count from 1.
    auto fail = [&](std::size_t line, const std::string& why) -> LayoutFileError {
        return LayoutFileError("Die Spaltentabelle „" + path + "“, Zeile " + std::to_string(line) + ": " + why);
    };
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    // Each line of the text, split as the exchange file's are (CR, LF or CR LF).
    std::vector<std::string_view> lines;
    // The lines are views into text, not copies. CR LF is skipped as one break, so that it counts
    // no extra line, and a break at the very end adds no empty line.
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = from + findLineBreak(text.data() + from, text.size() - from);
        lines.push_back(text.substr(from, end - from));
        from = end;
        if (from < text.size())
            from += text[from] == '\r' && from + 1 < text.size() && text[from + 1] == '\n' ? 2 : 1;
    }
    if (lines.empty() || isBlankLine(lines.front()))
        throw fail(1, "die erste Zeile muss die Felder nennen: column,start,length, dazu type und result_name, wie "
                      "--schema sie schreibt.");
    // The first line decides for the whole table: it is split by semicolons only if it has one and
    // no comma. In a table split by commas, a semicolon in a name is an ordinary character.
    const char sep = lines.front().find(';') != std::string_view::npos && lines.front().find(',') == std::string_view::npos
        ? ';'
        : ',';
    std::vector<std::string> fields;
    if (!splitFields(lines.front(), sep, fields))
        throw fail(1, "ein Anführungszeichen ist nicht geschlossen.");
    int column = -1, start = -1, length = -1, resultName = -1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string f(trimView(fields[i]));
        // Each slot keeps the index of its field, with -1 for one not seen. type has no slot, so
        // it is accepted but its values are not looked at. Names must match exactly once the
        // blanks around them are gone.
        int* slot = f == "column" ? &column : f == "start" ? &start : f == "length" ? &length
                  : f == "result_name" ? &resultName : nullptr;
        if (!slot && f != "type")
            throw fail(1, "das Feld „" + shortForMessage(f) + "“ gibt es nicht; die Felder sind column, start, length, "
                          "type und result_name.");
        if (slot && *slot >= 0)
            throw fail(1, "das Feld „" + f + "“ steht zweimal.");
        if (slot)
            *slot = static_cast<int>(i);
    }
    if (column < 0 || start < 0 || length < 0)
        throw fail(1, "es fehlt eines der Felder column, start und length.");
    // Kept apart because fields is filled anew for every row.
    const std::size_t fieldCount = fields.size();

    auto inReport = [&](unsigned char b) {
        return bytesForMessage(std::string(1, static_cast<char>(b)), reading.reportText, std::string_view::npos);
    };
    const Shown headerShown(inReport, inReport);
    // A name of the result shows as the byte of the report that the
    // conversion turns into it.
    CharsetStage charset(reading.target, reading.reportPage);
    CollectingSink converted;
    charset.connect(&converted);
    const Shown resultShown([&](unsigned char b) {
        char one = static_cast<char>(b);
        // Cleared before each byte, so that the line at 0 is the one this byte was turned into.
        converted.lines.clear();
        charset.line({&one, 1, true});
        return bytesForMessage(converted.lines.at(0), reading.resultText, std::string_view::npos);
    }, inReport);

    ColumnLayout layout;
    layout.path = path;
    layout.names = resultName >= 0;
    // The script's two leading columns take part in the name check from the start, so a table
    // column cannot take their names.
    std::vector<std::string> scriptNames{"Sel", "DVN"};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t number = i + 1;
        if (isBlankLine(lines[i]))
            continue;
        if (!splitFields(lines[i], sep, fields))
            throw fail(number, "ein Anführungszeichen ist nicht geschlossen.");
        // An equal count also keeps the indexes found in the first line within range for the
        // lookups below.
        if (fields.size() != fieldCount)
            throw fail(number, std::to_string(fields.size()) + (fields.size() == 1 ? " Feld" : " Felder") + " statt "
                                   + std::to_string(fieldCount) + " wie in der ersten Zeile.");
        // Tested before the column is added, so the error names the line of the first column too
        // many.
        if (layout.columns.size() == static_cast<std::size_t>(kColTableSize))
            throw fail(number, "mehr als " + std::to_string(kColTableSize) + " Spalten hält das Programm nicht.");
        LayoutColumn c;
        c.line = number;
        const auto s = positive(fields[static_cast<std::size_t>(start)]);
        const auto l = positive(fields[static_cast<std::size_t>(length)]);
        if (!s || !l)
            throw fail(number, "„" + shortForMessage(fields[static_cast<std::size_t>(!s ? start : length)]) + "“ ("
                                   + (!s ? "start" : "length") + ") ist keine ganze Zahl ab 1.");
        c.start = *s;
        c.length = *l;
        if (!layout.columns.empty()) {
            const LayoutColumn& before = layout.columns.back();
            // A column from 10 with length 5 covers 10 to 14, so the next may begin at 15 but not
            // at 14; gaps are allowed. With nine digits each, the sum stays below 2000000000 and
            // cannot overflow.
            if (c.start < before.start + before.length)
                throw fail(number, "die Spalte beginnt bei " + std::to_string(c.start)
                                       + ", bevor die Spalte darüber endet (" + std::to_string(before.start) + " + "
                                       + std::to_string(before.length) + "); die Spalten müssen einander folgen, ohne "
                                         "sich zu überschneiden.");
        }
        std::string missing;
        // Names are not trimmed, unlike the numbers: a blank at either end belongs to the name and
        // is looked up like any other character.
        const std::string& shownHeader = fields[static_cast<std::size_t>(column)];
        const auto header = headerShown.bytes(shownHeader, missing);
        if (!header)
            throw fail(number, unknownCharacter(shownHeader, missing, "gibt es in der Codepage des Berichts nicht."));
        c.header = *header;
        if (resultName >= 0) {
            const std::string& shownName = fields[static_cast<std::size_t>(resultName)];
            const auto name = resultShown.bytes(shownName, missing);
            if (!name)
                throw fail(number, unknownCharacter(shownName, missing, "hat in der Ergebnisdatei kein Byte."));
            c.name = *name;
        }
        // The name the script carries, in the result's bytes but for the
        // ANSI letters, which the name rule reads alike.
        std::string scriptName = c.name;
        // Without a result_name field the script's name comes from the header: KTO_NR gives KTONR.
        // c.header itself keeps its underscores.
        if (resultName < 0)
            std::remove_copy(c.header.begin(), c.header.end(), std::back_inserter(scriptName), '_');
        // The limit counts bytes after the names are read back, so a letter that takes two bytes
        // in the UTF-8 table counts as one here.
        if (scriptName.size() > kMaxColNameLen)
            throw fail(number, "der Name " + lineBytes(scriptName, reading.reportText) + " ist länger als "
                                   + std::to_string(kMaxColNameLen) + " Bytes.");
        scriptNames.push_back(scriptName);
        // The views are made anew for each row, because push_back may move the strings and leave
        // earlier views dangling. Checking all names so far reports a clash at the line that
        // brings it.
        std::vector<std::string_view> views(scriptNames.begin(), scriptNames.end());
        if (auto problem = checkColumnNames(views, reading.dialect))
            throw fail(number, nameProblemMessage(*problem, NameRole::LayoutColumn, reading.reportText));
        // Added only after every check, so the overlap test above compares with an accepted
        // column.
        layout.columns.push_back(std::move(c));
    }
    if (layout.columns.empty())
        throw fail(lines.size(), "die Tabelle nennt keine Spalte.");
    return layout;
}

ColumnLayout readLayoutFile(const std::string& path, const LayoutReading& reading)
{
    std::string data;
    // One byte more than the limit is asked for, so that a file of exactly 1048576 bytes can be
    // told from a larger one.
    if (const int err = readWholeFile(path, data, kLayoutLimit + 1))
        throw Error("Die Spaltentabelle „" + path + "“ kann nicht gelesen werden: " + describeErrno(err) + ".");
    if (data.size() > kLayoutLimit)
        throw LayoutFileError("Die Spaltentabelle „" + path + "“ ist größer als 1 MB; so groß wird keine.");
    // The position in the message counts from 0. An empty file passes here and is refused by
    // parseLayout for its first line.
    if (const void* nul = std::memchr(data.data(), '\0', data.size()))
        throw LayoutFileError("Die Spaltentabelle „" + path + "“ enthält an Byte-Position "
                              + std::to_string(static_cast<const char*>(nul) - data.data())
                              + " ein NUL-Byte und ist damit keine Textdatei.");
    return parseLayout(data, path, reading);
}

} // namespace rastolin
