/*
 * Builds column layouts from the gaps of a report or from a table file, and tells how rows are to
 * be cut by them. layoutFromGaps names the gap columns from their header texts, passes the names
 * through the exchange pairs and fills a 1-based layout. cutRuleFor decides from a layout at hand;
 * cutRuleOf decides from the settings alone, so it also answers for a gaps job whose layout is not
 * in the settings.
 */
#include "app/driver/Columns.h"

#include "core/Errors.h"
#include "output/ColumnNames.h"
#include "output/LayoutFile.h"

namespace rastolin {

namespace {

void renameNames(std::vector<std::string>& names, const ExchangeFile& exchange)
{
    // An empty list must not reach the split below, which yields at least one piece even for an
    // empty string.
    if (exchange.empty() || names.empty())
        return;
    std::string joined;
    for (const auto& n : names)
        joined.append(joined.empty() ? "" : " ").append(n);
    applyExchangePairs(joined, exchange);
    std::vector<std::string> renamed;
    for (std::size_t from = 0;;) {
        const std::size_t blank = joined.find(' ', from);
        // For the last name blank is npos; the count is then far too large and substr stops at the
        // end of the string.
        renamed.push_back(joined.substr(from, blank - from));
        if (blank == std::string::npos)
            break;
        from = blank + 1;
    }
    // The count alone does not show an emptied name: "A B C" with B removed becomes "A  C", which
    // still splits into three pieces, the middle one empty.
    bool emptied = false;
    for (const auto& n : renamed)
        emptied = emptied || n.empty();
    // A pair that removes a blank joins two names and lowers the count, so it is refused here too.
    // names is assigned only after this check and stays as it was when it throws.
    if (renamed.size() != names.size() || emptied)
        throw ExchangeFileError("Die Austauschdatei" + (exchange.path.empty() ? std::string() : " „" + exchange.path + "“")
                                + " benennt die Spaltennamen um, die die Lücken zwischen den Spalten ergaben; dabei "
                                  "darf ein Paar keinen Namen leeren und keinen in zwei teilen. Es wurde nichts "
                                  "umgewandelt.");
    names = std::move(renamed);
}

} // namespace

ColumnLayout layoutFromGaps(const GapCounts& counts, const ExchangeFile& exchange)
{
    const auto columns = counts.columns(kColTableSize);
    std::vector<std::string> texts;
    for (const auto& c : columns)
        texts.push_back(c.headerText);
    std::vector<std::string> names = namesForColumns(texts);
    renameNames(names, exchange);
    ColumnLayout layout;
    layout.names = true;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        LayoutColumn c;
        // The header text stays as the report has it; the exchange pairs change only the name.
        c.header = texts[k];
        // Layout starts count from 1. Gap columns starting at 0, 9 and 20 give starts 1, 10 and 21
        // with lengths 9, 11 and 1.
        c.start = static_cast<std::int32_t>(columns[k].start + 1);
        // The last column reaches to the end of every line.
        c.length = k + 1 < columns.size() ? static_cast<std::int32_t>(columns[k + 1].start - columns[k].start) : 1;
        c.name = std::move(names[k]);
        layout.columns.push_back(std::move(c));
    }
    return layout;
}

CutRule cutRuleFor(const ColumnLayout* layout)
{
    if (!layout)
        return {};
    return {.list = layout->names ? ColumnList::TableNames : ColumnList::CutFromHeader, .wholeValues = true};
}

CutRule cutRuleOf(const JobSettings& settings)
{
    if (settings.layout)
        return cutRuleFor(&*settings.layout);
    // The same rule cutRuleFor gives for a layout from layoutFromGaps, which sets names to true.
    if (usesGaps(settings))
        return {.list = ColumnList::TableNames, .wholeValues = true};
    return {};
}

ColumnLayout readLayout(const std::string& path, const JobSettings& settings)
{
    return readLayoutFile(path, {.reportPage = settings.reportPage,
                                 .reportText = reportText(settings),
                                 .target = settings.charset,
                                 .resultText = resultText(settings),
                                 .dialect = settings.dialect});
}

} // namespace rastolin
