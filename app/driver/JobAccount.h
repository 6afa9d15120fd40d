#pragma once
// The account of a job's lines, as the converter's chain and the window's
// steps keep it: the list of removed lines in the commit of the files, and
// the check of the totals a report prints.

#include "app/driver/Job.h"
#include "core/AtomicWrite.h"

#include <cstddef>

namespace rastolin {

class JobChain;

// The totals of a first pass: how many total lines were checked; throws an
// Error naming the report's line, the column, the printed and the computed
// sum when one is wrong.
std::size_t checkedTotals(const JobChain& first, const JobSettings& settings);

// A fresh account for a window's job.
void startAccount(Job& job);
// The window's list of removed lines, when the job writes one, added to the
// commit of its files.
void stageRejects(const Job& job, StagedFiles& files);

} // namespace rastolin
