#include "core/WorkList.h"

#include "core/Errors.h"
#include "core/LineReader.h"
#include "core/LineScan.h"
#include "core/ReportFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rastolin {

namespace {

constexpr std::size_t kFirstBlock = 64 * 1024;
std::size_t kMaxBlock = 64 * 1024 * 1024; // smaller only in tests
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

} // namespace

// Large blocks come straight from mmap with transparent huge pages, which
// saves most of the page faults of filling a gigabyte; small ones from new.
struct WorkList::Block {
    char* base = nullptr;
    std::size_t cap = 0;
    std::size_t used = 0;
    bool mapped = false;
    std::size_t shown = 0; // the bytes the latest snapshot may see

    std::string owned; // a long line taken over whole

    explicit Block(std::string&& line) : owned(std::move(line))
    {
        base = owned.data();
        cap = used = owned.size();
    }

    explicit Block(std::size_t capacity)
    {
        if (capacity >= kHugePage) {
            cap = (capacity + kHugePage - 1) / kHugePage * kHugePage;
            void* p = ::mmap(nullptr, cap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            ::madvise(p, cap, MADV_HUGEPAGE);
            base = static_cast<char*>(p);
            mapped = true;
        } else {
            cap = capacity;
            base = new char[cap];
        }
    }
    ~Block()
    {
        if (mapped)
            ::munmap(base, cap);
        else if (owned.empty())
            delete[] base;
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
};

WorkList::WorkList() = default;
WorkList::~WorkList() = default;
WorkList::WorkList(WorkList&&) noexcept = default;
WorkList& WorkList::operator=(WorkList&&) noexcept = default;

WorkList::WorkList(const Lines& lines) { assign(lines); }

WorkList::Block& WorkList::newBlock(std::size_t capacity)
{
    m_blocks.push_back(std::make_shared<Block>(capacity));
    return *m_blocks.back();
}

namespace {

using Ranges = std::vector<std::pair<const char*, const char*>>;

bool inRanges(const Ranges& r, const char* p)
{
    auto it = std::upper_bound(r.begin(), r.end(), p, [](const char* q, const auto& x) { return q < x.first; });
    return it != r.begin() && p < (it - 1)->second;
}

} // namespace

WorkList::Snapshot WorkList::snapshot() const
{
    Snapshot s;
    snapshot(s);
    return s;
}

void WorkList::snapshot(Snapshot& into) const
{
    into.m_blocks.clear();
    into.m_lines.assign(m_lines.begin(), m_lines.end());
    for (const auto& b : m_blocks) {
        b->shown = b->used;
        into.m_blocks.push_back(b);
    }
    m_sharedStale = true;
}

const Ranges& WorkList::sharedRanges()
{
    if (m_sharedStale) {
        m_shared.clear();
        for (const auto& b : m_blocks)
            if (b.use_count() > 1 && b->shown > 0)
                m_shared.emplace_back(b->base, b->base + b->shown);
        std::sort(m_shared.begin(), m_shared.end());
        m_sharedStale = false;
    }
    return m_shared;
}

char* WorkList::mutableData(std::size_t i)
{
    ++m_revision;
    Span& s = m_lines.at(i);
    if (s.n && !sharedRanges().empty() && inRanges(m_shared, s.p))
        s.p = store({s.p, s.n});
    return s.p;
}

void WorkList::unshare()
{
    Ranges whole; // all of each shared block, the free end too
    for (const auto& b : m_blocks)
        if (b.use_count() > 1)
            whole.emplace_back(b->base, b->base + b->cap);
    if (whole.empty())
        return;
    std::sort(whole.begin(), whole.end());
    ++m_revision;
    m_spareLines = std::vector<Span>(); // as in rewriteAll: both texts are held here
    // The copies start a block of their own, so that none lands in the free
    // end of a shared one and every shared block can go.
    newBlock(kFirstBlock);
    for (auto& s : m_lines)
        if (s.n && inRanges(whole, s.p))
            s.p = store({s.p, s.n});
    m_blocks.erase(std::remove_if(m_blocks.begin(), m_blocks.end(),
                                  [&](const auto& b) { return inRanges(whole, b->base); }),
                   m_blocks.end());
    m_sharedStale = true;
}

char* WorkList::allocate(std::size_t n)
{
    if ((m_blocks.empty() || m_blocks.back()->cap - m_blocks.back()->used < n) && !m_spare.empty()
        && m_spare.back()->cap >= n) {
        m_spare.back()->used = m_spare.back()->shown = 0;
        m_blocks.push_back(std::move(m_spare.back()));
        m_spare.pop_back();
    }
    if (m_blocks.empty() || m_blocks.back()->cap - m_blocks.back()->used < n) {
        // Blocks double up to the largest size, so small lists stay small.
        const std::size_t last = m_blocks.empty() ? kFirstBlock / 2 : m_blocks.back()->cap;
        newBlock(std::max(n, std::min(last * 2, std::max(kMaxBlock, kFirstBlock))));
    }
    Block& b = *m_blocks.back();
    char* p = b.base + b.used;
    b.used += n;
    return p;
}

char* WorkList::store(std::string_view line)
{
    if (line.size() > std::numeric_limits<std::uint32_t>::max())
        throw Error("Eine Zeile ist länger als 4 GB; so lange Zeilen kann Rastolin nicht verarbeiten.");
    // Empty lines still get a real address: byte functions may not be handed null.
    static char empty[1];
    if (line.empty())
        return empty;
    char* p = allocate(line.size());
    std::memcpy(p, line.data(), line.size());
    return p;
}

WorkList::Lines WorkList::lines() const
{
    Lines out;
    out.reserve(m_lines.size());
    for (const auto& s : m_lines)
        out.emplace_back(s.p, s.n);
    return out;
}

void WorkList::put(std::size_t i, std::string_view line)
{
    ++m_revision;
    Span& s = m_lines.at(i);
    s = {store(line), static_cast<std::uint32_t>(line.size())};
}

void WorkList::insert(std::size_t i, std::string_view line)
{
    ++m_revision;
    const Span s{store(line), static_cast<std::uint32_t>(line.size())};
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(std::min(i, m_lines.size())), s);
}

void WorkList::eraseRange(std::size_t first, std::size_t last)
{
    ++m_revision;
    last = std::min(last, m_lines.size());
    if (first >= last)
        return;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(first),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(last));
}

