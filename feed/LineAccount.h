#pragma once
// Where each line of the reports went: to the column list or a data row, or
// removed by a rule that the stage which removed it names.
//
// Lines carry no number on their way: the feeder numbers each line it hands
// to the first stage, and a stage that holds lines back keeps each one's
// number and sets it again when it hands that line on. So whatever line a
// stage is handed, `line` is its number, and a stage that removes it says so
// with its rule. The pieces of the split feeder count in accounts of their
// own, which the text's account takes in, in order, with their numbers moved
// on by the lines before them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

// The number of a rule, or of a note a stage makes about a line; the steps
// name them. 0 is none.
using RuleId = std::uint8_t;
inline constexpr std::size_t kRuleSlots = 32;

// How many lines, and the first of them. Lines are numbered from 0 over the
// reports as they are joined.
struct Tally {
    std::uint64_t count = 0;
    std::uint64_t first = 0;
    // Lines come out of order: a stage that holds lines decides about them
    // after a later stage decided about earlier ones.
    void add(std::uint64_t line)
    {
        if (count++ == 0 || line < first)
            first = line;
    }
    void add(const Tally& t, std::uint64_t offset)
    {
        if (t.count && (count == 0 || t.first + offset < first))
            first = t.first + offset;
        count += t.count;
    }
    bool operator==(const Tally&) const = default;
};

struct ReportStart {
    std::string name; // as the user named it; "-" is standard input
    std::uint64_t firstLine = 0;
    bool operator==(const ReportStart&) const = default;
};

// What an account found, for a front end to show.
struct AccountSummary {
    std::vector<ReportStart> reports;
    std::uint64_t linesRead = 0;
    std::uint64_t kept = 0; // the column list and the data rows
    std::array<Tally, kRuleSlots> removed{}; // by rule
    std::array<Tally, kRuleSlots> notes{};   // by note
    std::uint64_t removedLines() const;
    // The report a line stands in, and its number there, from 1.
    struct Place {
        std::string_view report;
        std::uint64_t line = 0;
    };
    Place place(std::uint64_t line) const;
    bool operator==(const AccountSummary&) const = default;
};

class LineAccount {
public:
    // Gets the removed lines in the order of their numbers, each once every
    // line before it is decided; text is the line as it stood in the report.
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void removed(std::uint64_t line, RuleId rule, std::string_view text) = 0;
    };
    // Hears of each removed line as it goes, with its bytes as the stage saw them.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void removed(std::uint64_t line, RuleId rule, std::string_view seen) = 0;
    };

    LineAccount();
    ~LineAccount();
    LineAccount(const LineAccount&) = delete;
    LineAccount& operator=(const LineAccount&) = delete;

    // The number of the line a stage is handed now.
    std::uint64_t line = 0;

    // The feeder hands the next line to the first stage.
    void next() { line = m_summary.linesRead++; }
    // The lines from here on are a report's; a loader that numbers them itself adds them.
    void beginReport(std::string name);
    void addLines(std::uint64_t n) { m_summary.linesRead += n; }

    // The line numbered `line` was removed by rule; seen is what is left of
    // it after the margin was cut.
    void removed(RuleId rule, std::string_view seen) { removedAt(line, rule, seen); }
    void removedAt(std::uint64_t n, RuleId rule, std::string_view seen);
    // Something worth a warning about the line numbered n.
    void note(RuleId what) { m_summary.notes[what].add(line); }
    // The line numbered `line` passed every rule: the column list or a data row.
    void kept()
    {
        ++m_summary.kept;
        // Lines go through the stages in order: whatever came before a line
        // that passed them all is decided.
        if (!m_cuts.empty() || (m_sink && m_recordsFrom < line))
            decidedUpTo(line);
        m_anyKept = true;
        m_lastKept = line;
    }

    // The margin cuts this many bytes from the front of every line; a line
    // whose cut was not that many blanks says what it cut.
    void setMargin(std::size_t margin);
    void cut(std::uint64_t n, std::string_view bytes)
    {
        // A margin is a few bytes: a loop costs less than a call to compare them.
        bool blanks = bytes.size() == m_margin;
        for (std::size_t i = 0; blanks && i < bytes.size(); ++i)
            blanks = bytes[i] == ' ';
        if (!blanks)
            cutOtherwise(n, bytes);
    }
    // What the margin cut from the line numbered n, while it is not decided.
    std::string_view marginOf(std::uint64_t n) const;
    // Whether it cut more than blanks from it.
    bool cutText(std::uint64_t n) const { return m_textCuts != 0 && cutTextAt(n); }

    // The converter's list of removed lines: each goes to the sink as soon
    // as every line before it is decided.
    void streamTo(Sink* sink);
    // The window's: every removed line stays until the job is done, its text
    // only when asked for; the list feeder numbers the lines left by them.
    void keepEverything(bool withText);
    // Every removed line still held goes to the sink, in order.
    void flushTo(Sink& sink);
    // Every removed line held goes to the sink, in order, and stays held.
    void writeTo(Sink& sink) const;
    void listen(Listener* listener) { m_listener = listener; }

    // Numbers the lines still in a list, in order, skipping the removed ones.
    class Numbering {
    public:
        std::uint64_t next();

    private:
        friend class LineAccount;
        std::vector<std::uint64_t> m_gone;
        std::size_t m_at = 0;
        std::uint64_t m_line = 0;
    };
    Numbering numbering() const;

    // An account for a piece of the text, counting from 0; and taking it in
    // once every line before the piece has been counted here.
    std::unique_ptr<LineAccount> forPiece() const;
    void absorb(LineAccount& piece);

    const AccountSummary& summary() const { return m_summary; }

private:
    struct Record {
        std::uint64_t line;
        RuleId rule;
        std::size_t at, size; // of its text in m_texts
    };
    bool holdsRecords() const { return m_keepAll || m_sink; }
    void cutOtherwise(std::uint64_t n, std::string_view cut);
    bool cutTextAt(std::uint64_t n) const;
    // Every line up to n is decided.
    void decidedUpTo(std::uint64_t n);
    void flushBelow(std::uint64_t line);

    AccountSummary m_summary;
    std::size_t m_margin = 0;
    std::string m_blanks;
    std::deque<std::pair<std::uint64_t, std::string>> m_cuts; // in the order of their lines
    // Those of m_cuts that hold more than blanks: the list of removed lines
    // keeps the cuts of blank lines too, which no row needs looked up.
    std::size_t m_textCuts = 0;
    bool m_keepAll = false;
    bool m_withText = false;
    Sink* m_sink = nullptr;
    Listener* m_listener = nullptr;
    std::vector<Record> m_records;
    std::string m_texts;
    std::uint64_t m_recordsFrom = UINT64_MAX; // the lowest line among m_records
    bool m_anyKept = false;
    std::uint64_t m_lastKept = 0;
};

} // namespace rastolin
