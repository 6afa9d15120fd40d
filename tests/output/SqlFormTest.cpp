/*
 * Checks the rules for SQL names and the text of the statements built from quoted rows, without a
 * database. Names are judged one by one and as a list, and the problem found is turned into a
 * German message. Rows go through InsertForm, which writes them differently for each dialect, and
 * through splitRow, which must refuse the same malformed rows as the standard form. The dialect
 * decides most outcomes: Default and MySql write names bare, while Standard puts them in quotes
 * and so accepts more of them.
 */
#include "output/Save.h"
#include "output/SqlForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

using namespace rastolin;
using Kind = NameProblem::Kind;
using Names = std::vector<std::string_view>;

namespace {

struct NameCase {
    const char* name;
    std::string text;
    std::optional<Kind> bare, quoted; // the verdict for Default and MySql, for Standard
};

class NameRule : public testing::TestWithParam<NameCase> {};

// A row of quoted fields as it stands in the result file, and the whole statement expected for it.
struct StatementCase {
    const char* name;
    SqlDialect dialect;
    std::string row, statement;
};

class Statement : public testing::TestWithParam<StatementCase> {};

// Written without quotes for all dialects; the standard form adds them around each name itself.
const std::string kColumns = "Sel,DVN,NR,WERT";

} // namespace

TEST_P(NameRule, DecidesPerDialect)
{
    const NameCase& c = GetParam();
    for (const SqlDialect d : {SqlDialect::Default, SqlDialect::MySql, SqlDialect::Standard}) {
        // Default and MySql share one verdict because both write the name bare.
        const auto expected = d == SqlDialect::Standard ? c.quoted : c.bare;
        const auto p = checkName(c.text, d);
        EXPECT_EQ(p ? std::optional(p->kind) : std::nullopt, expected) << static_cast<int>(d);
    }
}

// NOTNULL and KEY are each reserved in one database, yet both are refused for both bare dialects,
// so a script does not depend on which server loads it. Quoting lifts all refusals but two: the
// empty name and control bytes, with 0x7F counted among them. A byte from 0x80 up may start a
// name.
INSTANTIATE_TEST_SUITE_P(
    Names, NameRule,
    testing::ValuesIn(std::vector<NameCase>{
        {"PlainWords", "BETRAG", std::nullopt, std::nullopt},
        {"CommonNamesThatLookLikeKeywords", "DATUM", std::nullopt, std::nullopt},
        {"DateTimeTextStayAllowed", "DATE", std::nullopt, std::nullopt},
        {"UnderscoreFirst", "_x1", std::nullopt, std::nullopt},
        {"HighByteFirst", "\xc4rger", std::nullopt, std::nullopt},
        {"ReservedInBoth", "ALTER", Kind::ReservedWord, std::nullopt},
        {"ReservedIgnoringCase", "oRdEr", Kind::ReservedWord, std::nullopt},
        {"ReservedInSqliteOnly", "NOTNULL", Kind::ReservedWord, std::nullopt},
        {"ReservedInMariaDbOnly", "KEY", Kind::ReservedWord, std::nullopt},
        {"KeywordPrefixIsNoKeyword", "ORDERS", std::nullopt, std::nullopt},
        {"LeadingDigit", "2017", Kind::LeadingDigit, std::nullopt},
        {"DigitAfterLetter", "A1", std::nullopt, std::nullopt},
        {"Empty", "", Kind::Empty, Kind::Empty},
        {"Minus", "D-1", Kind::UnsafeCharacter, std::nullopt},
        {"Blank", "A B", Kind::UnsafeCharacter, std::nullopt},
        {"Quote", "A\"B", Kind::UnsafeCharacter, std::nullopt},
        {"Injection", "A);DROP", Kind::UnsafeCharacter, std::nullopt},
        {"ControlByte", "A\tB", Kind::UnsafeCharacter, Kind::UnsafeCharacter},
        {"Delete", "A\x7f", Kind::UnsafeCharacter, Kind::UnsafeCharacter},
        {"LongerThanAnyKeyword", std::string(40, 'A'), std::nullopt, std::nullopt},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NameList, FirstProblemByPositionWithDuplicatesIgnoringAsciiCase)
{
    // Case is ignored for quoted names too. The index is zero-based and points at the later of the
    // two, while other holds the earlier one as it was spelled.
    const auto dup = checkColumnNames({"Sel", "DVN", "KTONR", "dvn"}, SqlDialect::Standard);
    ASSERT_TRUE(dup);
    EXPECT_EQ(dup->kind, Kind::Duplicate);
    EXPECT_EQ(dup->index, 3u);
    EXPECT_EQ(dup->name, "dvn");
    EXPECT_EQ(dup->other, "DVN");

    // Two problems compete here: "2A" at index 2 and "b" repeating "B" at index 4. The earlier
    // position wins, whatever the kind.
    const auto first = checkColumnNames({"Sel", "DVN", "2A", "B", "b"}, SqlDialect::Default);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, Kind::LeadingDigit);
    EXPECT_EQ(first->index, 2u);
    // Quoted, "2A" may start with a digit, and without "b" no name repeats.
    EXPECT_FALSE(checkColumnNames({"Sel", "DVN", "2A", "B"}, SqlDialect::Standard));

    // Only ASCII letters fold: SQLite keeps these apart.
    EXPECT_FALSE(checkColumnNames({"Sel", "DVN", "\xc4", "\xe4"}, SqlDialect::Default));
    EXPECT_TRUE(checkColumnNames({"Sel", "DVN", "sel"}, SqlDialect::MySql));
}

// A word added to either list in lower case or out of order fails here, as does one that
// isReservedWord cannot find.
TEST(NameList, ReservedWordListsAreUpperCaseAndSorted)
{
    for (const auto words : {sqliteReservedWords(), mariaDbReservedWords()}) {
        EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));
        for (const auto w : words) {
            EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](char c) { return std::isupper(c) || std::isdigit(c) || c == '_'; })) << w;
            EXPECT_TRUE(isReservedWord(w));
        }
    }
}

