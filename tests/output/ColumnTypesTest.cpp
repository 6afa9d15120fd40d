// Column types: how a value reads, what a column of values becomes, and how
// a typed value stands in each SQL form.
#include "output/ColumnTypes.h"
#include "output/SqlForm.h"

#include <gtest/gtest.h>

using namespace rastolin;

namespace {

// One value: what SQL gets, or nothing when it is not of the kind.
struct ValueCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores, as googletest demands.
    const char* name;
    const char* value;
    DecimalMark mark;
    const char* number; // as sqlValue writes it in a decimal column; nullptr: no number
    bool integer;       // also an integer
    const char* date;   // ISO; nullptr: no date
};

class ValueReading : public testing::TestWithParam<ValueCase> {};

// Number and date are asked separately of the same text, because one value can be both: 20261231
// reads as an integer and as 2026-12-31. Which of the two a column takes is settled over all its
// values, in the ColumnTyper cases.
TEST_P(ValueReading, ReadsAsTheReportMeansIt)
{
    const ValueCase& c = GetParam();
    const auto n = readNumber(c.value, c.mark);
    // ASSERT rather than EXPECT: past this line a present n guarantees that c.number is not null,
    // which the string comparison below relies on. The date check does the same for c.date.
    ASSERT_EQ(n.has_value(), c.number != nullptr);
    if (n) {
        std::string out;
        // Decimal(10,2) leaves eight digits before the mark, and 20261231 uses them all. The scale
        // is a limit and no padding: 4711 comes out as 4711 and 0,5 as 0.5, without added zeros.
        ASSERT_EQ(sqlValue(c.value, {ColumnType::Decimal, 10, 2}, c.mark, out), SqlValue::Literal);
        EXPECT_EQ(out, c.number);
        // The flag tells that the text was written with a fraction, even a zero one, so +0004.0 is
        // no integer.
        EXPECT_EQ(!n->decimal, c.integer);
    }
    const auto d = readDate(c.value);
    ASSERT_EQ(d.has_value(), c.date != nullptr);
    if (d) {
        EXPECT_EQ(*d, c.date);
    }
}

constexpr DecimalMark kComma = DecimalMark::Comma, kPoint = DecimalMark::Point;

