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
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include <new>

#include <sys/mman.h>
#include <unistd.h>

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

constexpr std::size_t kNowhere = std::numeric_limits<std::size_t>::max();
constexpr std::uint32_t kNoBlock = std::numeric_limits<std::uint32_t>::max();

// The root of n, rounded up.
std::size_t rootOf(std::size_t n)
{
    std::size_t r = static_cast<std::size_t>(std::sqrt(static_cast<double>(n)));
    while (r * r < n)
        ++r;
    while (r > 0 && (r - 1) * (r - 1) >= n)
        --r;
    return r;
}

// New names up to this length go into a block in one piece.
constexpr std::size_t kHugeName = std::numeric_limits<std::uint32_t>::max() / 2;
std::size_t g_hugeName = kHugeName;
std::size_t g_batchBytes = 0; // 0: half the file, at least a megabyte

// The header as it is renamed, in blocks of 2 KB (an eighth of the root of
// its length beyond 256 MB) with a tree of their lengths, so that cutting a
// block costs few bytes moved per byte added: a rename anywhere moves the
// bytes of one block, so renames far apart in turn cost no more than
// renames side by side. A block keeps its bytes where the header had them
// until it outgrows that room, so the header is not held twice; then in an
// arena of its own mapping, not the heap, whose pages can be given back
// when the header is put together (freed heap pieces of a few KB between
// live ones never go back to the system). Marks stick
// to a byte and move with it; a mark whose byte a rename replaces is handed
// back.
class BlockText {
public:
    explicit BlockText(std::string& text) : m_text(text), m_size(text.size())
    {
        m_blockSize = std::max<std::size_t>(2048, rootOf(text.size()) / 8);
        for (std::size_t at = 0; at < text.size() || m_blocks.empty(); at += m_blockSize) {
            m_blocks.emplace_back();
            Block& b = m_blocks.back();
            b.slot = at;
            b.room = b.length = static_cast<std::uint32_t>(std::min(m_blockSize, text.size() - at));
        }
        m_order.resize(m_blocks.size());
        for (std::uint32_t i = 0; i < m_order.size(); ++i)
            m_order[i] = i;
        m_firstBlocks = m_blocks.size();
        reindex();
    }
    BlockText(const BlockText&) = delete;
    BlockText& operator=(const BlockText&) = delete;
    ~BlockText() { dropArena(); }

    // Puts the text together where it was, when it fits there: blocks that
    // move to the left first, from the left, then those that move to the
    // right, from the right, so that none overwrites bytes still to be
    // moved; blocks that outgrew their room last.
    void finish()
    {
        if (m_size > m_text.size()) {
            // Grown: into a buffer of just the size (the string's own growth
            // would double it). What has been copied is given back as it
            // goes, the header's own pages behind the last block copied out
            // of them and the arena below the lowest block still to come,
            // so that the header is not held twice at the end.
            std::vector<std::size_t> lowestAhead(m_order.size() + 1, m_arenaTop);
            for (std::size_t i = m_order.size(); i-- > 0;) {
                const Block& b = m_blocks[m_order[i]];
                lowestAhead[i] = b.owned ? std::min(lowestAhead[i + 1], b.at) : lowestAhead[i + 1];
            }
            std::string out;
            out.reserve(m_size);
            std::size_t released = 0, arenaReleased = 0;
            for (std::size_t i = 0; i < m_order.size(); ++i) {
                const Block& b = m_blocks[m_order[i]];
                out.append(data(b), b.length);
                if (b.owned) {
                    if (lowestAhead[i + 1] - arenaReleased >= (1u << 20))
                        arenaReleased = releasePages(m_arena, arenaReleased, lowestAhead[i + 1]);
                    continue;
                }
                // Blocks of the header's own come in the order of their
                // rooms, and those that outgrew theirs left them: all
                // before this one's end is copied.
                if (b.slot + b.room - released >= (1u << 20))
                    released = release(released, b.slot + b.room);
            }
            dropArena();
            m_text.swap(out);
            return;
        }
        char* base = m_text.data();
        std::vector<std::size_t> to(m_order.size());
        for (std::size_t i = 0, at = 0; i < m_order.size(); at += m_blocks[m_order[i]].length, ++i)
            to[i] = at;
        for (std::size_t i = 0; i < m_order.size(); ++i)
            if (const Block& b = m_blocks[m_order[i]]; !b.owned && to[i] <= b.slot)
                std::memmove(base + to[i], base + b.slot, b.length);
        for (std::size_t i = m_order.size(); i-- > 0;)
            if (const Block& b = m_blocks[m_order[i]]; !b.owned && to[i] > b.slot)
                std::memmove(base + to[i], base + b.slot, b.length);
        for (std::size_t i = 0; i < m_order.size(); ++i)
            if (const Block& b = m_blocks[m_order[i]]; b.owned)
                std::memcpy(base + to[i], data(b), b.length);
        dropArena();
        m_text.resize(m_size);
    }

