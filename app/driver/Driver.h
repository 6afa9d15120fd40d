#pragma once
// The job: loading the reports, naming the result, ticking and running the
// steps, and the automatic sequence. The window, the converter's tests and
// the benchmarks all run it.

#include "app/driver/Host.h"
#include "app/driver/Job.h"

namespace rastolin {

// Shows the whole list in one transfer, then pumps.
void showList(Job& job, Host& h);

// Ticks or unticks a step, by the program or the user; ticking runs it. A
// change to the state it has runs nothing.
void setStep(Job& job, Host& h, Step step, bool ticked);

// Saves the list as it stands, as a click in the shown text does: unless the
// save is ticked already, it runs; then it is unticked and open again.
void saveFromMemo(Job& job, Host& h);

// Every step unticked and open, the markers and the count not yet found.
void resetSteps(Job& job, Host& h);

void runAutomaticSequence(Job& job, Host& h);

// One job. Throws Abort (dialog cancelled, command-line report unreadable)
// or Error; returns at once while another job runs.
void runJob(Job& job, Host& h);

} // namespace rastolin
