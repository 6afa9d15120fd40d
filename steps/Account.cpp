/*
 * Turns what the line account has counted into words, and marks the lines that reach the end of
 * the removal rules as kept. Rule ids become short names through a table built from the rule list,
 * and loss tallies become German warning sentences. The stage takes the column list as its first
 * line and learns there where the first column begins; later lines are checked against that
 * position. Each line is handed on unchanged, with or without an account, which only adds the
 * bookkeeping.
 */
#include "steps/Account.h"

#include <algorithm>
#include <array>

namespace rastolin {

namespace {

// Not in the enum's order, so an id must not be used as an index here. A rule left out of this
// list gets the name "none".
constexpr RuleName kRuleNames[] = {
    {Rule::BeforeStart, "before-start", "vor der ANFANG-Zeile"},
    {Rule::StartMarker, "start-marker", "die ANFANG-Zeile"},
    {Rule::PageTitle, "page-title", "Seitenkopf (beginnt wie die erste Zeile)"},
    {Rule::Blank, "blank", "Leerzeile"},
    {Rule::Short, "short", "kürzer als 5 Zeichen"},
    {Rule::Indented, "indented", "13 Leerzeichen am Anfang (Seitensumme, Fußzeile, Fortsetzung)"},
    {Rule::RuleLine, "rule", "Trennlinie aus Unterstrichen"},
    {Rule::Title, "title", "Titelzeile (ABR … Hergestellt am)"},
    {Rule::Total, "total", "Summe (gesamt ()"},
    {Rule::Footer, "footer", "Fußzeile (RP-Nr, Ende des Ausdruck)"},
    {Rule::RepeatedHeader, "repeated-header", "wiederholte Kopfzeile (ihre ersten 30 Zeichen)"},
    {Rule::Comment, "comment", "Kommentar (##)"},
    {Rule::EndMarker, "end-marker", "die ENDE-Zeile"},
    {Rule::AfterEnd, "after-end", "nach der ENDE-Zeile"},
};

bool hasText(std::string_view bytes)
{
    // Blanks and control bytes such as tabs are no text. Without the cast, bytes from 0x80 up,
    // such as umlauts, would be negative where char is signed and count as blank.
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) > ' '; });
}

} // namespace

std::span<const RuleName> ruleNames() { return kRuleNames; }

std::string_view ruleName(RuleId rule)
{
    // Built on the first call and then shared; slots that no listed rule fills, such as that of
    // Rule::None, stay "none".
    static const auto byId = [] {
        std::array<std::string_view, kRuleSlots> names;
        names.fill("none");
        for (const RuleName& r : kRuleNames)
            names[id(r.rule)] = r.name;
        return names;
    }();
    // The remainder keeps an id beyond the table inside the array, at the price of showing another
    // slot's name.
    return byId[rule % kRuleSlots];
}

std::vector<std::string> lossWarnings(const AccountSummary& account)
{
    auto where = [&](const Tally& t) {
        const auto p = account.place(t.first);
        std::string s = "die erste: Zeile " + std::to_string(p.line);
        if (account.reports.size() > 1)
            s += " in " + std::string(p.report);
        return s;
    };
    // The words for one line or for many; # stands for their count.
    auto count = [](const Tally& t, std::string_view one, std::string_view many) {
        std::string s(t.count == 1 ? one : many);
        // Only the first # is replaced: a count of 3 makes "wurden # Zeilen" into "wurden 3
        // Zeilen". The singular texts spell out their 1.
        if (const auto at = s.find('#'); at != std::string::npos)
            s.replace(at, 1, std::to_string(t.count));
        return s;
    };
    std::vector<std::string> w;
    const auto& notes = account.notes;
    if (const Tally& t = notes[id(Loss::BlankTitleKey)]; t.count)
        w.push_back("Die erste Zeile des Berichts hat in ihren ersten 30 Zeichen nur Leerzeichen; daher "
                    + count(t, "wurde 1 Zeile, die ebenso beginnt,", "wurden # Zeilen, die ebenso beginnen,")
                    + " als Seitenkopf entfernt (" + where(t) + ").");
    if (const Tally& t = notes[id(Loss::BlankHeaderKey)]; t.count)
        w.push_back("Die Kopfzeile beginnt mit 30 Leerzeichen; daher "
                    + count(t, "wurde 1 Zeile, die 30 Leerzeichen in Folge hat,",
                            "wurden # Zeilen, die 30 Leerzeichen in Folge haben,")
                    + " als wiederholte Kopfzeile entfernt (" + where(t) + ").");
    if (const Tally& t = notes[id(Loss::HeaderLikeRow)]; t.count)
        w.push_back(count(t, "1 Zeile wurde als wiederholte Kopfzeile entfernt, obwohl sie der Kopfzeile nur in deren "
                             "ersten 30 Zeichen gleicht (",
                          "# Zeilen wurden als wiederholte Kopfzeile entfernt, obwohl sie der Kopfzeile nur in deren "
                          "ersten 30 Zeichen gleichen (")
                    + where(t)
                    + count(t, "); ist es eine Datenzeile, fehlt sie im Ergebnis.",
                            "); sind es Datenzeilen, fehlen sie im Ergebnis."));
    if (const Tally& t = notes[id(Loss::LeftOfFirstColumn)]; t.count)
        w.push_back("In " + count(t, "1 Datenzeile", "# Datenzeilen")
                    + " steht Text links der ersten Spalte, der in keine Spalte kommt und im Ergebnis fehlt ("
                    + where(t) + ").");
    return w;
}

void AccountStage::line(Line l)
{
    if (m_rows++ == 0) {
        // The column list: the table is known from here on.
        const TblStruct& first = (*m_table)[0];
        // ColPos is 1-based: 14 gives 13 bytes to check, 1 gives none. The max keeps a position
        // below 1 from wrapping to a huge size.
        m_firstColumn = first.ColName.empty() ? SIZE_MAX : static_cast<std::size_t>(std::max(first.ColPos, 1) - 1);
    } else if (LineAccount* a = account()) {
        const std::string_view v = l.view();
        // With SIZE_MAX the min takes in the whole line, so text anywhere in it counts. A row is
        // noted once, even if both conditions hold.
        if (a->cutText(a->line) || (m_firstColumn && hasText(v.substr(0, std::min(m_firstColumn, v.size())))))
            a->note(id(Loss::LeftOfFirstColumn));
    }
    if (LineAccount* a = account())
        a->kept();
    handOn(l);
}

std::unique_ptr<Stage> AccountStage::forPiece() const
{
    auto p = std::make_unique<AccountStage>(*m_table);
    // With the count copied, a piece made after the column list treats its own first line as a
    // data row and checks it too.
    p->m_rows = m_rows;
    p->m_firstColumn = m_firstColumn;
    return p;
}

} // namespace rastolin
