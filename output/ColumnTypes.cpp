/*
 * Works out from a table's rows which columns can be integer, decimal or date in SQL, and writes
 * single values in the form such a column takes. TypeStage splits each line and hands the fields
 * to TypeFinder, which starts with all types open for a column and only ever strikes them out. Its
 * types and problem sum up the rows seen so far, so they are final only after the last row.
 * sqlValue reads a value with the same readNumber and readDate against the type found, and answers
 * NotOfType rather than round or cut.
 */
#include "output/ColumnTypes.h"

#include "core/RowFormat.h"

#include <algorithm>
#include <span>

namespace rastolin {

namespace {

constexpr unsigned kInteger = 1, kDecimal = 2, kDate = 4;
// The largest integer a BIGINT holds has 19 digits, and not every 19-digit
// number fits: from 19 digits on, a column of integers is a decimal one.
constexpr int kBigintDigits = 18;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), isDigit); }

// The integer part: plain digits, or groups of three after a first group of
// one to three digits, split by the group mark. Leading zeros only where
// padded says they pad a number.
bool readIntegerPart(std::string_view s, char group, std::string& digits, bool padded)
{
    digits.clear();
    if (s.find(group) == std::string_view::npos) {
        if (!allDigits(s))
            return false;
        digits.assign(s);
    } else {
        const std::size_t first = s.find(group);
        if (first == 0 || first > 3 || !allDigits(s.substr(0, first)))
            return false;
        digits.assign(s.substr(0, first));
        // At each turn i stands on a group mark: in "1.234.567" at 1 and at 5. "12.34" fails at i
        // = 2, because 2 + 4 goes past its five characters.
        for (std::size_t i = first; i < s.size(); i += 4) {
            if (s[i] != group || i + 4 > s.size() || !allDigits(s.substr(i + 1, 3)))
                return false;
            digits.append(s.substr(i + 1, 3));
        }
    }
    if (padded && digits.size() > 1) {
        // One digit always stays: in "000" no other digit is found, so size - 1 = 2 zeros go and
        // "0" is left. "007" becomes "7".
        const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size() - 1);
        digits.erase(0, first);
    }
    // Without a sign "0042" is refused, so a column that holds it becomes text and keeps its
    // zeros. "0.123" with "." as the group mark collects "0123" and is refused too.
    return digits.size() == 1 || digits[0] != '0';
}

// The month indexes kDays, so it must be 1 to 12; isoDate tests that before it calls.
int daysIn(int month, int year)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Relies on its callers for digits only, and at most four of them, which keeps n well within an
// int.
int number(std::string_view digits)
{
    int n = 0;
    for (const char c : digits)
        n = n * 10 + (c - '0');
    return n;
}

// Gives the date as YYYY-MM-DD, or nothing if there is no such day. The string starts as ten
// dashes and put leaves places 4 and 7 alone; it fills each number from its last digit backwards,
// so month 3 comes out as "03".
std::optional<std::string> isoDate(int year, int month, int day)
{
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysIn(month, year))
        return std::nullopt;
    std::string s(10, '-');
    auto put = [&](std::size_t at, int v, int width) {
        for (int k = width - 1; k >= 0; --k, v /= 10)
            s[at + static_cast<std::size_t>(k)] = static_cast<char>('0' + v % 10);
    };
    put(0, year, 4);
    put(5, month, 2);
    put(8, day, 2);
    return s;
}

} // namespace

// Takes off one sign, in front or a minus behind, then splits at the decimal mark. With Comma,
// "1.234,50-" gives negative, digits "1234" and fraction "50". An empty value, a second sign as in
// "+5-" and a mark with nothing after it as in "12," all give nullopt.
std::optional<NumberReading> readNumber(std::string_view v, DecimalMark mark)
{
    NumberReading r;
    bool signed_ = false;
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
        r.negative = v.front() == '-';
        v.remove_prefix(1);
        signed_ = true;
    } else if (!v.empty() && v.back() == '-') {
        r.negative = true;
        v.remove_suffix(1);
        signed_ = true;
    }
    const char point = mark == DecimalMark::Comma ? ',' : '.';
    const char group = mark == DecimalMark::Comma ? '.' : ',';
    const std::size_t at = v.find(point);
    // ",50" has no integer part and reads as 0,50, so digits is never empty in a result.
    if (at == 0) {
        r.digits = "0";
    } else if (!readIntegerPart(v.substr(0, at), group, r.digits, signed_)) {
        return std::nullopt;
    }
    if (at != std::string_view::npos) {
        const std::string_view fraction = v.substr(at + 1);
        if (!allDigits(fraction))
            return std::nullopt;
        r.fraction.assign(fraction);
        r.decimal = true;
    }
    // -0 and 0,00- are zero, which has no sign.
    if (r.negative && r.digits == "0" && r.fraction.find_first_not_of('0') == std::string::npos)
        r.negative = false;
    return r;
}

