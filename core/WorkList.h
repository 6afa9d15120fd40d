#pragma once
// The working list: the report's lines as bytes, in the report's code page.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

class WorkList {
public:
    using Lines = std::vector<std::string>;

    WorkList() = default;
    explicit WorkList(Lines lines) : m_lines(std::move(lines)) {}

    std::size_t count() const { return m_lines.size(); }
    bool empty() const { return m_lines.empty(); }
    const std::string& get(std::size_t i) const { return m_lines.at(i); }
    const Lines& lines() const { return m_lines; }

    void put(std::size_t i, std::string line);
    void insert(std::size_t i, std::string line);
    void erase(std::size_t i) { eraseRange(i, i + 1); }
    void eraseRange(std::size_t first, std::size_t last);
    void append(std::string line);
    void assign(Lines lines);

    // Direct access for bulk edits; counts as a change.
    Lines& edit()
    {
        ++m_revision;
        return m_lines;
    }

    // Stable removal of the lines from index `from` on that match, in one pass.
    template <class Pred>
    std::size_t removeIf(std::size_t from, Pred pred)
    {
        ++m_revision;
        if (from >= m_lines.size())
            return 0;
        std::size_t out = from;
        for (std::size_t in = from; in < m_lines.size(); ++in) {
            if (pred(static_cast<const std::string&>(m_lines[in])))
                continue;
            if (out != in)
                m_lines[out] = std::move(m_lines[in]);
            ++out;
        }
        const std::size_t removed = m_lines.size() - out;
        m_lines.resize(out);
        return removed;
    }

    std::size_t maxLength() const;

    // Every line followed by CR LF, the last one too.
    std::string text() const;
    // Splits at CR LF, lone CR or lone LF; a final break adds no empty line;
    // a NUL ends the text.
    void setText(std::string_view text);

    // Grows on every change, so a caller can tell whether the list is still
    // the one it left behind.
    std::uint64_t revision() const { return m_revision; }

private:
    Lines m_lines;
    std::uint64_t m_revision = 0;
};

// Splits text into lines at CR LF, CR or LF and appends them; a final line
// break adds no empty line. NUL is an ordinary byte here.
void appendSplitLines(WorkList::Lines& out, std::string_view text);

// Reads a report file whole. A NUL ends the text: trailing NUL or Ctrl-Z
// padding is dropped, but other bytes after a NUL are a LoadError naming the
// offset, since they would otherwise vanish unseen. A file that cannot be
// opened or read is a LoadError as well.
WorkList loadReport(const std::string& path);

// Reads a file's bytes into data; returns 0 or the errno of the failure.
int readWholeFile(const std::string& path, std::string& data);

} // namespace rastolin
