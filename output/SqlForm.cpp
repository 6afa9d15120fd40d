/*
 * Builds the SQL text for the result's rows: a CREATE TABLE statement and one INSERT per row, in
 * the form the dialect asks for. Names have to go through checkName or checkColumnNames first,
 * because the statement builders write them without testing them again. An InsertForm composes the
 * head of the statement once, and append adds head, converted row and closing to the caller's
 * string. A row that is refused gives a RowOutcome with the reason and leaves that string at its
 * old length.
 */
#include "output/SqlForm.h"

#include "core/Messages.h"
#include "steps/ApplyStructure.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace rastolin {

namespace {

// Every keyword of SQLite 3.40 that fails bare in CREATE TABLE or in the
// column list of an INSERT.
constexpr std::string_view kSqliteReserved[] = {
    "ADD", "ALL", "ALTER", "AND", "AS", "AUTOINCREMENT", "BETWEEN", "CASE", "CHECK", "COLLATE", "COMMIT",
    "CONSTRAINT", "CREATE", "DEFAULT", "DEFERRABLE", "DELETE", "DISTINCT", "DROP", "ELSE", "ESCAPE", "EXCEPT",
    "EXISTS", "FOREIGN", "FROM", "GROUP", "HAVING", "IN", "INDEX", "INSERT", "INTERSECT", "INTO", "IS",
    "ISNULL", "JOIN", "LIMIT", "NOT", "NOTHING", "NOTNULL", "NULL", "ON", "OR", "ORDER", "PRIMARY",
    "REFERENCES", "RETURNING", "SELECT", "SET", "TABLE", "THEN", "TO", "TRANSACTION", "UNION", "UNIQUE",
    "UPDATE", "USING", "VALUES", "WHEN", "WHERE"
};

// Every keyword of MariaDB 10.11 that fails bare in CREATE TABLE or in the
// column list of an INSERT.
constexpr std::string_view kMariaDbReserved[] = {
    "ACCESSIBLE", "ADD", "ALL", "ALTER", "ANALYZE", "AND", "AS", "ASC", "ASENSITIVE", "BEFORE", "BETWEEN",
    "BIGINT", "BINARY", "BLOB", "BOTH", "BY", "CALL", "CASCADE", "CASE", "CHANGE", "CHAR", "CHARACTER",
    "CHECK", "COLLATE", "COLUMN", "CONDITION", "CONSTRAINT", "CONTINUE", "CONVERT", "CREATE", "CROSS",
    "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATABASES",
    "DAY_HOUR", "DAY_MICROSECOND", "DAY_MINUTE", "DAY_SECOND", "DEC", "DECIMAL", "DECLARE", "DEFAULT",
    "DELAYED", "DELETE", "DELETE_DOMAIN_ID", "DESC", "DESCRIBE", "DETERMINISTIC", "DISTINCT", "DISTINCTROW",
    "DIV", "DOUBLE", "DO_DOMAIN_IDS", "DROP", "DUAL", "EACH", "ELSE", "ELSEIF", "ENCLOSED", "ESCAPED",
    "EXCEPT", "EXISTS", "EXIT", "EXPLAIN", "FALSE", "FETCH", "FLOAT", "FLOAT4", "FLOAT8", "FOR", "FORCE",
    "FOREIGN", "FROM", "FULLTEXT", "GRANT", "GROUP", "HAVING", "HIGH_PRIORITY", "HOUR_MICROSECOND",
    "HOUR_MINUTE", "HOUR_SECOND", "IF", "IGNORE", "IGNORE_DOMAIN_IDS", "IN", "INDEX", "INFILE", "INNER",
    "INOUT", "INSENSITIVE", "INSERT", "INT", "INT1", "INT2", "INT3", "INT4", "INT8", "INTEGER", "INTERSECT",
    "INTERVAL", "INTO", "IS", "ITERATE", "JOIN", "KEY", "KEYS", "KILL", "LEADING", "LEAVE", "LEFT", "LIKE",
    "LIMIT", "LINEAR", "LINES", "LOAD", "LOCALTIME", "LOCALTIMESTAMP", "LOCK", "LONG", "LONGBLOB", "LONGTEXT",
    "LOOP", "LOW_PRIORITY", "MASTER_DEMOTE_TO_REPLICA", "MASTER_DEMOTE_TO_SLAVE",
    "MASTER_SSL_VERIFY_SERVER_CERT", "MATCH", "MAXVALUE", "MEDIUMBLOB", "MEDIUMINT", "MEDIUMTEXT", "MIDDLEINT",
    "MINUTE_MICROSECOND", "MINUTE_SECOND", "MOD", "MODIFIES", "NATURAL", "NOT", "NO_WRITE_TO_BINLOG", "NULL",
    "NUMERIC", "OFFSET", "ON", "OPTIMIZE", "OPTIONALLY", "OR", "ORDER", "OUT", "OUTER", "OUTFILE", "OVER",
    "PAGE_CHECKSUM", "PARSE_VCOL_EXPR", "PARTITION", "PORTION", "PRECISION", "PRIMARY", "PROCEDURE", "PURGE",
    "RANGE", "READ", "READS", "READ_WRITE", "REAL", "RECURSIVE", "REFERENCES", "REF_SYSTEM_ID", "REGEXP",
    "RELEASE", "RENAME", "REPEAT", "REPLACE", "REQUIRE", "RESIGNAL", "RESTRICT", "RETURN", "RETURNING",
    "REVOKE", "RIGHT", "RLIKE", "ROWS", "ROW_NUMBER", "SCHEMAS", "SECOND_MICROSECOND", "SELECT", "SENSITIVE",
    "SEPARATOR", "SET", "SHOW", "SIGNAL", "SMALLINT", "SPATIAL", "SPECIFIC", "SQL", "SQLEXCEPTION", "SQLSTATE",
    "SQLWARNING", "SQL_BIG_RESULT", "SQL_CALC_FOUND_ROWS", "SQL_SMALL_RESULT", "SSL", "STARTING",
    "STATS_AUTO_RECALC", "STATS_PERSISTENT", "STATS_SAMPLE_PAGES", "STRAIGHT_JOIN", "TABLE", "TERMINATED",
    "THEN", "TINYBLOB", "TINYINT", "TINYTEXT", "TO", "TRAILING", "TRIGGER", "TRUE", "UNDO", "UNION", "UNIQUE",
    "UNLOCK", "UNSIGNED", "UPDATE", "USAGE", "USE", "USING", "UTC_DATE", "UTC_TIME", "UTC_TIMESTAMP", "VALUES",
    "VARBINARY", "VARCHAR", "VARCHARACTER", "VARYING", "WHEN", "WHERE", "WHILE", "WITH", "WRITE", "XOR",
    "YEAR_MONTH", "ZEROFILL"
};

// Strictly ascending by byte value, as the binary search in isReservedWord needs. The underscore
// sorts after the capital letters, so DOUBLE comes before DO_DOMAIN_IDS. A word added in the wrong
// place stops the build.
constexpr bool sortedUnique(std::span<const std::string_view> words)
{
    for (std::size_t i = 1; i < words.size(); ++i)
        if (!(words[i - 1] < words[i]))
            return false;
    return true;
}
static_assert(sortedUnique(kSqliteReserved) && sortedUnique(kMariaDbReserved));

// Size of the buffer in isReservedWord, and so the longest name looked up there. The longest word
// now, MASTER_SSL_VERIFY_SERVER_CERT, has 29 characters.
constexpr std::size_t kLongestWord = 32;
static_assert(std::all_of(std::begin(kMariaDbReserved), std::end(kMariaDbReserved),
                          [](std::string_view w) { return w.size() <= kLongestWord; }));

// Folds a to z alone, whatever the locale; bytes from 128 up keep their value, so a capital and a
// small umlaut compare as different.
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

// The parameter is unsigned because bytes from 128 up would be negative in a signed char and fail
// the last test. They all count as letters, so umlauts pass in a one-byte code page and in UTF-8.
bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 128; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// A quoted name is written as a result field is.
void appendQuoted(std::string& out, std::string_view name) { appendField(out, name); }

void appendName(std::string& out, std::string_view name, SqlDialect dialect)
{
    if (dialect == SqlDialect::Standard)
        appendQuoted(out, name);
    else
        out += name;
}

NameProblem problemWith(NameProblem::Kind kind, std::string_view name, unsigned char byte = 0)
{
    NameProblem p;
    p.kind = kind;
    p.name = name;
    p.byte = byte;
    return p;
}

} // namespace

