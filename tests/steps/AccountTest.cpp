// Where every line of a report goes: each removing rule names the lines it
// takes, with the line as it stood before the margin was cut; the rest are
// kept; and the losses worth a warning are noted on their first line. Every
// case runs through every feeder, the longer ones in pieces on two threads.

#include "steps/Account.h"
#include "TestUtil.h"
#include "feed/Feeders.h"
#include "steps/Comments.h"
#include "steps/HeaderTrailer.h"
#include "steps/Markers.h"
#include "steps/Structure.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace rastolin;
using Lines = std::vector<std::string>;

namespace {

// Rows put in before the line at fillAt: enough for the split feeder to
// settle and run the rest in pieces.
constexpr std::size_t kFill = 400;

// Expectations are written for lines as listed, without the fill rows; the test shifts the numbers
// and adds the fill to kept.
struct AccountCase {
    const char* name;
    Lines lines;
    // "line rule text", the line counted from 1 in lines, in their order.
    Lines removed;
    // The header line counts as kept, so a report with only a header and two rows between its
    // markers keeps 3.
    std::uint64_t kept;
    // A loss not named here must have a count of 0.
    std::map<Loss, std::pair<std::uint64_t, std::uint64_t>> notes{}; // count, first line from 1
    // Index in lines before which the fill goes, which is also the number of the last line that
    // keeps its place; SIZE_MAX means no fill.
    std::size_t fillAt = SIZE_MAX;
    // It has to be a row that no rule takes and that causes no loss, because all kFill copies are
    // expected among the kept lines and the notes stay as listed.
    std::string fillRow{};
};

// Writes each removal in the form of AccountCase::removed, so the two lists compare directly. The
// account pointer must be set before the first removal arrives, since place() turns the number
// handed over into the line of the report.
struct Collect : LineAccount::Sink {
    Lines rows;
    const AccountSummary* account = nullptr;
    void removed(std::uint64_t line, RuleId rule, std::string_view text) override
    {
        rows.push_back(std::to_string(account->place(line).line) + " " + std::string(ruleName(rule)) + " "
                       + std::string(text));
    }
};

struct Outcome {
    Lines removed;
    AccountSummary account;
    // Filled by the split feeder alone; it stays 0 for the others.
    std::size_t pieces = 0;
};

// The stages of the automatic job that remove lines, and the one that takes
// what they keep, as the converter's chain puts them.
Outcome account(const Lines& in, test::Feeder f)
{
    StartMarkerStage start;
    // The margin is passed as a function because the start marker's column is unknown while the
    // chain is being built. Without a marker the column is 0. The lambda refers to start, which
    // therefore has to live as long as margin is in use.
    MarginStage margin([&] { return start.found() ? static_cast<long long>(start.found()->column) : 0; });
    HeaderTrailerStage headerTrailer;
    CommentStage comments;
    StructureStage structure;
    AccountStage accounted(structure.openTable());
    // The order decides which rule gets a line: markers come first, then the margin is cut, and
    // the later rules see the line without it. This is why "xx  ## Notiz" under a margin of four
    // is taken as a comment, while its removed text still shows the "xx".
    start.connect(&margin);
    margin.connect(&headerTrailer);
    headerTrailer.connect(&comments);
    comments.connect(&structure);
    structure.connect(&accounted);
    LineAccount a;
    // The structure stage is linked into the chain but gets no account; what passes it is counted
    // by accounted at the end.
    for (Stage* st : std::initializer_list<Stage*>{&start, &margin, &headerTrailer, &comments, &accounted})
        st->setAccount(&a);
    // The sink is complete, with its summary pointer set, before the account streams to it and the
    // report begins.
    Collect sink;
    sink.account = &a.summary();
    a.streamTo(&sink);
    a.beginReport("r.lst");
    Outcome o;
    if (f == test::Feeder::List) {
        WorkList list(in);
        // The list's length is known at once and is given to the account here. The other branches
        // make no such call, yet the test expects the same linesRead from them.
        a.addLines(list.count());
        feedList(start, accounted, list, ListFeed::Rebuild);
    } else if (f == test::Feeder::Split) {
        SplitFeeder feeder(start, test::kTinyPiece, 2);
        feeder.feedBytes(test::asText(in));
        feeder.finish();
        // Read after finish(), when the feeder has run all its input.
        o.pieces = feeder.piecesSplit();
    } else if (f == test::Feeder::Threaded) {
        // The lines pass through the HandOver on their way to start; the chain behind it is the
        // same as in the plain stream.
        HandOver over(start, 9);
        StreamFeeder feeder(over, 7);
        feeder.feedBytes(test::asText(in));
        feeder.finish();
    } else {
        StreamFeeder feeder(start, 7);
        feeder.feedBytes(test::asText(in));
        feeder.finish();
    }
    // Removals the account still holds go to the sink now, so this has to come before sink.rows is
    // copied.
    a.flushTo(sink);
    o.removed = sink.rows;
    // The summary is copied out because the account, to which sink.account points, ends with this
    // function.
    o.account = a.summary();
    return o;
}

// GoogleTest finds this overload by the argument's type, so it has to stay in the namespace of
// AccountCase. It prints the case's name in place of a dump of the struct.
void PrintTo(const AccountCase& c, std::ostream* os) { *os << c.name; }

class Accounts : public testing::TestWithParam<std::tuple<AccountCase, test::Feeder>> {};

} // namespace

