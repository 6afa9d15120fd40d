#pragma once
#include "app/driver/JobState.h"

namespace rastolin {

// Whether the comment filter deletes a line, given the header key.
bool isNonDataLine(std::string_view line, std::string_view key);

// Spares the first line's "##" mark by cutting it, then drops every line
// that still begins with the mark.
void RemoveHashLines(WorkList& list);

namespace steps {
void removeCommentLines(JobState& s, Host& h); // CheckBox6
} // namespace steps

} // namespace rastolin