void WorkList::append(std::string_view line)
{
    ++m_revision;
    m_lines.push_back({store(line), static_cast<std::uint32_t>(line.size())});
}

void WorkList::assign(const Lines& lines)
{
    clear();
    m_lines.reserve(lines.size());
    for (const auto& l : lines)
        append(l);
}

void WorkList::clear()
{
    ++m_revision;
    m_lines.clear();
    m_spareLines = std::vector<Span>();
    m_blocks.clear();
    m_spare.clear();
    m_sharedStale = true;
}

void WorkList::dropFront(std::size_t i, std::size_t n)
{
    ++m_revision;
    Span& s = m_lines.at(i);
    n = std::min<std::size_t>(n, s.n);
    s.p += n;
    s.n -= static_cast<std::uint32_t>(n);
}

WorkList::Rebuilder::Rebuilder(WorkList& list) : m_list(list)
{
    // The line order of the last rebuild is reused: fresh pages for tens of
    // millions of spans cost the kernel a clearing each.
    m_lines = std::move(list.m_spareLines);
    m_lines.clear();
    for (const auto& b : list.m_blocks)
        m_ranges.emplace_back(b->base, b->base + b->cap);
    std::sort(m_ranges.begin(), m_ranges.end());
}

void WorkList::Rebuilder::add(std::string_view line)
{
    const Span s = spanOf(line);
    // Stages hand on at most the lines they were given, nearly always: the
    // new order then takes the place of lines already read, and no second
    // table of tens of millions of lines is needed.
    if (!m_diverged) {
        if (m_out < m_read) {
            m_list.m_lines[m_out++] = s;
            return;
        }
        m_lines.reserve(m_list.m_lines.size() + 1);
        m_lines.assign(m_list.m_lines.begin(), m_list.m_lines.begin() + static_cast<std::ptrdiff_t>(m_out));
        m_diverged = true;
    }
    m_lines.push_back(s);
}