TEST_P(Accounts, EveryLineEndsKeptOrRemovedByItsRule)
{
    const auto& [c, feeder] = GetParam();
    // Copies, since the parameters are const and the fill changes all three.
    Lines in = c.lines;
    Lines removed = c.removed;
    std::uint64_t kept = c.kept;
    auto moved = [&](std::uint64_t line) { return line > c.fillAt ? line + kFill : line; };
    if (c.fillAt != SIZE_MAX) {
        in.insert(in.begin() + static_cast<std::ptrdiff_t>(c.fillAt), kFill, c.fillRow);
        // stoull stops at the first space, and the text from there on is kept: "7 comment ..."
        // becomes "407 comment ...".
        for (auto& r : removed)
            r = std::to_string(moved(std::stoull(r))) + r.substr(r.find(' '));
        kept += kFill;
    }
    const Outcome o = account(in, feeder);
    EXPECT_EQ(o.removed, removed);
    EXPECT_EQ(o.account.kept, kept);
    EXPECT_EQ(o.account.linesRead, in.size());
    // Every line must be accounted for exactly once. EveryRuleByItsName has 18 lines, 3 kept and
    // 15 removed; with the fill that is 418 = 403 + 15.
    EXPECT_EQ(o.account.linesRead, o.account.kept + o.account.removedLines());
    // Walks all notes rather than the expected ones, so a loss noted without reason fails as well.
    // The index is the value of the Loss.
    for (std::size_t n = 0; n < o.account.notes.size(); ++n) {
        const auto expected = c.notes.find(static_cast<Loss>(n));
        const Tally& t = o.account.notes[n];
        if (expected == c.notes.end()) {
            EXPECT_EQ(t.count, 0u) << "note " << n;
        } else {
            EXPECT_EQ(t.count, expected->second.first) << "note " << n;
            EXPECT_EQ(t.first + 1, moved(expected->second.second)) << "note " << n;
        }
    }
    // Otherwise a filled case could pass without testing the pieces at all. Cases without fill may
    // be too short to be split and are not held to this.
    if (feeder == test::Feeder::Split && c.fillAt != SIZE_MAX) {
        EXPECT_GT(o.pieces, 0u) << "the pieces never ran";
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, Accounts, testing::Combine(testing::Values(
    AccountCase{"EveryRuleByItsName",
                {"  Bericht ABR33 vom 17.12.2026          Seite 1", "  Vorspann", "  ANFANG", "  KONTO   NAME          BETRAG",
                 "  _____________________________", "  4711    Meier         12,50", "  ## gesperrt",
                 "  Bericht ABR33 vom 17.12.2026          Seite 2", "", "  x1", "               Summe Seite 1   12,50",
                 "  ABR33  Liste  Hergestellt am 1.1.2026", "  4712    Huber         7,00",
                 "  Konten gesamt (2)     19,50", "  Ende des Ausdrucks", "  KONTO   NAME          BETRAG", "  ENDE",
                 "  Nachspann"},
                {"1 before-start   Bericht ABR33 vom 17.12.2026          Seite 1", "2 before-start   Vorspann", "3 start-marker   ANFANG",
                 "5 rule   _____________________________", "7 comment   ## gesperrt",
                 "8 page-title   Bericht ABR33 vom 17.12.2026          Seite 2", "9 blank ", "10 short   x1",
                 "11 indented                Summe Seite 1   12,50",
                 "12 title   ABR33  Liste  Hergestellt am 1.1.2026", "14 total   Konten gesamt (2)     19,50",
                 "15 footer   Ende des Ausdrucks", "16 repeated-header   KONTO   NAME          BETRAG",
                 "17 end-marker   ENDE", "18 after-end   Nachspann"},
                3, {}, 6, "  4800    Name          1,00"},
    // What the margin cut comes back: text in it, a line shorter than it,
    // control bytes; the last line is never cut.
    AccountCase{"MarginBytesComeBack",
                {"    ANFANG", "    KONTO NAME", "12  4711  Meier", "\f   ", "  ", "xx  ## Notiz", "    4712  Huber",
                 "    ENDE", "    Fuss"},
                {"1 start-marker     ANFANG", "4 blank \f   ", "5 blank   ", "6 comment xx  ## Notiz",
                 "8 end-marker     ENDE", "9 after-end     Fuss"},
                3, {{Loss::LeftOfFirstColumn, {1, 3}}}, 3, "    4800  Name"},
    AccountCase{"TextLeftOfTheFirstColumn",
                {"ANFANG", "   KONTO  NAME", "ab 4711  Meier", "   4712  Huber", "  .4713  Weiss", "ENDE", "x"},
                {"1 start-marker ANFANG", "6 end-marker ENDE", "7 after-end x"}, 4,
                {{Loss::LeftOfFirstColumn, {2, 3}}}, 3, "   4800  Name"},
    AccountCase{"FirstLineOfBlanksTakesLinesBeginningSo",
                {std::string(40, ' ') + "BILANZ 2026", "ANFANG", "KONTO  NAME                               BETRAG",
                 "4711   Meier                              12,50", std::string(42, ' ') + "5,00",
                 "4712   Huber                               7,00", "ENDE", "x"},
                {"1 before-start " + std::string(40, ' ') + "BILANZ 2026", "2 start-marker ANFANG",
                 "5 page-title " + std::string(42, ' ') + "5,00", "7 end-marker ENDE", "8 after-end x"},
                3, {{Loss::BlankTitleKey, {1, 5}}}, 4, "4800   Name                                1,00"},
    AccountCase{"HeaderOfBlanksTakesLinesHoldingAsMany",
                {"ANFANG", std::string(30, ' ') + "KONTO" + std::string(30, ' ') + "BETRAG",
                 "4711" + std::string(30, ' ') + "12,50", "4712 Huber 7,00", "ENDE", "x"},
                {"1 start-marker ANFANG", "3 repeated-header 4711" + std::string(30, ' ') + "12,50",
                 "5 end-marker ENDE", "6 after-end x"},
                2, {{Loss::BlankHeaderKey, {1, 3}}, {Loss::LeftOfFirstColumn, {1, 4}}}},
    AccountCase{"RowThatBeginsLikeTheHeader",
                {"ANFANG", "KONTO NAME                    BETRAG", "KONTO NAME                    BETRAG  ",
                 "KONTO NAME                    12,50", "4711  Meier                   7,00", "ENDE", "x"},
                {"1 start-marker ANFANG", "3 repeated-header KONTO NAME                    BETRAG  ",
                 "4 repeated-header KONTO NAME                    12,50", "6 end-marker ENDE", "7 after-end x"},
                2, {{Loss::HeaderLikeRow, {1, 4}}}, 5, "4800  Name                    1,00"},
    AccountCase{"FirstRowLosesItsMarkOnly",
                {"ANFANG", "KONTO NAME", "##4711 Meier", "##4712 Huber", "4713 Weiss", "ENDE", "x"},
                {"1 start-marker ANFANG", "4 comment ##4712 Huber", "6 end-marker ENDE", "7 after-end x"}, 3},
    AccountCase{"WithoutMarkersOnlyTheRulesTake", {"KONTO NAME", "4711 Meier", "", "4712 Huber"}, {"3 blank "}, 3},
    AccountCase{"EndMarkerOnTheLastLineIsNone", {"ANFANG", "KONTO NAME", "4711 Meier", "ENDE"},
                {"1 start-marker ANFANG", "4 short ENDE"}, 2},
    AccountCase{"OneLine", {"  ANFANG"}, {"1 start-marker   ANFANG"}, 0},
    AccountCase{"Empty", {}, {}, 0}),
    test::kBothFeeders), test::caseName<AccountCase>);

// Each rule of the comment filter names the lines it takes; the first that
// matches names a line two of them would take.
TEST(AccountRules, CommentFilterNamesItsRule)
{
    // The header text the filter looks for; it is found anywhere in a line, as "x KONTO NAME y"
    // shows.
    const std::string key = "KONTO NAME";
    // The indented "gesamt (3)" shows the order of the rules: it reads like a total but is named
    // Indented. The last line holds "gesamt" without a number in parentheses and stays data.
    const std::pair<std::string, Rule> cases[] = {
        {"abcd", Rule::Short},
        {"             Seite 1", Rule::Indented},
        {"             gesamt (3)", Rule::Indented},
        {" ____________", Rule::RuleLine},
        {"_____________ x", Rule::RuleLine},
        {"ABR33 Liste Hergestellt am 1.1.", Rule::Title},
        {"Konten gesamt (7)", Rule::Total},
        {"Konten gesamt  (7)", Rule::Total},
        {"Seite 2   RP-Nr 0815", Rule::Footer},
        {"Ende des Ausdrucks", Rule::Footer},
        {"x KONTO NAME y", Rule::RepeatedHeader},
        {"4711 Meier gesamt 7", Rule::None},
    };
    // The casts make a mismatch print as two numbers, and the streamed line tells which case it
    // was.
    for (const auto& [line, rule] : cases)
        EXPECT_EQ(static_cast<int>(nonDataRule(line, key)), static_cast<int>(rule)) << line;
}

TEST(AccountRules, EveryRuleHasItsOwnName)
{
    std::set<std::string_view> names;
    for (const RuleName& r : ruleNames()) {
        // insert() reports false for a name already in the set, so two rules sharing a name fail
        // here.
        EXPECT_TRUE(names.insert(r.name).second) << r.name;
        // The lookup by id must lead back to the same entry's name.
        EXPECT_EQ(ruleName(id(r.rule)), r.name);
    }
    // Ties the number of names to the numeric value of Rule::Comment: a named rule added without
    // raising that value fails here.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(Rule::Comment));
}
