#pragma once
// The start and end marker lines that bracket the table, and the margin cut.

#include "app/driver/JobState.h"

#include <optional>

namespace rastolin {

std::optional<std::size_t> FindStartMarker(const WorkList& list);
std::optional<std::size_t> FindEndMarker(const WorkList& list);

bool isStartMarker(std::string_view line);
bool isEndMarker(std::string_view line);

namespace steps {
void findStartMarker(JobState& s, Host& h);   // CheckBox1
void findEndMarker(JobState& s, Host& h);     // CheckBox4
void removeLeadingBlanks(JobState& s, Host& h); // CheckBox3
} // namespace steps

} // namespace rastolin
