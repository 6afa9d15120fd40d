#pragma once
// The module state of one program run: the working list, the file names, the
// column table and every caption and box the steps read or write.

#include "core/Host.h"
#include "core/WorkList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

inline constexpr std::string_view VersionText = "1.21  2017Nov07 /realCase";
inline constexpr int StepCount = 11;
inline constexpr char FieldSep = ',';
inline constexpr std::string_view kDots3 = "...";
inline constexpr std::string_view kDots32 = "................................";
inline constexpr std::string_view kLengthWarning = "Xch: Längenänderung!";

struct TblStruct {
    std::string ColName; // at most 100 bytes; empty marks an unused entry
    std::int32_t ColPos = 0;
    std::int32_t ColLen = 0;
    std::string ColValue;
};
inline constexpr int kColTableSize = 50;
inline constexpr std::size_t kMaxColNameLen = 100;

// Data rows where a column boundary cuts through a run of non-blank bytes: a
// value that ran into its neighbour and is split between two columns.
struct SpillSample {
    std::size_t row; // 1-based data row of the table
    std::string left, right; // the two cut pieces, as report bytes
};
struct SpillReport {
    bool enabled = false;
    std::size_t rows = 0;
    std::vector<SpillSample> samples; // the first few
};
inline constexpr std::size_t kSpillSamples = 5;

struct JobState {
    JobState();

    // None before the first job, and again after an automatic job released it.
    std::unique_ptr<WorkList> workList;

    std::string InputFileName;
    std::string ResultFileName;
    std::string SqlFileName;
    std::string InputExt;
    // Whether ResultFileName was chosen by the user; a derived one is derived
    // afresh by every job.
    bool resultChosen = false;

    std::string FirstLine;

    std::array<TblStruct, kColTableSize> ColTable{}; // entry k is ColTable[k - 1]
    std::int32_t ColCount = 0;
    std::int32_t MaxLineLen = 0;

    std::array<BoxState, kBoxCount + 1> boxes{}; // by BoxId; index 0 unused
    std::array<LabelState, kLabelCount> labels{};

    std::vector<std::string> commandLineArgs;
    std::string exchangeFilePath; // empty: no exchange file
    bool automatic = true;        // AutomatikCB ticked
    bool caseInAutomatic = false; // the automatic job also runs case normalisation
    bool listReleasedAfterSave = false;
    SpillReport spill;
    bool memoOemCharset = true;   // the memo's font character set
    bool jobRunning = false;

    // Width the lines are padded to but not yet materialised (0: none). Only
    // applying the structure can do without the blanks, as it trims every
    // value; any other step first gets them for real.
    std::int32_t pendingPad = 0;

    // What the last save left in the list, so a repeated save can write the
    // same two files instead of wrapping the statements once more.
    std::optional<std::uint64_t> savedRevision;
    std::optional<std::string> savedColumnList;
    // Lines the last save wrote to the result file.
    std::optional<std::size_t> savedResultLines;

    BoxState& box(BoxId id) { return boxes[static_cast<std::size_t>(id)]; }
    const BoxState& box(BoxId id) const { return boxes[static_cast<std::size_t>(id)]; }
    LabelState& label(LabelId id) { return labels[static_cast<std::size_t>(id)]; }
    const LabelState& label(LabelId id) const { return labels[static_cast<std::size_t>(id)]; }
};

} // namespace rastolin
