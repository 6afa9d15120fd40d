#include "feed/SplitFeeder.h"

#include "core/LineScan.h"
#include "core/ReportFile.h"
#include "feed/StreamFeeder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace rastolin {

namespace {

// While the chain settles it is asked after every line; a chain that does not
// settle so soon is asked once a piece, so that it costs nothing per line.
constexpr std::size_t kAskEveryLine = 1024;

// Enough pieces under way that no thread waits for the next, few enough
// that memory stays a few pieces a thread.
constexpr std::size_t kPiecesPerThread = 2;

// A piece this many times the usual size, and at least this large, holds a
// long line.
constexpr std::size_t kLongPiece = 4;
constexpr std::size_t kLongLine = 64u << 10;

template <class Q>
auto popFront(Q& q)
{
    auto p = std::move(q.front());
    q.pop_front();
    return p;
}

} // namespace

struct SplitFeeder::Piece {
    char* data = nullptr;
    std::size_t begin = 0; // the bytes before were run alone
    std::size_t n = 0;
    std::size_t cap = 0;
    std::size_t tail = SIZE_MAX; // lines that reach the end's window, counted up to the need
    std::vector<std::unique_ptr<Stage>> chain;
    std::unique_ptr<LineAccount> account;
    std::uint64_t lines = 0;
    bool done = false; // under the feeder's lock
    std::exception_ptr error;

    explicit Piece(std::size_t capacity) : data(static_cast<char*>(std::malloc(capacity))), cap(capacity)
    {
        if (!data)
            throw std::bad_alloc();
    }
    ~Piece() { std::free(data); }
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;

    void reserve(std::size_t c)
    {
        // By half, not double: under an address-space limit the capacity counts.
        c = std::max(c, cap + cap / 2);
        char* p = static_cast<char*>(std::realloc(data, c));
        if (!p)
            throw std::bad_alloc();
        data = p;
        cap = c;
    }
    template <class Emit>
    void scan(Emit emit) const
    {
        scanLines(data, begin, n, true, emit);
    }
};

SplitFeeder::SplitFeeder(Stage& first, std::size_t pieceBytes, unsigned threads)
    : m_first(first), m_pieceBytes(std::max<std::size_t>(pieceBytes, 1)),
      m_want(std::clamp<std::size_t>(pieceBytes, 1, std::size_t(1) << 20)), m_threads(threads)
{
}

SplitFeeder::~SplitFeeder()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (auto& t : m_pool)
        t.join();
}

void SplitFeeder::feedBytes(std::string_view bytes) { feed(readFromBytes(bytes)); }

void SplitFeeder::feed(const Read& read, const std::function<void()>& afterRead)
{
    readInto(read, afterRead);
    pushCurrent();
    pump();
}

void SplitFeeder::readInto(const Read& read, const std::function<void()>& afterRead)
{
    m_cur = newPiece(m_pieceBytes + m_want);
    m_searched = m_lineStart = 0;
    const std::uint64_t limit = longestLineAllowed();
    for (;;) {
        Piece& c = *m_cur;
        const std::size_t partial = c.n - m_lineStart;
        // The unfinished line is told by its number before it may take more
        // memory than the machine can give.
        if (partial + m_want > limit)
            lineTooLong(partial + m_want, m_lineStart);
        if (c.cap - c.n < m_want)
            c.reserve(c.n + m_want);
        const std::size_t got = read(c.data + c.n, m_want);
        if (got == 0)
            break;
        c.n += got;
        if (afterRead)
            afterRead();
        // The last line's end that is sure: a CR at the very end may yet be
        // followed by its LF.
        for (std::size_t k = c.n; k > m_searched; --k) {
            const char b = c.data[k - 1];
            if (b == '\n' || (b == '\r' && k < c.n)) {
                m_lineStart = k;
                break;
            }
        }
        m_searched = c.data[c.n - 1] == '\r' ? c.n - 1 : c.n;
        if (c.n >= m_pieceBytes && m_lineStart > 0)
            cutPiece(m_lineStart);
    }
}

void SplitFeeder::cutPiece(std::size_t at)
{
    Piece& c = *m_cur;
    auto rest = newPiece(std::max(m_pieceBytes + m_want, c.n - at + m_want));
    rest->n = c.n - at;
    std::memcpy(rest->data, c.data + at, rest->n);
    c.n = at;
    m_waiting.push_back(std::exchange(m_cur, std::move(rest)));
    m_searched -= at;
    m_lineStart = 0;
    pump();
}

