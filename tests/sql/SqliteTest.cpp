// The SQL script proven on a real database: every value SQLite stores must be
// the field of the result file, byte for byte.
#include "ReportGenerator.h"
#include "cli/Convert.h"
#include "TestUtil.h"
#include "sql/SqliteDb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>

using namespace rastolin;
using test::readFile;

namespace {

using Row = std::vector<std::string>;

// A lone CR or LF stays inside its line. Text after the last CR LF is reported but not returned:
// "a\r\nb" gives only "a" and leaves start at 3, short of the size 4.
std::vector<std::string> splitCrLf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2)
        lines.push_back(text.substr(start, p - start));
    EXPECT_EQ(start, text.size()) << "text does not end with CR LF";
    return lines;
}

// A result line: fields between double quotes, inner quotes doubled, commas between.
Row parseRow(const std::string& line)
{
    Row fields;
    std::size_t i = 0;
    // Each round reads one field, from its opening quote to just past the closing one. A line that
    // is empty or ends in a comma runs into the unterminated branch, so malformed text ends the
    // loop too.
    for (;;) {
        EXPECT_LT(i, line.size());
        EXPECT_EQ(line[i], '"') << line;
        std::string v;
        for (++i;; ++i) {
            if (i >= line.size()) {
                ADD_FAILURE() << "unterminated field: " << line;
                return fields;
            }
            if (line[i] == '"') {
                // A quote followed by another is one quote of the value, so "a""b" gives a"b; any
                // other quote closes the field.
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    v += '"';
                    ++i;
                    continue;
                }
                break;
            }
            v += line[i];
        }
        fields.push_back(v);
        ++i;
        if (i == line.size())
            return fields;
        EXPECT_EQ(line[i], ',') << line;
        ++i;
    }
}

// Cuts at every comma with no regard to quotes, so the header must hold bare names; createTable
// puts its own quotes around them.
Row splitNames(const std::string& columns)
{
    Row names;
    std::stringstream in(columns);
    for (std::string n; std::getline(in, n, ',');)
        names.push_back(n);
    return names;
}

// The script's table, read back in row order.
class Database : public test::SqliteDb {
public:
    // TEXT affinity keeps a value such as 0815 as its characters instead of turning it into the
    // number 815. The quotes let a reserved word be a column, but a quote inside a name is not
    // doubled.
    void createTable(const Row& names)
    {
        std::string sql = "CREATE TABLE ABR33a (";
        for (std::size_t i = 0; i < names.size(); ++i)
            sql += (i ? ", \"" : "\"") + names[i] + "\" TEXT";
        ASSERT_EQ(exec(sql + ")"), "");
    }
    // Insertion order matters because convertAndLoad compares rows by index. The call is qualified
    // since this method hides the base's rows(select).
    std::vector<Row> rows() { return SqliteDb::rows("SELECT * FROM ABR33a ORDER BY rowid"); }
};

class SqlScript : public testing::Test {
protected:
    // Converts a report and checks the database against the result file.
    void convertAndLoad(const std::string& reportBytes, std::size_t expectedRows)
    {
        const auto report = dir.file("r.lst");
        test::writeFile(report, reportBytes);
        std::ostringstream out, err;
        // A failure must stop here: when a test converts repeatedly, the r_lst files of an earlier
        // round may still lie in dir and would be read as this round's.
        ASSERT_EQ(convertCommand({dir.file("rastolin-convert"), "-q", report}, out, err), kExitOk) << err.str();
        const auto result = splitCrLf(readFile(dir.file("r_lst.txt")));
        ASSERT_FALSE(result.empty());
        ASSERT_EQ(result.size() - 1, expectedRows);
        const Row names = splitNames(result[0]);

        Database db;
        // The script inserts into ABR33a, so the table has to stand before it runs.
        db.createTable(names);
        ASSERT_EQ(db.exec(readFile(dir.file("r_lst.sql"))), "");
        const auto stored = db.rows();
        ASSERT_EQ(stored.size(), result.size() - 1);
        for (std::size_t i = 1; i < result.size(); ++i) {
            const Row fields = parseRow(result[i]);
            ASSERT_EQ(fields.size(), names.size()) << result[i];
            // The header is result[0], so result line i belongs to stored row i - 1.
            ASSERT_EQ(stored[i - 1], fields) << "row " << i;
        }
    }
    test::TempDir dir;
};

} // namespace

