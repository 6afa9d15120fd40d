#pragma once
// Whether the rows of a load fit a table that was there before it: checked
// once the loader has read the table, before a row is sent and before any
// file is written.

#include "core/Messages.h"
#include "output/load/RowLoader.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

// What a refusal names, each in the text the names are given in.
struct TableCheckNames {
    std::string_view table;
    TextCode text = TextCode::Utf8;
};

// The first reason, in column order, why the rows do not fit: a column of the
// load the table lacks; a number or date column of the table that would get
// text or values of another kind (SQLite would keep 1.234,50 as text, a
// server would refuse it or read 01.02.24 as January); a column the table
// requires that the load leaves out. A German sentence that says what to do,
// or none for a table the load made.
std::optional<std::string> tableProblem(const TableFound& table, const std::vector<std::string_view>& columns,
                                        const TableTypes& types, const TableCheckNames& names);

} // namespace rastolin
