// Writes the SQL scripts that scripts/check-databases.sh loads into real
// servers, with the values each server must give back.
//
//   rastolin_sql_fixture words
//       the MariaDB reserved words, one a line
//   rastolin_sql_fixture scripts DIR [--oem 850|437] [RESULT...]
//       for the hostile values and for each result file (column list line,
//       then rows of quoted fields, CR LF): DIR/NAME.{default,mysql,standard}.sql,
//       DIR/NAME.expected (each row's values in hex, sorted), DIR/NAME.columns,
//       and a line "NAME ENCODING" in DIR/sets. With --oem the result files
//       are taken as OEM text and written in code page 1252 and in UTF-8.
#include "HostileValues.h"
#include "core/CodePage.h"
#include "steps/ApplyStructure.h"
#include "steps/SqlForm.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

using namespace rastolin;

namespace {

struct Set {
    std::string name, encoding; // encoding: ansi or utf8
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

std::string hex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void writeSet(const std::string& dir, const Set& set)
{
    std::vector<std::string_view> names(set.columns.begin(), set.columns.end());
    std::string columnList;
    for (std::size_t i = 0; i < names.size(); ++i)
        columnList.append(i ? "," : "").append(names[i]);
    if (auto p = checkColumnNames(names, SqlDialect::Default))
        throw std::runtime_error(nameProblemMessage(*p, NameRole::Column, NameText::Utf8));

    for (const auto dialect : {SqlDialect::Default, SqlDialect::MySql, SqlDialect::Standard}) {
        const InsertForm form(dialect, kDefaultTable, columnList);
        std::string script = createTableStatement(kDefaultTable, names, dialect) + "\r\n";
        std::string row;
        for (const auto& values : set.rows) {
            row.clear();
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (i)
                    row += ',';
                appendField(row, values[i]);
            }
            if (!form.append(script, row))
                throw std::runtime_error("not a row: " + row);
            script += "\r\n";
        }
        const char* suffix = dialect == SqlDialect::Default ? "default" : dialect == SqlDialect::MySql ? "mysql" : "standard";
        writeFile(dir + "/" + set.name + "." + suffix + ".sql", script);
    }

    std::vector<std::string> expected;
    for (const auto& values : set.rows) {
        std::string line;
        for (std::size_t i = 0; i < values.size(); ++i)
            line.append(i ? "," : "").append(hex(values[i]));
        expected.push_back(line + "\n");
    }
    std::sort(expected.begin(), expected.end());
    std::string text;
    for (const auto& l : expected)
        text += l;
    writeFile(dir + "/" + set.name + ".expected", text);
    writeFile(dir + "/" + set.name + ".columns", columnList + "\n");
    std::ofstream(dir + "/sets", std::ios::app) << set.name << ' ' << set.encoding << '\n';
}

Set hostileSet(const std::string& name, const std::string& encoding, const std::vector<std::string>& letters)
{
    Set set{name, encoding, {"Sel", "DVN", "NAME", "WERT"}, {}};
    std::vector<std::string> values = test::kHostileValues;
    values.insert(values.end(), letters.begin(), letters.end());
    for (const auto& v : values)
        set.rows.push_back({"", name, v, "<" + v + ">"});
    return set;
}

std::vector<Set> resultSets(const std::string& path, std::optional<OemPage> oem)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    if (!in && !in.eof())
        throw std::runtime_error("cannot read " + path);
    std::vector<std::string> lines;
    for (std::size_t start = 0, p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2)
        lines.push_back(text.substr(start, p - start));
    if (lines.empty())
        throw std::runtime_error("no column list in " + path);

    std::string base = path.substr(path.find_last_of('/') + 1);
    base = base.substr(0, base.find('.'));
    std::vector<Set> sets;
    for (const std::string encoding : {"ansi", "utf8"}) {
        if (encoding == "utf8" && !oem)
            break;
        Set set{base + "_" + encoding, encoding, {}, {}};
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string line = lines[i];
            if (oem && encoding == "ansi") {
                mapToAnsi(line.data(), line.size(), *oem);
            } else if (oem) {
                line.clear();
                appendUtf8(line, lines[i], *oem);
            }
            if (i == 0) {
                for (const auto n : splitColumnList(line))
                    set.columns.emplace_back(n);
                continue;
            }
            std::vector<std::string> fields;
            if (!splitRow(line, fields) || fields.size() != set.columns.size())
                throw std::runtime_error("not a row of " + path + ": " + lines[i]);
            set.rows.push_back(std::move(fields));
        }
        sets.push_back(std::move(set));
    }
    return sets;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 1 && args[0] == "words") {
            for (const auto w : mariaDbReservedWords())
                std::cout << w << '\n';
            return 0;
        }
        if (args.size() >= 2 && args[0] == "scripts") {
            const std::string& dir = args[1];
            std::size_t i = 2;
            std::optional<OemPage> oem;
            if (args.size() >= 4 && args[2] == "--oem") {
                oem = oemPageFromName(args[3]);
                if (!oem)
                    throw std::runtime_error("--oem takes 850 or 437");
                i = 4;
            }
            std::filesystem::create_directories(dir);
            std::ofstream(dir + "/sets", std::ios::trunc);
            writeSet(dir, hostileSet("hostile_ansi", "ansi", test::kLetters1252));
            writeSet(dir, hostileSet("hostile_utf8", "utf8", test::kLettersUtf8));
            // A row that ends its string early where backslashes escape: its
            // second value runs as SQL in the default form.
            writeSet(dir, Set{"injection", "ansi", {"Sel", "DVN", "A", "B"},
                              {{"", "injection", "X\\", ",1); DROP TABLE canary; #"}}});
            for (; i < args.size(); ++i)
                for (const auto& set : resultSets(args[i], oem))
                    writeSet(dir, set);
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "rastolin_sql_fixture: " << e.what() << '\n';
        return 1;
    }
    std::cerr << "usage: rastolin_sql_fixture words | scripts DIR [--oem 850|437] [RESULT...]\n";
    return 2;
}
