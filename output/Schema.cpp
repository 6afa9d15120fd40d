/*
 * Writes a CSV header and then one line per report column, each built in a reused string and
 * handed to the sink whole. Report column k sits at position k + 2 of the type and name lists,
 * which also hold the result's two leading columns.
 */
#include "output/Schema.h"

#include "core/RowFormat.h"

namespace rastolin {

void writeSchema(OutputSink& sink, const SchemaSource& source)
{
    const bool typed = source.types.typed();
    sink.write(typed ? "column,start,length,type,result_name\n" : "column,start,length,result_name\n");
    std::string line;
    for (int k = 0; k < source.columnCount; ++k) {
        const TblStruct& e = source.columns[static_cast<std::size_t>(k)];
        line.assign(csvField(bytesForMessage(e.HeaderText, source.headerText, std::string_view::npos)));
        line.append(",").append(std::to_string(e.ColPos)).append(",").append(std::to_string(e.ColLen));
        // The result's columns begin with Sel and DVN.
        const std::size_t c = static_cast<std::size_t>(k) + 2;
        if (typed)
            line.append(",").append(
                csvField(typeName(c < source.types.columns.size() ? source.types.columns[c] : ColumnTyping{})));
        // A list too short for this column gives an empty last field, so the line keeps as many
        // fields as the header.
        line.append(",").append(csvField(c < source.resultNames.size()
                                             ? bytesForMessage(source.resultNames[c], source.resultText,
                                                               std::string_view::npos)
                                             : std::string()));
        line += '\n';
        sink.write(line);
    }
}

} // namespace rastolin