std::optional<SqlDialect> sqlDialectFromName(std::string_view name)
{
    if (name == "default")
        return SqlDialect::Default;
    if (name == "mysql")
        return SqlDialect::MySql;
    if (name == "standard")
        return SqlDialect::Standard;
    return std::nullopt;
}

std::span<const std::string_view> sqliteReservedWords() { return kSqliteReserved; }
std::span<const std::string_view> mariaDbReservedWords() { return kMariaDbReserved; }

// Upper-cases the name into a fixed buffer, as the lists are in capitals, and searches both. A
// word reserved in just one of the databases counts: ISNULL comes from the SQLite list, KEYS from
// the MariaDB one.
bool isReservedWord(std::string_view name)
{
    // Has to come before the copy, which would otherwise run past the end of buf.
    if (name.size() > kLongestWord)
        return false;
    std::array<char, kLongestWord> buf{};
    std::transform(name.begin(), name.end(), buf.begin(), upper);
    const std::string_view word(buf.data(), name.size());
    return std::binary_search(std::begin(kSqliteReserved), std::end(kSqliteReserved), word)
        || std::binary_search(std::begin(kMariaDbReserved), std::end(kMariaDbReserved), word);
}

// Returns the first problem in a fixed order: empty, a byte not allowed, a leading digit, a
// reserved word. So 1-A is reported for its hyphen and 1A for its digit. The test for empty must
// precede the read of name[0].
std::optional<NameProblem> checkName(std::string_view name, SqlDialect dialect)
{
    using Kind = NameProblem::Kind;
    if (name.empty())
        return problemWith(Kind::Empty, name);
    // Standard writes names in quotes, so ORDER, 1A or a name with spaces pass here and fail in
    // the other dialects.
    if (dialect == SqlDialect::Standard) {
        for (const unsigned char c : name)
            if (c < 32 || c == 127)
                return problemWith(Kind::UnsafeCharacter, name, c);
        return std::nullopt;
    }
    for (const unsigned char c : name)
        if (!isLetter(c) && !isDigit(c))
            return problemWith(Kind::UnsafeCharacter, name, c);
    if (isDigit(static_cast<unsigned char>(name[0])))
        return problemWith(Kind::LeadingDigit, name);
    if (isReservedWord(name))
        return problemWith(Kind::ReservedWord, name);
    return std::nullopt;
}

