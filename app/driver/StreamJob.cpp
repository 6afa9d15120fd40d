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

// A line as a piece of the stream of all reports' bytes. Offsets, not
// pointers: the buffer moves what it keeps to its front when it fills.
struct Ref {
    std::uint64_t off;
    std::uint64_t len;
};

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

    std::string_view view(Ref r) const { return {m_data + (r.off - m_base), static_cast<std::size_t>(r.len)}; }
    const char* data() const { return m_data; }
    std::uint64_t base() const { return m_base; }
    std::size_t used() const { return m_used; }
    std::uint64_t end() const { return m_base + m_used; }

    // Free space for a read of at least want bytes, keeping everything from
    // the stream offset keep on. A line longer than the buffer makes it grow;
    // realloc moves big blocks by remapping pages, not by copying.
    std::pair<char*, std::size_t> room(std::uint64_t keep, std::size_t want)
    {
        if (m_cap - m_used < want) {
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

// The steps of the automatic job, each fed one line at a time in list order.
// A step that must see lines ahead of its decision holds them as Refs until
// it can decide; from the comment removal on, every line is handled at once.
class Pipeline {
public:
    Pipeline(JobState& s, std::vector<ExchangePair> pairs, const StreamBuffer& buf)
        : m_s(s), m_pairs(std::move(pairs)), m_buf(buf), m_maker(m_table, s.ResultFileName),
          m_charset(charsetTarget(s))
    {
    }

    // The oldest stream offset a step still needs.
    std::uint64_t oldestHeld(std::uint64_t fallback) const
    {
        std::uint64_t o = fallback;
        if (!m_head.empty())
            o = std::min(o, m_head.front().off);
        if (m_prev)
            o = std::min(o, m_prev->off);
        if (!m_tail.empty())
            o = std::min(o, m_tail.front().off);
        if (!m_lead.empty())
            o = std::min(o, m_lead.front().off);
        return o;
    }

    void line(Ref r)
    {
        if (m_headDone) {
            marginCut(r);
            return;
        }
        m_head.push_back(r);
        if (m_head.size() == 100)
            decideMargin();
    }

    void finish()
    {
        if (!m_headDone)
            decideMargin();
        if (m_prev)
            headerRemoval(m_count == 1 ? cut(*m_prev) : *m_prev);
        m_prev.reset();
        trailerRemoval();
        if (!m_leadDone)
            decideLeader();
        structureAtEnd();
        saveAtEnd();
    }

    void commit()
    {
        if (m_writeError)
            std::rethrow_exception(m_writeError);
        m_files.commit();
    }

    // The first column name that keeps the SQL script from being written.
    const std::optional<std::string>& unsafe() const { return m_unsafe; }

private:
    std::string_view view(Ref r) const { return m_buf.view(r); }

    // Start marker among the first hundred lines of the report: its column is
    // the margin cut from every line but the last.
    void decideMargin()
    {
        m_headDone = true;
        for (const Ref& r : m_head)
            if (isStartMarker(view(r))) {
                const std::size_t c = pos(view(r), "ANFANG");
                m_margin = c > 1 ? c - 1 : 0;
                break;
            }
        for (const Ref& r : m_head)
            marginCut(r);
        m_head.clear();
    }

    Ref cut(Ref r) const
    {
        const std::uint64_t n = std::min<std::uint64_t>(m_margin, r.len);
        return {r.off + n, r.len - n};
    }

    // One line late, so the last line is known when it comes.
    void marginCut(Ref r)
    {
        ++m_count;
        if (m_prev)
            headerRemoval(cut(*m_prev));
        m_prev = r;
    }

    // Page headers: the lines after the first that begin with its first 30
    // characters. The rest waits in the last 51, where the end marker is
    // looked for once the count is known.
    void headerRemoval(Ref r)
    {
        if (m_kept == 0) {
            m_headerKey = std::string(headerKey(view(r)));
        } else if (beginsWith(view(r), m_headerKey)) {
            return;
        }
        ++m_kept;
        if (m_tail.size() == 51) {
            leader(m_tail.front());
            m_tail.pop_front();
        }
        m_tail.push_back(r);
    }

    void trailerRemoval()
    {
        const std::uint64_t count = m_kept;
        if (count == 0)
            return;
        const std::uint64_t first = count - m_tail.size(); // list index of m_tail[0]
        const std::uint64_t s = count >= 51 ? count - 51 : 0;
        auto isEnd = [&](std::uint64_t i) { return isEndMarker(view(m_tail[static_cast<std::size_t>(i - first)])); };
        bool found = isEnd(s);
        for (std::uint64_t i = s + 1; !found && i + 1 < count; ++i)
            found = isEnd(i);
        if (found) {
            std::size_t j = m_tail.size();
            while (j > 0 && !isEndMarker(view(m_tail[j - 1])))
                --j;
            m_tail.erase(m_tail.begin() + static_cast<std::ptrdiff_t>(j > 0 ? j - 1 : 0), m_tail.end());
        }
        for (const Ref& r : m_tail)
            leader(r);
        m_tail.clear();
    }

    // Leader: everything up to the first start marker among the first
    // hundred lines that the trailer removal left.
    void leader(Ref r)
    {
        if (m_leadDone) {
            blankRemoval(r);
            return;
        }
        m_lead.push_back(r);
        if (m_lead.size() == 100)
            decideLeader();
    }

    void decideLeader()
    {
        m_leadDone = true;
        std::size_t from = 0;
        for (std::size_t i = 0; i < m_lead.size(); ++i)
            if (isStartMarker(view(m_lead[i]))) {
                from = i + 1;
                break;
            }
        for (std::size_t i = from; i < m_lead.size(); ++i)
            blankRemoval(m_lead[i]);
        m_lead.clear();
    }

    void blankRemoval(Ref r)
    {
        if (!isBlankLine(view(r)))
            commentRemoval(view(r));
    }

    // The first line is the column header: it goes first, every copy of it
    // and every other line that is no data row goes.
    void commentRemoval(std::string_view l)
    {
        if (!m_haveHeader) {
            m_haveHeader = true;
            m_firstLine = std::string(l);
            m_commentKey = std::string(headerKey(m_firstLine));
            structureHeader(m_firstLine);
        }
        if (isNonDataLine(l, m_commentKey))
            return;
        if (!m_passedOne) {
            m_passedOne = true;
            if (beginsWith(l, "##"))
                l.remove_prefix(2);
        }
        if (beginsWith(l, "##"))
            return;
        dataRow(l);
    }

    void structureHeader(std::string header)
    {
        m_lengthChanged = applyExchangePairs(header, m_pairs);
        m_header = std::move(header);
        m_maxLen = m_header.size();
        // The last column reaches to the end of the longest line, which is
        // known only at the end; cutting to the end of each line is the same.
        buildColTable(m_table, m_header, INT32_MAX);
        m_maker = RowMaker(m_table, m_s.ResultFileName);
        emitRow(m_header);
    }

    void dataRow(std::string_view l)
    {
        m_maxLen = std::max(m_maxLen, l.size());
        if (m_s.spill.enabled)
            checkSpill(m_spill, m_table, m_maker.entries(), l, m_rows);
        emitRow(l);
    }

    void structureAtEnd()
    {
        if (!m_haveHeader) {
            std::string header; // an empty list has an empty header
            m_lengthChanged = applyExchangePairs(header, m_pairs);
        }
        // The state changes only once the whole report is in, as after the
        // step sequence, which reads it before any step runs.
        m_s.spill.rows = m_spill.rows;
        m_s.spill.samples = std::move(m_spill.samples);
        if (m_haveHeader)
            m_s.FirstLine = m_firstLine;
        if (m_lengthChanged)
            m_s.label(LabelId::InfoLbl).caption = std::string(kLengthWarning);
        m_s.MaxLineLen = static_cast<std::int32_t>(std::min<std::size_t>(m_maxLen, INT32_MAX));
        m_s.ColCount = buildColTable(m_s.ColTable, m_header, m_s.MaxLineLen);
    }

    // Applying the structure, the character set and the case, then the save.
    void emitRow(std::string_view line)
    {
        const std::size_t i = m_rows++;
        m_maker.make(i, line, m_row, true);
        convertCharset(m_row.data(), m_row.size(), m_charset);
        if (i > 0 && m_s.caseInAutomatic)
            normaliseCase(m_row);
        save(i);
    }

    // The whole text is trimmed at both ends before the blanks at quotes go:
    // the column list leads the text, and the last row is held back until
    // the next one shows it was not the last.
    void save(std::size_t i)
    {
        if (i == 0) {
            m_row.erase(std::remove(m_row.begin(), m_row.end(), '"'), m_row.end());
            m_columns.assign(trimLeftView(m_row));
            return;
        }
        if (!m_columnsWritten)
            writeColumns();
        if (m_haveHeld)
            writeData(m_held);
        std::swap(m_held, m_row);
        m_haveHeld = true;
    }

    void saveAtEnd()
    {
        if (m_rows == 0) {
            guarded([&] { m_files.add(m_s.ResultFileName, "Die Ergebnisdatei"); });
            m_s.savedResultLines = 0;
            return;
        }
        if (!m_columnsWritten) {
            m_columns.resize(trimRightView(m_columns).size());
            writeColumns();
        }
        if (m_haveHeld) {
            m_held.resize(trimRightView(m_held).size());
            writeData(m_held);
        }
        m_s.savedResultLines = m_rows;
    }

    void writeColumns()
    {
        m_columnsWritten = true;
        m_s.SqlFileName = changeExtension(m_s.ResultFileName, ".sql");
        m_unsafe = firstUnsafeColumn(m_columns);
        guarded([&] {
            m_result = &m_files.add(m_s.ResultFileName, "Die Ergebnisdatei");
            if (!m_unsafe)
                m_sql = &m_files.add(m_s.SqlFileName, "Das SQL-Skript");
            m_result->write(m_columns);
            m_result->write("\r\n");
        });
        m_insertHead.assign(kInsertHead).append(m_columns).append(kInsertMid);
    }

    // The row was tidied as it was made.
    void writeData(const std::string& row)
    {
        guarded([&] {
            m_result->write(row);
            m_result->write("\r\n");
            if (m_sql) {
                m_sql->write(m_insertHead);
                m_sql->write(row);
                m_sql->write(kInsertTail);
                m_sql->write("\r\n");
            }
        });
    }

    // A write that fails ends the writing, not the reading: the step sequence
    // reads the whole report before it writes, so an error in the report is
    // the one to report.
    template <class F>
    void guarded(F f)
    {
        if (m_writeError)
            return;
        try {
            f();
        } catch (const WriteError&) {
            m_writeError = std::current_exception();
        }
    }

    JobState& m_s;
    std::vector<ExchangePair> m_pairs;
    const StreamBuffer& m_buf;

    std::vector<Ref> m_head;
    bool m_headDone = false;
    std::size_t m_margin = 0;
    std::optional<Ref> m_prev;
    std::uint64_t m_count = 0;

    std::string m_headerKey;
    std::uint64_t m_kept = 0;
    std::deque<Ref> m_tail;

    std::vector<Ref> m_lead;
    bool m_leadDone = false;

    bool m_haveHeader = false;
    std::string m_firstLine;
    bool m_passedOne = false;
    std::string m_commentKey;

    std::string m_header;
    std::size_t m_maxLen = 0;
    bool m_lengthChanged = false;
    SpillReport m_spill;
    std::array<TblStruct, kColTableSize> m_table{};
    RowMaker m_maker;
    CharsetTarget m_charset;
    std::size_t m_rows = 0;
    std::string m_row;

    std::string m_columns;
    bool m_columnsWritten = false;
    std::optional<std::string> m_unsafe;
    std::string m_insertHead;
    std::string m_held;
    bool m_haveHeld = false;

    StagedFiles m_files;
    OutputSink* m_result = nullptr;
    OutputSink* m_sql = nullptr;
    std::exception_ptr m_writeError;
};

// Reads one report into the stream and hands its lines on, split as the
// loader splits them.
void streamReport(const std::string& path, StreamBuffer& buf, Pipeline& job, std::uint64_t& done,
                  std::uint64_t total, const StreamProgress& progress)
{
    ReportFile f(path);
    const std::size_t want = std::max<std::size_t>(g_bufferSize / 8, 1);
    std::uint64_t lineStart = buf.end(); // stream offset of the unfinished line
    auto scan = [&](bool eof) {
        const std::uint64_t base = buf.base();
        const std::size_t from = static_cast<std::size_t>(lineStart - base);
        const std::size_t next = scanLines(buf.data(), from, buf.used(), eof, [&](std::size_t b, std::size_t e) {
            checkLineLength(e - b);
            job.line({base + b, e - b});
        });
        lineStart = base + next;
    };
    const std::uint64_t before = done;
    for (;;) {
        auto [p, n] = buf.room(job.oldestHeld(lineStart), want);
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

bool runStreamingJob(JobState& s, const std::vector<std::string>& reports, const StreamProgress& progress)
{
    std::vector<ExchangePair> pairs;
    try {
        pairs = readExchangeFile(s.exchangeFilePath);
    } catch (const ExchangeFileError&) {
        return false;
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
    Pipeline job(s, std::move(pairs), buf);
    for (const auto& r : reports)
        streamReport(r, buf, job, done, total, progress);
    job.finish();
    job.commit();
    if (job.unsafe())
        throwUnsafeColumn(*job.unsafe(), s);
    return true;
}

} // namespace rastolin