std::optional<std::string> readDate(std::string_view v)
{
    // Eight digits that begin with 0 are no date: they fall through to the dotted form, which
    // finds no dot in them.
    if (v.size() == 8 && allDigits(v) && v[0] != '0')
        return isoDate(number(v.substr(0, 4)), number(v.substr(4, 2)), number(v.substr(6, 2)));
    if (v.size() == 10 && v[4] == '-' && v[7] == '-') {
        const auto y = v.substr(0, 4), m = v.substr(5, 2), d = v.substr(8, 2);
        if (!allDigits(y) || !allDigits(m) || !allDigits(d))
            return std::nullopt;
        return isoDate(number(y), number(m), number(d));
    }
    const std::size_t a = v.find('.');
    const std::size_t b = a == std::string_view::npos ? a : v.find('.', a + 1);
    if (b == std::string_view::npos)
        return std::nullopt;
    // A third dot ends up in y, where allDigits refuses it; an empty day or month fails there as
    // well.
    const auto d = v.substr(0, a), m = v.substr(a + 1, b - a - 1), y = v.substr(b + 1);
    if (d.size() > 2 || m.size() > 2 || (y.size() != 2 && y.size() != 4) || !allDigits(d) || !allDigits(m)
        || !allDigits(y))
        return std::nullopt;
    int year = number(y);
    // Two digits from 69 to 99 mean 1969 to 1999, and 00 to 68 mean 2000 to 2068. A year written
    // with four digits is taken as it is.
    if (y.size() == 2)
        year += year >= 69 ? 1900 : 2000;
    return isoDate(year, number(m), number(d));
}

// Puts the value's SQL form into out, which stays empty unless the answer is Literal. An empty
// value is an empty literal in a text column but Null in one of any other type.
SqlValue sqlValue(std::string_view value, const ColumnTyping& typing, DecimalMark mark, std::string& out)
{
    out.clear();
    if (typing.type == ColumnType::Text) {
        out.assign(value);
        return SqlValue::Literal;
    }
    if (value.empty())
        return SqlValue::Null;
    if (typing.type == ColumnType::Date) {
        const auto date = readDate(value);
        if (!date)
            return SqlValue::NotOfType;
        out = *date;
        return SqlValue::Literal;
    }
    // The column's sign goes, and the value must have it: one without is not
    // what the column was found to hold.
    if (value.size() < typing.before.size() + typing.after.size() || !value.starts_with(typing.before)
        || !value.ends_with(typing.after))
        return SqlValue::NotOfType;
    // The size test above keeps the two signs from overlapping, so the length left cannot fall
    // below zero.
    value = value.substr(typing.before.size(), value.size() - typing.before.size() - typing.after.size());
    // Digits before and after the mark are measured apart: decimal(5,2) takes "123,4" but not
    // "1234", which has four digits where three fit. The lower bound of 1 lets the "0" of ",50"
    // into a decimal(2,2).
    const auto n = readNumber(value, mark);
    // Rounded or cut by the column, the sum in the database would differ.
    const bool fits = n
        && (typing.type == ColumnType::Integer
                ? !n->decimal && static_cast<int>(n->digits.size()) <= kBigintDigits
                : static_cast<int>(n->fraction.size()) <= typing.scale
                    && static_cast<int>(n->digits.size()) <= std::max(1, typing.precision - typing.scale));
    if (!fits)
        return SqlValue::NotOfType;
    if (n->negative)
        out += '-';
    // The digits carry no group marks and the point is written here, so with Comma "1.234,50-"
    // leaves as "-1234.50".
    out += n->digits;
    if (!n->fraction.empty())
        out.append(".").append(n->fraction);
    return SqlValue::Literal;
}

// The column counts from 0 and is shown from 1, while the row is shown as it is passed.
std::string notOfTypeMessage(std::string_view columnName, std::size_t column, std::size_t row,
                             const ColumnTyping& typing, std::string_view value, TextCode code)
{
    return "Die Spalte „" + bytesForMessage(columnName, code) + "“ (Spalte " + std::to_string(column + 1)
        + " der Ergebnisdatei) ist vom Typ " + typeName(typing) + ", doch in Datenzeile " + std::to_string(row)
        + " steht „" + bytesForMessage(value, code)
        + "“, das dieser Typ nicht liest. Der Bericht hat sich wohl geändert, nachdem seine Spaltentypen bestimmt "
          "wurden. Es wird nichts geschrieben und nichts geladen.";
}

