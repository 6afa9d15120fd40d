#pragma once
// The names of columns found from the gaps, made from the header's text
// over each so that a script can carry them.

#include <string>
#include <vector>

namespace rastolin {

// One name for each column's header text (report bytes), in order: a run of
// blanks or control bytes becomes "_", and so does every other ASCII byte
// that is no letter, digit or underscore ("%CPU" gives "_CPU"); a name that
// begins with a digit or is a reserved word of SQL gets "_" in front; a
// column without header text is "Spalte" and its number; a name longer than
// 100 bytes is cut; a name equal to an earlier one, to Sel or to DVN
// (ignoring ASCII case) gets "_2", "_3" ... .
std::vector<std::string> namesForColumns(const std::vector<std::string>& headerTexts);

} // namespace rastolin
