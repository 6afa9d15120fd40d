#include "steps/Exchange.h"

#include "core/ByteScan.h"
#include "core/Errors.h"
#include "core/FileNames.h"
#include "core/ReportFile.h"
#include "core/TextRules.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace rastolin {

namespace exchange_detail {

LineAt lineAt(std::string_view text, std::size_t from)
{
    const std::size_t e = from + findLineBreak(text.data() + from, text.size() - from);
    std::size_t next = e;
    if (e < text.size())
        next = text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n' ? e + 2 : e + 1;
    return {from, e, next};
}

} // namespace exchange_detail

ExchangeFile ExchangeFile::fromText(std::string text)
{
    ExchangeFile f;
    f.m_text = std::move(text);
    return f;
}

ExchangeJunk ExchangeFile::junk() const
{
    ExchangeJunk j;
    const std::string_view t = m_text;
    std::size_t number = 0;
    for (std::size_t from = 0; from < t.size();) {
        const auto l = exchange_detail::lineAt(t, from);
        from = l.next;
        ++number;
        const std::string_view line = t.substr(l.b, l.e - l.b);
        if (line.find('=') != std::string_view::npos || isBlankLine(line))
            continue;
        if (j.lines++ == 0)
            j.firstLine = number;
    }
    return j;
}

std::vector<ExchangePair> ExchangeFile::pairs() const
{
    std::vector<ExchangePair> out;
    forEachPair(0, [&](std::string_view o, std::string_view n) {
        out.emplace_back(o, n);
        return true;
    });
    return out;
}

std::string exchangeFileFor(const std::string& programPath)
{
    return changeExtension(programPath, ".xch");
}

ExchangeFile readExchangeFile(const std::string& path)
{
    if (path.empty())
        return {};
    std::string data;
    if (const int err = readWholeFile(path, data)) {
        if (err == ENOENT || err == ENOTDIR) // no such file: nothing to rename
            return {};
        throw ExchangeFileError("Die Austauschdatei „" + path + "“ kann nicht gelesen werden: "
                                + describeErrno(err) + ".");
    }
    // A NUL would end the lines read before it without a word; a file that
    // holds one is not the text it was meant to be.
    if (const void* nul = std::memchr(data.data(), '\0', data.size()))
        throw ExchangeFileError("Die Austauschdatei „" + path + "“ enthält an Byte-Position "
                                + std::to_string(static_cast<const char*>(nul) - data.data())
                                + " ein NUL-Byte und ist damit keine Textdatei. Es wurde nichts umgewandelt.");
    return ExchangeFile::fromText(std::move(data));
}

std::string exchangeJunkWarning(const ExchangeJunk& junk)
{
    if (junk.lines == 0)
        return {};
    // Plain ASCII: the window shows it in the memo, whatever its code page.
    if (junk.lines == 1)
        return "Austauschdatei: Zeile " + std::to_string(junk.firstLine)
               + " ist kein Paar ALT=NEU und bleibt ohne Wirkung.";
    return "Austauschdatei: " + std::to_string(junk.lines)
           + " Zeilen sind kein Paar ALT=NEU und bleiben ohne Wirkung (die erste: Zeile "
           + std::to_string(junk.firstLine) + ").";
}

namespace {

constexpr std::uint64_t kNowhere = std::numeric_limits<std::uint64_t>::max();

// The header as it is renamed, with a gap where the last rename was: renames
// that follow each other along the header move only the bytes between them,
// where closing up after each would move all of the header behind it.
class GapText {
public:
    explicit GapText(std::string& text) : m_s(text), m_at(text.size()) {}
    GapText(const GapText&) = delete;
    GapText& operator=(const GapText&) = delete;
    ~GapText() { close(); }

    std::size_t size() const { return m_s.size() - m_gap; }
    char at(std::size_t i) const { return m_s[i < m_at ? i : i + m_gap]; }
    // The bytes from i on, in the one or two pieces they lie in, until f
    // returns false.
    template <class F>
    void each(std::size_t i, F f) const
    {
        for (; i < m_at; ++i)
            if (!f(i, m_s[i]))
                return;
        for (const std::size_t n = size(); i < n; ++i)
            if (!f(i, m_s[i + m_gap]))
                return;
    }
    // The text in one piece.
    std::string_view whole()
    {
        moveGap(size());
        return {m_s.data(), size()};
    }

