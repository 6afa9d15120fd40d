#pragma once
#include "app/driver/JobState.h"

namespace rastolin {

// The first 30 bytes of a line, the key that marks its repeats.
std::string_view headerKey(std::string_view firstLine);

namespace steps {
void removeHeaderTrailer(JobState& s, Host& h); // CheckBox5
} // namespace steps

} // namespace rastolin