std::unique_ptr<SplitFeeder::Piece> SplitFeeder::newPiece(std::size_t capacity)
{
    // A piece's bytes are used again: fresh pages cost the kernel a fault
    // and a clearing each, as much as converting the piece's rows.
    if (!m_spare.empty() && m_spare.back()->cap >= capacity) {
        std::unique_ptr<Piece> p = std::move(m_spare.back());
        m_spare.pop_back();
        return p;
    }
    return std::make_unique<Piece>(capacity);
}

void SplitFeeder::recycle(std::unique_ptr<Piece> p)
{
    p->chain.clear();
    p->account.reset();
    // A piece grown around a long line gives its memory back.
    if (p->cap > 2 * (m_pieceBytes + m_want) || m_spare.size() > kPiecesPerThread * m_threads + 2)
        return;
    p->begin = p->n = 0;
    p->tail = SIZE_MAX;
    p->lines = 0;
    p->done = false;
    p->error = nullptr;
    m_spare.push_back(std::move(p));
}

void SplitFeeder::pushCurrent()
{
    if (m_cur && m_cur->n > 0)
        m_waiting.push_back(std::move(m_cur));
    m_cur.reset();
}

bool SplitFeeder::chainSettled()
{
    for (Stage* st = &m_first; st; st = st->next())
        if (!st->settled())
            return false;
    m_settled = true;
    // The end's windows are filled from the lines after the last piece; each
    // stage tells how it hands a line on, up to the last that holds a window.
    std::size_t need = 0, upTo = 0, i = 0;
    std::vector<Stage*> all;
    for (Stage* st = &m_first; st; st = st->next(), ++i) {
        all.push_back(st);
        if (st->tailLines() > 0) {
            need = std::max(need, st->tailLines());
            upTo = i + 1;
        }
    }
    m_tailStages.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(upTo));
    // One more: the text's last line may be handed on otherwise than the rest.
    m_tailNeed = need + 1;
    return true;
}

// Runs the chain on the reading thread over the piece's lines; once the chain
// has settled, the piece keeps the lines not yet run and true is returned.
bool SplitFeeder::feedAlone(Piece& p)
{
    const bool ask = !m_settled && m_aloneLines < kAskEveryLine;
    LineAccount* const account = m_first.account();
    std::size_t stopAt = 0;
    bool stopped = false;
    // A piece is run line by line only while the chain is asked after each.
    try {
        scanLines(p.data, p.begin, p.n, true, [&](std::size_t b, std::size_t e) {
            if (stopped)
                return;
            ++m_lines;
            ++m_aloneLines;
            if (account)
                account->next();
            m_first.line({p.data + b, e - b, false});
            if (ask && chainSettled()) {
                stopped = true;
                stopAt = e;
            }
        });
    } catch (...) {
        detachChain();
        throw;
    }
    detachChain();
    if (!stopped)
        return false;
    // The rest begins after the line's break: CR LF, lone CR or lone LF.
    if (stopAt < p.n && p.data[stopAt++] == '\r' && stopAt < p.n && p.data[stopAt] == '\n')
        ++stopAt;
    p.begin = stopAt;
    p.tail = SIZE_MAX;
    return p.begin < p.n;
}

std::size_t SplitFeeder::tailCount(Piece& p)
{
    if (p.tail != SIZE_MAX)
        return p.tail;
    // Only the first lines are looked at: a few more than the windows need.
    std::size_t count = 0;
    std::size_t from = p.begin;
    for (std::size_t chunk = 4096; from < p.n && count < m_tailNeed; chunk *= 2) {
        const std::size_t to = std::min(p.n, from + chunk);
        from = scanLines(p.data, from, to, to == p.n, [&](std::size_t b, std::size_t e) {
            if (count >= m_tailNeed)
                return;
            std::string_view v(p.data + b, e - b);
            for (Stage* st : m_tailStages)
                if (!st->reachesTail(v))
                    return;
            ++count;
        });
    }
    p.tail = count;
    return count;
}

