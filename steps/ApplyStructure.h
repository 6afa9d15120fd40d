#pragma once
#include "app/driver/JobState.h"

namespace rastolin {

// A value between double quotes, its inner quotes doubled.
void appendField(std::string& out, std::string_view value);

// The result file's name without folder, cut before its first point.
std::string baseNameOf(std::string_view resultFileName);

// Cuts lines into rows of quoted fields by a column table.
class RowMaker {
public:
    RowMaker(const std::array<TblStruct, kColTableSize>& table, std::string_view resultFileName);
    // Row i of the list: i 0 is the header, which gets "Sel" and "DVN" in
    // front and loses its underscores. With tidy, a data row comes out as the
    // save would tidy it (no blank touching a quote), without being built
    // larger first; the save's other changes (character set, case) touch
    // neither blanks nor quotes, so the order makes no difference.
    void make(std::size_t i, std::string_view line, std::string& row, bool tidy = false) const;
    int entries() const { return m_entries; }

private:
    const std::array<TblStruct, kColTableSize>* m_table;
    int m_entries = 0;
    std::string m_lead0, m_leadData, m_leadDataTidy;
};

// Counts the data row when a column boundary cuts through a run of non-blank
// bytes, and keeps the first few as samples.
void checkSpill(SpillReport& report, const std::array<TblStruct, kColTableSize>& table, int entries,
                std::string_view line, std::size_t row);

namespace steps {
void applyStructure(JobState& s, Host& h); // CheckBox8
} // namespace steps

} // namespace rastolin