    std::size_t size() const { return m_size; }

    // The bytes from i on, block by block, until f(i, c) returns false.
    template <class F>
    void each(std::size_t i, F f) const
    {
        if (i >= m_size)
            return;
        auto [idx, off] = locate(i);
        for (; idx < m_order.size(); ++idx, off = 0) {
            const Block& b = m_blocks[m_order[idx]];
            const char* d = data(b);
            for (; off < b.length; ++off, ++i)
                if (!f(i, d[off]))
                    return;
        }
    }

    // Reads the bytes from i on one after the other.
    class Reader {
    public:
        Reader(const BlockText& t, std::size_t i) : m_t(t)
        {
            const auto p = t.locate(i);
            m_idx = p.idx;
            m_off = p.off;
        }
        char next()
        {
            while (m_off >= m_t.m_blocks[m_t.m_order[m_idx]].length) {
                ++m_idx;
                m_off = 0;
            }
            const Block& b = m_t.m_blocks[m_t.m_order[m_idx]];
            return m_t.data(b)[m_off++];
        }

    private:
        const BlockText& m_t;
        std::size_t m_idx, m_off;
    };

    char at(std::size_t i) const
    {
        const auto [idx, off] = locate(i);
        return data(m_blocks[m_order[idx]])[off];
    }

    bool matches(std::size_t i, std::string_view s) const
    {
        if (i > m_size || s.size() > m_size - i)
            return false;
        std::size_t k = 0;
        each(i, [&](std::size_t, char c) { return k < s.size() && c == s[k] && ++k < s.size(); });
        return k == s.size();
    }

    void resetMarks(std::size_t count)
    {
        for (auto& b : m_blocks)
            b.marks.clear();
        m_marks.assign(count, Mark{});
    }
    bool hasMark(std::uint32_t id) const { return m_marks[id].block != kNoBlock; }
    std::size_t markAt(std::uint32_t id) const
    {
        const Mark& m = m_marks[id];
        return prefix(m_index[m.block]) + m.off;
    }
    // pos < size.
    void setMark(std::uint32_t id, std::size_t pos)
    {
        dropMark(id);
        const auto [idx, off] = locate(pos);
        Block& b = m_blocks[m_order[idx]];
        m_marks[id] = {m_order[idx], static_cast<std::uint32_t>(off), static_cast<std::uint32_t>(b.marks.size())};
        b.marks.push_back(id);
    }
    void dropMark(std::uint32_t id)
    {
        Mark& m = m_marks[id];
        if (m.block == kNoBlock)
            return;
        auto& list = m_blocks[m.block].marks;
        list[m.slot] = list.back();
        m_marks[list[m.slot]].slot = m.slot;
        list.pop_back();
        m.block = kNoBlock;
    }

    // Replaces [p, p + n) by `with`; returns the marks that stood on the
    // replaced bytes, now dropped.
    const std::vector<std::uint32_t>& replace(std::size_t p, std::size_t n, std::string_view with)
    {
        m_dropped.clear();
        const auto [first, off] = locate(p);
        Block& b = m_blocks[m_order[first]];
        // The new bytes, or the seam, lie in this block or at its end.
        if (!b.changed) {
            b.changed = true;
            m_changed.push_back(m_order[first]);
        }
        if (!b.owned && off + n <= b.length && b.length - n + with.size() <= b.room) {
            // Within one block and its room: the bytes behind move once.
            char* d = data(b);
            std::memmove(d + off + with.size(), d + off + n, b.length - off - n);
            std::memcpy(d + off, with.data(), with.size());
            b.length = static_cast<std::uint32_t>(b.length - n + with.size());
            settleMarks(b, off, n, with.size());
            add(first, static_cast<std::ptrdiff_t>(with.size()) - static_cast<std::ptrdiff_t>(n));
            m_size = m_size - n + with.size();
            return m_dropped;
        }
        std::size_t left = n;
        for (std::size_t idx = first, from = off; left > 0; ++idx, from = 0) {
            const std::size_t k = std::min<std::size_t>(left, m_blocks[m_order[idx]].length - from);
            erase(idx, from, k);
            left -= k;
        }
        insert(first, off, with);
        m_size = m_size - n + with.size();
        if (m_blocks[m_order[first]].length > 2 * m_blockSize)
            split(first);
        return m_dropped;
    }

    // Per mark: its place, and its entry in the list of its block.
    static constexpr std::size_t kMarkBytes = sizeof(std::uint32_t) * 4;

