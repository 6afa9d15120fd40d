#pragma once
// The column table, derived from the positions of the names in the header.

#include "app/driver/JobState.h"

#include <utility>
#include <vector>

namespace rastolin {

using ExchangePair = std::pair<std::string, std::string>;

// The renaming pairs of an exchange file, in file order. A missing file gives
// none; one that exists but cannot be read is an ExchangeFileError.
std::vector<ExchangePair> readExchangeFile(const std::string& path);

// The exchange file that belongs to a program file: same folder, same name,
// extension ".xch".
std::string exchangeFileFor(const std::string& programPath);

// Renames the first occurrence of the old name in the header when it ends
// the header or a blank follows it. Returns whether the lengths differ (the
// caller shows the warning).
bool ApplyExchangePair(std::string& header, std::string_view oldName, std::string_view newName);

// Applies every pair in order, each to the header the pairs before it left;
// returns whether any pair changes a name's length (the caller warns).
bool applyExchangePairs(std::string& header, const std::vector<ExchangePair>& pairs);

// Fills the table from a header; returns ColCount.
std::int32_t buildColTable(std::array<TblStruct, kColTableSize>& table, std::string_view header,
                           std::int32_t maxLineLen);

// One line of the memo's listing.
std::string listingLine(const TblStruct& e);

// Appends the blanks that a pending padding stands for, or throws an Error
// when that would not fit in memory.
void materializePadding(JobState& s);

namespace steps {
void structureAnalysis(JobState& s, Host& h); // CheckBox7
} // namespace steps

} // namespace rastolin
