#pragma once
// The job: loading the report, naming the result, the step-box rule and the
// automatic sequence. The window, the converter and the tests all run it.

#include "app/driver/JobState.h"


namespace rastolin {

// Sets InputExt on the way.
std::string defaultResultName(std::string_view inputFileName, std::string& inputExt);

// What ErgebnisFN shows: the file name alone when result and input share a
// folder, else "...\" before it.
std::string resultNameDisplay(std::string_view inputFileName, std::string_view resultFileName);
void ShowResultFileName(JobState& s, Host& h);

// A box's click handler: runs its step when the box is ticked now.
void runStepHandler(JobState& s, Host& h, BoxId id);

// A change of a box by the program or the user; a no-op set runs nothing.
void setBox(JobState& s, Host& h, BoxId id, bool checked);

// Every box unticked and enabled, the position labels and the count at "...".
void resetStepPanel(JobState& s, Host& h);

void runAutomaticSequence(JobState& s, Host& h);

// One job. Throws Abort (dialog cancelled, command-line report unreadable)
// or Error; returns at once while another job runs.
void DoTheJob(JobState& s, Host& h);

} // namespace rastolin
