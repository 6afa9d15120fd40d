#pragma once
// The rules that remove lines, each by the short name the list of removed
// lines gives it; the losses worth a warning; and the stage that takes every
// line that passed the rules.

#include "feed/LineAccount.h"
#include "feed/Stage.h"
#include "steps/ConversionState.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

enum class Rule : RuleId {
    None,
    BeforeStart,    // the leader, up to the start marker
    StartMarker,
    EndMarker,
    AfterEnd,       // the trailer, after the end marker
    PageTitle,      // begins like the text's first line
    Blank,
    Short,          // fewer than 5 bytes
    Indented,       // 13 blanks: page sums, footers, continuations
    RuleLine,       // underscores
    Title,          // "ABR" ... "Hergestellt am"
    Total,          // "gesamt ("
    Footer,         // "RP-Nr", "Ende des Ausdruck"
    RepeatedHeader, // holds the column header's first 30 bytes
    Comment,        // "##"
};
inline constexpr RuleId id(Rule r) { return static_cast<RuleId>(r); }

struct RuleName {
    Rule rule;
    std::string_view name; // stable, in the list of removed lines
    std::string_view what; // German, for the summary
};
// Every rule but None, in the order of the summary.
std::span<const RuleName> ruleNames();
std::string_view ruleName(RuleId rule);

// Losses that are almost certainly not meant: each a warning.
enum class Loss : RuleId {
    None,
    BlankTitleKey,     // the first line begins with blanks only: page titles of blanks went
    BlankHeaderKey,    // the header begins with blanks only: lines holding as many went
    LeftOfFirstColumn, // a data row holds text where no column begins
    HeaderLikeRow,     // removed as a repeated header, yet unlike the header after its first 30 bytes
};
inline constexpr RuleId id(Loss l) { return static_cast<RuleId>(l); }

// The warnings about what an account lost, one sentence each, in plain
// ASCII: the window shows them in its memo, whatever its code page.
std::vector<std::string> lossWarnings(const AccountSummary& account);

// Takes the lines that passed every rule, the column list first and then the
// data rows, and hands them on; tells the account each was kept, and notes
// the rows with text where no column reaches (the margin's, or before the
// first column). The table is read once the column list has gone through.
class AccountStage : public Stage {
public:
    explicit AccountStage(const ColTableArray& table) : m_table(&table) {}
    void line(Line l) override;
    bool settled() const override { return m_rows > 0; }
    std::unique_ptr<Stage> forPiece() const override;

private:
    const ColTableArray* m_table;
    std::size_t m_rows = 0; // the column list counts
    std::size_t m_firstColumn = 0; // bytes before the first column; SIZE_MAX: no column
};

} // namespace rastolin
