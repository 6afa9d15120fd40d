#pragma once
// What the steps share: the working list between the window's steps, the
// column table, and what applying it found.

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
    // The name as the header shows it, which a layout is matched against:
    // ColName under the header names rule; where ColName was made for the
    // result (gaps, a layout with names), the header's text over the column,
    // blanks and all, or nothing where it has none.
    std::string HeaderText{};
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
    std::size_t rows = 0;
    std::vector<SpillSample> samples; // the first few
};
inline constexpr std::size_t kSpillSamples = 5;

// The working list between the window's steps.
struct ConversionState {
    // None before the first job, and again after an automatic job released it.
    std::unique_ptr<WorkList> workList;

    // Width the lines are padded to but not yet materialised (0: none). Only
    // applying the structure can do without the blanks, as it trims every
    // value; any other step first gets them for real.
    std::int32_t pendingPad = 0;

    // What the last save left in the list, so a repeated save can write the
    // same two files instead of wrapping the statements once more.
    std::optional<std::uint64_t> savedRevision;
    std::optional<std::string> savedColumnList;
};

} // namespace rastolin