// Reports the problem at the lowest index, and there a bad name before a duplicate. For A, b, B
// the third name matches the second and gives Duplicate with index 2 and other b. Case is ignored
// in Standard too.
std::optional<NameProblem> checkColumnNames(const std::vector<std::string_view>& names, SqlDialect dialect)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (auto p = checkName(names[i], dialect)) {
            p->index = i;
            return p;
        }
        // Lists are a few dozen names: comparing each pair is cheap.
        for (std::size_t k = 0; k < i; ++k)
            if (equalIgnoringCase(names[k], names[i])) {
                auto p = problemWith(NameProblem::Kind::Duplicate, names[i]);
                p.index = i;
                p.other = names[k];
                return p;
            }
    }
    return std::nullopt;
}

// Joins three parts: which name it is, what is wrong with it, and how to get another one, which
// depends on the role. problem.index counts from 0 and is shown from 1; for a table it is not
// used.
std::string nameProblemMessage(const NameProblem& problem, NameRole role, TextCode code)
{
    using Kind = NameProblem::Kind;
    const bool column = role != NameRole::Table;
    const std::string name = "„" + bytesForMessage(problem.name, code) + "“";
    std::string m = column ? "Der Spaltenname " : "Der Tabellenname ";
    if (problem.kind == Kind::Empty)
        m = column ? "Der " + std::to_string(problem.index + 1) + ". Spaltenname der Ergebnisdatei ist leer"
                   : "Der Tabellenname ist leer";
    else
        m += name;
    if (column && problem.kind != Kind::Empty)
        m += " (Spalte " + std::to_string(problem.index + 1) + " der Ergebnisdatei)";
    switch (problem.kind) {
    case Kind::Empty:
        m += ".";
        break;
    case Kind::UnsafeCharacter:
        if (problem.byte < 32 || problem.byte == 127)
            m += " enthält das Steuerzeichen „" + byteForMessage(problem.byte) + "“.";
        else
            m += " enthält das Zeichen „" + byteForMessage(problem.byte)
                + "“. Erlaubt sind Buchstaben, Ziffern, der Unterstrich und Umlaute.";
        break;
    case Kind::LeadingDigit:
        m += " beginnt mit einer Ziffer; SQLite und MariaDB lesen ihn nicht als Namen.";
        break;
    case Kind::ReservedWord:
        m += " ist ein reserviertes Wort von SQL; SQLite oder MariaDB lesen ihn nicht als Namen.";
        break;
    case Kind::Duplicate:
        m += " gleicht dem Namen „" + bytesForMessage(problem.other, code)
            + "“ (Groß- und Kleinschreibung zählen nicht); die Datenbank behielte nur einen der beiden Werte.";
        break;
    }
    if (role == NameRole::LayoutColumn)
        m += " In der Spalte result_name der Tabelle steht der Name, den die Ergebnisdatei trägt.";
    else
        m += column ? " Ein Paar gleicher Länge in der Austauschdatei benennt die Spalte im Bericht um, etwa ALTER=JAHRE."
                    : " Die Option --table wählt einen anderen Namen.";
    return m;
}