TEST(NameMessage, NamesTheColumnAndTheWayOut)
{
    NameProblem p;
    p.kind = Kind::ReservedWord;
    p.name = "ALTER";
    // The message counts from one, so index 4 reads as "Spalte 5".
    p.index = 4;
    const auto m = nameProblemMessage(p, NameRole::Column, TextCode::Ansi1252);
    EXPECT_NE(m.find("„ALTER“"), std::string::npos) << m;
    EXPECT_NE(m.find("Spalte 5"), std::string::npos) << m;
    EXPECT_NE(m.find("Austauschdatei"), std::string::npos) << m;
    EXPECT_NE(m.find("ALTER=JAHRE"), std::string::npos) << m;

    // The same problem in the table's role must point to the option that sets the table name and
    // leave out the exchange file, which is the remedy for columns.
    const auto t = nameProblemMessage(p, NameRole::Table, TextCode::Ansi1252);
    EXPECT_NE(t.find("Tabellenname „ALTER“"), std::string::npos) << t;
    EXPECT_NE(t.find("--table"), std::string::npos) << t;
    EXPECT_EQ(t.find("Austauschdatei"), std::string::npos) << t;

    // The index is still 4 from above; a duplicate also needs other, so that the message can show
    // both spellings.
    p.kind = Kind::Duplicate;
    p.name = "dvn";
    p.other = "DVN";
    EXPECT_NE(nameProblemMessage(p, NameRole::Column, TextCode::Utf8).find("„dvn“ (Spalte 5 der Ergebnisdatei) gleicht dem Namen „DVN“"),
              std::string::npos);

    p.kind = Kind::UnsafeCharacter;
    p.name = "A\tB";
    // The tab must appear in escaped form twice, within the name and as the offending character,
    // so that no raw control byte gets into the message.
    p.byte = '\t';
    const auto u = nameProblemMessage(p, NameRole::Column, TextCode::Utf8);
    EXPECT_NE(u.find("„A\\x09B“ (Spalte 5 der Ergebnisdatei) enthält das Steuerzeichen „\\x09“"), std::string::npos) << u;
}

