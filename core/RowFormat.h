#pragma once
// The row format of the result file, in its one home: every value between
// double quotes with its inner quotes doubled, a comma between two values.
// The column list is the same names bare, split at every comma.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

// A value between double quotes, its inner quotes doubled.
void appendField(std::string& out, std::string_view value);

// The value's bytes with every double quote doubled, written to out, which
// has room for twice its size; returns how many were written.
std::size_t doubleQuotes(std::string_view value, char* out);

// A field of a plain CSV file (the schema, the rejected lines): bare when it
// needs no quotes, else as appendField writes it.
std::string csvField(std::string_view value);

// The names of a column list line ("Sel,DVN,A"), split at every comma.
std::vector<std::string_view> splitColumnList(std::string_view columnList);

// The values of a result row: fields between double quotes, inner quotes
// doubled, a comma between two fields; an empty row has none. Reuses the
// strings of fields. False when the row is not of that shape.
bool splitRow(std::string_view row, std::vector<std::string>& fields);

} // namespace rastolin
