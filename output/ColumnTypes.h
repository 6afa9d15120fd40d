#pragma once
// Column types: which report columns hold integers, decimals or dates in
// every data row, read the way German host reports print them, and each
// value in the form SQL reads it.

#include "core/Messages.h"
#include "feed/Stage.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

enum class ColumnType { Text, Integer, Decimal, Date };

// Which mark stands before the fraction: the German comma (1.234,56) or the
// point (1,234.56). The other one groups thousands.
enum class DecimalMark { Comma, Point };

struct ColumnTyping {
    ColumnType type = ColumnType::Text;
    int precision = 0; // Decimal: all digits, the largest integer part and the largest fraction seen
    int scale = 0;     // Decimal: digits after the point
    // Integer, Decimal: the sign every value of the column has glued to it,
    // a currency sign before ("€12") or a percent or currency sign after
    // ("12,5%"), in the result's bytes; the number is what is left.
    std::string before{}, after{};
};

// The type of every column of the result, Sel and DVN included (they stay
// text). Empty: the job writes every value as text, as it always has.
struct TableTypes {
    DecimalMark mark = DecimalMark::Comma;
    std::vector<ColumnTyping> columns;
    bool typed() const { return !columns.empty(); }
};

// A number as the report prints it: an optional sign (a minus also at the
// end, as host reports put it), digits, optionally grouped by thousands, and
// for a decimal a fraction, which may also stand alone (",05", or ".05" with
// the point). A number that begins with 0 and has more digits before the
// fraction (an account number, a postcode) is no number: as a number it
// would lose its zeros; with a sign written, as host systems print numbers
// of a fixed width ("+0004,0"), the zeros are padding and it is one.
struct NumberReading {
    bool negative = false;
    std::string digits;   // the integer part, without group marks
    std::string fraction; // empty for an integer
    bool decimal = false;
};
std::optional<NumberReading> readNumber(std::string_view value, DecimalMark mark);

// A real date as 31.12.2026, 31.12.26 (or 1.2.26), 2026-12-31 or, as host
// systems print it, 20261231 (from the year 1000), in ISO form. Two-digit
// years are read as POSIX strptime reads %y: 69 to 99 are 1969 to 1999, 00
// to 68 are 2000 to 2068.
std::optional<std::string> readDate(std::string_view value);

// What a value becomes in a column of a type.
enum class SqlValue {
    Null,      // an empty value in a typed column
    Literal,   // out holds it
    NotOfType, // the type does not read it, or it would not fit
};

// The value as SQL reads it in a column of this type: digits with a point
// for numbers, ISO for dates, the value itself for text. A number or a date
// is built from what the reading found, never copied from the value, so no
// byte of a report can stand bare in SQL. A value that is not of the type
// (the report changed after its types were found) or does not fit it is
// NotOfType, and out is empty.
SqlValue sqlValue(std::string_view value, const ColumnTyping& typing, DecimalMark mark, std::string& out);

// Why a typed column cannot take a value: the job stops there.
std::string notOfTypeMessage(std::string_view columnName, std::size_t column, std::size_t row,
                             const ColumnTyping& typing, std::string_view value, TextCode code);

// The type's name in the schema file: integer, decimal(p,s), date, text.
std::string typeName(const ColumnTyping& typing);

// What a database keeps of numbers and dates. A value beyond it would be
// rounded, cut or refused.
struct TypeLimits {
    int maxPrecision = 1000;
    int maxScale = 1000;
    int minYear = 1;
    std::string database; // named in the message
};
enum class SqlDatabase { Sqlite, MariaDb, PostgreSql };
TypeLimits limitsOf(SqlDatabase db);
// The strictest of several.
TypeLimits strictest(const std::vector<SqlDatabase>& databases);

// A value that the database would not keep: the column and the row where it
// stands first.
struct TypeProblem {
    std::size_t column = 0; // in the result, from 0 (Sel)
    std::size_t row = 0;    // data row, from 1
    std::string message;    // German, without the column's name
};

// The sign glued to a value, as ColumnTyping holds it: a currency sign
// (€, £, ¥, $) in front, or one or a percent sign behind, in the bytes of
// code; none where the value has neither, or both.
struct GluedSign {
    std::string before{}, after{};
    bool operator==(const GluedSign&) const = default;
};
GluedSign gluedSign(std::string_view value, TextCode code);

// Finds the types of a result's columns from its rows, one row at a time. A
// column is a number or a date where every value reads as one; a number
// where every value has the same sign glued to it, or none (code is the
// result's, in which the signs are looked for). Where every value is both a
// number and a date (20261231), it is a date.
class TypeFinder {
public:
    TypeFinder(DecimalMark mark, TypeLimits limits, TextCode code = TextCode::Ansi1252);
    // The column list, then every data row's values.
    void columns(std::size_t count);
    void row(const std::vector<std::string>& values);
    TableTypes types() const;
    // The first column, in order, whose values the database would not keep.
    std::optional<TypeProblem> problem() const;

private:
    struct Column {
        unsigned candidates;
        bool seen = false;
        int intDigits = 0, scale = 0;
        std::size_t tooLongRow = 0, oldDateRow = 0;
        GluedSign sign{};
    };
    DecimalMark m_mark;
    TypeLimits m_limits;
    TextCode m_code;
    std::vector<Column> m_columns;
    std::size_t m_rows = 0;
};

// The type finder as the stage after the save: the tidied column list, then
// the rows. It writes nothing.
class TypeStage : public Stage {
public:
    TypeStage(DecimalMark mark, TypeLimits limits, TextCode code = TextCode::Ansi1252)
        : m_finder(mark, std::move(limits), code)
    {
    }
    void line(Line l) override;
    const TypeFinder& finder() const { return m_finder; }
    // The finder's problem as a German sentence naming the column, whose
    // name shows as bytesForMessage shows it in code.
    std::optional<std::string> problemMessage(TextCode code) const;

private:
    TypeFinder m_finder;
    std::vector<std::string> m_names;
    bool m_started = false;
    std::vector<std::string> m_fields;
};

} // namespace rastolin
