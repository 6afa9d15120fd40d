#pragma once
// The automatic job in one pass, for callers without a window.
//
// The stages the window runs one by one over the whole list are chained
// here, in the order of the step table, and each line goes through all of
// them as soon as it is read. Only the lines a stage must see ahead of its
// decision are held back, by that stage. The two files and the findings are
// the same as after the window's job.

#include "app/driver/Job.h"
#include "steps/ApplyStructure.h"
#include "steps/CaseNorm.h"
#include "steps/Charset.h"
#include "steps/Comments.h"
#include "feed/HandOver.h"
#include "steps/HeaderTrailer.h"
#include "steps/Markers.h"
#include "output/Rejects.h"
#include "output/Save.h"
#include "output/TotalCheck.h"
#include "steps/Account.h"
#include "steps/Structure.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rastolin {

// Bytes read so far, and of how many.
using StreamProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// How a chain is put together.
struct ChainOptions {
    // Without it the save only tidies, and hands the tidied lines to
    // whatever is connected after it.
    bool writeFiles = true;
    // Above 0, the stages from applying the structure on run on a thread of
    // their own, fed in batches of about that many bytes.
    std::size_t handOverBytes = 0;
    // The column types the script writes its values as; none: text.
    TableTypes types{};
    // The list of removed lines, written in the commit of the files.
    std::optional<std::string> rejects{};
    // The totals the report prints, checked against its rows.
    bool checkTotals = false;
    // Every row cut by this layout instead of the header's names, the header
    // checked against it first where checkLayout.
    const ColumnLayout* layout = nullptr;
    bool checkLayout = false;
};

// Every step of the automatic job as one chain of stages, from the first
// line read to the save.
class JobChain {
public:
    JobChain(const JobSettings& settings, const JobFiles& files, ExchangeFile exchange, ChainOptions options);
    JobChain(const JobChain&) = delete;
    JobChain& operator=(const JobChain&) = delete;

    Stage& first() { return start; }
    // What the stages found, once every line has gone through.
    void record(JobFindings& findings);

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
    UncoveredText uncovered;
    std::string scriptName;
    // Where every line went: the stages up to the structure tell it.
    LineAccount account;
    AccountStage accounted;
    std::optional<TotalStage> totals;
    std::optional<RejectsWriter> rejects;

    // With checkTotals, once the reports went through: how many total lines
    // were checked; throws an Error naming the report's line, the column, the
    // printed and the computed sum when one is wrong (app/driver/JobAccount.cpp).
    std::size_t checkedTotals(const JobSettings& settings) const;

private:
    // Puts the account's stages after the structure (app/driver/JobAccount.cpp);
    // returns the last of them.
    Stage* spliceAccount(const JobSettings& settings, const ChainOptions& options);
    void recordAccount(JobFindings& findings);
    // Last, so that its thread has stopped before the stages it runs go.
    std::optional<HandOver> m_handOver;
};

// How a streaming job runs, beyond what it converts.
struct StreamJobOptions {
    // Bytes read so far, and of how many.
    StreamProgress progress{};
    // Above one, a report file large enough is split into pieces that this
    // many threads convert side by side (see SplitFeeder); standard input,
    // pipes, joined reports, loads and small files go through the chain as
    // read.
    unsigned threads = 1;
};

// The whole job for a caller without a window: the reports of the files,
// joined in order, converted as the automatic job does, with the same
// messages where it throws. The files are checked first (JobFilesError,
// with every one of FileRules), then the database the settings name is
// connected. What the stages found goes to findings once the text is all in.
// With typed settings the reports are read twice: the first pass finds the
// column types and writes nothing (standard input is kept in an unnamed
// temporary file for it), a value a target database would not keep stops
// the job before anything is written, and so does a report that is not the
// same file of the same size and time in the second pass. Columns found from
// the gaps take a pass of their own before, in the same way. The schema, when
// the files name one, goes in place in the one commit of the result and the
// script: all or none; the database after them (see commitInOrder).
void runStreamingJob(const JobSettings& settings, const JobFiles& files, JobFindings& findings,
                     const StreamJobOptions& options = {});

namespace faults {
// Makes the reading buffer this small, so tests reach its edges with small
// reports; 0 restores the default.
void setStreamBufferSize(std::size_t bytes);
// Makes the pieces of a split report this small, and splits reports of any
// size; 0 restores the default.
void setSplitPieceBytes(std::size_t bytes);
} // namespace faults

} // namespace rastolin
