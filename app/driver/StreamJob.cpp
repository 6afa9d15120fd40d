#include "app/driver/StreamJob.h"

#include "app/driver/Driver.h"
#include "core/AtomicWrite.h"
#include "core/Errors.h"
#include "core/FileNames.h"
#include "core/LineScan.h"
#include "core/TextRules.h"
#include "steps/ApplyStructure.h"
#include "steps/CaseNorm.h"
#include "steps/Charset.h"
#include "steps/Comments.h"
#include "steps/HeaderTrailer.h"
#include "steps/Markers.h"
#include "steps/ListFeeder.h"
#include "steps/Save.h"
#include "steps/Structure.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <new>
#include <optional>
#include <sys/stat.h>

namespace rastolin {

namespace {

std::size_t g_bufferSize = 8u << 20;

// The stream's bytes from base() on. Bytes before the oldest line some step
// still holds are given up when room is needed.
class StreamBuffer {
public:
    explicit StreamBuffer(std::size_t capacity)
        : m_cap(std::max<std::size_t>(capacity, 16)), m_data(static_cast<char*>(std::malloc(m_cap)))
    {
        if (!m_data)
            throw std::bad_alloc();
    }
    ~StreamBuffer() { std::free(m_data); }
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    char* data() { return m_data; }
    std::uint64_t base() const { return m_base; }
    std::size_t used() const { return m_used; }
    std::uint64_t end() const { return m_base + m_used; }

    // Free space for a read of at least want bytes, keeping everything from
    // the stream offset keep on; beforeMove lets the stages copy the lines
    // they hold first. A line longer than the buffer makes it grow; realloc
    // moves big blocks by remapping pages, not by copying.
    template <class F>
    std::pair<char*, std::size_t> room(std::uint64_t keep, std::size_t want, F beforeMove)
    {
        if (m_cap - m_used < want) {
            beforeMove();
            const std::size_t drop = static_cast<std::size_t>(keep - m_base);
            if (drop > 0) {
                std::memmove(m_data, m_data + drop, m_used - drop);
                m_used -= drop;
                m_base = keep;
            }
            if (m_cap - m_used < want) {
                const std::size_t cap = std::max(m_cap * 2, m_used + want);
                char* p = static_cast<char*>(std::realloc(m_data, cap));
                if (!p)
                    throw std::bad_alloc();
                m_data = p;
                m_cap = cap;
            }
        }
        return {m_data + m_used, m_cap - m_used};
    }
    void commit(std::size_t n) { m_used += n; }

private:
    std::size_t m_cap;
    char* m_data;
    std::uint64_t m_base = 0;
    std::size_t m_used = 0;
};

// Every step of the automatic job as one chain of stages, from the reader to
// the writers.
struct Chain {
    Chain(JobState& s, std::vector<ExchangePair> pairs, bool write)
        : margin([this] { return start.found() ? static_cast<long long>(start.found()->column) : 0; }),
          structure(std::move(pairs)), apply(structure.openTable(), s.ResultFileName),
          charset(charsetTarget(s.label(LabelId::AscAnsLbl).caption)),
          sqlName(changeExtension(s.ResultFileName, ".sql"))
    {
        if (write)
            save.emplace(s.ResultFileName, sqlName);
        if (s.spill.enabled)
            apply.checkSpills(spill);
        spill.enabled = s.spill.enabled;
        std::vector<Stage*> order{&start, &margin, &headerTrailer, &comments, &structure, &apply, &charset};
        if (s.caseInAutomatic)
            order.push_back(&caseNorm);
        order.push_back(save ? static_cast<Stage*>(&*save) : &nowhere);
        for (std::size_t i = 0; i + 1 < order.size(); ++i)
            order[i]->connect(order[i + 1]);
        stages = std::move(order);
    }

    void line(Line l) { start.line(l); }
    void finish() { start.finish(); }
    // The reading buffer is about to move its bytes.
    void detach()
    {
        for (Stage* st : stages)
            st->detach();
    }

