#pragma once
// The steps of a job, once. The window's handlers and its step panel, the
// automatic sequence, the converter's chain and the step benchmark all read
// this table: adding a step is its stage's file and one row here.

#include "app/driver/Host.h"
#include "app/driver/Job.h"

#include <array>
#include <string_view>

namespace rastolin {

class JobChain;
class Stage;

enum class InAutomaticJob { Always, OnRequest };

struct StepRow {
    Step step;
    std::string_view name;         // what the converter's progress and the benchmark call it
    void (*run)(Job&, Host&);      // over the working list, recording what it found
    InAutomaticJob automatic;
    bool redisplays;               // shows the list when done
    bool countsLines;              // records the line count when done
    bool needsPadding;             // needs the blanks the structure analysis left pending
    bool runsWithoutList;          // runs, and tells, even when no list is there
    // Its stage in the one-pass chain, none where another stage does its work.
    Stage* (*inChain)(JobChain&);
    // Records what the chain's stage found.
    void (*recordChain)(JobChain&, JobFindings&);
};

extern const std::array<StepRow, kStepCount> kSteps;

// The row of a step.
inline const StepRow& stepRow(Step step) { return kSteps[static_cast<std::size_t>(step)]; }

// Whether the automatic job runs the step with these settings.
bool inAutomaticJob(const StepRow& row, const JobSettings& settings);

} // namespace rastolin
