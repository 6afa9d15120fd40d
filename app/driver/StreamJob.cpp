#include "app/driver/StreamJob.h"

#include "app/driver/StepTable.h"
#include "core/Errors.h"
#include "core/Messages.h"
#include "core/ReportFile.h"
#include "steps/SplitFeeder.h"
#include "steps/StreamFeeder.h"

#include <algorithm>
#include <exception>
#include <sys/stat.h>
#include <system_error>

namespace rastolin {

namespace {

std::size_t g_bufferSize = 8u << 20;

// A few megabytes: each thread holds a piece or two and the rows made of it.
constexpr std::size_t kPieceBytes = 1u << 20;
std::size_t g_pieceBytes = 0; // 0: kPieceBytes, and only reports of several pieces split

// Whether the report is a file worth splitting: a pipe is read once, and a
// report of a few pieces would spend more on the threads than they give.
bool worthSplitting(const JobFiles& files, unsigned threads, Stage* tidiedLines)
{
    if (threads < 2 || files.reports.size() != 1 || tidiedLines)
        return false;
    struct stat st {};
    if (files.reports.front() == "-" || ::stat(files.reports.front().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return g_pieceBytes || static_cast<std::uint64_t>(st.st_size) >= 4 * kPieceBytes;
}

} // namespace

JobChain::JobChain(const JobSettings& settings, const JobFiles& files, ExchangeFile exchange,
                   bool writeFiles, std::size_t handOverBytes)
    : margin([this] { return start.found() ? static_cast<long long>(start.found()->column) : 0; }),
      structure(std::move(exchange)), apply(structure.openTable(), files.result),
      charset(settings.charset, settings.reportPage),
      save(writeFiles ? files.result : std::string(), writeFiles ? files.script : std::string(),
           scriptFormOf(settings)),
      scriptName(files.script)
{
    save.stopAtFirstWriteError();
    if (settings.warnSpills)
        apply.checkSpills(spill);
    Stage* last = nullptr;
    for (const auto& row : kSteps) {
        Stage* stage = row.inChain ? row.inChain(*this) : nullptr;
        if (!stage || !inAutomaticJob(row, settings))
            continue;
        if (last)
            last->connect(stage);
        last = stage;
    }
    if (handOverBytes) {
        // Without a second thread (a limit on processes, say) one does it all.
        try {
            m_handOver.emplace(apply, handOverBytes);
            structure.connect(&*m_handOver);
        } catch (const std::system_error&) {
        }
    }
}

void JobChain::record(JobFindings& findings)
{
    for (const auto& row : kSteps)
        if (row.recordChain)
            row.recordChain(*this, findings);
}

namespace faults {
void setStreamBufferSize(std::size_t bytes) { g_bufferSize = bytes ? bytes : 8u << 20; }
void setSplitPieceBytes(std::size_t bytes) { g_pieceBytes = bytes; }
} // namespace faults

namespace {

std::string csvField(const std::string& s)
{
    if (s.find_first_of(",\"\r\n ") == std::string::npos)
        return s;
    std::string out;
    appendField(out, s);
    return out;
}

// The column table as the converter's users read it: names in UTF-8.
void writeSchema(const JobSettings& settings, const JobFindings& f, OutputSink& sink)
{
    sink.write("column,start,length\n");
    for (int k = 0; k < f.columnCount; ++k) {
        const auto& e = f.columns[k];
        sink.write(csvField(bytesForMessage(e.ColName, reportText(settings), std::string_view::npos)) + ","
                   + std::to_string(e.ColPos) + "," + std::to_string(e.ColLen) + "\n");
    }
}

} // namespace

void runStreamingJob(const JobSettings& settings, const JobFiles& files, JobFindings& findings,
                     const StreamProgress& progress, Stage* tidiedLines,
                     const std::function<void(StagedFiles&)>& alsoCommit, unsigned threads)
{
    // The window reads the exchange file only once the report is in, so an
    // unreadable one is told after the report's own errors; until then the
    // report is read through, and nothing is written.
    ExchangeFile exchange;
    std::exception_ptr exchangeError;
    try {
        exchange = readExchangeFile(settings.exchangeFile);
    } catch (const ExchangeFileError&) {
        exchangeError = std::current_exception();
    }
    if (files.reports.empty())
        throw Abort("Keine Datei gewählt.");

    std::uint64_t total = 0, done = 0;
    for (const auto& r : files.reports) {
        struct stat st {};
        if (::stat(r.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            total += static_cast<std::uint64_t>(st.st_size);
    }

    // Split, every thread converts pieces from the settled start on. Else
    // cutting and writing the rows on a second thread overlaps them with
    // reading and filtering; batches follow the reading buffer's size.
    const bool split = !exchangeError && worthSplitting(files, threads, tidiedLines);
    JobChain chain(settings, files, std::move(exchange), !exchangeError,
                   split ? 0 : std::clamp<std::size_t>(g_bufferSize / 32, 64, 256u << 10));
    chain.save.connect(tidiedLines);
    auto readAll = [&](auto& feeder) {
        for (const auto& r : files.reports) {
            ReportFile f(r);
            const std::uint64_t before = done;
            feeder.feed([&](char* p, std::size_t n) { return f.readText(p, n); },
                        [&] {
                            done = before + f.bytesRead();
                            if (progress)
                                progress(done, total);
                        });
            done = before + f.bytesRead();
        }
    };
    if (split) {
        SplitFeeder feeder(chain.first(), g_pieceBytes ? g_pieceBytes : kPieceBytes, threads);
        readAll(feeder);
        feeder.finish();
    } else {
        StreamFeeder feeder(chain.first(), g_bufferSize);
        readAll(feeder);
        if (exchangeError)
            std::rethrow_exception(exchangeError);
        feeder.finish();
    }
    chain.record(findings);
    chain.save.commit([&](StagedFiles& staged) {
        if (files.schema)
            writeSchema(settings, findings, staged.add(*files.schema, "Die Schemadatei"));
        if (alsoCommit)
            alsoCommit(staged);
    });
    findings.removedEarlierScript = chain.save.removedEarlierScript();
    if (chain.save.refusal())
        throw ScriptRefusedError(*chain.save.refusal(), files.result, files.script,
                                 chain.save.removedEarlierScript());
}

} // namespace rastolin