std::string typeName(const ColumnTyping& t)
{
    switch (t.type) {
    case ColumnType::Integer: return "integer";
    case ColumnType::Decimal: return "decimal(" + std::to_string(t.precision) + "," + std::to_string(t.scale) + ")";
    case ColumnType::Date: return "date";
    case ColumnType::Text: break;
    }
    return "text";
}

TypeLimits limitsOf(SqlDatabase db)
{
    switch (db) {
    // SQLite keeps a decimal as a double, exact to 15 digits.
    case SqlDatabase::Sqlite: return {15, 15, 1, "SQLite"};
    // DECIMAL(65,38) at most; DATE from the year 1000 on.
    case SqlDatabase::MariaDb: return {65, 38, 1000, "MariaDB"};
    case SqlDatabase::PostgreSql: return {1000, 1000, 1, "PostgreSQL"};
    }
    return {};
}

TypeLimits strictest(const std::vector<SqlDatabase>& databases)
{
    TypeLimits t;
    for (const SqlDatabase db : databases) {
        const TypeLimits l = limitsOf(db);
        // Must come before the limits are narrowed, or no database would look stricter. After
        // SQLite's 15 digits and year 1, MariaDB adds its name because of the year 1000, while
        // PostgreSQL tightens nothing and is not named.
        if (l.maxPrecision < t.maxPrecision || l.minYear > t.minYear)
            t.database = t.database.empty() ? l.database : t.database + " oder " + l.database;
        t.maxPrecision = std::min(t.maxPrecision, l.maxPrecision);
        t.maxScale = std::min(t.maxScale, l.maxScale);
        t.minYear = std::max(t.minYear, l.minYear);
    }
    return t;
}

// Finds a currency or percent sign that touches the value's start or end. A value that is nothing
// but the sign has none, since a number must be left beside it.
GluedSign gluedSign(std::string_view v, TextCode code)
{
    // Each code's currency signs; the percent sign and the dollar are ASCII.
    static constexpr std::string_view kAnsi[] = {"\x80", "\xA3", "\xA5", "$"};
    static constexpr std::string_view kUtf8[] = {"\xE2\x82\xAC", "\xC2\xA3", "\xC2\xA5", "$"};
    static constexpr std::string_view kOem850[] = {"\x9C", "\xBE", "$"};
    static constexpr std::string_view kOem437[] = {"\x9C", "\x9D", "$"};
    std::span<const std::string_view> signs;
    switch (code) {
    case TextCode::Ansi1252: signs = kAnsi; break;
    case TextCode::Utf8: signs = kUtf8; break;
    case TextCode::Oem850: signs = kOem850; break;
    case TextCode::Oem437: signs = kOem437; break;
    }
    GluedSign g;
    for (const auto sign : signs) {
        if (v.size() > sign.size() && v.starts_with(sign))
            g.before = sign;
        if (v.size() > sign.size() && v.ends_with(sign))
            g.after = sign;
    }
    if (v.size() > 1 && v.back() == '%')
        g.after.assign(1, '%');
    // With signs at both ends, as in "$5%", none is reported; they stay in the value and
    // readNumber then refuses it.
    if (!g.before.empty() && !g.after.empty())
        return {};
    return g;
}

TypeFinder::TypeFinder(DecimalMark mark, TypeLimits limits, TextCode code)
    : m_mark(mark), m_limits(std::move(limits)), m_code(code)
{
}

// Has to run before the first row, because row compares its number of fields with the columns set
// up here.
void TypeFinder::columns(std::size_t count)
{
    m_columns.assign(count, Column{kInteger | kDecimal | kDate});
    // Sel and DVN are the program's own text.
    for (std::size_t i = 0; i < std::min<std::size_t>(2, count); ++i)
        m_columns[i].candidates = 0;
}