    void replace(std::size_t p, std::size_t n, std::string_view with)
    {
        moveGap(p);
        m_gap += n;
        if (with.size() > m_gap) {
            // Room for this and, as the header grows, for an eighth more.
            const std::size_t extra = with.size() - m_gap + size() / 8 + 64;
            const std::size_t tail = m_s.size() - m_at - m_gap;
            m_s.resize(m_s.size() + extra);
            std::memmove(m_s.data() + m_s.size() - tail, m_s.data() + m_at + m_gap, tail);
            m_gap += extra;
        }
        std::memcpy(m_s.data() + m_at, with.data(), with.size());
        m_at += with.size();
        m_gap -= with.size();
    }

private:
    void moveGap(std::size_t p)
    {
        if (p < m_at)
            std::memmove(m_s.data() + p + m_gap, m_s.data() + p, m_at - p);
        else if (p > m_at)
            std::memmove(m_s.data() + m_at, m_s.data() + m_at + m_gap, p - m_at);
        m_at = p;
    }
    void close()
    {
        moveGap(size());
        m_s.resize(size());
        m_gap = 0;
    }

    std::string& m_s;
    std::size_t m_at, m_gap = 0; // where the gap begins, and its length
};

// The first place each of a batch of old names occurs in the header, all
// found in one pass over it (Aho-Corasick): searching name by name would
// pass over a long header once per pair. Names are found by where they end,
// which for one name is the same order as where they begin.
class FirstOccurrences {
public:
    std::size_t nodeCount() const { return m_nodes.size(); }
    void reserve(std::size_t nodes) { m_nodes.reserve(nodes); }

    void clear()
    {
        m_nodes.assign(1, Node{});
        m_rootChild.fill(0);
        m_maxDepth = 0;
        m_terminals = 0;
    }

    std::uint32_t add(std::string_view name)
    {
        std::uint32_t u = 0;
        for (const char c : name) {
            std::uint32_t v = child(u, static_cast<unsigned char>(c));
            if (!v) {
                v = static_cast<std::uint32_t>(m_nodes.size());
                m_nodes.push_back(Node{});
                m_nodes[v].ch = static_cast<unsigned char>(c);
                m_nodes[v].sibling = m_nodes[u].child;
                m_nodes[u].child = v;
                if (u == 0)
                    m_rootChild[static_cast<unsigned char>(c)] = v;
            }
            u = v;
        }
        if (!m_nodes[u].terminal)
            ++m_terminals;
        m_nodes[u].terminal = true;
        m_maxDepth = std::max(m_maxDepth, name.size());
        return u;
    }

    // Links every node to its longest proper suffix in the trie, and to the
    // longest one that is a name; then finds the names in the header.
    void start(const GapText& header)
    {
        m_queue.clear();
        m_queue.reserve(m_nodes.size());
        for (std::uint32_t v = m_nodes[0].child; v; v = m_nodes[v].sibling)
            m_queue.push_back(v);
        for (std::size_t i = 0; i < m_queue.size(); ++i) {
            const std::uint32_t u = m_queue[i];
            for (std::uint32_t v = m_nodes[u].child; v; v = m_nodes[v].sibling) {
                const std::uint32_t f = step(m_nodes[u].fail, m_nodes[v].ch);
                m_nodes[v].fail = f;
                m_nodes[v].dict = m_nodes[f].terminal ? f : m_nodes[f].dict;
                m_queue.push_back(v);
            }
        }
        m_queue = {};
        m_unknown = m_terminals;
        scan(header, 0);
    }

    // The header changed from position p on: what ends after p must be
    // looked for again, when it is asked for.
    void changedFrom(std::size_t p) { m_trustedUpTo = std::min<std::uint64_t>(m_trustedUpTo, p); }

    // 0-based start of the first occurrence of the name at node u, or kNowhere.
    std::uint64_t first(std::uint32_t u, std::size_t nameLength, const GapText& header)
    {
        if (!current(u) && m_trustedUpTo != kNowhere) {
            // Everything before the change is as it was; a name that ends
            // after it begins at most maxDepth - 1 bytes before it.
            for (auto& n : m_nodes)
                if (n.terminal && n.firstEnd != kNowhere && n.firstEnd > m_trustedUpTo) {
                    n.firstEnd = kNowhere;
                    ++m_unknown;
                }
            const std::uint64_t back = m_maxDepth - 1;
            scan(header, m_trustedUpTo > back ? m_trustedUpTo - back : 0);
        }
        return current(u) ? m_nodes[u].firstEnd - nameLength : kNowhere;
    }

private:
    struct Node {
        std::uint32_t child = 0, sibling = 0, fail = 0, dict = 0; // 0: none, or the root for fail
        std::uint64_t firstEnd = kNowhere; // one past the first occurrence, once found
        unsigned char ch = 0;
        bool terminal = false;
    };

public:
    // A node, and its place in the queue that links the nodes.
    static constexpr std::size_t kNodeBytes = sizeof(Node) + sizeof(std::uint32_t);

private:

    bool current(std::uint32_t u) const
    {
        return m_nodes[u].firstEnd != kNowhere && m_nodes[u].firstEnd <= m_trustedUpTo;
    }

    std::uint32_t child(std::uint32_t u, unsigned char c) const
    {
        if (u == 0)
            return m_rootChild[c];
        for (std::uint32_t v = m_nodes[u].child; v; v = m_nodes[v].sibling)
            if (m_nodes[v].ch == c)
                return v;
        return 0;
    }