// Group marks must split the integer part into threes, so under the comma 1.234.567 reads and
// 12.34 does not. A minus may stand before or after the digits, but not both. Leading zeros make a
// value text, as in 01067; with a sign, before or after, they count as padding and -0007 is -7.
// The two-digit year 68 becomes 2068 and 69 becomes 1969. Dates are held against the calendar, so
// 29.02.1900 is none while 29.02.00 is 2000-02-29.
INSTANTIATE_TEST_SUITE_P(Cases, ValueReading, testing::Values(
    ValueCase{"PlainInteger", "4711", kComma, "4711", true, nullptr},
    ValueCase{"SignedIntegers", "-12", kComma, "-12", true, nullptr},
    ValueCase{"PlusSign", "+12", kComma, "12", true, nullptr},
    ValueCase{"ThousandsDots", "1.234.567", kComma, "1234567", true, nullptr},
    ValueCase{"DotsOutOfGroup", "12.34", kComma, nullptr, false, nullptr},
    ValueCase{"GermanDecimal", "1.234,56", kComma, "1234.56", false, nullptr},
    ValueCase{"DecimalWithoutDots", "1234,56", kComma, "1234.56", false, nullptr},
    ValueCase{"LeadingMinus", "-1234,56", kComma, "-1234.56", false, nullptr},
    ValueCase{"TrailingMinus", "1.234,56-", kComma, "-1234.56", false, nullptr},
    ValueCase{"TrailingMinusInteger", "100-", kComma, "-100", true, nullptr},
    ValueCase{"TwoSigns", "-100-", kComma, nullptr, false, nullptr},
    ValueCase{"NegativeZeroHasNoSign", "0,00-", kComma, "0.00", false, nullptr},
    ValueCase{"ZeroBeforeComma", "0,5", kComma, "0.5", false, nullptr},
    ValueCase{"LeadingZerosStayText", "01067", kComma, nullptr, false, nullptr},
    ValueCase{"CommaWithoutFraction", "12,", kComma, nullptr, false, nullptr},
    ValueCase{"FractionWithoutInteger", ",50", kComma, "0.50", false, nullptr},
    ValueCase{"FractionWithoutIntegerSigned", "-,5", kComma, "-0.5", false, nullptr},
    ValueCase{"PointFormFractionWithoutInteger", ".05", kPoint, "0.05", false, nullptr},
    ValueCase{"PointIsAGroupMarkWithTheComma", ".05", kComma, nullptr, false, nullptr},
    ValueCase{"MarkAlone", ",", kComma, nullptr, false, nullptr},
    ValueCase{"SignedZerosArePadding", "+0004.0", kPoint, "4.0", false, nullptr},
    ValueCase{"SignedZerosInteger", "-0007", kComma, "-7", true, nullptr},
    ValueCase{"TrailingMinusZeros", "0012,50-", kComma, "-12.50", false, nullptr},
    ValueCase{"SignedZeroStaysZero", "+0000", kComma, "0", true, nullptr},
    ValueCase{"CompactDate", "20261231", kComma, "20261231", true, "2026-12-31"},
    ValueCase{"CompactLeapDay", "20240229", kComma, "20240229", true, "2024-02-29"},
    ValueCase{"CompactNoDate", "20261301", kComma, "20261301", true, nullptr},
    ValueCase{"CompactBeforeTheYear1000", "09991231", kComma, nullptr, false, nullptr},
    ValueCase{"SevenDigitsNoDate", "2026123", kComma, "2026123", true, nullptr},
    ValueCase{"BlankInside", "1 234", kComma, nullptr, false, nullptr},
    ValueCase{"PointFormDecimal", "1,234.56", kPoint, "1234.56", false, nullptr},
    ValueCase{"PointFormTrailingMinus", "1234.56-", kPoint, "-1234.56", false, nullptr},
    ValueCase{"PointFormGroupedInteger", "1,234", kPoint, "1234", true, nullptr},
    ValueCase{"PointFormReadsGermanAsText", "1.234,56", kPoint, nullptr, false, nullptr},
    ValueCase{"GermanDate", "31.12.2026", kComma, nullptr, false, "2026-12-31"},
    ValueCase{"ShortDayAndMonth", "1.2.2026", kComma, nullptr, false, "2026-02-01"},
    ValueCase{"TwoDigitYearBeforePivot", "31.12.68", kComma, nullptr, false, "2068-12-31"},
    ValueCase{"TwoDigitYearAfterPivot", "01.01.69", kComma, nullptr, false, "1969-01-01"},
    ValueCase{"IsoDate", "2026-12-31", kComma, nullptr, false, "2026-12-31"},
    ValueCase{"LeapDay", "29.02.2024", kComma, nullptr, false, "2024-02-29"},
    ValueCase{"LeapDayOf2000", "29.02.00", kComma, nullptr, false, "2000-02-29"},
    ValueCase{"NoLeapDay", "29.02.2026", kComma, nullptr, false, nullptr},
    ValueCase{"NoLeapDayIn1900", "29.02.1900", kComma, nullptr, false, nullptr},
    ValueCase{"ThirtyFirstOfApril", "31.04.2026", kComma, nullptr, false, nullptr},
    ValueCase{"MonthThirteen", "2026-13-01", kComma, nullptr, false, nullptr},
    ValueCase{"YearZero", "01.01.0000", kComma, nullptr, false, nullptr},
    ValueCase{"ThreeDigitYear", "01.01.026", kComma, nullptr, false, nullptr},
    ValueCase{"Text", "Köln", kComma, nullptr, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A column of values: the type all of them fit.
struct ColumnCase {
    const char* name;
    std::vector<std::string> values;
    DecimalMark mark;
    // Precision counts all digits, scale those after the mark; before and after hold the sign that
    // the column's values share.
    ColumnTyping expected;
    TextCode code = TextCode::Ansi1252; // of the result, where the signs are
};

class ColumnTyper : public testing::TestWithParam<ColumnCase> {};

// Checks the outcome only after the last row, because a late value can still change it: 1, 2, 3
// would be integers until x makes the column text.
TEST_P(ColumnTyper, TakesTheTypeEveryValueFits)
{
    const ColumnCase& c = GetParam();
    TypeFinder finder(c.mark, limitsOf(SqlDatabase::PostgreSql), c.code);
    finder.columns(3);
    for (const auto& v : c.values)
        finder.row({"", "Mai_lst", v});
    const TableTypes t = finder.types();
    // Stops on a wrong count, since the indexes below would reach past the vector.
    ASSERT_EQ(t.columns.size(), 3u);
    // Sel and DVN stay text whatever they hold.
    EXPECT_EQ(t.columns[0].type, ColumnType::Text);
    EXPECT_EQ(t.columns[1].type, ColumnType::Text);
    EXPECT_EQ(t.columns[2].type, c.expected.type);
    EXPECT_EQ(t.columns[2].precision, c.expected.precision);
    EXPECT_EQ(t.columns[2].scale, c.expected.scale);
    EXPECT_EQ(t.columns[2].before, c.expected.before);
    EXPECT_EQ(t.columns[2].after, c.expected.after);
}

// Precision is the longest integer part plus the longest fraction, even from different values:
// 123456,1 has six digits before the comma and 1,12345 five after, which gives decimal(11,5).
// Padding zeros after a sign are not counted, so +0100,0 and -0012,5 give decimal(4,1). Compact
// dates make a date column only while every filled value is a date; 12345678, with month 56, turns
// the column into integers. A sign must be the same in every value and glued to the number, or the
// column is text.
INSTANTIATE_TEST_SUITE_P(Cases, ColumnTyper, testing::Values(
    ColumnCase{"Integers", {"1", "-20", "1.000"}, kComma, {ColumnType::Integer}},
    ColumnCase{"IntegersAndDecimalsAreDecimal", {"1", "1.234,5", "0,25-"}, kComma, {ColumnType::Decimal, 6, 2}},
    ColumnCase{"PrecisionFromLargestPartsSeen", {"123456,1", "1,12345"}, kComma, {ColumnType::Decimal, 11, 5}},
    ColumnCase{"NumericExceptTheLastRow", {"1", "2", "3", "x"}, kComma, {ColumnType::Text}},
    ColumnCase{"EmptyValuesDoNotDecide", {"", "12,50", ""}, kComma, {ColumnType::Decimal, 4, 2}},
    ColumnCase{"OnlyEmptyIsText", {"", ""}, kComma, {ColumnType::Text}},
    ColumnCase{"Dates", {"31.12.26", "2027-01-01", ""}, kComma, {ColumnType::Date}},
    ColumnCase{"AnInvalidDateMakesText", {"31.12.26", "30.02.26"}, kComma, {ColumnType::Text}},
    ColumnCase{"DatesAndNumbersAreText", {"31.12.26", "12"}, kComma, {ColumnType::Text}},
    ColumnCase{"PointForm", {"1,234.5", "7"}, kPoint, {ColumnType::Decimal, 5, 1}},
    ColumnCase{"BeyondBigintIsDecimal", {"1", "1234567890123456789"}, kComma, {ColumnType::Decimal, 19, 0}},
    ColumnCase{"LeadingZerosKeepText", {"01067", "80331"}, kComma, {ColumnType::Text}},
    ColumnCase{"SignedZerosPadNumbers", {"+0004,0", "-0012,5", "+0100,0"}, kComma, {ColumnType::Decimal, 4, 1}},
    ColumnCase{"FractionsWithoutInteger", {",5", "1,25", "-,75"}, kComma, {ColumnType::Decimal, 3, 2}},
    ColumnCase{"CompactDates", {"20261231", "19990101", ""}, kComma, {ColumnType::Date}},
    ColumnCase{"CompactDatesAndOtherNumbers", {"20261231", "12345678"}, kComma, {ColumnType::Integer}},
    ColumnCase{"CompactAndGermanDates", {"20261231", "01.02.26"}, kComma, {ColumnType::Date}},
    ColumnCase{"PercentGlued", {"12,5%", "3%", "100,0%"}, kComma, {ColumnType::Decimal, 4, 1, "", "%"}},
    ColumnCase{"PercentIntegers", {"12%", "-3%"}, kComma, {ColumnType::Integer, 0, 0, "", "%"}},
    ColumnCase{"EuroBeforeInAnsi", {"\x80" "12,00", "\x80" "1.005,50"}, kComma, {ColumnType::Decimal, 6, 2, "\x80", ""}},
    ColumnCase{"EuroAfterInUtf8", {"12,00\xE2\x82\xAC", "5\xE2\x82\xAC"}, kComma,
               {ColumnType::Decimal, 4, 2, "", "\xE2\x82\xAC"}, TextCode::Utf8},
    ColumnCase{"PoundInCodePage850", {"\x9C" "7.50", "\x9C" "12"}, kPoint, {ColumnType::Decimal, 4, 2, "\x9C", ""},
               TextCode::Oem850},
    ColumnCase{"DollarPointForm", {"$1,234.50", "$0.99"}, kPoint, {ColumnType::Decimal, 6, 2, "$", ""}},
    // The byte of the euro in code page 1252 is a letter in code page 850.
    ColumnCase{"EuroByteIsNoSignInCodePage850", {"\x80" "12"}, kComma, {ColumnType::Text}, TextCode::Oem850},
    ColumnCase{"SignsMustAgree", {"12%", "12"}, kComma, {ColumnType::Text}},
    ColumnCase{"DifferentSigns", {"12%", "\x80" "12"}, kComma, {ColumnType::Text}},
    ColumnCase{"SignsOnBothSides", {"$12%"}, kComma, {ColumnType::Text}},
    ColumnCase{"SignAlone", {"%"}, kComma, {ColumnType::Text}},
    ColumnCase{"SignWithABlank", {"12 %"}, kComma, {ColumnType::Text}}),
    [](const auto& info) { return std::string(info.param.name); });

// The finder judges the columns as the rows so far have typed them, so problem() can be asked
// again after more rows and may then answer differently.
TEST(ColumnTypes, ValuesBeyondTheDatabaseNameColumnAndFirstRow)
{
    TypeFinder sqlite(kComma, limitsOf(SqlDatabase::Sqlite));
    sqlite.columns(4);
    sqlite.row({"", "d", "1,5", "01.01.1999"});
    // Thirteen digits before the comma and three after need a precision of 16, more than the
    // SQLite limits take, while the MariaDB ones below accept it.
    sqlite.row({"", "d", "1234567890123,456", "01.01.0999"});
    // Goes past the limit too, so the row check below shows that the earlier of the two rows is
    // reported.
    sqlite.row({"", "d", "1234567890123456,7", "01.01.0998"});
    auto p = sqlite.problem();
    ASSERT_TRUE(p);
    // The column counts from 0 and the row from 1: index 2 is the first column after Sel and DVN,
    // row 2 the second row handed in.
    EXPECT_EQ(p->column, 2u);
    EXPECT_EQ(p->row, 2u);
    EXPECT_NE(p->message.find("SQLite"), std::string::npos) << p->message;

    // MariaDB keeps those digits, but no date before the year 1000.
    TypeFinder mariaDb(kComma, limitsOf(SqlDatabase::MariaDb));
    mariaDb.columns(4);
    mariaDb.row({"", "d", "1,5", "01.01.1999"});
    mariaDb.row({"", "d", "1234567890123,456", "01.01.0999"});
    p = mariaDb.problem();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->column, 3u);
    EXPECT_EQ(p->row, 2u);

    // A column that ends as text keeps every value as it is.
    mariaDb.row({"", "d", "1,5", "kein Datum"});
    // The decimal column is still typed and still fits, so nothing is left to report.
    EXPECT_FALSE(mariaDb.problem());
}

// The same two rows go through all three dialects. Quoting, escaping and type names differ between
// them, while numbers are written alike, bare and with a decimal point.
TEST(ColumnTypes, TypedLiteralsAndTablesInEachForm)
{
    TableTypes types{kComma,
                     {{}, {}, {ColumnType::Integer}, {ColumnType::Decimal, 6, 2}, {ColumnType::Date}, {}}};
    // The last field's doubled quotes stand for single ones, so its value is O'Neil "C:\x".
    // Default passes the doubling and the backslash on, MySql also doubles the backslash, and
    // Standard undoes the doubled quotes and doubles the apostrophe instead.
    const std::string row = R"("","Mai_lst","1.234","1.234,56-","31.12.26","O'Neil ""C:\x""")";
    // An empty field becomes NULL in the number and date columns but stays an empty string in the
    // text columns.
    const std::string empty = R"("","Mai_lst","","","","")";
    struct Expected {
        SqlDialect dialect;
        const char* statement;
        const char* nulls;
        const char* create;
    };
    for (const Expected& e : {
             Expected{SqlDialect::Default,
                      R"(Insert into T (Sel,DVN,A,B,C,D) values ("","Mai_lst",1234,-1234.56,"2026-12-31","O'Neil ""C:\x""");)",
                      R"(Insert into T (Sel,DVN,A,B,C,D) values ("","Mai_lst",NULL,NULL,NULL,"");)",
                      "CREATE TABLE IF NOT EXISTS T (Sel LONGTEXT, DVN LONGTEXT, A BIGINT, B DECIMAL(6,2), C DATE, "
                      "D LONGTEXT);"},
             Expected{SqlDialect::MySql,
                      R"(Insert into T (Sel,DVN,A,B,C,D) values ("","Mai_lst",1234,-1234.56,"2026-12-31","O'Neil ""C:\\x""");)",
                      R"(Insert into T (Sel,DVN,A,B,C,D) values ("","Mai_lst",NULL,NULL,NULL,"");)",
                      "CREATE TABLE IF NOT EXISTS T (Sel LONGTEXT, DVN LONGTEXT, A BIGINT, B DECIMAL(6,2), C DATE, "
                      "D LONGTEXT);"},
             Expected{SqlDialect::Standard,
                      R"(Insert into "T" ("Sel","DVN","A","B","C","D") values ('','Mai_lst',1234,-1234.56,'2026-12-31','O''Neil "C:\x"');)",
                      R"(Insert into "T" ("Sel","DVN","A","B","C","D") values ('','Mai_lst',NULL,NULL,NULL,'');)",
                      R"(CREATE TABLE IF NOT EXISTS "T" ("Sel" TEXT, "DVN" TEXT, "A" bigint, "B" numeric(6,2), "C" date, "D" TEXT);)"},
         }) {
        const InsertForm form(e.dialect, "T", "Sel,DVN,A,B,C,D", types);
        std::string out;
        ASSERT_TRUE(form.append(out, row).written());
        EXPECT_EQ(out, e.statement);
        out.clear();
        ASSERT_TRUE(form.append(out, empty).written());
        EXPECT_EQ(out, e.nulls);
        EXPECT_EQ(createTableStatement("T", {"Sel", "DVN", "A", "B", "C", "D"}, e.dialect, types), e.create);
    }
}

// A value the column's type does not read, or that it would round or cut,
// gives no statement in any form: written bare, report text would run as SQL
// or the database would keep another number than the report shows.
struct ForeignValue {
    const char* name;
    ColumnTyping typing;
    const char* value;
};

class ValueNotOfItsType : public testing::TestWithParam<ForeignValue> {};

TEST_P(ValueNotOfItsType, GivesNoStatementInAnyForm)
{
    const ForeignValue& c = GetParam();
    const TableTypes types{kComma, {{}, {}, c.typing, {}}};
    const std::string row = std::string(R"("","R_lst",")") + c.value + R"(","x")";
    for (const SqlDialect d : {SqlDialect::Default, SqlDialect::MySql, SqlDialect::Standard}) {
        const InsertForm form(d, "T", "Sel,DVN,BETRAG,NAME", types);
        // Filled beforehand on purpose: a refused row must leave the text gathered so far as it
        // was, with no half statement at its end.
        std::string out = "kept";
        const RowOutcome got = form.append(out, row);
        EXPECT_EQ(got.kind, RowOutcome::Kind::NotOfType) << out;
        // Zero-based and counted with Sel and DVN, the same index that columnName takes.
        EXPECT_EQ(got.column, 2u);
        EXPECT_EQ(got.value, c.value);
        EXPECT_EQ(out, "kept");
        EXPECT_EQ(form.columnName(got.column), "BETRAG");
    }
    std::string literal = "kept";
    EXPECT_EQ(sqlValue(c.value, c.typing, kComma, literal), SqlValue::NotOfType);
    // Unlike append, sqlValue empties its output when it refuses a value, so a caller must not
    // hand it text that is to be kept.
    EXPECT_EQ(literal, "");
}

// Decimal(6,2) leaves four digits before the comma. That is why 12.345,6 is refused although its
// six digits equal the precision, and 1,234 because it would lose its third decimal. A typed
// column also insists on its sign: where that is %, both 12,50 without it and % without a number
// are refused, and a dollar does not stand in for a euro.
INSTANTIATE_TEST_SUITE_P(Cases, ValueNotOfItsType, testing::Values(
    ForeignValue{"StatementInIntegerColumn", {ColumnType::Integer}, "2);DROP TABLE canary;--"},
    ForeignValue{"StatementInDecimalColumn", {ColumnType::Decimal, 6, 2}, "1,5);DROP TABLE canary;--"},
    ForeignValue{"StatementInDateColumn", {ColumnType::Date}, "31.12.26'); DROP TABLE canary;--"},
    ForeignValue{"WordInIntegerColumn", {ColumnType::Integer}, "Summe"},
    ForeignValue{"DecimalInIntegerColumn", {ColumnType::Integer}, "1,5"},
    ForeignValue{"BeyondBigint", {ColumnType::Integer}, "1234567890123456789"},
    ForeignValue{"MoreFractionThanTheScale", {ColumnType::Decimal, 6, 2}, "1,234"},
    ForeignValue{"MoreIntegerDigitsThanThePrecision", {ColumnType::Decimal, 6, 2}, "12.345,6"},
    ForeignValue{"NoDate", {ColumnType::Date}, "30.02.26"},
    ForeignValue{"WithoutTheColumnsSign", {ColumnType::Decimal, 6, 2, "", "%"}, "12,50"},
    ForeignValue{"AnotherSign", {ColumnType::Decimal, 6, 2, "\x80", ""}, "$12,50"},
    ForeignValue{"OnlyTheSign", {ColumnType::Decimal, 6, 2, "", "%"}, "%"}),
    [](const auto& info) { return std::string(info.param.name); });

// The sign is taken off before the number is read, so a minus may follow it: in the last value the
// euro byte \x80 goes first, and -1.200 then reads as -1200.
TEST(ColumnTypes, TheColumnsSignLeavesTheNumberInEveryForm)
{
    const TableTypes types{kComma, {{}, {}, {ColumnType::Decimal, 4, 1, "", "%"}, {ColumnType::Integer, 0, 0, "\x80", ""}}};
    const InsertForm form(SqlDialect::Standard, "T", "Sel,DVN,A,B", types);
    std::string out;
    ASSERT_TRUE(form.append(out, "\"\",\"R\",\"12,5%\",\"\x80-1.200\"").written());
    EXPECT_EQ(out, R"(Insert into "T" ("Sel","DVN","A","B") values ('','R',12.5,-1200);)");
}

// The column comes in as a zero-based index and is shown counted from 1, so 4 becomes Spalte 5;
// the row number appears unchanged.
TEST(ColumnTypes, MessageForAValueNotOfItsTypeNamesColumnRowAndValue)
{
    const std::string m = notOfTypeMessage("BETRAG", 4, 17, {ColumnType::Decimal, 6, 2}, "x);DROP", TextCode::Utf8);
    EXPECT_EQ(m, "Die Spalte „BETRAG“ (Spalte 5 der Ergebnisdatei) ist vom Typ decimal(6,2), doch in Datenzeile 17 "
                 "steht „x);DROP“, das dieser Typ nicht liest. Der Bericht hat sich wohl geändert, nachdem seine "
                 "Spaltentypen bestimmt wurden. Es wird nichts geschrieben und nichts geladen.");
}

} // namespace
