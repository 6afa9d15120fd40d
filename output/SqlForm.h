#pragma once
// The forms of the SQL script: which names a script can carry, the insert
// statement for a result row in each dialect, and the rows whose backslashes
// a database in its default mode would misread.

#include "core/Messages.h"
#include "core/RowFormat.h"
#include "output/ColumnTypes.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

// Default: the names bare, the values in double quotes as the result file
// has them (SQLite; MariaDB and MySQL with NO_BACKSLASH_ESCAPES).
// MySql: the same with every backslash doubled (MariaDB and MySQL as they
// come). Standard: names in double quotes, values in single quotes
// (PostgreSQL, SQLite, DuckDB; MariaDB with ANSI_QUOTES and
// NO_BACKSLASH_ESCAPES).
enum class SqlDialect { Default, MySql, Standard };

// "default", "mysql" or "standard"; anything else gives nothing.
std::optional<SqlDialect> sqlDialectFromName(std::string_view name);

inline constexpr std::string_view kDefaultTable = "ABR33a";

// Why a table or column name cannot stand in a script.
struct NameProblem {
    enum class Kind { Empty, UnsafeCharacter, LeadingDigit, ReservedWord, Duplicate };
    Kind kind = Kind::Empty;
    std::string name;
    std::size_t index = 0;   // in the column list, from 0 (Sel)
    std::string other;       // Duplicate: the earlier name it equals
    unsigned char byte = 0;  // UnsafeCharacter: the first such byte
};

// A name bare in a script: a letter, an underscore or a byte 128-255 first,
// then only those and digits, and no reserved word. A quoted name (Standard)
// only has to be non-empty and free of control bytes.
std::optional<NameProblem> checkName(std::string_view name, SqlDialect dialect);

// Every name by checkName, and no two equal when ASCII case is ignored: a
// database would store only one of their values, or refuse the statement.
std::optional<NameProblem> checkColumnNames(const std::vector<std::string_view>& names, SqlDialect dialect);

// The reserved words, upper case and sorted: the words SQLite refuses as a
// bare column name, and those MariaDB refuses.
std::span<const std::string_view> sqliteReservedWords();
std::span<const std::string_view> mariaDbReservedWords();
bool isReservedWord(std::string_view name); // ignoring ASCII case

// A column of a column table (--layout) is named in its result_name.
enum class NameRole { Column, Table, LayoutColumn };

// The German message for a refused name: what is wrong with it and how to
// change it (a pair of the same length in the exchange file for a column,
// the option --table for the table). The name shows as bytesForMessage
// shows it in code, the code the script is written in.
std::string nameProblemMessage(const NameProblem& problem, NameRole role, TextCode code);

// What the backslashes of a result row do to the default form in a database
// that reads backslash escapes: one right before a double quote ends a value
// early (text after it would run as SQL), any other changes the value.
enum class Backslashes { None, Some, BeforeQuote };
Backslashes findBackslashes(std::string_view row);

// What became of a row: its statement, or why it has none (no row of quoted
// fields, or a value of a typed column that is not of the column's type).
struct RowOutcome {
    enum class Kind { Statement, NotQuoted, NotOfType };
    Kind kind = Kind::Statement;
    std::size_t column = 0; // NotOfType: which, from 0 (Sel)
    std::string value;      // NotOfType: the value
    bool written() const { return kind == Kind::Statement; }
};

// The insert statement of one dialect for one table and column list.
class InsertForm {
public:
    InsertForm(SqlDialect dialect, std::string_view table, std::string_view columnList);
    // With types, numbers and dates are written as SQL reads them and an
    // empty value of a typed column as NULL.
    InsertForm(SqlDialect dialect, std::string_view table, std::string_view columnList, TableTypes types);

    // Appends the statement for a result row, without a line break. In the
    // standard form and with types the row is split into its values; when
    // that fails or a value is not of its type, nothing is appended.
    RowOutcome append(std::string& out, std::string_view row) const;

    // The same statement handed to put in pieces, so that a long row is not
    // copied to be written; scratch holds what must be built.
    template <class Put>
    RowOutcome write(Put&& put, std::string_view row, std::string& scratch) const
    {
        if (m_dialect == SqlDialect::Default && !m_types.typed()) {
            put(std::string_view(m_head));
            put(row);
            put(kTail);
            return {};
        }
        scratch.clear();
        RowOutcome outcome = append(scratch, row);
        if (outcome.written())
            put(std::string_view(scratch));
        return outcome;
    }

    // With types: the name of a column of the list, for a message.
    std::string_view columnName(std::size_t column) const
    {
        return column < m_names.size() ? std::string_view(m_names[column]) : std::string_view();
    }

    SqlDialect dialect() const { return m_dialect; }
    // What stands before a row's values, and after them.
    std::string_view head() const { return m_head; }
    static constexpr std::string_view kTail = ");";

private:
    RowOutcome appendTyped(std::string& out, std::string_view row) const;

    SqlDialect m_dialect;
    std::string m_head; // up to and including "values ("
    TableTypes m_types;
    std::vector<std::string> m_names; // with types only
    mutable std::vector<std::string> m_fields;
    mutable std::string m_value;
};

// A value as a literal of the dialect: a text between its quotes, a number
// bare, a date as quoted ISO text (every database casts it to the column's
// DATE), NULL when sqlValue says so. False, with nothing appended, for a
// value that is not of the column's type.
bool appendLiteral(std::string& out, std::string_view value, const ColumnTyping& typing, DecimalMark mark,
                   SqlDialect dialect, std::string& scratch);

// The type of a column as --create-table writes it in the dialect. The
// default and mysql forms are read by MariaDB, whose TEXT holds only 65,535
// bytes: their text columns are LONGTEXT, which SQLite reads as TEXT.
std::string columnTypeName(const ColumnTyping& typing, SqlDialect dialect);

// "CREATE TABLE IF NOT EXISTS" with one column per name, text unless types
// say otherwise.
std::string createTableStatement(std::string_view table, const std::vector<std::string_view>& columns,
                                 SqlDialect dialect, const TableTypes& types = {});

} // namespace rastolin