TEST(NameMessage, DecodesTheNameAndCutsItAfter80Bytes)
{
    NameProblem p;
    p.kind = Kind::LeadingDigit;
    // Returns what the message shows between its first pair of quotation marks. The opening mark
    // takes several bytes in UTF-8, hence its size and not 1 is added. Each name starts with a
    // digit to suit the kind set above.
    auto shown = [&](std::string name, TextCode text) {
        p.name = std::move(name);
        const auto m = nameProblemMessage(p, NameRole::Column, text);
        const auto a = m.find("„") + std::string_view("„").size();
        return m.substr(a, m.find("“") - a);
    };
    EXPECT_EQ(shown("1\x8e", TextCode::Oem850), "1Ä");
    // Report bytes are read in the report's page: 0x9B is ø in 850, ¢ in 437.
    EXPECT_EQ(shown("1\x9b", TextCode::Oem850), "1ø");
    EXPECT_EQ(shown("1\x9b", TextCode::Oem437), "1¢");
    // Code page 1252 reads the two bytes as two characters; as UTF-8 they would be one letter.
    EXPECT_EQ(shown("1\xc4\x80", TextCode::Ansi1252), "1Ä€");
    // C3 84 is a complete letter, but the C4 at the end lacks its second byte and is shown as an
    // escape.
    EXPECT_EQ(shown("1\xc3\x84\xc4", TextCode::Utf8), "1Ä\\xC4");
    // The name has 101 bytes; the digit and 79 letters make up the 80 that are shown.
    EXPECT_EQ(shown("1" + std::string(100, 'x'), TextCode::Utf8), "1" + std::string(79, 'x') + "…");
    // A two-byte letter across byte 80 goes whole or not at all.
    EXPECT_EQ(shown("1" + std::string(78, 'x') + "\xc3\x84" + "y", TextCode::Utf8), "1" + std::string(78, 'x') + "…");
    // With no name to show, the message can identify the column by its position alone: index 2
    // becomes the third.
    p.kind = Kind::Empty;
    p.name.clear();
    p.index = 2;
    EXPECT_NE(nameProblemMessage(p, NameRole::Column, TextCode::Utf8).find("3. Spaltenname der Ergebnisdatei ist leer"),
              std::string::npos);
}

TEST_P(Statement, OneRowInEachForm)
{
    const StatementCase& c = GetParam();
    const InsertForm form(c.dialect, kDefaultTable, kColumns);
    // Text already in the string shows that append adds to the script and does not replace it.
    std::string out = "keep";
    ASSERT_TRUE(form.append(out, c.row).written());
    EXPECT_EQ(out, "keep" + c.statement);
}

