#pragma once
// Writing the result file and the SQL script.

#include "app/driver/JobState.h"

#include <optional>

namespace rastolin {

inline constexpr std::string_view kInsertHead = "Insert into ABR33a (";
inline constexpr std::string_view kInsertMid = ") values (";
inline constexpr std::string_view kInsertTail = ");";

// Removes every blank of a run that touches a double quote on either side;
// returns the new length.
std::size_t removeBlanksAroundQuotes(char* line, std::size_t size);
inline void removeBlanksAroundQuotes(std::string& line)
{
    line.resize(removeBlanksAroundQuotes(line.data(), line.size()));
}

// The tidying before the write, in place: no double quote left in line 0,
// the text trimmed of bytes 0 to 32 at both ends, no blank touching a quote.
void tidyForSave(WorkList& list);

// The first name of a comma-separated column list that is not a plain
// identifier (ASCII letters, digits, underscore, bytes 128-255, not empty).
std::optional<std::string> firstUnsafeColumn(std::string_view columnList);

// The error for a column list that firstUnsafeColumn refused, after the
// result file was written without its script.
[[noreturn]] void throwUnsafeColumn(const std::string& name, const JobState& s);

namespace steps {
void save(JobState& s, Host& h); // CheckBox9
} // namespace steps

} // namespace rastolin