WorkList::Span WorkList::Rebuilder::spanOf(std::string_view line)
{
    const char* p = line.data();
    const auto n = static_cast<std::uint32_t>(line.size());
    auto inside = [&](std::size_t k) { return p >= m_ranges[k].first && p + line.size() <= m_ranges[k].second; };
    // Lines come mostly in text order, so the block of the last one is the
    // best first guess.
    if (!line.empty() && !m_ranges.empty()) {
        if (m_hint < m_ranges.size() && inside(m_hint))
            return {const_cast<char*>(p), n};
        auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), p,
                                   [](const char* q, const auto& r) { return q < r.first; });
        if (it != m_ranges.begin()) {
            const std::size_t k = static_cast<std::size_t>(it - m_ranges.begin()) - 1;
            if (inside(k)) {
                m_hint = k;
                return {const_cast<char*>(p), n};
            }
        }
    }
    return {m_list.store(line), n};
}

void WorkList::Rebuilder::commit()
{
    ++m_list.m_revision;
    if (!m_diverged) {
        m_list.m_lines.resize(m_out);
        m_list.m_spareLines = std::move(m_lines);
        return;
    }
    m_list.m_spareLines = std::move(m_list.m_lines);
    m_list.m_lines = std::move(m_lines);
    m_lines.clear();
}

void WorkList::truncate(std::size_t i, std::size_t n)
{
    ++m_revision;
    Span& s = m_lines.at(i);
    s.n = static_cast<std::uint32_t>(std::min<std::size_t>(n, s.n));
}

void WorkList::rewriteAll(const std::function<void(std::size_t, std::string_view, std::string& out)>& make)
{
    constexpr std::size_t kTakeOver = 1 << 20;
    ++m_revision;
    // The old and the new text may both be held here, when the memo shows
    // the old: a spare line table would only add to that peak.
    m_spareLines = std::vector<Span>(); // "= {}" would keep the capacity
    // Which old block each line lives in, and the last line that uses it.
    const std::size_t oldCount = m_blocks.size();
    std::vector<std::size_t> byBase(oldCount);
    for (std::size_t b = 0; b < oldCount; ++b)
        byBase[b] = b;
    std::sort(byBase.begin(), byBase.end(),
              [&](std::size_t a, std::size_t b) { return m_blocks[a]->base < m_blocks[b]->base; });
    constexpr std::size_t kUnused = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> lastUser(oldCount, kUnused);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const char* p = m_lines[i].p;
        if (m_lines[i].n == 0)
            continue;
        auto it = std::upper_bound(byBase.begin(), byBase.end(), p,
                                   [&](const char* q, std::size_t b) { return q < m_blocks[b]->base; });
        if (it == byBase.begin())
            continue;
        const std::size_t b = *(it - 1);
        if (p < m_blocks[b]->base + m_blocks[b]->cap)
            lastUser[b] = i;
    }
    std::vector<std::size_t> releaseOrder(byBase);
    std::sort(releaseOrder.begin(), releaseOrder.end(), [&](std::size_t a, std::size_t b) {
        return lastUser[a] + 1 < lastUser[b] + 1; // unused blocks (kUnused + 1 == 0) first
    });
    std::size_t next = 0;
    auto release = [&](std::size_t b) {
        if (m_blocks[b]->mapped && m_blocks[b].use_count() == 1)
            m_spare.push_back(std::move(m_blocks[b]));
        else
            m_blocks[b].reset();
    };
    while (next < releaseOrder.size() && lastUser[releaseOrder[next]] == kUnused)
        release(releaseOrder[next++]);

    // New lines go to fresh blocks only, so old ones can be given back.
    newBlock(kFirstBlock);
    std::string row;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        row.clear();
        make(i, std::string_view(m_lines[i].p, m_lines[i].n), row);
        if (row.size() >= kTakeOver && row.size() <= std::numeric_limits<std::uint32_t>::max()) {
            // Placed before the current block, so small lines keep filling that one.
            auto block = std::make_shared<Block>(std::move(row));
            m_lines[i] = {block->base, static_cast<std::uint32_t>(block->used)};
            m_blocks.insert(m_blocks.end() - 1, std::move(block));
            row = std::string();
        } else {
            m_lines[i] = {store(row), static_cast<std::uint32_t>(row.size())};
        }
        while (next < releaseOrder.size() && lastUser[releaseOrder[next]] <= i)
            release(releaseOrder[next++]);
    }
    while (next < releaseOrder.size())
        release(releaseOrder[next++]);
    m_spare.clear();
    m_blocks.erase(std::remove(m_blocks.begin(), m_blocks.end(), nullptr), m_blocks.end());
    m_sharedStale = true;
}

