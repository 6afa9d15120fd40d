#pragma once
// The column table, derived from the positions of the names in the header.

#include "steps/ConversionState.h"
#include "steps/Stage.h"

#include <optional>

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
std::int32_t buildColTable(ColTableArray& table, std::string_view header,
                           std::int32_t maxLineLen);

// One line of the memo's listing.
std::string listingLine(const TblStruct& e);

// Appends the blanks that a pending padding stands for, or throws an Error
// when that would not fit in memory.
void materializePadding(ConversionState& s);

// The first line is the column header: the exchange pairs rename its names,
// and the column table is built from it once the longest line is known.
class StructureStage : public Stage {
public:
    explicit StructureStage(std::vector<ExchangePair> pairs);
    void line(Line l) override;
    void finish() override;
    bool settled() const override { return m_seenHeader; }
    std::unique_ptr<Stage> forPiece() const override;
    void absorb(Stage& piece) override;

    // Whether a pair changes a name's length (the caller warns).
    bool lengthChanged() const { return m_lengthChanged; }
    std::int32_t maxLineLen() const;
    // The table as it stands once the header has come, the last column
    // open to the end of every line.
    const ColTableArray& openTable() const { return m_table; }
    // The table with the last column as long as the longest line; returns ColCount.
    std::int32_t finalTable(ColTableArray& table) const;

private:
    std::vector<ExchangePair> m_pairs;
    bool m_seenHeader = false;
    std::int32_t m_colCount = 0;
    bool m_lengthChanged = false;
    std::size_t m_maxLen = 0;
    ColTableArray m_table{};
};

} // namespace rastolin
