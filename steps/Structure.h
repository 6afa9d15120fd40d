#pragma once
// The column table, derived from the positions of the names in the header.

#include "core/Messages.h"
#include "steps/ConversionState.h"
#include "steps/Exchange.h"
#include "steps/Layout.h"
#include "feed/Stage.h"

#include <optional>

namespace rastolin {

// Fills the table from a header; returns ColCount.
std::int32_t buildColTable(ColTableArray& table, std::string_view header,
                           std::int32_t maxLineLen);

// One line of the memo's listing.
std::string listingLine(const TblStruct& e);

// Appends the blanks that a pending padding stands for, or throws an Error
// when that would not fit in memory.
void materializePadding(ConversionState& s);

// Where the column table comes from when not from the header's names.
struct StructureSource {
    // Every row is cut by this layout; it outlives the stage.
    const ColumnLayout* layout = nullptr;
    // The header is held against the layout first: a LayoutMismatchError
    // stops the text there, whose message shows names in nameText.
    bool checkHeader = false;
    TextCode nameText = TextCode::Oem850;
};

// The first line is the column header: the exchange pairs rename its names,
// and the column table is built from it once the longest line is known. With
// a layout the table is the layout's; the pairs rename the header only where
// the layout has no names of its own, for the column list cut from it.
class StructureStage : public Stage {
public:
    explicit StructureStage(ExchangeFile exchange = {}, StructureSource source = {});
    void line(Line l) override;
    void finish() override;
    bool settled() const override { return m_seenHeader; }
    std::unique_ptr<Stage> forPiece() const override;
    void absorb(Stage& piece) override;

    // Whether a pair changes a name's length (the caller warns).
    bool lengthChanged() const { return m_lengthChanged; }
    // Lines of the exchange file that are no pair (the caller warns).
    const ExchangeJunk& exchangeJunk() const { return m_junk; }
    std::int32_t maxLineLen() const;
    // The table as it stands once the header has come, the last column
    // open to the end of every line.
    const ColTableArray& openTable() const { return m_table; }
    // The table with the last column as long as the longest line; returns ColCount.
    std::int32_t finalTable(ColTableArray& table) const;

private:
    void layoutHeader(Line l);

    ExchangeFile m_exchange;
    StructureSource m_source;
    ExchangeJunk m_junk;
    bool m_seenHeader = false;
    std::int32_t m_colCount = 0;
    bool m_lengthChanged = false;
    std::size_t m_maxLen = 0;
    ColTableArray m_table{};
};

} // namespace rastolin