    // What the job leaves in the state, as after the step sequence.
    void record(JobState& s)
    {
        if (headerTrailer.firstLine())
            s.FirstLine = *headerTrailer.firstLine();
        if (comments.firstLine())
            s.FirstLine = *comments.firstLine();
        if (structure.lengthChanged())
            s.label(LabelId::InfoLbl).caption = std::string(kLengthWarning);
        s.MaxLineLen = structure.maxLineLen();
        s.ColCount = structure.finalTable(s.ColTable);
        s.spill.rows = spill.rows;
        s.spill.samples = std::move(spill.samples);
        if (save) {
            s.savedResultLines = save->resultLines();
            if (save->hadText())
                s.SqlFileName = sqlName;
        }
    }

    StartMarkerStage start;
    MarginStage margin;
    HeaderTrailerStage headerTrailer;
    CommentStage comments;
    StructureStage structure;
    ApplyStage apply;
    CharsetStage charset;
    CaseStage caseNorm;
    std::optional<SaveStage> save;
    CountingSink nowhere;
    std::vector<Stage*> stages;
    SpillReport spill;
    std::string sqlName;
};

// Reads one report into the stream and hands its lines on, split as the
// loader splits them.
void streamReport(const std::string& path, StreamBuffer& buf, Chain& chain, std::uint64_t& done,
                  std::uint64_t total, const StreamProgress& progress)
{
    ReportFile f(path);
    const std::size_t want = std::max<std::size_t>(g_bufferSize / 8, 1);
    std::uint64_t lineStart = buf.end(); // stream offset of the unfinished line
    auto scan = [&](bool eof) {
        const std::uint64_t base = buf.base();
        const std::size_t from = static_cast<std::size_t>(lineStart - base);
        char* d = buf.data();
        const std::size_t next = scanLines(d, from, buf.used(), eof, [&](std::size_t b, std::size_t e) {
            checkLineLength(e - b);
            chain.line({d + b, e - b, false});
        });
        lineStart = base + next;
    };
    const std::uint64_t before = done;
    for (;;) {
        auto [p, n] = buf.room(lineStart, want, [&] { chain.detach(); });
        const std::size_t got = f.readText(p, n);
        done = before + f.bytesRead();
        if (got == 0)
            break;
        buf.commit(got);
        scan(false);
        if (progress)
            progress(done, total);
    }
    scan(true);
}

} // namespace

namespace faults {
void setStreamBufferSize(std::size_t bytes) { g_bufferSize = bytes ? bytes : 8u << 20; }
} // namespace faults

void runStreamingJob(JobState& s, const std::vector<std::string>& reports, const StreamProgress& progress)
{
    // The window reads the exchange file only once the report is in, so an
    // unreadable one is told after the report's own errors; until then the
    // report is read through, and nothing is written.
    std::vector<ExchangePair> pairs;
    std::exception_ptr exchangeError;
    try {
        pairs = readExchangeFile(s.exchangeFilePath);
    } catch (const ExchangeFileError&) {
        exchangeError = std::current_exception();
    }
    if (reports.empty())
        throw Abort("Keine Datei gewählt.");

    s.InputFileName = reports.front();
    std::string derived = defaultResultName(s.InputFileName, s.InputExt);
    if (!s.resultChosen)
        s.ResultFileName = std::move(derived);
    s.workList.reset();
    s.pendingPad = 0;
    s.savedRevision.reset();
    s.savedColumnList.reset();

    std::uint64_t total = 0, done = 0;
    for (const auto& r : reports) {
        struct stat st {};
        if (::stat(r.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            total += static_cast<std::uint64_t>(st.st_size);
    }

    StreamBuffer buf(g_bufferSize);
    Chain chain(s, std::move(pairs), !exchangeError);
    for (const auto& r : reports)
        streamReport(r, buf, chain, done, total, progress);
    if (exchangeError)
        std::rethrow_exception(exchangeError);
    chain.finish();
    chain.record(s);
    chain.save->commit();
    if (chain.save->unsafe())
        throwUnsafeColumn(*chain.save->unsafe(), s.ResultFileName, s.SqlFileName);
}

} // namespace rastolin
