#pragma once
// The column table as a small CSV file people read, correct and keep.

#include "core/Messages.h"
#include "core/OutputSink.h"
#include "output/ColumnTypes.h"
#include "steps/ConversionState.h"

#include <string>
#include <vector>

namespace rastolin {

// What a schema is written from.
struct SchemaSource {
    const ColTableArray& columns;
    int columnCount = 0;
    const TableTypes& types;
    TextCode headerText = TextCode::Oem850; // of the header's names
    // The result's column list (Sel, DVN, then one per column) and its code.
    const std::vector<std::string>& resultNames;
    TextCode resultText = TextCode::Ansi1252;
};

// column,start,length, with types type, and result_name: one line per
// column of the report (Sel and DVN are the program's own). column is the
// name as the header shows it (TblStruct::HeaderText), which a layout is
// matched against;
// result_name the one the result file, the script and a table carry (the
// header's name without its underscores, or as the exchange file renamed
// it). Names in UTF-8.
void writeSchema(OutputSink& sink, const SchemaSource& source);

} // namespace rastolin
