#pragma once
// What the conversion knows between its steps: the working list and what the
// steps found in it. The window's panel and the job's settings sit above it,
// in the driver.

#include "core/WorkList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

inline constexpr char FieldSep = ',';

struct TblStruct {
    std::string ColName; // at most 100 bytes; empty marks an unused entry
    std::int32_t ColPos = 0;
    std::int32_t ColLen = 0;
    std::string ColValue;
};
inline constexpr int kColTableSize = 50;
inline constexpr std::size_t kMaxColNameLen = 100;
using ColTableArray = std::array<TblStruct, kColTableSize>;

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

struct ConversionState {
    // None before the first job, and again after an automatic job released it.
    std::unique_ptr<WorkList> workList;

    std::string FirstLine;

    ColTableArray ColTable{}; // entry k is ColTable[k - 1]
    std::int32_t ColCount = 0;
    std::int32_t MaxLineLen = 0;

    SpillReport spill;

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
    // Whether the last save removed an earlier script that its result file
    // would otherwise stand beside.
    bool removedEarlierScript = false;

    // Bytes the target code page has no character for (the converter warns).
    std::size_t leftOverBytes = 0, leftOverRows = 0, leftOverFirstRow = 0;
    std::string leftOverFirstText;
    // Data rows with backslashes, which MySQL and MariaDB read as escapes.
    std::size_t backslashRows = 0, backslashFirstRow = 0;
    std::string backslashFirstText;
};

} // namespace rastolin