    // The blocks renames changed since forgetChanges(), by id, and where
    // one is now: [start, start + length).
    const std::vector<std::uint32_t>& changed() const { return m_changed; }
    void forgetChanges()
    {
        for (const std::uint32_t id : m_changed)
            m_blocks[id].changed = false;
        m_changed.clear();
    }
    std::size_t blockStart(std::uint32_t id) const { return prefix(m_index[id]); }
    std::size_t blockLength(std::uint32_t id) const { return m_blocks[id].length; }
    std::size_t blockSize() const { return m_blockSize; }

private:
    struct Block {
        std::size_t slot = 0;                     // where its bytes are in the text, unless owned
        std::uint32_t room = 0, length = 0;
        bool owned = false;
        bool changed = false;                     // in m_changed
        std::size_t at = 0, capacity = 0;         // its place in the arena once it outgrew the room
        std::vector<std::uint32_t> marks;
    };
    struct Mark {
        std::uint32_t block = kNoBlock, off = 0, slot = 0;
    };

    const char* data(const Block& b) const { return b.owned ? m_arena + b.at : m_text.data() + b.slot; }
    char* data(Block& b) { return b.owned ? m_arena + b.at : m_text.data() + b.slot; }

    struct Place {
        std::size_t idx, off;
    };
    // The block (in text order) that holds byte pos, pos < size; the end of
    // the last block for pos == size.
    Place locate(std::size_t pos) const
    {
        std::size_t k = 0;
        for (std::size_t step = m_top; step; step >>= 1)
            if (k + step <= m_order.size() && m_tree[k + step] <= pos) {
                k += step;
                pos -= m_tree[k];
            }
        if (k == m_order.size())
            return {k - 1, m_blocks[m_order[k - 1]].length + pos};
        return {k, pos};
    }
    std::size_t prefix(std::size_t idx) const
    {
        std::size_t s = 0;
        for (; idx; idx &= idx - 1)
            s += m_tree[idx];
        return s;
    }
    void add(std::size_t idx, std::ptrdiff_t d)
    {
        for (++idx; idx <= m_order.size(); idx += idx & (0 - idx))
            m_tree[idx] += static_cast<std::size_t>(d);
    }

    // The header's own bytes that no block uses any more are handed back to
    // the system a page at a time: with every block renamed, the header
    // would otherwise be held twice. A page is free once every block of the
    // header's own that touches it has moved out; with blocks of at least
    // 2 KB, the pages at either end of a block's room touch few more.
    void releaseRoom(std::uint32_t id)
    {
        if (id >= m_firstBlocks)
            return;
        const Block& b = m_blocks[id];
        std::size_t from = pageStart(b.slot), to = pageEnd(b.slot + b.room);
        for (std::size_t j = id; j-- > 0 && m_blocks[j].slot + m_blocks[j].room > from;)
            if (!m_blocks[j].owned)
                from = b.slot;
        for (std::size_t j = id + 1; j < m_firstBlocks && m_blocks[j].slot < to; ++j)
            if (!m_blocks[j].owned)
                to = b.slot + b.room;
        release(from, to);
    }
    static std::size_t pageSize()
    {
        static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        return size;
    }
    // Offsets in the header's own bytes: where the page of byte at starts
    // (0 for the first, which it shares with what lies before), and where
    // the page of byte at - 1 ends (the text's end for the last).
    std::size_t pageStart(std::size_t at) const
    {
        const auto base = reinterpret_cast<std::uintptr_t>(m_text.data());
        const std::uintptr_t page = (base + at) & ~std::uintptr_t(pageSize() - 1);
        return page > base ? page - base : 0;
    }
    std::size_t pageEnd(std::size_t at) const
    {
        const auto base = reinterpret_cast<std::uintptr_t>(m_text.data());
        const std::uintptr_t page = (base + at + pageSize() - 1) & ~std::uintptr_t(pageSize() - 1);
        return std::min<std::size_t>(page - base, m_text.size());
    }
    // Gives back the whole pages within the header's own bytes [from, to);
    // returns where the last of them ends (from, if none).
    std::size_t release(std::size_t from, std::size_t to) { return releasePages(m_text.data(), from, to); }
    static std::size_t releasePages(char* bytes, std::size_t from, std::size_t to)
    {
        const auto base = reinterpret_cast<std::uintptr_t>(bytes);
        const std::uintptr_t page = pageSize();
        const std::uintptr_t b = (base + from + page - 1) & ~(page - 1), e = (base + to) & ~(page - 1);
        if (b >= e)
            return from;
        ::madvise(reinterpret_cast<void*>(b), e - b, MADV_DONTNEED);
        return e - base;
    }