// A backslash directly before a double quote ends the search, as it outweighs the others: a
// database that reads backslashes as escapes would take that quote into the value and miss the end
// of the field. A row "C:\" gives BeforeQuote, a row "a\b" gives Some.
Backslashes findBackslashes(std::string_view row)
{
    Backslashes found = Backslashes::None;
    const char* p = row.data();
    const char* end = p + row.size();
    while (p != end && (p = static_cast<const char*>(std::memchr(p, '\\', static_cast<std::size_t>(end - p))))) {
        ++p;
        if (p != end && *p == '"')
            return Backslashes::BeforeQuote;
        found = Backslashes::Some;
    }
    return found;
}

// The head is the same for each row, so it is composed once and copied by append. Standard splits
// the column list to quote the names one by one; the other dialects take the list over as it
// stands.
InsertForm::InsertForm(SqlDialect dialect, std::string_view table, std::string_view columnList)
    : m_dialect(dialect)
{
    m_head.reserve(table.size() + columnList.size() + 40);
    m_head = "Insert into ";
    appendName(m_head, table, dialect);
    m_head += " (";
    if (dialect == SqlDialect::Standard) {
        const auto names = splitColumnList(columnList);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i)
                m_head += ',';
            appendQuoted(m_head, names[i]);
        }
    } else {
        m_head += columnList;
    }
    m_head += ") values (";
}

InsertForm::InsertForm(SqlDialect dialect, std::string_view table, std::string_view columnList, TableTypes types)
    : InsertForm(dialect, table, columnList)
{
    m_types = std::move(types);
    if (m_types.typed())
        for (const auto name : splitColumnList(columnList))
            m_names.emplace_back(name);
}

// Adds one value to out, or returns false with out untouched when the value doesn't fit its
// column's type. sqlValue leaves the literal's text in scratch; numbers go out without quotes.
bool appendLiteral(std::string& out, std::string_view value, const ColumnTyping& typing, DecimalMark mark,
                   SqlDialect dialect, std::string& scratch)
{
    switch (sqlValue(value, typing, mark, scratch)) {
    case SqlValue::NotOfType: return false;
    case SqlValue::Null: out += "NULL"; return true;
    case SqlValue::Literal: break;
    }
    if (typing.type == ColumnType::Integer || typing.type == ColumnType::Decimal) {
        out += scratch;
        return true;
    }
    const char quote = dialect == SqlDialect::Standard ? '\'' : '"';
    out += quote;
    for (const char c : scratch) {
        // A quote character inside the value is doubled: O'Neil becomes 'O''Neil' in Standard and
        // "O'Neil" elsewhere. MySql doubles the backslash too, which the database would otherwise
        // read as the start of an escape.
        if (c == quote || (c == '\\' && dialect == SqlDialect::MySql))
            out += c;
        out += c;
    }
    out += quote;
    return true;
}

// Converts each field by the typing at the same position, so a row with more or fewer fields than
// types is refused, also as NotQuoted. m_fields and m_value are reused from row to row, so calls
// on one InsertForm must not overlap.
RowOutcome InsertForm::appendTyped(std::string& out, std::string_view row) const
{
    if (!splitRow(row, m_fields) || m_fields.size() != m_types.columns.size())
        return {RowOutcome::Kind::NotQuoted, 0, {}};
    const std::size_t start = out.size();
    out += m_head;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (i)
            out += ',';
        if (!appendLiteral(out, m_fields[i], m_types.columns[i], m_types.mark, m_dialect, m_value)) {
            // Takes back the head and the fields already written.
            out.resize(start);
            return {RowOutcome::Kind::NotOfType, i, m_fields[i]};
        }
    }
    out += ");";
    return {};
}