void SplitFeeder::pump()
{
    while (!m_waiting.empty()) {
        Piece& front = *m_waiting.front();
        // A piece that grew around a long line runs here, in order, so that
        // the line is held once and its row goes straight to the files.
        if (front.n - front.begin > std::max(kLongPiece * m_pieceBytes, kLongLine)) {
            while (!m_running.empty())
                takeInFront();
            if (!feedAlone(front))
                recycle(popFront(m_waiting));
            continue;
        }
        if (!m_settled) {
            if (m_aloneLines >= kAskEveryLine)
                chainSettled();
            if (!m_settled) {
                if (!feedAlone(front)) {
                    recycle(popFront(m_waiting));
                    continue;
                }
            }
        }
        // A piece runs beside only when the lines after it fill every window
        // the stages keep at the end of the text.
        std::size_t after = 0;
        for (std::size_t i = 1; i < m_waiting.size() && after < m_tailNeed; ++i)
            after += tailCount(*m_waiting[i]);
        if (after < m_tailNeed)
            return;
        giveOut(popFront(m_waiting));
    }
}

void SplitFeeder::giveOut(std::unique_ptr<Piece> p)
{
    while (m_running.size() >= std::max(1u, m_threads) * kPiecesPerThread)
        takeInFront();
    if (const LineAccount* account = m_first.account())
        p->account = account->forPiece();
    for (Stage* st = &m_first; st; st = st->next()) {
        p->chain.push_back(st->forPiece());
        if (st->account())
            p->chain.back()->setAccount(p->account.get());
        if (p->chain.size() > 1)
            p->chain[p->chain.size() - 2]->connect(p->chain.back().get());
    }
    ++m_split;
    Piece* raw = p.get();
    m_running.push_back(std::move(p));
    if (!m_poolTried) {
        m_poolTried = true;
        // Without threads (a limit on processes, say) the pieces run here.
        try {
            for (unsigned i = 1; i < m_threads; ++i)
                m_pool.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
        }
    }
    if (m_pool.empty()) {
        runPiece(*raw);
        raw->done = true;
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(raw);
    }
    m_changed.notify_all();
}

void SplitFeeder::runPiece(Piece& p)
{
    try {
        Stage& first = *p.chain.front();
        LineAccount* const account = p.account.get();
        p.scan([&](std::size_t b, std::size_t e) {
            ++p.lines;
            if (account)
                account->next();
            first.line({p.data + b, e - b, false});
        });
    } catch (...) {
        p.error = std::current_exception();
    }
}

void SplitFeeder::runQueued(std::unique_lock<std::mutex>& lock)
{
    Piece* p = m_queue.front();
    m_queue.pop_front();
    lock.unlock();
    runPiece(*p);
    lock.lock();
    p->done = true;
    m_changed.notify_all();
}

void SplitFeeder::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        runQueued(lock);
    }
}

void SplitFeeder::waitFor(Piece& p)
{
    // Rather than wait, this thread runs pieces that no thread has taken.
    std::unique_lock lock(m_mutex);
    while (!p.done) {
        if (m_queue.empty())
            m_changed.wait(lock);
        else
            runQueued(lock);
    }
}

void SplitFeeder::takeInFront()
{
    std::unique_ptr<Piece> p = popFront(m_running);
    waitFor(*p);
    if (p->error)
        std::rethrow_exception(p->error);
    std::size_t i = 0;
    for (Stage* st = &m_first; st; st = st->next())
        st->absorb(*p->chain[i++]);
    // After the stages: what they held of the lines before the piece is
    // counted in the account before the piece's lines are.
    if (LineAccount* account = m_first.account())
        account->absorb(*p->account);
    m_lines += p->lines;
    // The piece's bytes go with it: what the chain holds of them becomes its own.
    detachChain();
    recycle(std::move(p));
}

void SplitFeeder::finish()
{
    while (!m_running.empty())
        takeInFront();
    // The last lines run here, where the windows at the end are filled.
    m_settled = false;
    m_aloneLines = kAskEveryLine;
    while (!m_waiting.empty()) {
        feedAlone(*m_waiting.front());
        recycle(popFront(m_waiting));
    }
    m_first.finish();
}

void SplitFeeder::detachChain()
{
    for (Stage* st = &m_first; st; st = st->next())
        st->detach();
}

void SplitFeeder::lineTooLong(std::size_t n, std::size_t from)
{
    // Rare enough to count every line before it now.
    while (!m_running.empty()) {
        std::unique_ptr<Piece> p = popFront(m_running);
        waitFor(*p);
        m_lines += p->lines;
    }
    std::uint64_t lines = m_lines;
    for (auto& p : m_waiting)
        p->scan([&](std::size_t, std::size_t) { ++lines; });
    scanLines(m_cur->data, 0, from, true, [&](std::size_t, std::size_t) { ++lines; });
    checkLineLength(static_cast<std::uint64_t>(n), lines + 1);
    throw std::logic_error("the line was too long");
}

} // namespace rastolin
