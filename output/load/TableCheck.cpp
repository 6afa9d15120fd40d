/*
 * Judges a load against a table that was there before it and words the first mismatch as a German
 * refusal. The load's columns are walked first, for names the table lacks and for kinds that
 * clash; then the table's own columns, for required ones the load leaves out. The answer is built
 * from the arguments alone.
 */
#include "output/load/TableCheck.h"

#include <algorithm>
#include <cctype>

namespace rastolin {

namespace {

// The sizes are compared first because std::equal reads as many bytes of b as a has. Case is
// folded byte by byte, and the cast keeps bytes above 127 from reaching std::tolower as negative
// values.
bool sameName(std::string_view a, std::string_view b, bool caseBlind)
{
    if (!caseBlind)
        return a == b;
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

TableColumn::Kind kindOf(const ColumnTyping& typing)
{
    switch (typing.type) {
    case ColumnType::Integer:
    case ColumnType::Decimal: return TableColumn::Kind::Number;
    case ColumnType::Date: return TableColumn::Kind::Date;
    case ColumnType::Text: break;
    }
    return TableColumn::Kind::Text;
}

const char* const kNothing = " Es wird nichts geschrieben und nichts geladen; ";

} // namespace

std::optional<std::string> tableProblem(const TableFound& table, const std::vector<std::string_view>& columns,
                                        const TableTypes& types, const TableCheckNames& names)
{
    // PostgresLoader leaves the column list of a table it has just created empty, so without this
    // return the first column would be reported as lacking.
    if (table.created)
        return std::nullopt;
    const std::string tableShown = "„" + bytesForMessage(names.table, names.text) + "“";
    auto shown = [&](std::string_view name) { return "„" + bytesForMessage(name, names.text) + "“"; };
    auto find = [&](std::string_view name) -> const TableColumn* {
        for (const auto& c : table.columns)
            if (sameName(c.name, name, table.caseBlindNames))
                return &c;
        return nullptr;
    };
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const TableColumn* c = find(columns[i]);
        if (!c)
            return "Die Tabelle " + tableShown + " hat keine Spalte " + shown(columns[i])
                   + ", die der Bericht mitbringt." + kNothing
                   + "bitte die Spalte in der Tabelle anlegen oder mit --table in eine andere Tabelle laden.";
        const TableColumn::Kind load = kindOf(typingOf(types, i));
        // Text and Other columns pass whatever comes. Integer values for a Number column give
        // Number on both sides and pass; dates for the same column go on to the refusal.
        if ((c->kind != TableColumn::Kind::Number && c->kind != TableColumn::Kind::Date) || load == c->kind)
            continue;
        std::string m = "Die Spalte " + shown(columns[i]) + " der Tabelle " + tableShown + " ist vom Typ "
                        + bytesForMessage(c->declared, names.text) + ", ";
        // Past the filter above, the last branch can only mean numbers for a date column or dates
        // for a number column.
        if (load == TableColumn::Kind::Text && !types.typed())
            m += "die Werte kämen aber als Text, wie der Bericht sie schreibt (etwa 1.234,50 oder 31.12.26), und die "
                 "Datenbank läse sie falsch oder gar nicht.";
        else if (load == TableColumn::Kind::Text)
            m += "doch --types fand in ihr Werte, die keine "
                 + std::string(c->kind == TableColumn::Kind::Number ? "Zahlen" : "Datumsangaben")
                 + " sind; sie kämen als Text.";
        else
            m += "die Werte sind aber "
                 + std::string(load == TableColumn::Kind::Number ? "Zahlen" : "Datumsangaben") + ".";
        m += kNothing;
        // An untyped load can still be cured with --types; a typed one has already tried that.
        m += types.typed() ? "bitte mit --table in eine andere Tabelle laden."
                           : "bitte mit --types laden oder mit --table in eine andere Tabelle.";
        return m;
    }
    for (const auto& c : table.columns) {
        if (!c.required)
            continue;
        if (std::none_of(columns.begin(), columns.end(),
                         [&](std::string_view name) { return sameName(c.name, name, table.caseBlindNames); }))
            return "Die Spalte " + shown(c.name) + " der Tabelle " + tableShown
                   + " verlangt in jeder Zeile einen Wert (NOT NULL ohne Vorgabe), doch der Bericht hat diese Spalte "
                     "nicht."
                   + kNothing + "bitte mit --table in eine andere Tabelle laden oder der Spalte eine Vorgabe geben.";
    }
    return std::nullopt;
}

} // namespace rastolin