// Default and MySql share MariaDB's type names. A Decimal with precision 12 and scale 2 becomes
// DECIMAL(12,2) there and numeric(12,2) in Standard.
std::string columnTypeName(const ColumnTyping& typing, SqlDialect dialect)
{
    const bool mariaDb = dialect != SqlDialect::Standard;
    switch (typing.type) {
    case ColumnType::Integer: return mariaDb ? "BIGINT" : "bigint";
    case ColumnType::Decimal:
        return (mariaDb ? "DECIMAL(" : "numeric(") + std::to_string(typing.precision) + ","
            + std::to_string(typing.scale) + ")";
    case ColumnType::Date: return mariaDb ? "DATE" : "date";
    case ColumnType::Text: break;
    }
    return mariaDb ? "LONGTEXT" : "TEXT";
}

// Without column types only Standard checks the form of the row and can refuse it; Default and
// MySql report success for whatever it holds.
RowOutcome InsertForm::append(std::string& out, std::string_view row) const
{
    if (m_types.typed())
        return appendTyped(out, row);
    const std::size_t start = out.size();
    const char* p = row.data();
    const std::size_t n = row.size();
    if (m_dialect == SqlDialect::Default) {
        write([&](std::string_view piece) { out.append(piece); }, row, out);
        return {};
    }
    if (m_dialect == SqlDialect::MySql) {
        // Backslashes are rare: copy the runs between them whole.
        out += m_head;
        // Each round copies up to the next backslash and writes two in its place. For "a\b" the
        // first round finds k = 2, copies two bytes, adds the pair and goes on at 3; the second
        // finds none, copies the rest and stops.
        for (std::size_t i = 0; i < n;) {
            const void* b = std::memchr(p + i, '\\', n - i);
            const std::size_t k = b ? static_cast<std::size_t>(static_cast<const char*>(b) - p) : n;
            out.append(p + i, k - i);
            if (k == n)
                break;
            out += "\\\\";
            i = k + 1;
        }
        out += ");";
        return {};
    }
    // Written in place: no byte of the row turns into more than two, so the
    // room is known before the pass, and a byte at a time through the string
    // would cost a capacity check per byte.
    out.resize(start + m_head.size() + 2 * n + 2);
    // Taken after the resize, which may move the string's buffer. For the same reason row must not
    // point into out.
    char* o = out.data() + start;
    std::memcpy(o, m_head.data(), m_head.size());
    o += m_head.size();
    auto refuse = [&] {
        out.resize(start);
        return RowOutcome{RowOutcome::Kind::NotQuoted, 0, {}};
    };
    // Each field's double quotes become single quotes, a doubled double quote
    // one double quote, and a single quote is doubled.
    for (std::size_t i = 0; i < n;) {
        // Each field has to open with a quote: "O'Neil","a""b" becomes 'O''Neil','a"b', while a
        // bare 12 is refused.
        if (p[i] != '"')
            return refuse();
        *o++ = '\'';
        // Once c is read, p[i] is the byte after it. A double quote followed by another stands for
        // one in the value; otherwise it closes the field. Reaching the end of the row in here
        // means the field was never closed.
        for (++i;;) {
            if (i == n)
                return refuse();
            const char c = p[i++];
            if (c == '"') {
                if (i == n || p[i] != '"')
                    break;
                ++i;
            } else if (c == '\'') {
                *o++ = '\'';
            }
            *o++ = c;
        }
        *o++ = '\'';
        if (i < n) {
            // Just a comma may stand between fields, and something must follow it, so a row ending
            // in a comma is refused.
            if (p[i] != ',' || i + 1 == n)
                return refuse();
            *o++ = ',';
            ++i;
        }
    }
    *o++ = ')';
    *o++ = ';';
    // The room was sized for the worst case; without this cut its unused rest would stay behind
    // the statement as zero bytes.
    out.resize(static_cast<std::size_t>(o - out.data()));
    return {};
}

// IF NOT EXISTS leaves a table that is already there as it is, whatever its columns. For a table T
// with an Integer A and a Date B, MySql gives CREATE TABLE IF NOT EXISTS T (A BIGINT, B DATE);
std::string createTableStatement(std::string_view table, const std::vector<std::string_view>& columns,
                                 SqlDialect dialect, const TableTypes& types)
{
    std::string s = "CREATE TABLE IF NOT EXISTS ";
    appendName(s, table, dialect);
    s += " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i)
            s += ", ";
        appendName(s, columns[i], dialect);
        s += ' ';
        // Without types, or for a column past their end, the default ColumnTyping is used.
        s += columnTypeName(types.typed() && i < types.columns.size() ? types.columns[i] : ColumnTyping{}, dialect);
    }
    s += ");";
    return s;
}

} // namespace rastolin