std::string WorkList::text() const
{
    std::size_t total = 0;
    for (const auto& s : m_lines)
        total += s.n + 2;
    std::string t;
    t.reserve(total);
    for (const auto& s : m_lines) {
        t.append(s.p, s.n);
        t += "\r\n";
    }
    return t;
}

void WorkList::setText(std::string_view text)
{
    const auto nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    Lines lines;
    appendSplitLines(lines, text);
    assign(lines);
}

void appendSplitLines(WorkList::Lines& out, std::string_view text)
{
    scanLines(text.data(), 0, text.size(), true,
              [&](std::size_t b, std::size_t e) { out.emplace_back(text.data() + b, e - b); });
}

void WorkList::loadFile(const std::string& path)
{
    ReportFile f(path);
    ++m_revision;
    if (f.size() > 0)
        m_lines.reserve(m_lines.size() + f.size() / 64);

    // The file is read straight into blocks; lines are views of them. A line
    // cut by the end of a block moves to the start of the next one.
    const std::size_t firstCap = f.size() > 0 ? std::min<std::size_t>(f.size() + 1, kMaxBlock) : kFirstBlock;
    Block* b = &newBlock(firstCap);
    auto room = [&](std::size_t& start, std::size_t& used, std::uint64_t lineNumber) {
        if (used == b->cap) {
            // A line longer than memory allows ends here, before the block
            // that would hold it is asked for.
            const std::size_t partial = used - start;
            checkLineLength(partial * 2, lineNumber);
            Block& nb = newBlock(std::max(kMaxBlock, partial * 2));
            std::memcpy(nb.base, b->base + start, partial);
            b->used = start;
            if (start == 0) // the old block held only this line's start
                m_blocks.erase(m_blocks.end() - 2);
            b = &nb;
            start = 0;
            used = partial;
        }
        return ReadRoom{b->base, b->cap - used};
    };
    LineReader reader;
    reader.readSource(
        room, [&](char* p, std::size_t n) { return f.readText(p, n); },
        [&](char* p, std::size_t n) { m_lines.push_back({p, static_cast<std::uint32_t>(n)}); }, [] {});
    b->used = reader.used();
}

void WorkList::absorb(WorkList&& other)
{
    ++m_revision;
    m_lines.insert(m_lines.end(), other.m_lines.begin(), other.m_lines.end());
    for (auto& b : other.m_blocks)
        m_blocks.push_back(std::move(b));
    m_sharedStale = true; // the other list's blocks may be on show
    other.clear();
}

namespace faults {
void setMaxBlockSize(std::size_t bytes) { kMaxBlock = bytes ? bytes : 64 * 1024 * 1024; }
} // namespace faults

WorkList loadReport(const std::string& path)
{
    WorkList w;
    w.loadFile(path);
    return w;
}

} // namespace rastolin
