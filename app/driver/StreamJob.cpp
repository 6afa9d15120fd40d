#include "app/driver/StreamJob.h"

#include "app/driver/Columns.h"
#include "app/driver/JobLoad.h"
#include "app/driver/StepTable.h"
#include "core/Errors.h"
#include "core/Messages.h"
#include "core/ReportFile.h"
#include "feed/SplitFeeder.h"
#include "feed/StreamFeeder.h"
#include "output/Schema.h"

#include <algorithm>
#include <exception>
#include <sys/stat.h>
#include <unistd.h>
#include <system_error>

namespace rastolin {

namespace {

std::size_t g_bufferSize = 8u << 20;

// A few megabytes: each thread holds a piece or two and the rows made of it.
constexpr std::size_t kPieceBytes = 1u << 20;
std::size_t g_pieceBytes = 0; // 0: kPieceBytes, and only reports of several pieces split

// Whether the report is a file worth splitting: a pipe is read once, and a
// report of a few pieces would spend more on the threads than they give.
bool worthSplitting(const JobFiles& files, unsigned threads, const Stage* loadRows)
{
    if (threads < 2 || files.reports.size() != 1 || loadRows)
        return false;
    struct stat st {};
    if (files.reports.front() == "-" || ::stat(files.reports.front().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return g_pieceBytes || static_cast<std::uint64_t>(st.st_size) >= 4 * kPieceBytes;
}

} // namespace

JobChain::JobChain(const JobSettings& settings, const JobFiles& files, ExchangeFile exchange, ChainOptions options)
    : margin([this] { return start.found() ? static_cast<long long>(start.found()->column) : 0; }),
      structure(std::move(exchange),
                {.layout = options.layout, .checkHeader = options.checkLayout, .nameText = reportText(settings)}),
      apply(structure.openTable(), dvnOf(files.result, resultText(settings)), cutRuleFor(options.layout)),
      charset(settings.charset, settings.reportPage, dataRowLead(dvnOf(files.result, resultText(settings)))),
      save(options.writeFiles ? files.result : std::string(), options.writeFiles ? files.script : std::string(),
           [&] {
               ScriptForm form = scriptFormOf(settings);
               form.types = std::move(options.types);
               return form;
           }()),
      scriptName(files.script), accounted(structure.openTable())
{
    save.stopAtFirstWriteError();
    if (settings.warnSpills)
        apply.checkSpills(spill);
    if (options.layout)
        apply.checkUncovered(uncovered);
    Stage* last = nullptr;
    for (const auto& row : kSteps) {
        Stage* stage = row.inChain ? row.inChain(*this) : nullptr;
        if (!stage || !inAutomaticJob(row, settings))
            continue;
        if (last)
            last->connect(stage);
        last = stage;
    }
    Stage* const tail = spliceAccount(settings, options);
    if (options.handOverBytes) {
        // Without a second thread (a limit on processes, say) one does it all.
        try {
            m_handOver.emplace(apply, options.handOverBytes);
            tail->connect(&*m_handOver);
        } catch (const std::system_error&) {
        }
    }
}

void JobChain::record(JobFindings& findings)
{
    for (const auto& row : kSteps)
        if (row.recordChain)
            row.recordChain(*this, findings);
    recordAccount(findings);
}

namespace faults {
void setStreamBufferSize(std::size_t bytes) { g_bufferSize = bytes ? bytes : 8u << 20; }
void setSplitPieceBytes(std::size_t bytes) { g_pieceBytes = bytes; }
} // namespace faults

namespace {

// The descriptor of standard input kept in a temporary file, closed at the end.
struct Spool {
    int fd = -1;
    ~Spool()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The reports as the first of two passes found them. The second must read
// the same files: the types the first found say which values stand bare in
// SQL, and a value that came later might be anything.
struct FirstPass {
    std::vector<FileIdentity> reports;
    bool done = false;
};

[[noreturn]] void throwChanged(const std::string& report)
{
    throw LoadError("Der Bericht „" + report
                    + "“ hat sich geändert, während er umgewandelt wurde (ersetzt, gekürzt oder ergänzt). Es wird "
                      "nichts geschrieben und nichts geladen; bitte erneut umwandeln, sobald er fertig ist.");
}

// Feeds the reports through a chain; progress counts from offset. With
// passes, the first pass notes each report and the second compares.
template <class Feeder>
void readReports(Feeder& feeder, const JobFiles& files, const Spool& spool, const StreamProgress& progress,
                 std::uint64_t offset, std::uint64_t total, FirstPass* passes, LineAccount& account)
{
    std::uint64_t done = offset;
    for (std::size_t i = 0; i < files.reports.size(); ++i) {
        const std::string& r = files.reports[i];
        account.beginReport(r);
        if (r == "-" && spool.fd >= 0 && ::lseek(spool.fd, 0, SEEK_SET) != 0)
            throw LoadError("Die Standardeingabe kann nicht ein zweites Mal gelesen werden.");
        ReportFile f(r, r == "-" ? spool.fd : -1);
        std::optional<FileIdentity> before;
        if (passes) {
            before = f.identity();
            if (passes->done && passes->reports.at(i) != *before)
                throwChanged(r);
        }
        const std::uint64_t start = done;
        feeder.feed([&](char* p, std::size_t n) { return f.readText(p, n); },
                    [&] {
                        done = start + f.bytesRead();
                        if (progress)
                            progress(done, total);
                    });
        done = start + f.bytesRead();
        if (passes) {
            if (f.identity() != *before || f.bytesRead() != before->size)
                throwChanged(r);
            if (!passes->done)
                passes->reports.push_back(*before);
        }
    }
    if (passes)
        passes->done = true;
}

// With splitThreads, the report is cut into pieces that threads convert side
// by side; the exchange file was then read.
void feedReports(JobChain& chain, const JobFiles& files, const Spool& spool, const StreamProgress& progress,
                 std::uint64_t offset, std::uint64_t total, bool last, const std::exception_ptr& exchangeError,
                 FirstPass* passes, unsigned splitThreads = 0, std::size_t* piecesSplit = nullptr)
{
    if (splitThreads) {
        SplitFeeder feeder(chain.first(), g_pieceBytes ? g_pieceBytes : kPieceBytes, splitThreads);
        readReports(feeder, files, spool, progress, offset, total, passes, chain.account);
        feeder.finish();
        if (piecesSplit)
            *piecesSplit = feeder.piecesSplit();
        return;
    }
    StreamFeeder feeder(chain.first(), g_bufferSize);
    readReports(feeder, files, spool, progress, offset, total, passes, chain.account);
    if (last && exchangeError)
        std::rethrow_exception(exchangeError);
    feeder.finish();
}



} // namespace

void runStreamingJob(const JobSettings& settings, const JobFiles& files, JobFindings& findings,
                     const StreamJobOptions& options)
{
    if (auto problem = files.firstProblem(settings))
        throw JobFilesError(std::move(*problem));
    JobLoad load(settings, files, findings.types);
    const StreamProgress& progress = options.progress;
    // The window reads the exchange file only once the report is in, so one
    // that is unreadable or too large is told after the report's own errors;
    // until then the report is read through, and nothing is written.
    ExchangeFile exchange;
    std::exception_ptr exchangeError;
    try {
        exchange = readExchangeFile(settings.exchangeFile);
    } catch (const ExchangeFileError&) {
        exchangeError = std::current_exception();
    }
    if (files.reports.empty())
        throw Abort("Keine Datei gewählt.");

    Spool spool;
    const bool gaps = usesGaps(settings) && !exchangeError;
    const bool typePass = (settings.types || settings.checkTotals) && !exchangeError;
    const bool twoPasses = gaps || typePass;
    if (twoPasses && std::find(files.reports.begin(), files.reports.end(), "-") != files.reports.end())
        spool.fd = spoolStandardInput();
    std::uint64_t total = 0;
    bool sizesKnown = true;
    for (const auto& r : files.reports) {
        struct stat st {};
        const int got = r == "-" && spool.fd >= 0 ? ::fstat(spool.fd, &st) : ::stat(r.c_str(), &st);
        if (got == 0 && S_ISREG(st.st_mode))
            total += static_cast<std::uint64_t>(st.st_size);
        else
            sizesKnown = false;
    }
    const std::uint64_t passes = 1 + (gaps ? 1 : 0) + (typePass ? 1 : 0);

    // Split, every thread converts pieces from the settled start on. Else
    // cutting and writing the rows on a second thread overlaps them with
    // reading and filtering; batches follow the reading buffer's size.
    // A report that fits in one batch would reach the second thread only at
    // its end: nothing overlaps, and the thread costs more than the report.
    const std::size_t batch = std::clamp<std::size_t>(g_bufferSize / 32, 64, 256u << 10);
    const std::size_t handOver = sizesKnown && total <= batch ? 0 : batch;
    FirstPass firstPass;
    std::uint64_t offset = 0;
    std::optional<ColumnLayout> found;
    if (gaps) {
        // Up to the comments' stage the chain is the job's: the rows the
        // gaps are counted over are those that will be cut.
        GapCountStage counter;
        {
            JobChain first(settings, files, exchange, {.writeFiles = false});
            first.comments.connect(&counter);
            const unsigned threads = worthSplitting(files, options.threads, nullptr) ? options.threads : 0;
            feedReports(first, files, spool, progress, offset, total * passes, false, exchangeError, &firstPass, threads);
        }
        found = layoutFromGaps(counter.counts(), exchange);
        offset += total;
    }
    const ColumnLayout* layout = settings.layout ? &*settings.layout : found ? &*found : nullptr;
    if (typePass) {
        TypeStage typer(settings.decimalMark, strictest(typeTargetsOf(settings)), resultText(settings));
        {
            JobChain first(settings, files, exchange,
                           {.writeFiles = false, .handOverBytes = handOver, .checkTotals = settings.checkTotals,
                            .layout = layout, .checkLayout = settings.layout.has_value()});
            if (settings.types)
                first.save.connect(&typer);
            feedReports(first, files, spool, progress, offset, total * passes, false, exchangeError, &firstPass);
            if (settings.checkTotals)
                findings.totalsChecked = first.checkedTotals(settings);
        }
        if (settings.types) {
            findings.types = typer.finder().types();
            if (const auto problem = typer.problemMessage(resultText(settings)))
                throw Error(*problem);
        }
        offset += total;
    }
    const bool split = !exchangeError && worthSplitting(files, options.threads, load.rows());
    JobChain chain(settings, files, std::move(exchange),
                   {.writeFiles = writesFiles(settings) && !exchangeError,
                    .handOverBytes = split ? 0 : handOver,
                    .types = findings.types,
                    .rejects = exchangeError ? std::nullopt : files.rejects,
                    .layout = layout,
                    .checkLayout = settings.layout.has_value()});
    chain.save.connect(load.rows());
    if (files.schema)
        chain.save.keepColumnNames();
    feedReports(chain, files, spool, progress, offset, total * passes, true, exchangeError,
                twoPasses ? &firstPass : nullptr, split ? options.threads : 0, &findings.piecesSplit);
    chain.record(findings);
    commitInOrder(load, [&](const AlsoCommit& joinFiles) {
        chain.save.commit([&](StagedFiles& staged) {
            if (files.schema)
                writeSchema(staged.add(*files.schema, "Die Schemadatei"),
                            {.columns = findings.columns,
                             .columnCount = findings.columnCount,
                             .types = findings.types,
                             .headerText = reportText(settings),
                             .resultNames = chain.save.columnNames(),
                             .resultText = resultText(settings)});
            joinFiles(staged);
        });
        findings.removedEarlierScript = chain.save.removedEarlierScript();
    });
    // A refused script is the script's alone: the result file and the
    // database both have the rows.
    findings.loaded = load.loaded();
    if (chain.save.refusal())
        throw ScriptRefusedError(*chain.save.refusal(), files.result, files.script, chain.save.removedEarlierScript());
}

} // namespace rastolin
