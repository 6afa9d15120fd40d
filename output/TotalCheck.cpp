/*
 * Checks the totals a report prints against running sums of its data rows, which pass through
 * unchanged. line() takes the column list first, which sets up the columns, and then adds each
 * row's values; removed() compares a total line with the sums reached so far, so both must be
 * called in the order of the report. A later row can still show that a column is not numeric.
 * Findings are therefore kept as bit masks of columns, and totalsChecked() and firstWrong() filter
 * them by the columns' final state, so they are to be asked after the last row.
 */
#include "output/TotalCheck.h"

#include "core/TextRules.h"
#include "steps/Account.h"

#include <algorithm>

namespace rastolin {

namespace {

// Sums stay exact up to this many digits; a column beyond is not checked.
constexpr int kDigits = 36;

// Fits for n up to kDigits, since a signed 128-bit integer holds any number of 38 digits.
Cents power10(int n)
{
    Cents p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Tabs and other control bytes count as blanks. The cast keeps bytes from 128 up from comparing as
// negative where char is signed.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool isLetter(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80;
}

// Words joined by single blanks. One with a letter is a label, and so is
// every number in it: "Seite 1 von 2", "Konten gesamt (7)", "Stand 31.12.".
// One without is a number (a mark of stars may follow it) or something else.
struct Phrase {
    std::size_t from, to;
    enum class Kind { Label, Number, Other } kind;
    std::string_view number;
    bool marked = false;
};

// Two blanks in a row or a control byte end a phrase. With a decimal comma, "Summe  12,50 *" gives
// a label and a marked number, whose range includes the star.
std::vector<Phrase> phrasesOf(std::string_view l, DecimalMark mark)
{
    std::vector<Phrase> out;
    std::size_t i = 0;
    while (i < l.size()) {
        while (i < l.size() && isBlank(l[i]))
            ++i;
        if (i == l.size())
            break;
        const std::size_t from = i;
        std::vector<std::string_view> words;
        for (;;) {
            const std::size_t w = i;
            while (i < l.size() && !isBlank(l[i]))
                ++i;
            words.push_back(l.substr(w, i - w));
            if (i + 1 < l.size() && l[i] == ' ' && !isBlank(l[i + 1]))
                ++i;
            else
                break;
        }
        Phrase p{from, i, Phrase::Kind::Other, {}, false};
        if (std::any_of(l.begin() + static_cast<std::ptrdiff_t>(from), l.begin() + static_cast<std::ptrdiff_t>(i),
                        isLetter)) {
            p.kind = Phrase::Kind::Label;
        } else {
            std::string_view n = words.front();
            while (!n.empty() && n.back() == '*')
                n.remove_suffix(1);
            // Words after the first may only be stars: "12 34" becomes Other, which later counts
            // against the column it touches.
            const bool marks = std::all_of(words.begin() + 1, words.end(), [](std::string_view w) {
                return w.find_first_not_of('*') == std::string_view::npos;
            });
            if (marks && readNumber(n, mark)) {
                p.kind = Phrase::Kind::Number;
                p.number = n;
                p.marked = words.size() > 1 || n.size() < words.front().size();
            }
        }
        out.push_back(p);
    }
    return out;
}

} // namespace

// The number in units of the column's last digit: 12,5 at scale 2 gives 1250. Fraction digits
// beyond the scale would be dropped, so callers rescale first.
Cents TotalStage::Column::of(const NumberReading& n) const
{
    Cents v = 0;
    for (const char c : n.digits)
        v = v * 10 + (c - '0');
    for (int k = 0; k < scale; ++k)
        v = v * 10 + (k < static_cast<int>(n.fraction.size()) ? n.fraction[static_cast<std::size_t>(k)] - '0' : 0);
    return n.negative ? -v : v;
}

// The scale only grows. All stored sums must be multiplied together, or differences between them
// would mix units: going from scale 0 to 2 turns 12 into 1200. On false nothing has changed.
bool TotalStage::Column::rescale(int to)
{
    if (to <= scale)
        return true;
    if (to > kDigits / 2)
        return false;
    const Cents f = power10(to - scale);
    const Cents limit = power10(kDigits);
    // Dividing the limit instead of multiplying the sum keeps the test itself from overflowing.
    if (sum > limit / f || sum < -limit / f)
        return false;
    sum *= f;
    atPrevious *= f;
    std::unordered_set<Cents, Hash> moved;
    for (const Cents c : atTotals)
        moved.insert(c * f);
    atTotals.swap(moved);
    scale = to;
    return true;
}

bool TotalStage::Column::add(const NumberReading& n)
{
    // At most 18 digits at a scale of at most 18 stay below 10^36, so the addition below cannot
    // overflow before the limit is tested.
    if (static_cast<int>(n.digits.size()) + static_cast<int>(n.fraction.size()) > kDigits / 2
        || !rescale(static_cast<int>(n.fraction.size())))
        return false;
    sum += of(n);
    const Cents limit = power10(kDigits);
    return sum < limit && sum > -limit;
}

void TotalStage::start()
{
    for (const TblStruct& e : *m_table) {
        if (e.ColName.empty())
            break;
        Column c;
        // A column without a position keeps an empty range, which no phrase of a total line can
        // overlap.
        if (e.ColPos >= 1 && e.ColLen > 0) {
            c.begin = static_cast<std::size_t>(e.ColPos) - 1;
            c.end = c.begin + static_cast<std::size_t>(e.ColLen);
        }
        m_columns.push_back(std::move(c));
    }
    // A mask holds them.
    if (m_columns.size() > 64)
        m_columns.resize(64);
}

void TotalStage::line(Line l)
{
    if (!m_started) {
        m_started = true;
        start();
        handOn(l);
        return;
    }
    const std::string_view v = l.view();
    for (Column& c : m_columns) {
        if (!c.numeric || c.begin >= v.size())
            continue;
        const std::string_view value = trimCut(v, c.begin, std::min(c.end, v.size()));
        if (value.empty())
            continue;
        c.seen = true;
        const auto n = readNumber(value, m_mark);
        // One such value excludes the column for good, including from totals already recorded.
        if (!n) {
            c.numeric = false;
            continue;
        }
        const auto at = static_cast<std::size_t>(value.data() - v.data());
        c.valuesFrom = std::min(c.valuesFrom, at);
        c.valuesTo = std::max(c.valuesTo, at + value.size());
        // A failed add may leave the sum past the limit, so nothing more is added to it.
        if (!c.beyond && !c.add(*n))
            c.beyond = true;
    }
    handOn(l);
}

void TotalStage::removed(std::uint64_t line, RuleId rule, std::string_view seen)
{
    if (!m_started || (rule != id(Rule::Indented) && rule != id(Rule::Total)))
        return;
    const std::vector<Phrase> phrases = phrasesOf(seen, m_mark);
    // A line of bare numbers is rather a row the rule took than a sum: a
    // total is announced by a word or marked by a star.
    if (std::none_of(phrases.begin(), phrases.end(),
                     [](const Phrase& p) { return p.kind == Phrase::Kind::Label || p.marked; }))
        return;
    Mask numbers = 0, junk = 0, wrong = 0;
    std::vector<std::pair<std::size_t, std::string_view>> found;
    for (std::size_t k = 0; k < m_columns.size(); ++k) {
        const Column& c = m_columns[k];
        if (!c.numeric)
            continue;
        std::string_view number;
        bool other = false;
        for (const Phrase& p : phrases) {
            if (p.to <= c.begin || p.from >= c.end || p.kind == Phrase::Kind::Label)
                continue;
            if (p.kind == Phrase::Kind::Other) {
                other = true;
                continue;
            }
            // Amounts stand right-aligned: a number is the column's where it
            // ends, and may reach left beyond it, as a sum wider than the
            // values does. A number away from where the values stand is no
            // amount of it: a page number after a label, say.
            if (p.to - 1 < c.begin || p.to - 1 >= c.end || p.to <= c.valuesFrom || p.from >= c.valuesTo)
                continue;
            // Two numbers in one column leave open which is the total, so the column counts as
            // junk.
            if (number.empty())
                number = p.number;
            else
                other = true;
        }
        if (other)
            junk |= Mask(1) << k;
        else if (!number.empty()) {
            numbers |= Mask(1) << k;
            found.emplace_back(k, number);
        }
    }
    // Without a number the line is no total and must not become a starting point for later sums.
    if (!numbers)
        return;
    for (const auto& [k, text] : found) {
        Column& c = m_columns[k];
        const auto n = readNumber(text, m_mark);
        // A total may print more decimals than the rows did, so the column is rescaled before of()
        // reads it.
        if (c.beyond || !c.rescale(static_cast<int>(n->fraction.size()))
            || static_cast<int>(n->digits.size()) + c.scale > kDigits) {
            c.beyond = true;
            continue;
        }
        // The number is right if the rows since some earlier total line add up to it. With earlier
        // sums 0, 100 and 250 and a sum of 400 now, 150, 300 and 400 are right and 200 is wrong.
        if (c.atTotals.count(c.sum - c.of(*n)))
            continue;
        wrong |= Mask(1) << k;
        m_failures.push_back({numbers, junk,
                              {line, k, std::string(text), shown(c.sum - c.atPrevious, c.scale), shown(c.sum, c.scale)}});
    }
    // Done after the comparison, or a printed 0 would match the sum just stored. Columns without a
    // number here, or with a wrong one, get the new starting point too.
    for (Column& c : m_columns)
        if (c.numeric && !c.beyond) {
            c.atTotals.insert(c.sum);
            c.atPrevious = c.sum;
        }
    ++m_lines[{numbers, junk, wrong}];
}

// Groups the whole part by threes: 1234567 at scale 2 gives 12.345,67 with a decimal comma.
std::string TotalStage::shown(Cents c, int scale) const
{
    const bool negative = c < 0;
    auto u = static_cast<unsigned __int128>(negative ? -c : c);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    } while (u);
    // Leaves at least one digit before the mark: 5 at scale 2 becomes 005 and shows as 0,05.
    if (static_cast<int>(digits.size()) <= scale)
        digits.insert(0, static_cast<std::size_t>(scale) + 1 - digits.size(), '0');
    const std::size_t whole = digits.size() - static_cast<std::size_t>(scale);
    const char group = m_mark == DecimalMark::Comma ? '.' : ',';
    std::string out = negative ? "-" : "";
    for (std::size_t i = 0; i < whole; ++i) {
        if (i > 0 && (whole - i) % 3 == 0)
            out += group;
        out += digits[i];
    }
    if (scale > 0) {
        out += m_mark == DecimalMark::Comma ? ',' : '.';
        out.append(digits, whole, std::string::npos);
    }
    return out;
}

