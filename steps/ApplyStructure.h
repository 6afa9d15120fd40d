#pragma once
#include "app/driver/JobState.h"

namespace rastolin {

// A value between double quotes, its inner quotes doubled.
void appendField(std::string& out, std::string_view value);

// The result file's name without folder, cut before its first point.
std::string baseNameOf(std::string_view resultFileName);

namespace steps {
void applyStructure(JobState& s, Host& h); // CheckBox8
} // namespace steps

} // namespace rastolin
