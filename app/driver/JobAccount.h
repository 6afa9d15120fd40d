#pragma once
// The account of a window's job: a fresh one for each job, and its list of
// removed lines in the commit of the files. The chain's own account (where
// its stages go, the list of removed lines, the check of the printed totals)
// is JobChain's, and its members are defined beside these.

#include "app/driver/Job.h"
#include "core/AtomicWrite.h"

namespace rastolin {

// A fresh account for a window's job.
void startAccount(Job& job);
// The window's list of removed lines, when the job writes one, added to the
// commit of its files.
void stageRejects(const Job& job, StagedFiles& files);

} // namespace rastolin