    void erase(std::size_t idx, std::size_t from, std::size_t k)
    {
        Block& b = m_blocks[m_order[idx]];
        char* d = data(b);
        std::memmove(d + from, d + from + k, b.length - from - k);
        b.length -= static_cast<std::uint32_t>(k);
        settleMarks(b, from, k, 0);
        add(idx, -static_cast<std::ptrdiff_t>(k));
    }

    // [from, from + n) of the block became `added` bytes: marks on the old
    // bytes are dropped, those behind them move.
    void settleMarks(Block& b, std::size_t from, std::size_t n, std::size_t added)
    {
        for (std::size_t i = 0; i < b.marks.size();) {
            const std::uint32_t id = b.marks[i];
            Mark& m = m_marks[id];
            if (m.off >= from + n) {
                m.off = static_cast<std::uint32_t>(m.off - n + added);
            } else if (m.off >= from) {
                dropMark(id);
                m_dropped.push_back(id);
                continue;
            }
            ++i;
        }
    }

    void insert(std::size_t idx, std::size_t off, std::string_view with)
    {
        const std::uint32_t id = m_order[idx];
        Block& b = m_blocks[id];
        // An eighth more, not twice: the block is cut long before it would
        // need many of these.
        if (!b.owned && b.length + with.size() > b.room) {
            const std::size_t at = claim(id, b.length + with.size() + m_blockSize / 8);
            std::memcpy(m_arena + at, data(b), b.length);
            b.owned = true;
            b.at = at;
            releaseRoom(id);
        } else if (b.owned && b.length + with.size() > b.capacity) {
            regrow(id, b.length + with.size() + m_blockSize / 8);
        }
        char* d = data(b);
        std::memmove(d + off + with.size(), d + off, b.length - off);
        std::memcpy(d + off, with.data(), with.size());
        b.length += static_cast<std::uint32_t>(with.size());
        for (const std::uint32_t id : b.marks)
            if (m_marks[id].off >= off)
                m_marks[id].off += static_cast<std::uint32_t>(with.size());
        add(idx, static_cast<std::ptrdiff_t>(with.size()));
    }

    // Blocks that outgrew their room are carved from one mapping, in the
    // order they are given their place. A block that regrows leaves a gap,
    // unless it is the last; the live blocks are slid together once the
    // gaps come to an eighth of them, so they cost at most that.
    std::size_t claim(std::uint32_t id, std::size_t capacity)
    {
        const std::size_t gaps = m_arenaTop - m_arenaLive;
        if (gaps > (64u << 10) && gaps > m_arenaLive / 8)
            compact();
        mapArena(m_arenaTop + capacity);
        const std::size_t at = m_arenaTop;
        m_arenaTop += capacity;
        m_arenaLive += capacity;
        m_arenaOrder.push_back({at, id});
        m_blocks[id].capacity = capacity;
        return at;
    }
    void regrow(std::uint32_t id, std::size_t capacity)
    {
        Block& b = m_blocks[id];
        if (b.at + b.capacity == m_arenaTop) {
            mapArena(b.at + capacity);
            m_arenaLive += capacity - b.capacity;
            m_arenaTop = b.at + capacity;
            b.capacity = capacity;
            return;
        }
        const std::size_t had = b.capacity;
        const std::size_t at = claim(id, capacity); // may slide b
        std::memcpy(m_arena + at, m_arena + b.at, b.length);
        b.at = at;
        m_arenaLive -= had;
    }
    // A block's place in the arena that is no longer its own is a gap.
    void compact()
    {
        std::size_t top = 0, kept = 0;
        for (const ArenaPlace& p : m_arenaOrder) {
            Block& b = m_blocks[p.id];
            if (!b.owned || b.at != p.at)
                continue;
            std::memmove(m_arena + top, m_arena + b.at, b.length);
            b.at = top;
            m_arenaOrder[kept++] = {top, p.id};
            top += b.capacity;
        }
        m_arenaOrder.resize(kept);
        releasePages(m_arena, top, m_arenaTop);
        m_arenaTop = top;
    }
    // Address space only: pages are taken as they are written, and a
    // larger mapping moves without copying them.
    void mapArena(std::size_t size)
    {
        if (size <= m_arenaSize)
            return;
        const std::size_t want = std::max({size, 2 * m_arenaSize, std::size_t(1) << 20});
        const std::size_t bytes = (want + pageSize() - 1) & ~(pageSize() - 1);
        void* p = m_arena ? ::mremap(m_arena, m_arenaSize, bytes, MREMAP_MAYMOVE)
                          : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        m_arena = static_cast<char*>(p);
        m_arenaSize = bytes;
    }
    void dropArena()
    {
        if (m_arena)
            ::munmap(m_arena, m_arenaSize);
        m_arena = nullptr;
        m_arenaSize = m_arenaTop = m_arenaLive = 0;
        m_arenaOrder = {};
    }

