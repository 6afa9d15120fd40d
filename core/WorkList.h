#pragma once
// The working list: the report's lines as bytes, in the report's code page.
//
// Lines live in a few large blocks that the list owns, not in one heap
// allocation each: a gigabyte report has tens of millions of lines, and a
// string per line would cost more memory and time than the text itself.
// A line is a view into a block; cutting its front or end only moves the
// view, and rewriting every line frees the old blocks as it goes.
//
// No line holds a CR or LF: the loader and the exchange file reader split at
// every one, and every later line is cut or built from such lines.
//
// A snapshot shares the blocks instead of copying them, so the window can
// show the text after each step without a second copy of a gigabyte. Bytes a
// snapshot sees are never written again: the list writes its changes to
// storage of its own (see mutableData and unshare).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>


namespace rastolin {

class WorkList {
    struct Span {
        char* p;
        std::uint32_t n;
    };

public:
    using Lines = std::vector<std::string>;

    WorkList();
    explicit WorkList(const Lines& lines);
    ~WorkList();
    WorkList(WorkList&&) noexcept;
    WorkList& operator=(WorkList&&) noexcept;
    WorkList(const WorkList&) = delete;
    WorkList& operator=(const WorkList&) = delete;

    // The lines as they are now, unchanged by whatever the list does later.
    class Snapshot {
    public:
        Snapshot() = default;
        std::size_t count() const { return m_lines.size(); }
        std::string_view get(std::size_t i) const
        {
            const Span& s = m_lines.at(i);
            return {s.p, s.n};
        }

    private:
        friend class WorkList;
        std::vector<Span> m_lines;
        std::vector<std::shared_ptr<const void>> m_blocks;
    };
    // Copies only the line table: the text stays where it is, shared.
    Snapshot snapshot() const;
    // The same into an earlier snapshot, whose table is filled again: fresh
    // pages for tens of millions of lines cost the kernel a clearing each.
    void snapshot(Snapshot& into) const;

    std::size_t count() const { return m_lines.size(); }
    bool empty() const { return m_lines.empty(); }
    std::string_view get(std::size_t i) const
    {
        const Span& s = m_lines.at(i);
        return {s.p, s.n};
    }
    // A copy of every line, for tests and small lists.
    Lines lines() const;

    void put(std::size_t i, std::string_view line);
    void insert(std::size_t i, std::string_view line);
    void erase(std::size_t i) { eraseRange(i, i + 1); }
    void eraseRange(std::size_t first, std::size_t last);
    void append(std::string_view line);
    void assign(const Lines& lines);
    void clear();

    // In-place edits that never make a line longer. A line a snapshot still
    // sees is first copied to the list's own storage.
    char* mutableData(std::size_t i);
    // Copies every line a snapshot still sees to the list's own storage, in
    // one pass, before a run that may change any line in place.
    void unshare();
    void dropFront(std::size_t i, std::size_t n);
    void truncate(std::size_t i, std::size_t n);

    // Replaces every line, in order, by what make writes to its out string
    // (empty on each call). Storage of the old lines is given back as soon as
    // no later line uses it, so the old and the new text are never both held
    // whole; a very long new line is taken over, not copied.
    void rewriteAll(const std::function<void(std::size_t, std::string_view, std::string& out)>& make);

    // Every line followed by CR LF, the last one too.
    std::string text() const;
    // Splits at CR LF, lone CR or lone LF; a final break adds no empty line;
    // a NUL ends the text.
    void setText(std::string_view text);

    // Grows on every change, so a caller can tell whether the list is still
    // the one it left behind.
    std::uint64_t revision() const { return m_revision; }

    // A new order of lines, built from views into the list's own text (kept
    // where they are, without a copy) and from other bytes (stored). The old
    // lines stay readable until commit, so a stage can run over them, except
    // those the caller has said it has read: the new order is written over
    // them, and a second table is made only if it overtakes the reading.
    class Rebuilder {
    public:
        explicit Rebuilder(WorkList& list);
        // The old lines before index n have been read and are not needed again.
        void readUpTo(std::size_t n) { m_read = n; }
        void add(std::string_view line);
        void commit();

    private:
        Span spanOf(std::string_view line);

        WorkList& m_list;
        std::vector<Span> m_lines; // the new order, once it overtakes the reading
        std::vector<std::pair<const char*, const char*>> m_ranges; // old blocks, by address
        std::size_t m_hint = 0;
        std::size_t m_out = 0;  // lines written over the old ones
        std::size_t m_read = 0;
        bool m_diverged = false;
    };

    // Appends the lines of a report file; see loadReport.
    void loadFile(const std::string& path);
    // Appends the lines of another list, taking over its storage.
    void absorb(WorkList&& other);

private:
    struct Block;

    char* allocate(std::size_t n);
    char* store(std::string_view line);
    Block& newBlock(std::size_t capacity);
    // The address ranges of the blocks a snapshot shares, sorted.
    const std::vector<std::pair<const char*, const char*>>& sharedRanges();

    std::vector<Span> m_lines;
    std::vector<Span> m_spareLines; // kept for the next rebuild
    std::vector<std::shared_ptr<Block>> m_blocks;
    // Blocks a rewrite has emptied, filled again before new memory is asked
    // for: fresh pages cost the kernel a clearing each. A snapshot never
    // shares one.
    std::vector<std::shared_ptr<Block>> m_spare;
    std::vector<std::pair<const char*, const char*>> m_shared;
    // Set by a snapshot or a change of blocks; a snapshot given up leaves
    // its blocks in m_shared until then, which costs a copy, never a fault.
    mutable bool m_sharedStale = false;
    std::uint64_t m_revision = 0;
};

// Splits text into lines at CR LF, CR or LF and appends them; a final line
// break adds no empty line. NUL is an ordinary byte here.
void appendSplitLines(WorkList::Lines& out, std::string_view text);

namespace faults {
// Makes the loader's blocks this small, so tests reach the block boundaries
// with small files; 0 restores the default.
void setMaxBlockSize(std::size_t bytes);
} // namespace faults

// Reads a report file into a list; see ReportFile.
WorkList loadReport(const std::string& path);

} // namespace rastolin