// Default copies the row unchanged. MySql doubles backslashes, since there a single one before the
// closing quote would escape it and let the string run on. Standard unquotes each field and quotes
// it anew: "a""b""" becomes 'a"b"', O'Neil gets a second apostrophe, and backslashes stay single.
// An empty row gives empty parentheses.
INSTANTIATE_TEST_SUITE_P(
    Forms, Statement,
    testing::ValuesIn(std::vector<StatementCase>{
        {"DefaultAsBefore", SqlDialect::Default, R"("","x","1","a""b\")",
         std::string("Insert into ABR33a (") + kColumns + std::string(") values (") + R"("","x","1","a""b\")" + std::string(");")},
        {"DefaultEmptyRow", SqlDialect::Default, "", "Insert into ABR33a (Sel,DVN,NR,WERT) values ();"},
        {"MySqlDoublesEveryBackslash", SqlDialect::MySql, R"("\","\\x","","C:\t\")",
         R"(Insert into ABR33a (Sel,DVN,NR,WERT) values ("\\","\\\\x","","C:\\t\\");)"},
        {"MySqlWithoutBackslash", SqlDialect::MySql, R"("a","b")", R"(Insert into ABR33a (Sel,DVN,NR,WERT) values ("a","b");)"},
        {"StandardQuotes", SqlDialect::Standard, R"("","O'Neil","a""b""","\'")",
         R"(Insert into "ABR33a" ("Sel","DVN","NR","WERT") values ('','O''Neil','a"b"','\''');)"},
        {"StandardKeepsCommasAndSemicolons", SqlDialect::Standard, R"(",",";--","/*")",
         R"(Insert into "ABR33a" ("Sel","DVN","NR","WERT") values (',',';--','/*');)"},
        {"StandardEmptyRow", SqlDialect::Standard, "", R"(Insert into "ABR33a" ("Sel","DVN","NR","WERT") values ();)"},
        {"StandardHighAndControlBytes", SqlDialect::Standard, "\"\xe4\x1a\t\"", "Insert into \"ABR33a\" (\"Sel\",\"DVN\",\"NR\",\"WERT\") values ('\xe4\x1a\t');"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatementForm, StandardRefusesRowsThatAreNotQuotedFields)
{
    const InsertForm form(SqlDialect::Standard, "T", "A");
    // In turn: no quotes, an unclosed field, a doubled quote that leaves the field open, nothing
    // after a comma, a blank before a comma, a bare second field, an empty first field without
    // quotes, and text after a closing quote.
    for (const std::string row : {"a", "\"a", "\"a\"\"", "\"a\",", "\"a\" ,\"b\"", "\"a\",b", ",\"a\"", "\"a\"\"b\"x"}) {
        std::string out = "keep";
        EXPECT_FALSE(form.append(out, row).written()) << row;
        // A refused row must leave the string untouched, or half a statement would stay in the
        // script.
        EXPECT_EQ(out, "keep") << row;
        std::vector<std::string> fields;
        EXPECT_FALSE(splitRow(row, fields)) << row;
    }
}

TEST(StatementForm, TableAndNamesQuotedInStandardOnly)
{
    std::string out;
    ASSERT_TRUE(InsertForm(SqlDialect::Default, "Lohn", "Sel,DVN").append(out, "\"a\",\"b\"").written());
    EXPECT_EQ(out, "Insert into Lohn (Sel,DVN) values (\"a\",\"b\");");
    out.clear();
    // The quote inside the table name is doubled, and ORDER, reserved when bare, is accepted
    // because it is quoted.
    ASSERT_TRUE(InsertForm(SqlDialect::Standard, "2017\"x", "Sel,ORDER").append(out, "\"a\",\"b\"").written());
    EXPECT_EQ(out, "Insert into \"2017\"\"x\" (\"Sel\",\"ORDER\") values ('a','b');");

    EXPECT_EQ(createTableStatement("ABR33a", {"Sel", "DVN", "A"}, SqlDialect::Default),
              "CREATE TABLE IF NOT EXISTS ABR33a (Sel LONGTEXT, DVN LONGTEXT, A LONGTEXT);");
    EXPECT_EQ(createTableStatement("ABR33a", {"Sel", "DVN", "A"}, SqlDialect::MySql),
              "CREATE TABLE IF NOT EXISTS ABR33a (Sel LONGTEXT, DVN LONGTEXT, A LONGTEXT);");
    EXPECT_EQ(createTableStatement("T", {"Sel", "ORDER"}, SqlDialect::Standard),
              "CREATE TABLE IF NOT EXISTS \"T\" (\"Sel\" TEXT, \"ORDER\" TEXT);");
}

TEST(StatementForm, SplitRowUnquotesAndReusesFields)
{
    // The old values must not survive: the vector is refilled, and an empty row leaves it with no
    // fields.
    std::vector<std::string> fields{"old", "old", "old", "old"};
    ASSERT_TRUE(splitRow(R"("","a""b",",","""")", fields));
    EXPECT_EQ(fields, (std::vector<std::string>{"", "a\"b", ",", "\""}));
    ASSERT_TRUE(splitRow("", fields));
    EXPECT_TRUE(fields.empty());
    // Two quotes are one empty field, unlike the empty row above, which has none.
    ASSERT_TRUE(splitRow("\"\"", fields));
    EXPECT_EQ(fields, std::vector<std::string>{""});
    EXPECT_EQ(splitColumnList("Sel,DVN,,A"), (Names{"Sel", "DVN", "", "A"}));
    // An empty column list gives one empty name and not zero names, the opposite of splitRow for
    // empty text.
    EXPECT_EQ(splitColumnList(""), (Names{""}));
}

TEST(StatementForm, BackslashesBeforeAQuoteAreRefusedOthersCounted)
{
    EXPECT_EQ(findBackslashes(R"("a","b")"), Backslashes::None);
    EXPECT_EQ(findBackslashes(R"("C:\temp\neu","x")"), Backslashes::Some);
    EXPECT_EQ(findBackslashes(R"("a\\b")"), Backslashes::Some);
    // Where backslashes escape, the first string would run on to the quote that opens the second
    // field, and the text after that would be read as SQL.
    EXPECT_EQ(findBackslashes(R"("X\",",1); DROP TABLE t; #")"), Backslashes::BeforeQuote);
    EXPECT_EQ(findBackslashes(R"("a\""b")"), Backslashes::BeforeQuote);
    // The first backslash is followed by a letter, so the search has to go on to find the one
    // before the closing quote.
    EXPECT_EQ(findBackslashes(R"("a\b","c\")"), Backslashes::BeforeQuote);
    // A backslash as the last byte has nothing after it and counts as an ordinary one.
    EXPECT_EQ(findBackslashes("\\"), Backslashes::Some);
    EXPECT_EQ(findBackslashes(""), Backslashes::None);
}

TEST(StatementForm, DialectNames)
{
    EXPECT_EQ(sqlDialectFromName("default"), SqlDialect::Default);
    EXPECT_EQ(sqlDialectFromName("mysql"), SqlDialect::MySql);
    EXPECT_EQ(sqlDialectFromName("standard"), SqlDialect::Standard);
    // Dialect names must match exactly, including their lower case; anything else here gives no
    // value.
    EXPECT_EQ(sqlDialectFromName("MySQL"), std::nullopt);
}