    // Cuts an overfull block (one that outgrew its room) into blocks of the
    // usual size.
    void split(std::size_t idx)
    {
        const std::uint32_t id = m_order[idx];
        const std::size_t pieces = (m_blocks[id].length + m_blockSize - 1) / m_blockSize;
        std::vector<std::uint32_t> ids{id};
        for (std::size_t j = 1; j < pieces; ++j) {
            ids.push_back(static_cast<std::uint32_t>(m_blocks.size()));
            m_blocks.emplace_back();
            Block& piece = m_blocks.back();
            piece.owned = true;
            if (m_blocks[id].changed) {
                piece.changed = true;
                m_changed.push_back(ids.back());
            }
            const std::size_t length = std::min(m_blockSize, m_blocks[id].length - j * m_blockSize);
            const std::size_t at = claim(ids.back(), m_blockSize); // may slide the block cut
            m_blocks.back().at = at;
            m_blocks.back().length = static_cast<std::uint32_t>(length);
            std::memcpy(m_arena + at, m_arena + m_blocks[id].at + j * m_blockSize, length);
        }
        Block& b = m_blocks[id];
        std::vector<std::uint32_t> marks;
        marks.swap(b.marks);
        for (const std::uint32_t mid : marks) {
            Mark& m = m_marks[mid];
            const std::size_t j = m.off / m_blockSize;
            auto& list = m_blocks[ids[j]].marks;
            m = {ids[j], static_cast<std::uint32_t>(m.off - j * m_blockSize), static_cast<std::uint32_t>(list.size())};
            list.push_back(mid);
        }
        m_arenaLive -= b.capacity - m_blockSize; // the rest of its place is a gap
        b.capacity = m_blockSize;
        b.length = static_cast<std::uint32_t>(m_blockSize);
        m_order.insert(m_order.begin() + static_cast<std::ptrdiff_t>(idx) + 1, ids.begin() + 1, ids.end());
        reindex();
    }

    void reindex()
    {
        m_index.resize(m_blocks.size());
        m_tree.assign(m_order.size() + 1, 0);
        for (std::size_t i = 0; i < m_order.size(); ++i) {
            m_index[m_order[i]] = static_cast<std::uint32_t>(i);
            m_tree[i + 1] += m_blocks[m_order[i]].length;
            if (const std::size_t up = (i + 1) + ((i + 1) & (0 - (i + 1))); up <= m_order.size())
                m_tree[up] += m_tree[i + 1];
        }
        m_top = 1;
        while (m_top * 2 <= m_order.size())
            m_top *= 2;
    }

    std::string& m_text;
    std::vector<Block> m_blocks;         // by id
    std::vector<std::uint32_t> m_order;  // ids in text order
    std::vector<std::uint32_t> m_index;  // place in m_order by id
    std::vector<std::size_t> m_tree;     // lengths in text order, a Fenwick tree
    std::vector<Mark> m_marks;
    std::vector<std::uint32_t> m_dropped;
    std::vector<std::uint32_t> m_changed;
    std::size_t m_size, m_blockSize = 0, m_top = 1;
    std::size_t m_firstBlocks = 0; // the blocks the header was cut into, ids 0 on
    struct ArenaPlace {
        std::size_t at;
        std::uint32_t id;
    };
    char* m_arena = nullptr;
    std::size_t m_arenaSize = 0, m_arenaTop = 0, m_arenaLive = 0;
    std::vector<ArenaPlace> m_arenaOrder; // by place; a place its block has left is a gap
};

// Where a name first occurs from `from` on: a name of up to 8 bytes is
// compared as one word with the last 8 bytes read, a longer one by a
// rolling hash over the blocks and a check of each hit. No table, however
// long the name.
std::size_t findFrom(const BlockText& text, std::string_view name, std::size_t from)
{
    const std::size_t n = text.size();
    if (name.empty() || from > n || name.size() > n - from)
        return kNowhere;
    std::size_t found = kNowhere;
    if (name.size() <= 8) {
        const std::uint64_t mask = name.size() == 8 ? ~0ull : (1ull << (8 * name.size())) - 1;
        std::uint64_t want = 0, have = 0;
        for (const char c : name)
            want = want << 8 | static_cast<unsigned char>(c);
        text.each(from, [&](std::size_t i, char c) {
            have = have << 8 | static_cast<unsigned char>(c);
            if ((have & mask) != want || i + 1 - from < name.size())
                return true;
            found = i + 1 - name.size();
            return false;
        });
        return found;
    }
    constexpr std::uint64_t kMod = (1ull << 61) - 1;
    const auto mul = [](std::uint64_t a, std::uint64_t b) {
        const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
        const std::uint64_t s = static_cast<std::uint64_t>(r & kMod) + static_cast<std::uint64_t>(r >> 61);
        return s >= kMod ? s - kMod : s;
    };
    const std::uint64_t base = 1000003 + (reinterpret_cast<std::uintptr_t>(name.data()) & 0xffff);
    std::uint64_t want = 0, have = 0, top = 1;
    for (const char c : name) {
        want = (mul(want, base) + static_cast<unsigned char>(c) + 1) % kMod;
        top = mul(top, base);
    }
    BlockText::Reader outgoing(text, from); // the byte that leaves the window
    text.each(from, [&](std::size_t i, char c) {
        have = (mul(have, base) + static_cast<unsigned char>(c) + 1) % kMod;
        if (i + 1 - from > name.size())
            have = (have + kMod - mul(top, static_cast<unsigned char>(outgoing.next()) + 1)) % kMod;
        if (i + 1 - from >= name.size() && have == want && text.matches(i + 1 - name.size(), name)) {
            found = i + 1 - name.size();
            return false;
        }
        return true;
    });
    return found;
}

