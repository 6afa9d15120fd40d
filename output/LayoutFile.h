#pragma once
// Reading a column table in the form --schema writes, to cut every row by.

#include "core/CodePage.h"
#include "core/Messages.h"
#include "output/SqlForm.h"
#include "steps/Charset.h"
#include "steps/Layout.h"

#include <string>
#include <string_view>

namespace rastolin {

// How the names of a table read: written in UTF-8, as --schema shows them,
// the header's names in the report's code page and the result's in the
// result's; and the script's form, whose rule every name must keep.
struct LayoutReading {
    OemPage reportPage = OemPage::Cp850;
    TextCode reportText = TextCode::Oem850;
    TargetCharset target = TargetCharset::Ansi;
    TextCode resultText = TextCode::Ansi1252;
    SqlDialect dialect = SqlDialect::Default;
};

// A first line that names the fields, in any order: column, start and length,
// and type and result_name where wanted (type is read past: --types finds the
// types); then one line per column, in the order of the line. Fields stand
// bare or in double quotes with inner quotes doubled, split by commas (or by
// semicolons, where the first line has them, as spreadsheets save CSV in
// German); blank lines count but say nothing; a byte order mark is read past.
// Every line is a LayoutFileError naming it where a field is missing or more
// than the first line's, a start or length is no whole number from 1, a
// column begins before the one above it ends, a name has a character its
// code page lacks or one the script cannot carry (the result's name, else
// the header's without its underscores, as the header names rule makes the
// column list), a name is longer than 100 bytes or equal to an earlier one,
// or there are none or more than 50 columns. A name shows a byte without a
// character as \xNN, as --schema writes it.
ColumnLayout parseLayout(std::string_view text, const std::string& path, const LayoutReading& reading);

// The table in the file at path. One that cannot be read is an Error; one
// that is larger than a megabyte, or holds a NUL byte, a LayoutFileError.
ColumnLayout readLayoutFile(const std::string& path, const LayoutReading& reading);

} // namespace rastolin