void TypeFinder::row(const std::vector<std::string>& values)
{
    // Counted first, so data rows run from 1 and a 0 in tooLongRow or oldDateRow can mean that no
    // such row was met.
    ++m_rows;
    // The fields of such a row cannot be matched to columns, so every column becomes text for
    // good.
    if (values.size() != m_columns.size()) {
        for (auto& c : m_columns)
            c.candidates = 0;
        return;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        Column& c = m_columns[i];
        const std::string& v = values[i];
        // Empty values say nothing about the type: they neither strike out a candidate nor settle
        // the sign.
        if (!c.candidates || v.empty())
            continue;
        unsigned fits = 0;
        if (c.candidates & (kInteger | kDecimal)) {
            // The first value tells the column's sign; every other must have it.
            GluedSign sign = gluedSign(v, m_code);
            if (!c.seen)
                c.sign = sign;
            // A sign unlike the first value's yields an empty view, which readNumber refuses: "$5"
            // followed by "7" ends the column's chance to be a number.
            const std::string_view number = sign != c.sign
                ? std::string_view()
                : std::string_view(v).substr(sign.before.size(), v.size() - sign.before.size() - sign.after.size());
            if (const auto n = readNumber(number, m_mark)) {
                fits |= kDecimal | (n->decimal ? 0 : kInteger);
                // The two widths grow apart: "1234" and "1,25" together need 4 + 2 digits, a
                // decimal(6,2), though neither value has six.
                c.intDigits = std::max(c.intDigits, static_cast<int>(n->digits.size()));
                c.scale = std::max(c.scale, static_cast<int>(n->fraction.size()));
                // Noted even while the column may still turn out an integer, since a later
                // fraction can make it decimal and this row is then the first to blame.
                if (!c.tooLongRow && (c.intDigits + c.scale > m_limits.maxPrecision || c.scale > m_limits.maxScale))
                    c.tooLongRow = m_rows;
            }
        }
        c.seen = true;
        if (c.candidates & kDate) {
            if (const auto d = readDate(v)) {
                fits |= kDate;
                if (!c.oldDateRow && number(std::string_view(*d).substr(0, 4)) < m_limits.minYear)
                    c.oldDateRow = m_rows;
            }
        }
        // Bits only go: one value that is no date rules out a date for the column, whatever
        // follows.
        c.candidates &= fits;
    }
}

TableTypes TypeFinder::types() const
{
    TableTypes t;
    t.mark = m_mark;
    for (const Column& c : m_columns) {
        // Stays as constructed for a column that had only empty values or has no candidate left.
        ColumnTyping typing;
        // Every value a date and a number too is a date as host systems
        // print it, 20261231.
        if (!c.seen || !c.candidates) {
        } else if (c.candidates & kDate) {
            typing.type = ColumnType::Date;
        } else if ((c.candidates & kInteger) && c.intDigits <= kBigintDigits) {
            typing = {ColumnType::Integer, 0, 0, c.sign.before, c.sign.after};
        } else if (c.candidates & kDecimal) {
            // Long integers land here too, because row sets kDecimal whenever it sets kInteger: 19
            // digits give decimal(19,0).
            typing = {ColumnType::Decimal, std::max(1, c.intDigits + c.scale), c.scale, c.sign.before, c.sign.after};
        }
        t.columns.push_back(typing);
    }
    return t;
}

// Reports the leftmost column whose final type the databases cannot hold. A row noted for a type
// the column did not get is ignored: 16 digits exceed SQLite's 15, but do no harm in an integer
// column.
std::optional<TypeProblem> TypeFinder::problem() const
{
    const TableTypes t = types();
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const Column& c = m_columns[i];
        const ColumnTyping& typing = t.columns[i];
        if (typing.type == ColumnType::Decimal && c.tooLongRow)
            return TypeProblem{i, c.tooLongRow,
                               "hat eine Zahl mit mehr Stellen, als " + m_limits.database + " ohne Rundung speichert ("
                                   + std::to_string(m_limits.maxPrecision) + " Stellen, davon "
                                   + std::to_string(m_limits.maxScale) + " nach dem Komma)"};
        if (typing.type == ColumnType::Date && c.oldDateRow)
            return TypeProblem{i, c.oldDateRow,
                               "hat ein Datum vor dem Jahr " + std::to_string(m_limits.minYear) + ", das "
                                   + m_limits.database + " nicht speichert"};
    }
    return std::nullopt;
}

// The first line is the column list; it sets up the finder and is not counted as a data row.
void TypeStage::line(Line l)
{
    if (!m_started) {
        m_started = true;
        for (const auto name : splitColumnList(l.view()))
            m_names.emplace_back(name);
        m_finder.columns(m_names.size());
        return;
    }
    // A line that splitRow refuses goes on without fields, so the finder's count test makes the
    // columns text instead of passing over the line.
    if (!splitRow(l.view(), m_fields))
        m_fields.clear();
    m_finder.row(m_fields);
}

} // namespace rastolin

namespace rastolin {

// To be asked after the last line. The finder has one column for each name, so p->column also
// indexes m_names.
std::optional<std::string> TypeStage::problemMessage(TextCode code) const
{
    const auto p = m_finder.problem();
    if (!p)
        return std::nullopt;
    return "Die Spalte „" + bytesForMessage(m_names[p->column], code) + "“ (Spalte " + std::to_string(p->column + 1)
        + " der Ergebnisdatei) " + p->message + ", zuerst in Datenzeile " + std::to_string(p->row)
        + ". Es wird nichts geschrieben und nichts geladen; ohne --types bleibt der Wert Text.";
}

} // namespace rastolin
