// Writes the SQL scripts that scripts/check-databases.sh loads into real
// servers, with the values each server must give back.
//
//   rastolin_sql_fixture words
//       the MariaDB reserved words, one a line
//   rastolin_sql_fixture scripts DIR
//       for the hostile values, written by the forms module alone:
//       DIR/NAME.{default,mysql,standard}.sql, DIR/NAME.expected (each row's
//       values in hex, sorted), DIR/NAME.columns, and a line
//       "NAME ENCODING FORMS" in DIR/sets
//   rastolin_sql_fixture expected DIR NAME ANSI|UTF-8 FORMS RESULT
//       the same for a result file the converter wrote (column list line, then
//       rows of quoted fields, CR LF), already in that character set, so its
//       bytes are taken as they are; the scripts come from the converter
//   rastolin_sql_fixture report FILE
//       a report in code page 850 whose fixed columns hold the hostile values;
//       prints the number of its data rows
#include "HostileValues.h"
#include "steps/ApplyStructure.h"
#include "output/SqlForm.h"

#include <algorithm>
#include <cctype>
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

void writeExpected(const std::string& dir, const Set& set, const std::string& forms)
{
    std::string columnList;
    for (std::size_t i = 0; i < set.columns.size(); ++i)
        columnList.append(i ? "," : "").append(set.columns[i]);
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
    std::ofstream(dir + "/sets", std::ios::app) << set.name << ' ' << set.encoding << ' ' << forms << '\n';
}

void writeSet(const std::string& dir, const Set& set)
{
    std::vector<std::string_view> names(set.columns.begin(), set.columns.end());
    std::string columnList;
    for (std::size_t i = 0; i < names.size(); ++i)
        columnList.append(i ? "," : "").append(names[i]);
    if (auto p = checkColumnNames(names, SqlDialect::Default))
        throw std::runtime_error(nameProblemMessage(*p, NameRole::Column, TextCode::Utf8));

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
            if (!form.append(script, row).written())
                throw std::runtime_error("not a row: " + row);
            script += "\r\n";
        }
        const char* suffix = dialect == SqlDialect::Default ? "default" : dialect == SqlDialect::MySql ? "mysql" : "standard";
        writeFile(dir + "/" + set.name + "." + suffix + ".sql", script);
    }

    writeExpected(dir, set, "default,mysql,standard");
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

Set resultSet(const std::string& path, const std::string& name, const std::string& encoding)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    if (!in && !in.eof())
        throw std::runtime_error("cannot read " + path);
    Set set{name, encoding, {}, {}};
    bool first = true;
    std::vector<std::string> fields;
    for (std::size_t start = 0, p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2) {
        const std::string_view line(text.data() + start, p - start);
        if (first) {
            for (const auto n : splitColumnList(line))
                set.columns.emplace_back(n);
            first = false;
            continue;
        }
        if (!splitRow(line, fields) || fields.size() != set.columns.size())
            throw std::runtime_error("not a row of " + path + ": " + std::string(line));
        set.rows.push_back(fields);
    }
    if (first)
        throw std::runtime_error("no column list in " + path);
    return set;
}

// Fixed columns: a running number, the value, and the value again between
// brackets as the last column, so that bytes the reader trims at the ends of
// a value are tried inside one as well.
std::string hostileReport(std::size_t& rowCount)
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& v : test::kHostileValues)
        rows.emplace_back(v, "<" + v + ">");
    for (const auto& v : test::kLetters850)
        rows.emplace_back(v, "<" + v + ">");
    // Ends its string early where backslashes escape; the default form must
    // refuse it.
    rows.emplace_back("X\\", ",1); DROP TABLE canary; #");
    std::size_t width = 4;
    for (const auto& r : rows)
        width = std::max(width, r.first.size() + 2);

    std::string report = "Kontrollbericht Sonderwerte Mandant 001   Seite 1\r\n\r\nANFANG der Liste\r\n";
    report += "NR      WERT" + std::string(width - 4, ' ') + "NOTIZ\r\n";
    report += std::string(20 + width, '_') + "\r\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string nr = std::to_string(i + 1);
        nr.resize(8, ' ');
        std::string value = rows[i].first;
        value.resize(width, ' ');
        report += nr + value + rows[i].second + "\r\n";
    }
    report += "ENDE\r\n";
    rowCount = rows.size();
    return report;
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
        if (args.size() == 2 && args[0] == "scripts") {
            const std::string& dir = args[1];
            std::filesystem::create_directories(dir);
            std::ofstream(dir + "/sets", std::ios::trunc);
            writeSet(dir, hostileSet("hostile_ansi", "ansi", test::kLetters1252));
            writeSet(dir, hostileSet("hostile_utf8", "utf8", test::kLettersUtf8));
            // A row that ends its string early where backslashes escape: its
            // second value runs as SQL in the default form.
            writeSet(dir, Set{"injection", "ansi", {"Sel", "DVN", "A", "B"},
                              {{"", "injection", "X\\", ",1); DROP TABLE canary; #"}}});
            return 0;
        }
        if (args.size() == 6 && args[0] == "expected") {
            std::string charset = args[3];
            for (auto& c : charset)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (charset != "ANSI" && charset != "UTF-8")
                throw std::runtime_error("the result's character set is ANSI or UTF-8");
            writeExpected(args[1], resultSet(args[5], args[2], charset == "ANSI" ? "ansi" : "utf8"), args[4]);
            return 0;
        }
        if (args.size() == 2 && args[0] == "report") {
            std::size_t rows = 0;
            writeFile(args[1], hostileReport(rows));
            std::cout << rows << '\n';
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "rastolin_sql_fixture: " << e.what() << '\n';
        return 1;
    }
    std::cerr << "usage: rastolin_sql_fixture words | scripts DIR | report FILE\n"
                 "       rastolin_sql_fixture expected DIR NAME ANSI|UTF-8 FORMS RESULT\n";
    return 2;
}
