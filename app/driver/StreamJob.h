#pragma once
// The automatic job in one pass, for callers without a window.
//
// The step sequence holds the whole report in memory and walks it once per
// step. Without a window nobody looks at the list between the steps, so the
// same job can run as one pass: each line goes through every step as soon as
// it is read, and only the few lines a step must see ahead of its decision
// are held back (the first hundred, where the start marker is searched, and
// the last fifty-one, where the end marker is). The two files and what the
// job leaves in the state (the column table, the warning caption, the spill
// report, the number of lines saved) are the same as after DoTheJob.

#include "app/driver/JobState.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rastolin {

// Bytes read so far, and of how many.
using StreamProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Converts the reports, joined in order, as the automatic job does with the
// settings in s (result name, exchange file, character set, case, spill
// warning). Returns false, having done nothing, where only the step sequence
// can tell the user what is wrong (an exchange file that cannot be read);
// otherwise throws what DoTheJob throws, with the same message.
bool runStreamingJob(JobState& s, const std::vector<std::string>& reports, const StreamProgress& progress = {});

namespace faults {
// Makes the reading buffer this small, so tests reach its edges with small
// reports; 0 restores the default.
void setStreamBufferSize(std::size_t bytes);
} // namespace faults

} // namespace rastolin
