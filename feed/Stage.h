#pragma once
// A step as a stage: it takes the lines of the working text one at a time, in
// order, and hands on what it keeps. The same stage serves the whole list
// (the window shows the text after each step) and a stream read in pieces
// (the converter chains every stage), so each rule is written once.

#include "feed/LineAccount.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <memory>
#include <vector>
#include <string>
#include <string_view>

namespace rastolin {

// A line's bytes; a stage may change them in place but never makes them
// longer (over the working list only when fed for editing, since the list's
// bytes may be on show in the memo). Bytes the feeder owns stay valid until
// it calls detach (the stream's buffer moves) or the run ends (the list).
// Transient bytes are valid during the call only: a stage that keeps such a
// line copies it. Stable bytes belong to a stage that neither reuses nor
// moves them until the run ends, so a stage keeps such a line without a copy:
// a long line is then held once, not once by every stage it passes.
struct Line {
    char* p = nullptr;
    // Sixteen bytes in all, so that a line goes from stage to stage in two
    // registers: a larger one is copied through the stack for every call,
    // and reading it back stalls on the stores that just made it.
    std::size_t n : 62 = 0;
    std::size_t transient : 1 = false;
    std::size_t stable : 1 = false;

    std::string_view view() const { return {p, n}; }
    Line cutFront(std::size_t k) const { return {p + k, n - k, transient, stable}; }
    Line prefix(std::size_t k) const { return {p, k, transient, stable}; }
};
static_assert(sizeof(Line) == 16);

class Stage {
public:
    virtual ~Stage() = default;
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // The stage the lines go on to; none: they are dropped.
    void connect(Stage* next) { m_next = next; }
    Stage* next() const { return m_next; }

    virtual void line(Line l) = 0;
    // No more lines: hand on what is held, then finish the next stage.
    virtual void finish() { done(); }
    // Copies every held line that still points into the feeder's bytes.
    virtual void detach() {}

    // Pieces of the text run side by side (the split feeder). A stage is
    // settled once every later line is handled by rules that need only what
    // it has seen so far, its counters aside, as long as more lines follow.
    virtual bool settled() const { return false; }
    // A stage in this one's settled state for a piece, counting from nothing
    // and sharing nothing that this one changes; asked only once settled.
    virtual std::unique_ptr<Stage> forPiece() const { return nullptr; }
    // Takes in a piece that saw the lines right after every line this stage
    // has seen, and was not finished: hands on what this stage holds (more
    // lines follow), adds what the piece counted and found, and holds what
    // it holds. What the piece handed on, the next stage takes in with its own.
    virtual void absorb(Stage&) {}
    // How many of its last lines the stage must see together before it
    // decides about them; the feeder keeps that many back from the pieces.
    virtual std::size_t tailLines() const { return 0; }
    // Whether a line as read reaches that window, as this stage would hand it
    // on (a stage that cuts it cuts the view); asked only once settled.
    virtual bool reachesTail(std::string_view&) const { return true; }

