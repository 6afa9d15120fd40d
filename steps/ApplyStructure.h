#pragma once
// Cutting every line into a row of quoted fields by the column table.

#include "core/RowFormat.h"
#include "steps/ConversionState.h"
#include "feed/Stage.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

// The result file's name without folder, cut before its first point.
std::string baseNameOf(std::string_view resultFileName);

// Where the column list comes from: cut from the header by the table, as
// every data row is, and without underscores; or the table's names as they
// are, where they were made for the result (gaps, a layout with names).
enum class ColumnList { CutFromHeader, TableNames };

// How rows are cut.
struct CutRule {
    ColumnList list = ColumnList::CutFromHeader;
    // A value (a run of bytes above 32) that a boundary between two adjoining
    // columns would cut stays whole, in the column that holds the rest of
    // its row's part: the left one where it is the first value of the left
    // column's part and the right column's part has a value after it, the
    // right one the other way round, else the one that holds more of it (the
    // left one for as much). The boundary moves for that row alone. For a
    // layout, whose boundaries the whole report did not show.
    bool wholeValues = false;
};

// Cuts lines into rows of quoted fields by a column table.
class RowMaker {
public:
    RowMaker(const ColTableArray& table, std::string_view resultFileName, CutRule rule = {});
    // Row i of the text: i 0 is the header, which gets "Sel" and "DVN" in
    // front and loses its underscores. With whole values, moved (if given)
    // is the first column, from 1, whose start moved for this row; else 0.
    void make(std::size_t i, std::string_view line, std::string& row, int* moved = nullptr) const;
    int entries() const { return m_entries; }

private:
    // The begin and end (0-based, end excluded) of each value of a data row
    // with whole values; returns the first column whose start moved, or 0.
    int wholeBounds(std::string_view line, std::size_t* begins, std::size_t* ends) const;

    // Where each column's cut begins (0-based) and how long it is, read from
    // the table once: the table does not change while rows are cut.
    struct Cut {
        std::size_t begin;
        std::size_t length;
    };
    int m_entries = 0;
    std::array<Cut, kColTableSize> m_cuts;
    // With whole values: whether column k begins where column k - 1 ends.
    std::array<bool, kColTableSize> m_adjoins{};
    bool m_wholeValues = false;
    std::string m_lead0, m_leadData;
    std::string m_names; // the whole column list, where it is the table's names
};

// Counts the data row when a column boundary cuts through a run of non-blank
// bytes, and keeps the first few as samples.
void checkSpill(SpillReport& report, const ColTableArray& table, int entries, std::string_view line,
                std::size_t row);

// Data rows with text where no column of the table lies, before the first
// or between two: the cut leaves it out.
struct UncoveredText {
    std::size_t rows = 0;
    std::size_t firstRow = 0; // 1-based data row
    std::string firstText{};  // what that row has there, report bytes, trimmed
};

// Every line becomes a row: the first the column list, the others data rows.
// The table is read when the first line comes, so a stage before this one may
// still be filling it.
class ApplyStage : public Stage {
public:
    ApplyStage(const ColTableArray& table, std::string resultFileName, CutRule rule = {})
        : m_table(&table), m_resultFileName(std::move(resultFileName)), m_rule(rule)
    {
    }
    // Counts the rows whose values run into the next column: cut there, or
    // with whole values kept whole across it.
    void checkSpills(SpillReport& report) { m_spill = &report; }
    // Counts the rows with text where no column lies.
    void checkUncovered(UncoveredText& report) { m_uncovered = &report; }
    // Keeps the last of total lines' values in the table's ColValue entries.
    void keepLastValues(ColTableArray& table, std::size_t total)
    {
        m_values = &table;
        m_total = total;
    }
    void line(Line l) override;
    // The last values are the list's alone: a stage that keeps them runs whole.
    bool settled() const override { return m_index > 0 && !m_values; }
    std::unique_ptr<Stage> forPiece() const override;
    void absorb(Stage& piece) override;

private:
    struct Hole {
        std::size_t begin, end; // 0-based, end excluded
    };
    void findHoles();
    void checkHoles(std::string_view line, std::size_t row);
    void keepMoved(int column, std::size_t row);

    const ColTableArray* m_table;
    std::string m_resultFileName;
    CutRule m_rule;
    std::optional<RowMaker> m_maker;
    UncoveredText* m_uncovered = nullptr;
    std::vector<Hole> m_holes;
    std::unique_ptr<UncoveredText> m_pieceUncovered;
    SpillReport* m_spill = nullptr;
    ColTableArray* m_values = nullptr;
    std::size_t m_total = 0;
    std::size_t m_index = 0;
    std::string m_columns;
    std::string m_row;
    std::unique_ptr<SpillReport> m_pieceSpill;
};

} // namespace rastolin
