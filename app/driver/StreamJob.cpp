#include "app/driver/StreamJob.h"

#include "app/driver/Driver.h"
#include "core/AtomicWrite.h"
#include "core/Errors.h"
#include "core/FileNames.h"
#include "core/ReportFile.h"
#include "app/driver/StepTable.h"
#include "steps/StreamFeeder.h"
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
#include <system_error>

namespace rastolin {

namespace {

std::size_t g_bufferSize = 8u << 20;

} // namespace

JobChain::JobChain(JobState& s, std::vector<ExchangePair> pairs, bool writeFiles, std::size_t handOverBytes)
    : margin([this] { return start.found() ? static_cast<long long>(start.found()->column) : 0; }),
      structure(std::move(pairs)), apply(structure.openTable(), s.ResultFileName),
      charset(charsetTarget(s.label(LabelId::AscAnsLbl).caption), s.oemPage),
      save(writeFiles ? s.ResultFileName : std::string(),
           writeFiles ? changeExtension(s.ResultFileName, ".sql") : std::string(), scriptFormOf(s)),
      m_sqlName(changeExtension(s.ResultFileName, ".sql"))
{
    save.stopAtFirstWriteError();
    spill.enabled = s.spill.enabled;
    if (s.spill.enabled)
        apply.checkSpills(spill);
    std::vector<Stage*> order{&start, &margin, &headerTrailer, &comments, &structure, &apply, &charset};
    if (s.caseInAutomatic)
        order.push_back(&caseNorm);
    order.push_back(&save);
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        order[i]->connect(order[i + 1]);
    if (handOverBytes) {
        // Without a second thread (a limit on processes, say) one does it all.
        try {
            m_handOver.emplace(apply, handOverBytes);
            structure.connect(&*m_handOver);
        } catch (const std::system_error&) {
        }
    }
}

void JobChain::record(JobState& s)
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
    s.savedResultLines = save.resultLines();
    if (save.hadText())
        s.SqlFileName = m_sqlName;
    const LeftOverBytes& left = charset.leftOver();
    s.leftOverBytes = left.bytes;
    s.leftOverRows = left.rows;
    s.leftOverFirstRow = left.firstRow;
    s.leftOverFirstText = left.firstRowText;
    const BackslashRows& back = save.backslashes();
    s.backslashRows = back.rows;
    s.backslashFirstRow = back.firstRow;
    s.backslashFirstText = back.firstRowText;
}

namespace faults {
void setStreamBufferSize(std::size_t bytes) { g_bufferSize = bytes ? bytes : 8u << 20; }
} // namespace faults

void runStreamingJob(JobState& s, const std::vector<std::string>& reports, const StreamProgress& progress,
                     Stage* tidiedLines)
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

    // Cutting and writing the rows on a second thread overlaps them with
    // reading and filtering; batches follow the reading buffer's size.
    JobChain chain(s, std::move(pairs), !exchangeError, std::clamp<std::size_t>(g_bufferSize / 32, 64, 256u << 10));
    chain.save.connect(tidiedLines);
    StreamFeeder feeder(chain.start, g_bufferSize);
    for (const auto& r : reports) {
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
    if (exchangeError)
        std::rethrow_exception(exchangeError);
    feeder.finish();
    chain.record(s);
    chain.save.commit();
    s.removedEarlierScript = chain.save.removedEarlierScript();
    if (chain.save.refusal())
        throwScriptRefused(*chain.save.refusal(), s.ResultFileName, chain.sqlName(), chain.save.removedEarlierScript());
}

} // namespace rastolin