    // The account this stage tells what it removes; a stage made of others
    // tells them too. None: nobody asks.
    virtual void setAccount(LineAccount* account) { m_account = account; }
    LineAccount* account() const { return m_account; }

protected:
    Stage() = default;
    void handOn(Line l)
    {
        if (m_next)
            m_next->line(l);
    }
    // The number of the line being handed to this stage, which a stage that
    // holds the line keeps to hand it on with.
    std::uint64_t lineNumber() const { return m_account ? m_account->line : 0; }
    void handOnHeld(Line l, std::uint64_t number)
    {
        if (m_account)
            m_account->line = number;
        handOn(l);
    }
    void removeLine(RuleId rule, Line l)
    {
        if (m_account)
            m_account->removed(rule, l.view());
    }
    void removeHeld(RuleId rule, Line l, std::uint64_t number)
    {
        if (m_account)
            m_account->removedAt(number, rule, l.view());
    }
    void done()
    {
        if (m_next)
            m_next->finish();
    }

private:
    Stage* m_next = nullptr;
    LineAccount* m_account = nullptr;
};

// Lines a stage holds back until it can decide about them, in a ring whose
// entries keep their copies' storage for the next line.
class HeldLines {
public:
    // number: the line's in the account, kept to hand it on with.
    void push(Line l, std::uint64_t number = 0)
    {
        if (m_count == m_ring.size())
            grow();
        Entry& e = m_ring[(m_head + m_count) & (m_ring.size() - 1)];
        ++m_count;
        // The storage of a long line that went is given back, not kept
        // for the short lines that follow it.
        if (e.copy.capacity() > kKeptCapacity && (!l.transient || l.n < e.copy.capacity() / 2))
            std::string().swap(e.copy);
        e.l = l;
        e.number = number;
        e.owned = false;
        if (l.transient)
            own(e);
    }
    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // A held line as it may be handed on: transient once it is a copy, since
    // the copy is reused once the line is popped; stable after freeze.
    Line operator[](std::size_t i) const { return out(m_ring[(m_head + i) & (m_ring.size() - 1)]); }
    Line front() const { return (*this)[0]; }
    Line back() const { return (*this)[m_count - 1]; }
    std::uint64_t number(std::size_t i) const { return m_ring[(m_head + i) & (m_ring.size() - 1)].number; }
    void popFront()
    {
        m_head = (m_head + 1) & (m_ring.size() - 1);
        --m_count;
    }
    void popBack() { --m_count; }
    void clear() { m_count = 0; }
    // Holds another's lines after its own, as it would hold them pushed; a
    // piece's numbers move on by the lines before it.
    void append(const HeldLines& other, std::uint64_t numbersFrom = 0)
    {
        for (std::size_t i = 0; i < other.size(); ++i)
            push(other[i], other.number(i) + numbersFrom);
    }
    // No line will be pushed again: the copies are never reused, and what is
    // handed on from now is stable.
    void freeze() { m_frozen = true; }
    void detach()
    {
        for (std::size_t i = 0; i < m_count; ++i) {
            Entry& e = m_ring[(m_head + i) & (m_ring.size() - 1)];
            if (!e.owned && !e.l.stable)
                own(e);
        }
    }

private:
    static constexpr std::size_t kKeptCapacity = std::size_t(1) << 20;
    struct Entry {
        Line l;
        std::uint64_t number = 0;
        std::string copy;
        bool owned = false;
    };
    static void own(Entry& e)
    {
        e.copy.assign(e.l.p, e.l.n);
        e.l.p = e.copy.data();
        e.l.transient = false;
        e.owned = true;
    }
    Line out(const Entry& e) const
    {
        return {e.l.p, e.l.n, e.owned && !m_frozen, e.l.stable || (e.owned && m_frozen)};
    }
    void grow()
    {
        // A power of two, so that a mask finds an entry.
        std::vector<Entry> bigger(std::max<std::size_t>(4, m_ring.size() * 2));
        for (std::size_t i = 0; i < m_count; ++i) {
            Entry& e = m_ring[(m_head + i) & (m_ring.size() - 1)];
            bigger[i] = std::move(e);
            // A short copy lives inside the string object, which has moved.
            if (bigger[i].owned)
                bigger[i].l.p = bigger[i].copy.data();
        }
        m_ring = std::move(bigger);
        m_head = 0;
    }
    std::vector<Entry> m_ring;
    std::size_t m_head = 0;
    std::size_t m_count = 0;
    bool m_frozen = false;
};

// Counts what passes and drops it: the end of a chain whose lines nobody needs.
class CountingSink : public Stage {
public:
    void line(Line) override { ++m_count; }
    bool settled() const override { return true; }
    std::unique_ptr<Stage> forPiece() const override { return std::make_unique<CountingSink>(); }
    void absorb(Stage& piece) override { m_count += static_cast<CountingSink&>(piece).m_count; }
    std::size_t count() const { return m_count; }

private:
    std::size_t m_count = 0;
};

// Keeps a copy of every line that reaches it: the end of a chain whose lines
// are looked at once the text is through (the tests, the fuzzers).
class CollectingSink : public Stage {
public:
    std::vector<std::string> lines;
    void line(Line l) override { lines.emplace_back(l.view()); }
    bool settled() const override { return true; }
    std::unique_ptr<Stage> forPiece() const override { return std::make_unique<CollectingSink>(); }
    void absorb(Stage& piece) override
    {
        auto& p = static_cast<CollectingSink&>(piece).lines;
        lines.insert(lines.end(), p.begin(), p.end());
    }
};

} // namespace rastolin