// The old names of a batch in one trie with Aho-Corasick links. Of each
// name it knows the first occurrence (mark F) and how far that is the only
// one: no other occurrence lies wholly before mark C (no C: none at all).
// A rename keeps both true by looking only around the bytes it changed:
// for short names at once, in a window of the longest of them; for longer
// ones when one of them is asked for next, around the blocks renames
// changed since, so that a long name does not widen the window of every
// rename.
class Names {
public:
    // Names up to this length are kept up to date at every rename.
    static constexpr std::size_t kShort = 64;

    std::size_t nodeCount() const { return m_nodes.size(); }
    void reserve(std::size_t nodes) { m_nodes.reserve(nodes); }

    void clear()
    {
        m_nodes.assign(1, Node{});
        m_rootChild.fill(0);
        m_maxShort = m_maxLong = 0;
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
                m_nodes[v].depth = m_nodes[u].depth + 1;
                m_nodes[v].sibling = m_nodes[u].child;
                m_nodes[u].child = v;
                if (u == 0)
                    m_rootChild[static_cast<unsigned char>(c)] = v;
            }
            u = v;
        }
        m_nodes[u].terminal = true;
        std::size_t& longest = name.size() > kShort ? m_maxLong : m_maxShort;
        longest = std::max(longest, name.size());
        return u;
    }

    // Links the trie, then finds every name's first and second occurrence.
    void start(BlockText& text)
    {
        std::vector<std::uint32_t> queue;
        queue.reserve(m_nodes.size());
        for (std::uint32_t v = m_nodes[0].child; v; v = m_nodes[v].sibling)
            queue.push_back(v);
        for (std::size_t i = 0; i < queue.size(); ++i) {
            const std::uint32_t u = queue[i];
            for (std::uint32_t v = m_nodes[u].child; v; v = m_nodes[v].sibling) {
                const std::uint32_t f = step(m_nodes[u].fail, m_nodes[v].ch);
                m_nodes[v].fail = f;
                m_nodes[v].dict = m_nodes[f].terminal ? f : m_nodes[f].dict;
                queue.push_back(v);
            }
        }
        queue = {};
        text.resetMarks(2 * m_nodes.size());
        text.forgetChanges();
        firstTwo(text, 0);
    }

    // 0-based start of the first occurrence of the name at node u, or kNowhere.
    std::size_t first(std::uint32_t u, std::string_view name, BlockText& text)
    {
        if (name.size() > kShort && !text.changed().empty())
            catchUp(text);
        const std::size_t limit = text.hasMark(limitMark(u)) ? text.markAt(limitMark(u)) : kNowhere;
        if (text.hasMark(firstMark(u))) {
            const std::size_t f = text.markAt(firstMark(u));
            if (f + name.size() <= limit && text.matches(f, name))
                return f;
            text.dropMark(firstMark(u)); // a rename took it apart
        }
        if (limit == kNowhere)
            return kNowhere;
        const std::size_t f = findFrom(text, name, limit >= name.size() ? limit + 1 - name.size() : 0);
        if (f == kNowhere) {
            text.dropMark(limitMark(u));
        } else {
            text.setMark(firstMark(u), f);
            setLimit(text, u, f + name.size());
        }
        return f;
    }

    // [p, p + oldLength) became [p, p + newLength): marks on the old bytes
    // are settled, then the short names that take in a new byte (or, for an
    // empty new name, the seam) are looked for around the change.
    void renamed(BlockText& text, const std::vector<std::uint32_t>& dropped, std::size_t p, std::size_t newLength)
    {
        for (const std::uint32_t id : dropped)
            if (id % 2 == 1)
                setLimit(text, id / 2, p + newLength); // a limit on them now stands after the new bytes
        if (m_maxLong == 0)
            text.forgetChanges();
        if (m_maxShort == 0)
            return;
        const std::size_t end = p + newLength;
        std::uint32_t u = 0;
        text.each(p >= m_maxShort ? p + 1 - m_maxShort : 0, [&](std::size_t i, char c) {
            u = step(u, static_cast<unsigned char>(c));
            if (i < p)
                return true;
            // Names of this length or less that end here lie wholly after the change.
            const std::size_t past = i + 1 > end ? i + 1 - end : 0;
            if (past >= m_maxShort || (past > 0 && m_nodes[u].depth <= past))
                return false;
            for (std::uint32_t w = m_nodes[u].terminal ? u : m_nodes[u].dict; w && m_nodes[w].depth > past;
                 w = m_nodes[w].dict)
                if (m_nodes[w].depth <= kShort)
                    found(text, w, i + 1 - m_nodes[w].depth);
            return true;
        });
    }

