#include "output/Schema.h"

#include "core/RowFormat.h"

namespace rastolin {

void writeSchema(OutputSink& sink, const ColTableArray& columns, int columnCount, const TableTypes& types,
                 TextCode names)
{
    const bool typed = types.typed();
    sink.write(typed ? "column,start,length,type\n" : "column,start,length\n");
    std::string line;
    for (int k = 0; k < columnCount; ++k) {
        const TblStruct& e = columns[static_cast<std::size_t>(k)];
        line.assign(csvField(bytesForMessage(e.ColName, names, std::string_view::npos)));
        line.append(",").append(std::to_string(e.ColPos)).append(",").append(std::to_string(e.ColLen));
        // The result's columns begin with Sel and DVN.
        const std::size_t c = static_cast<std::size_t>(k) + 2;
        if (typed)
            line.append(",").append(csvField(typeName(c < types.columns.size() ? types.columns[c] : ColumnTyping{})));
        line += '\n';
        sink.write(line);
    }
}

} // namespace rastolin
