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

namespace rastolin {

// The result file's name without folder, cut before its first point: the
// DVN, in the file system's text.
std::string baseNameOf(std::string_view resultFileName);

// What every data row begins with: an empty Sel and the DVN.
std::string dataRowLead(std::string_view dvn);

// Cuts lines into rows of quoted fields by a column table.
class RowMaker {
public:
    // dvn is in the result's text already: it is no report text.
    RowMaker(const ColTableArray& table, std::string_view dvn);
    // Row i of the text: i 0 is the header, which gets "Sel" and "DVN" in
    // front and loses its underscores.
    void make(std::size_t i, std::string_view line, std::string& row) const;
    int entries() const { return m_entries; }

private:
    // Where each column's cut begins (0-based) and how long it is, read from
    // the table once: the table does not change while rows are cut.
    struct Cut {
        std::size_t begin;
        std::size_t length;
    };
    int m_entries = 0;
    std::array<Cut, kColTableSize> m_cuts;
    std::string m_lead0, m_leadData;
};

// Counts the data row when a column boundary cuts through a run of non-blank
// bytes, and keeps the first few as samples.
void checkSpill(SpillReport& report, const ColTableArray& table, int entries, std::string_view line,
                std::size_t row);

// Every line becomes a row: the first the column list, the others data rows.
// The table is read when the first line comes, so a stage before this one may
// still be filling it.
class ApplyStage : public Stage {
public:
    // dvn goes in front of every data row as it is, in the result's text.
    ApplyStage(const ColTableArray& table, std::string dvn) : m_table(&table), m_dvn(std::move(dvn)) {}
    // Counts the rows whose values run into the next column.
    void checkSpills(SpillReport& report) { m_spill = &report; }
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
    const ColTableArray* m_table;
    std::string m_dvn;
    std::optional<RowMaker> m_maker;
    SpillReport* m_spill = nullptr;
    ColTableArray* m_values = nullptr;
    std::size_t m_total = 0;
    std::size_t m_index = 0;
    std::string m_columns;
    std::string m_row;
    std::unique_ptr<SpillReport> m_pieceSpill;
};

} // namespace rastolin