private:
    struct Node {
        std::uint32_t child = 0, sibling = 0, fail = 0, dict = 0; // 0: none, or the root for fail
        std::uint32_t depth = 0;
        unsigned char ch = 0;
        bool terminal = false;
        unsigned char seen = 0; // occurrences met by a pass, up to 2
    };

public:
    // A node, its place in the queue that links the nodes, and its marks.
    static constexpr std::size_t kNodeBytes = sizeof(Node) + sizeof(std::uint32_t) + 2 * BlockText::kMarkBytes;

private:
    static std::uint32_t firstMark(std::uint32_t u) { return 2 * u; }
    static std::uint32_t limitMark(std::uint32_t u) { return 2 * u + 1; }
    // A limit at the end of the header or beyond is no limit.
    static void setLimit(BlockText& text, std::uint32_t u, std::size_t at)
    {
        if (at < text.size())
            text.setMark(limitMark(u), at);
        else
            text.dropMark(limitMark(u));
    }

    // One pass over the header that sets the marks of the names longer
    // than `shorter` from their first and second occurrence; it ends when
    // all have both. A name seen twice means all it ends with were seen
    // twice as well.
    void firstTwo(BlockText& text, std::size_t shorter)
    {
        std::size_t names = 0;
        for (std::uint32_t u = 1; u < m_nodes.size(); ++u)
            if (m_nodes[u].terminal && m_nodes[u].depth > shorter) {
                m_nodes[u].seen = 0;
                text.dropMark(firstMark(u));
                text.dropMark(limitMark(u));
                ++names;
            }
        std::uint32_t u = 0;
        text.each(0, [&](std::size_t i, char c) {
            if (names == 0)
                return false;
            u = step(u, static_cast<unsigned char>(c));
            for (std::uint32_t w = m_nodes[u].terminal ? u : m_nodes[u].dict;
                 w && m_nodes[w].depth > shorter && m_nodes[w].seen < 2; w = m_nodes[w].dict) {
                if (m_nodes[w].seen++ == 0) {
                    text.setMark(firstMark(w), i + 1 - m_nodes[w].depth);
                } else {
                    text.setMark(limitMark(w), i);
                    --names;
                }
            }
            return true;
        });
    }

    // Brings the long names up to date with the blocks renames changed:
    // their occurrences that take in a byte of such a block (or the place
    // of an emptied one) lie in a window of the longest around it. When
    // the windows would add up to more than the header, one pass over it
    // does instead.
    void catchUp(BlockText& text)
    {
        const auto& changed = text.changed();
        if (changed.size() * (text.blockSize() + 2 * m_maxLong) > text.size()) {
            firstTwo(text, kShort);
        } else {
            for (const std::uint32_t id : changed) {
                const std::size_t b = text.blockStart(id), end = b + text.blockLength(id);
                std::uint32_t u = 0;
                text.each(b >= m_maxLong ? b + 1 - m_maxLong : 0, [&](std::size_t i, char c) {
                    u = step(u, static_cast<unsigned char>(c));
                    const std::size_t past = i + 1 > end ? i + 1 - end : 0;
                    if (past >= m_maxLong || (past > 0 && m_nodes[u].depth <= past))
                        return false;
                    for (std::uint32_t w = m_nodes[u].terminal ? u : m_nodes[u].dict; w && m_nodes[w].depth > kShort;
                         w = m_nodes[w].dict)
                        found(text, w, i + 1 - m_nodes[w].depth);
                    return true;
                });
            }
        }
        text.forgetChanges();
    }

    // An occurrence of the name at w starts at q: a new one, or one known
    // already (which changes nothing).
    void found(BlockText& text, std::uint32_t w, std::size_t q)
    {
        const std::size_t length = m_nodes[w].depth;
        const std::size_t limit = text.hasMark(limitMark(w)) ? text.markAt(limitMark(w)) : kNowhere;
        if (q + length > limit)
            return; // beyond what is known of this name
        if (!text.hasMark(firstMark(w))) {
            text.setMark(firstMark(w), q);
            return;
        }
        const std::size_t f = text.markAt(firstMark(w));
        if (q == f)
            return;
        // Two now: the first stays, the limit moves in front of the end of the other.
        setLimit(text, w, std::min(limit, std::max(f, q) + length - 1));
        if (q < f)
            text.setMark(firstMark(w), q);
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

    std::vector<Node> m_nodes;
    std::array<std::uint32_t, 256> m_rootChild{};
    std::size_t m_maxShort = 0, m_maxLong = 0;
};

