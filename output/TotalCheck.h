#pragma once
// The report's own sums against its rows. A total line is a line removed as
// indented (page sums, carried sums, subtotals) or as a total ("gesamt (")
// that holds a label or a star after a number, a number in a numeric column,
// where that column's values stand, and nothing but blanks or a label in the
// other numeric columns. A number
// is the column's where it ends, since amounts stand right-aligned. Each
// such number must be the sum of its column over the data rows since an
// earlier total line (the previous one, or one a higher total closes) or
// since the first row. Numbers are read as the column types read them.

#include "feed/LineAccount.h"
#include "feed/Stage.h"
#include "output/ColumnTypes.h"
#include "steps/ConversionState.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <tuple>
#include <utility>
#include <vector>

namespace rastolin {

__extension__ typedef __int128 Cents; // a sum in units of its column's last printed digit

// A total that the rows do not give.
struct WrongTotal {
    std::uint64_t line = 0;   // in the account
    std::size_t column = 0;   // in the table, from 0
    std::string printed;      // the number as the report prints it
    std::string sincePrevious, sinceFirst; // the sums of the rows, in the report's form
};

// Takes the column list and the data rows as the stages hand them on, and
// hears the removed lines from the account; says at the end which totals
// were checked and which one was wrong first.
class TotalStage : public Stage, public LineAccount::Listener {
public:
    TotalStage(const ColTableArray& table, DecimalMark mark) : m_table(&table), m_mark(mark) {}
    void line(Line l) override;
    void removed(std::uint64_t line, RuleId rule, std::string_view seen) override;

    // Total lines that held a number in a numeric column.
    std::size_t totalsChecked() const;
    // The first total line, in the order of the lines, whose number the rows do not give.
    std::optional<WrongTotal> firstWrong() const;

private:
    struct Column {
        std::size_t begin = 0, end = 0; // bytes of the line, end SIZE_MAX: to its end
        bool numeric = true;            // every value so far is a number
        bool seen = false;
        bool beyond = false;            // a sum too large to hold: not checked
        int scale = 0;
        Cents sum = 0;                  // of every row so far
        Cents atPrevious = 0;           // at the previous total line
        struct Hash {
            std::size_t operator()(Cents c) const
            {
                const auto u = static_cast<unsigned __int128>(c);
                return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(u) ^ static_cast<std::uint64_t>(u >> 64) * 31);
            }
        };
        std::unordered_set<Cents, Hash> atTotals{0}; // at every total line so far
        std::size_t valuesFrom = SIZE_MAX, valuesTo = 0; // where its values stand in the rows
        bool add(const NumberReading& n);
        bool rescale(int scale);
        Cents of(const NumberReading& n) const;
    };
    using Mask = std::uint64_t;
    struct Failure {
        Mask numbers, junk;
        WrongTotal wrong;
    };
    void start();
    std::string shown(Cents c, int scale) const;

    const ColTableArray* m_table;
    DecimalMark m_mark;
    bool m_started = false;
    std::vector<Column> m_columns;
    // Total lines by the columns that held a number, held something else,
    // and held a number the rows do not give: which columns are numeric is
    // known only at the end.
    std::map<std::tuple<Mask, Mask, Mask>, std::size_t> m_lines;
    std::vector<Failure> m_failures; // one a line and column
};

} // namespace rastolin
