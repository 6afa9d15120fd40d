// The name rule and the statement forms proven on the real SQLite library.
#include "HostileValues.h"
#include "SqliteDb.h"
#include "steps/ApplyStructure.h"
#include "output/SqlForm.h"

#include <algorithm>
#include <random>

using namespace rastolin;
using test::DbRow;
using test::SqliteDb;

namespace {

// A bare name in a new table and in the column list of an insert.
bool loadsBare(const std::string& name)
{
    SqliteDb db;
    return db.exec("CREATE TABLE t(" + name + " TEXT)").empty()
        && db.exec("CREATE TABLE u(\"" + name + "\" TEXT, b TEXT)").empty()
        && db.exec("INSERT INTO u (b," + name + ") values (\"x\",\"y\")").empty();
}

std::string resultRow(const DbRow& values)
{
    std::string row;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            row += ',';
        appendField(row, values[i]);
    }
    return row;
}

// Loads the rows in a form into a fresh database and reads them back.
std::vector<DbRow> roundTrip(SqlDialect dialect, const std::string& table, const std::vector<std::string_view>& names,
                             const std::vector<DbRow>& rows)
{
    std::string columns;
    for (std::size_t i = 0; i < names.size(); ++i)
        columns.append(i ? "," : "").append(names[i]);
    std::string script = createTableStatement(table, names, dialect) + "\r\n";
    const InsertForm form(dialect, table, columns);
    for (const auto& r : rows) {
        EXPECT_TRUE(form.append(script, resultRow(r)).written());
        script += "\r\n";
    }
    SqliteDb db;
    EXPECT_EQ(db.exec(script), "");
    std::string quotedTable = "\"";
    for (const char c : table)
        quotedTable += c == '"' ? std::string("\"\"") : std::string(1, c);
    return db.rows("SELECT * FROM " + quotedTable + "\" ORDER BY rowid");
}

} // namespace

TEST(ReservedWords, EverySqliteWordFailsBareAndNoOtherKeywordDoes)
{
    const auto listed = sqliteReservedWords();
    for (const auto w : listed)
        EXPECT_FALSE(loadsBare(std::string(w))) << w;
    for (int i = 0; i < sqlite3_keyword_count(); ++i) {
        const char* p = nullptr;
        int n = 0;
        ASSERT_EQ(sqlite3_keyword_name(i, &p, &n), SQLITE_OK);
        const std::string word(p, static_cast<std::size_t>(n));
        if (!std::binary_search(listed.begin(), listed.end(), word)) {
            EXPECT_TRUE(loadsBare(word)) << word << " fails bare but is not on the list";
        }
    }
}

TEST(ReservedWords, CommonColumnNamesLoadBare)
{
    for (const std::string name : {"NAME", "DATUM", "DATE", "TIME", "TEXT", "KEY", "ORT", "BETRAG", "WERT"}) {
        EXPECT_TRUE(loadsBare(name)) << name;
        // KEY is reserved in MariaDB, so only the standard form takes it.
        EXPECT_EQ(checkName(name, SqlDialect::Default).has_value(), name == "KEY") << name;
    }
}

TEST(SqliteForms, HostileValuesArriveByteForByte)
{
    std::vector<DbRow> rows;
    for (const auto& set : {test::kHostileValues, test::kLetters1252, test::kLettersUtf8})
        for (const auto& v : set)
            rows.push_back({"", "Mai", v, v + v});
    const std::vector<std::string_view> names{"Sel", "DVN", "NAME", "WERT"};
    EXPECT_EQ(roundTrip(SqlDialect::Default, "ABR33a", names, rows), rows);
    EXPECT_EQ(roundTrip(SqlDialect::Standard, "ABR33a", names, rows), rows);
    // Names only the standard form can carry.
    EXPECT_EQ(roundTrip(SqlDialect::Standard, "2017\"ORDER", {"Sel", "DVN", "ORDER", "2017"}, rows), rows);
}

TEST(SqliteForms, SeededRowsOfAwkwardBytesArriveByteForByte)
{
    // Mostly the bytes that matter to quoting, with any other byte but NUL,
    // CR and LF, which no line of a report holds.
    const std::string awkward = "\"\"\"'''\\\\\\,,;; -#/*\t\x1a\xe4\xc3\x84";
    std::mt19937 rng(7);
    std::vector<DbRow> rows;
    for (int r = 0; r < 400; ++r) {
        DbRow row{"", "Mai"};
        for (int f = 0; f < 3; ++f) {
            std::string v;
            const int len = static_cast<int>(rng() % 12);
            for (int k = 0; k < len; ++k) {
                char c = rng() % 4 ? awkward[rng() % awkward.size()] : static_cast<char>(1 + rng() % 255);
                v += c == '\r' || c == '\n' ? 'x' : c;
            }
            row.push_back(v);
        }
        rows.push_back(row);
    }
    const std::vector<std::string_view> names{"Sel", "DVN", "A", "B", "C"};
    EXPECT_EQ(roundTrip(SqlDialect::Default, "ABR33a", names, rows), rows);
    EXPECT_EQ(roundTrip(SqlDialect::Standard, "ABR33a", names, rows), rows);
}