// A pair of the batch: its new name follows the old one after the "=".
struct BatchPair {
    std::string_view oldName;
    std::uint32_t newLength, node; // node 0: a long name, looked for when its turn comes
    std::string_view newName() const { return {oldName.data() + oldName.size() + 1, newLength}; }
};

} // namespace

namespace faults {
void setExchangeNamePiece(std::size_t bytes) { g_hugeName = bytes ? bytes : kHugeName; }
void setExchangeBatchBytes(std::size_t bytes) { g_batchBytes = bytes; }
} // namespace faults

bool applyExchangePairs(std::string& headerText, const ExchangeFile& file)
{
    bool lengthChanged = false;
    BlockText header(headerText);
    // A batch has at most as many trie nodes as the header has bytes (or
    // 256), so its pass over the header is paid for by its names. Its nodes
    // and pairs take at most half the file's size, which needs some 120
    // passes at the very worst.
    const std::size_t memoryCap =
        g_batchBytes ? g_batchBytes : std::max<std::size_t>(1u << 20, file.text().size() / 2);
    Names names;
    std::vector<BatchPair> batch;
    // Reserved, not grown: doubling would take twice what is used, while
    // pages reserved and never touched take nothing.
    names.reserve(memoryCap / Names::kNodeBytes + 1);
    batch.reserve(memoryCap / sizeof(BatchPair) + 1);
    std::size_t at = 0;
    while (at < file.text().size()) {
        const std::size_t nodeCap = std::max<std::size_t>(header.size(), 256);
        // A name longer than the root of the header's length is searched for
        // alone when its turn comes: one pass, paid for by its length. The
        // others go into the trie, whose windows stay narrower than that.
        const std::size_t longName = std::max<std::size_t>(rootOf(header.size()), Names::kShort);
        std::optional<ExchangePair> huge; // a new name of gigabytes, applied on its own
        batch.clear();
        names.clear();
        at = file.forEachPair(at, [&](std::string_view o, std::string_view n) {
            const bool alone = o.size() > longName;
            const std::size_t nodes = names.nodeCount() + (alone ? 0 : o.size());
            if (n.size() > g_hugeName) {
                if (batch.empty())
                    huge = ExchangePair{o, n};
                return false;
            }
            // The first pair always: a batch that turned it down would never start.
            if (!batch.empty()
                && (nodes > nodeCap || nodes * Names::kNodeBytes + (batch.size() + 1) * sizeof(BatchPair) > memoryCap))
                return false;
            lengthChanged = lengthChanged || o.size() != n.size();
            if (!o.empty()) // an empty name is never found
                batch.push_back({o, static_cast<std::uint32_t>(n.size()), alone ? 0 : names.add(o)});
            return true;
        });
        if (huge) {
            at = exchange_detail::lineAt(file.text(), at).next;
            lengthChanged = lengthChanged || huge->first.size() != huge->second.size();
            const std::size_t p = findFrom(header, huge->first, 0);
            const std::size_t after = p + huge->first.size();
            if (p == kNowhere || (after != header.size() && header.at(after) != ' '))
                continue;
            // In pieces a block's length can hold.
            const std::string_view newName = huge->second;
            header.replace(p, huge->first.size(), newName.substr(0, g_hugeName));
            for (std::size_t done = g_hugeName; done < newName.size(); done += g_hugeName)
                header.replace(p + done, 0, newName.substr(done, g_hugeName));
            continue;
        }
        if (batch.empty())
            continue;
        names.start(header);
        for (const auto& b : batch) {
            const std::size_t p = b.node ? names.first(b.node, b.oldName, header) : findFrom(header, b.oldName, 0);
            if (p == kNowhere)
                continue;
            const std::size_t after = p + b.oldName.size();
            if (after != header.size() && header.at(after) != ' ')
                continue;
            const auto& dropped = header.replace(p, b.oldName.size(), b.newName());
            names.renamed(header, dropped, p, b.newLength);
        }
    }
    // Not held while the header is put together.
    std::vector<BatchPair>().swap(batch);
    names = Names();
    header.finish();
    return lengthChanged;
}

} // namespace rastolin