TEST_F(SqlScript, SampleReportLoadsValueForValue)
{
    convertAndLoad(readFile(test::dataFile("e2e/Mai.lst")), 6);
}

TEST_F(SqlScript, HardValuesStayStrings)
{
    // Commas, doubled quotes, blanks, OEM and ANSI umlauts, empty fields, and
    // a value that tries to end the statement.
    const std::string report =
        "ANFANG\r\n"
        "NR   NAME                     WERT\r\n"
        "1    M\x81ller, Hans             \"zitiert\"\r\n"
        "2    a \"b\" c                  \r\n"
        "3    \xc4rger \xe4\xf6\xfc \xdf           x,y\r\n"
        "4    \"); DROP TABLE ABR33a;   --\r\n"
        "5                             leer\r\n"
        "6    O'Neil \\ Backslash      '\r\n"
        "ENDE\r\n";
    convertAndLoad(report, 6);
    const auto txt = readFile(dir.file("r_lst.txt"));
    // One quote opens the field and the value's own quote is doubled, hence three in a row. The
    // "--" stands under WERT and becomes a value of its own.
    EXPECT_NE(txt.find("\"\"\"); DROP TABLE ABR33a;\""), std::string::npos) << txt;
}

TEST_F(SqlScript, SeededReportsLoadValueForValue)
{
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        bench::ReportShape shape;
        shape.seed = seed;
        // Data rows run from 1 to 37, rows per page from 3 to 13 and the margin from 0 to 5. Seed
        // 36 gives 37 rows, seed 37 gives 1.
        shape.dataRows = 1 + seed % 37;
        shape.rowsPerPage = 3 + static_cast<int>(seed % 11);
        shape.margin = static_cast<int>(seed % 6);
        std::ostringstream report;
        bench::writeReport(report, shape);
        SCOPED_TRACE("seed " + std::to_string(seed));
        convertAndLoad(report.str(), shape.dataRows);
        // An ASSERT in convertAndLoad leaves only that helper, so the loop has to stop itself.
        if (HasFatalFailure())
            return;
    }
}

TEST_F(SqlScript, UnsafeColumnNamesNeverReachTheDatabase)
{
    for (const std::string name : {"A);DROP", "B;", "C'--", "D-1", "E/*", "F(x)"}) {
        // The directory serves all names, so a script left by one round would fail the check for
        // absence in the next.
        std::filesystem::remove(dir.file("u_lst.sql"));
        Database db;
        db.createTable({"Sel", "DVN", "A"});
        ASSERT_EQ(db.exec("INSERT INTO ABR33a VALUES ('s', 'd', 'a')"), "");
        const auto report = dir.file("u.lst");
        test::writeFile(report, "ANFANG\r\nA     " + name + "\r\n1     2\r\nENDE\r\n");
        std::ostringstream out, err;
        EXPECT_EQ(convertCommand({dir.file("rastolin-convert"), report}, out, err), kExitFailed);
        EXPECT_NE(err.str().find("Spaltenname"), std::string::npos) << err.str();
        EXPECT_FALSE(std::filesystem::exists(dir.file("u_lst.sql"))) << name;
        // Whatever script the converter left is run, so the canary row shows
        // what it would have done.
        for (const char* script : {"u_lst.sql", "u_lst.txt"})
            if (std::filesystem::exists(dir.file(script)))
                db.exec(readFile(dir.file(script)));
        // A dropped table would make the select fail, and an added or changed row would break the
        // comparison.
        EXPECT_EQ(db.rows(), (std::vector<Row>{{"s", "d", "a"}}));
    }
}
