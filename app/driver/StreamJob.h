#pragma once
// The automatic job in one pass, for callers without a window.
//
// The stream feeder: the stages the window runs one by one over the whole
// list are chained here, and each line goes through all of them as soon as it
// is read. Only the lines a stage must see ahead of its decision are held
// back, by that stage. The two files and what the job leaves in the state
// (the column table, the warning caption, the spill report, the number of
// lines saved) are the same as after DoTheJob.

#include "steps/HandOver.h"
#include "app/driver/JobState.h"
#include "steps/ApplyStructure.h"
#include "steps/CaseNorm.h"
#include "steps/Charset.h"
#include "steps/Comments.h"
#include "steps/HeaderTrailer.h"
#include "steps/Markers.h"
#include "steps/Save.h"
#include "steps/Structure.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rastolin {

// Bytes read so far, and of how many.
using StreamProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Every step of the automatic job as one chain of stages, from the first
// line read to the save, with the settings in s (result name, character set,
// case, spill warning). Without writeFiles the save only tidies, and hands
// the tidied lines to whatever is connected after it. With handOverBytes the
// stages from applying the structure on run on a thread of their own, fed in
// batches of about that many bytes.
class JobChain {
public:
    JobChain(JobState& s, std::vector<ExchangePair> pairs, bool writeFiles, std::size_t handOverBytes = 0);
    JobChain(const JobChain&) = delete;
    JobChain& operator=(const JobChain&) = delete;

    Stage& first() { return start; }
    // Has record() set FirstLine too, which no later step reads: a copy of a
    // first line that may be very long, kept for comparing with the steps.
    void keepFirstLine()
    {
        headerTrailer.keepFirstLine();
        comments.keepFirstLine();
    }
    // What the job leaves in the state, as after the step sequence.
    void record(JobState& s);
    const std::string& sqlName() const { return m_sqlName; }

    StartMarkerStage start;
    MarginStage margin;
    HeaderTrailerStage headerTrailer;
    CommentStage comments;
    StructureStage structure;
    ApplyStage apply;
    CharsetStage charset;
    CaseStage caseNorm;
    SaveStage save;
    SpillReport spill;

private:
    std::string m_sqlName;
    // Last, so that its thread has stopped before the stages it runs go.
    std::optional<HandOver> m_handOver;
};

// Converts the reports, joined in order, as the automatic job does with the
// settings in s (result name, exchange file, character set, case, spill
// warning), and throws what DoTheJob throws, with the same message.
// tidiedLines, if given, gets the lines as they were saved: the column list,
// then the rows.
void runStreamingJob(JobState& s, const std::vector<std::string>& reports, const StreamProgress& progress = {},
                     Stage* tidiedLines = nullptr);

namespace faults {
// Makes the reading buffer this small, so tests reach its edges with small
// reports; 0 restores the default.
void setStreamBufferSize(std::size_t bytes);
} // namespace faults

} // namespace rastolin