namespace {

// The columns whose totals count in the end: at least one value, all of them numbers, and a sum
// that could be held.
template <class Columns>
std::uint64_t numericMask(const Columns& columns)
{
    std::uint64_t m = 0;
    for (std::size_t k = 0; k < columns.size(); ++k)
        if (columns[k].numeric && columns[k].seen && !columns[k].beyond)
            m |= std::uint64_t(1) << k;
    return m;
}

} // namespace

std::size_t TotalStage::totalsChecked() const
{
    const Mask numeric = numericMask(m_columns);
    std::size_t n = 0;
    // Junk in a column that proved not to be numeric does not disqualify a line, and a number
    // there does not qualify it.
    for (const auto& [masks, count] : m_lines)
        if ((std::get<0>(masks) & numeric) && !(std::get<1>(masks) & numeric))
            n += count;
    return n;
}

std::optional<WrongTotal> TotalStage::firstWrong() const
{
    const Mask numeric = numericMask(m_columns);
    const WrongTotal* first = nullptr;
    for (const Failure& f : m_failures) {
        const WrongTotal& w = f.wrong;
        // The same filter as in totalsChecked(), so a wrong total is reported only from a line
        // counted there.
        if (!(numeric >> w.column & 1) || !(f.numbers & numeric) || (f.junk & numeric))
            continue;
        if (!first || w.line < first->line || (w.line == first->line && w.column < first->column))
            first = &w;
    }
    if (!first)
        return std::nullopt;
    return *first;
}

} // namespace rastolin
