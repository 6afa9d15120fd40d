#pragma once
// Words keep their first letter and have the rest in small letters.

#include "app/driver/JobState.h"

namespace rastolin {

unsigned char LowerGermanChar(unsigned char c);
bool isWordSeparator(unsigned char c);

// The rule on one data line, in place.
void normaliseCase(char* line, std::size_t size);
inline void normaliseCase(std::string& line) { normaliseCase(line.data(), line.size()); }

namespace steps {
void normaliseCase(JobState& s, Host& h); // CheckBox11
} // namespace steps

} // namespace rastolin