    std::uint32_t step(std::uint32_t u, unsigned char c) const
    {
        for (;;) {
            if (const std::uint32_t v = child(u, c))
                return v;
            if (u == 0)
                return 0;
            u = m_nodes[u].fail;
        }
    }

    // Reads the header from `from` to its end, or until every name is
    // found. A name's first find is its first occurrence, and the names it
    // ends with are found there too, so a name found before means all
    // further along its chain were as well.
    void scan(const GapText& header, std::size_t from)
    {
        std::uint32_t u = 0;
        header.each(from, [&](std::size_t i, char c) {
            u = step(u, static_cast<unsigned char>(c));
            for (std::uint32_t w = m_nodes[u].terminal ? u : m_nodes[u].dict;
                 w && m_nodes[w].firstEnd == kNowhere; w = m_nodes[w].dict) {
                m_nodes[w].firstEnd = i + 1;
                --m_unknown;
            }
            return m_unknown > 0;
        });
        m_trustedUpTo = kNowhere;
    }

    std::vector<Node> m_nodes;
    std::array<std::uint32_t, 256> m_rootChild{};
    std::vector<std::uint32_t> m_queue;
    std::size_t m_maxDepth = 0, m_terminals = 0, m_unknown = 0;
    // Finds that end at or before this are current; kNowhere: all are, and
    // a name not found does not occur.
    std::uint64_t m_trustedUpTo = kNowhere;
};

// Renames the occurrence at p (0-based) when it ends the header or a blank
// follows it; returns whether it did.
bool renameAt(GapText& header, std::size_t p, std::string_view oldName, std::string_view newName)
{
    const std::size_t after = p + oldName.size();
    if (after != header.size() && header.at(after) != ' ')
        return false;
    header.replace(p, oldName.size(), newName);
    return true;
}

// A pair of the batch: its new name follows the old one after the "=".
struct BatchPair {
    std::string_view oldName;
    std::uint32_t newLength, node;
    std::string_view newName() const { return {oldName.data() + oldName.size() + 1, newLength}; }
};

} // namespace

bool applyExchangePairs(std::string& text, const ExchangeFile& file)
{
    bool lengthChanged = false;
    GapText header(text);
    // A batch has at most as many nodes as the header has bytes (or 256), so
    // the passes over the header add up to about the size of the names, and
    // looking again after a rename costs about a pass too. Its nodes and
    // pairs take at most half the file's size, which needs some 80 passes
    // at the very worst.
    const std::size_t memoryCap = std::max<std::size_t>(1u << 20, file.text().size() / 2);
    FirstOccurrences finder;
    std::vector<BatchPair> batch;
    // Reserved, not grown: doubling would take twice what is used, while
    // pages reserved and never touched take nothing.
    finder.reserve(memoryCap / FirstOccurrences::kNodeBytes + 1);
    batch.reserve(memoryCap / sizeof(BatchPair) + 1);
    std::size_t at = 0;
    while (at < file.text().size()) {
        const std::size_t nodeCap = std::max<std::size_t>(header.size(), 256);
        std::optional<ExchangePair> alone; // a name too long for any batch
        batch.clear();
        finder.clear();
        at = file.forEachPair(at, [&](std::string_view o, std::string_view n) {
            const std::size_t nodes = finder.nodeCount() + o.size();
            if (nodes > nodeCap || n.size() > UINT32_MAX
                || nodes * FirstOccurrences::kNodeBytes + (batch.size() + 1) * sizeof(BatchPair) > memoryCap) {
                if (batch.empty())
                    alone = ExchangePair{o, n};
                return false;
            }
            lengthChanged = lengthChanged || o.size() != n.size();
            if (!o.empty()) // an empty name is never found
                batch.push_back({o, static_cast<std::uint32_t>(n.size()), finder.add(o)});
            return true;
        });
        if (alone) {
            // One search, linear in the header and the name, needs no table.
            lengthChanged = lengthChanged || alone->first.size() != alone->second.size();
            at = exchange_detail::lineAt(file.text(), at).next;
            const std::string_view whole = header.whole();
            const void* hit = ::memmem(whole.data(), whole.size(), alone->first.data(), alone->first.size());
            if (hit)
                renameAt(header, static_cast<std::size_t>(static_cast<const char*>(hit) - whole.data()),
                         alone->first, alone->second);
            continue;
        }
        if (batch.empty())
            continue;
        finder.start(header);
        for (const auto& b : batch) {
            const std::uint64_t p = finder.first(b.node, b.oldName.size(), header);
            if (p != kNowhere && renameAt(header, static_cast<std::size_t>(p), b.oldName, b.newName()))
                finder.changedFrom(static_cast<std::size_t>(p));
        }
    }
    return lengthChanged;
}

} // namespace rastolin
