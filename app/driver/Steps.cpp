// The window's steps: each runs its stage over the whole working list with
// the list feeder and records what the stage found; the table puts them in
// order beside their stages in the one-pass chain.

#include "app/driver/Columns.h"
#include "app/driver/Driver.h"
#include "app/driver/JobAccount.h"
#include "app/driver/JobLoad.h"
#include "app/driver/StepTable.h"
#include "app/driver/StreamJob.h"
#include "steps/Account.h"
#include "steps/ApplyStructure.h"
#include "steps/CaseNorm.h"
#include "steps/Charset.h"
#include "steps/Comments.h"
#include "steps/HeaderTrailer.h"
#include "feed/ListFeeder.h"
#include "steps/Markers.h"
#include "output/Save.h"
#include "steps/Structure.h"

namespace rastolin {

namespace {

// What a stage found, recorded the same way after either feeder.
void recordStructure(const StructureStage& st, JobFindings& f)
{
    f.lengthChanged = st.lengthChanged();
    f.exchangeJunk = st.exchangeJunk();
    f.maxLineLength = st.maxLineLen();
    f.columnCount = st.finalTable(f.columns);
}

void recordSaved(std::optional<std::size_t> resultLines, bool hadText, const std::string& script, JobFindings& f)
{
    if (resultLines)
        f.savedResultLines = resultLines;
    if (hadText)
        f.scriptWritten = script;
}

void findStartMarker(Job& job, Host&)
{
    WorkList& list = *job.work.workList;
    if (list.empty())
        return;
    StartMarkerStage st;
    feedList(st, list, ListFeed::Observe);
    job.findings.start = {true, st.found()};
    if (st.found())
        job.marginTicked = true;
}

void findEndMarker(Job& job, Host&)
{
    const WorkList& list = *job.work.workList;
    if (!list.empty())
        job.findings.end = {true, FindEndMarker(list)};
}

void removeMargin(Job& job, Host&)
{
    // The margin is where the start marker stood; without one nothing is cut.
    const auto& found = job.findings.start.found;
    const long long c = found ? static_cast<long long>(found->column) : 0;
    if (!job.work.workList->empty() && c > 1) {
        MarginStage st([c] { return c; });
        st.setAccount(job.account.get());
        feedList(st, *job.work.workList, ListFeed::Rebuild);
    }
}

template <class FilterStage>
void filterLines(Job& job, Host&)
{
    if (!job.work.workList->empty()) {
        FilterStage st;
        st.setAccount(job.account.get());
        feedList(st, *job.work.workList, ListFeed::Rebuild);
    }
}

void analyseStructure(Job& job, Host& h)
{
    ExchangeFile exchange = readExchangeFile(job.settings.exchangeFile);
    WorkList& list = *job.work.workList;
    const std::optional<ColumnLayout>& given = job.settings.layout;
    std::optional<ColumnLayout> found;
    if (usesGaps(job.settings)) {
        GapCountStage counter;
        feedList(counter, list, ListFeed::Observe);
        found = layoutFromGaps(counter.counts(), exchange);
    }
    StructureStage st(std::move(exchange), {.layout = given ? &*given : found ? &*found : nullptr,
                                            .checkHeader = given.has_value(),
                                            .nameText = reportText(job.settings)});
    feedList(st, list, ListFeed::Rebuild);
    recordStructure(st, job.findings);
    if (!list.empty())
        h.replaceFirstShownLine(list.get(0));
    // The blanks are appended only when a later step needs them: applying the
    // structure trims every value, so they change none of its output, and a
    // single huge line would otherwise multiply memory by the line count.
    job.work.pendingPad = job.findings.maxLineLength;
    for (const auto& e : job.findings.columns) {
        if (e.ColName.empty())
            break;
        h.appendShownLine(listingLine(e));
    }
    // The memo is where the window shows what the step made of its input;
    // the warning is plain ASCII, so it reads the same in either code page.
    if (job.findings.exchangeJunk.lines)
        h.appendShownLine(exchangeJunkWarning(job.findings.exchangeJunk));
}

void applyStructure(Job& job, Host&)
{
    // Any padding still pending only appends blanks, which the trimmed values
    // never show; the cut gives the same fields without them.
    job.work.pendingPad = 0;
    job.findings.spill = {};
    job.findings.uncovered = {};
    // The lines that passed every rule, as the chain's account stage takes them.
    AccountStage accounted(job.findings.columns);
    accounted.setAccount(job.account.get());
    feedList(accounted, *job.work.workList, ListFeed::Observe);
    ApplyStage st(job.findings.columns, dvnOf(job.files.result, resultText(job.settings)), cutRuleOf(job.settings));
    if (job.settings.warnSpills)
        st.checkSpills(job.findings.spill);
    if (job.settings.layout)
        st.checkUncovered(job.findings.uncovered);
    st.keepLastValues(job.findings.columns, job.work.workList->count());
    feedList(st, *job.work.workList, ListFeed::Rewrite);
}

void convertCharset(Job& job, Host&)
{
    CharsetStage st(job.settings.charset, job.settings.reportPage,
                    dataRowLead(dvnOf(job.files.result, resultText(job.settings))));
    feedList(st, *job.work.workList, ListFeed::Edit);
    job.findings.leftOver = st.leftOver();
}

void normaliseCaseStep(Job& job, Host&)
{
    CaseStage st;
    feedList(st, *job.work.workList, ListFeed::Edit);
}

void save(Job& job, Host& h)
{
    h.pump();
    h.setBusyCursor(true);
    struct Finish {
        Job& job;
        Host& h;
        ~Finish()
        {
            h.setBusyCursor(false);
            job.step(Step::Save).ran = true;
            h.jobChanged(job);
        }
    } finish{job, h};

    // No current list: nothing to write, and an earlier job's files stay.
    if (!job.work.workList)
        return;
    const JobFiles& files = job.files;
    ListSave saved;
    struct Record {
        ListSave& saved;
        const std::string& script;
        JobFindings& f;
        ~Record() { recordSaved(saved.resultLines, saved.hadText, script, f); }
    } record{saved, files.script, job.findings};
    if (job.account) {
        job.findings.account = job.account->summary();
        // The memo is where the window shows what a step found; these stay
        // under the last list it shows.
        for (const auto& warning : lossWarnings(job.findings.account))
            h.appendShownLine("Warnung: " + warning);
    }
    JobLoad load(job.settings, files, job.findings.types);
    commitInOrder(load, [&](const AlsoCommit& joinFiles) {
        saveWorkList(job.work,
                     {.resultFileName = writesFiles(job.settings) ? files.result : std::string(),
                      .sqlFileName = writesFiles(job.settings) ? files.script : std::string(),
                      .released = job.releaseListAfterSave,
                      .form = scriptFormOf(job.settings),
                      .tidiedLines = load.rows(),
                      .alsoCommit =
                          [&](StagedFiles& staged) {
                              stageRejects(job, staged);
                              joinFiles(staged);
                          }},
                     saved);
        job.findings.removedEarlierScript = saved.removedEarlierScript;
    });
    // A refused script is the script's alone: the result file and the
    // database both have the rows.
    job.findings.loaded = load.loaded();
    if (saved.refusal)
        throw ScriptRefusedError(*saved.refusal, files.result, files.script, saved.removedEarlierScript);
}

} // namespace

const std::array<StepRow, kStepCount> kSteps{{
    {Step::FindStartMarker, "ANFANG suchen", &findStartMarker, InAutomaticJob::Always, false, false, true, false,
     [](JobChain& c) -> Stage* { return &c.start; }, nullptr},
    {Step::FindEndMarker, "ENDE suchen", &findEndMarker, InAutomaticJob::Always, false, false, true, false,
     nullptr, nullptr}, // the header and trailer stage cuts at the end marker itself
    {Step::RemoveMargin, "Rand entfernen", &removeMargin, InAutomaticJob::Always, true, false, true, false,
     [](JobChain& c) -> Stage* { return &c.margin; }, nullptr},
    {Step::RemoveHeaderTrailer, "Vorspann/Nachspann", &filterLines<HeaderTrailerStage>, InAutomaticJob::Always, true,
     true, true, false, [](JobChain& c) -> Stage* { return &c.headerTrailer; }, nullptr},
    {Step::RemoveComments, "Kommentarzeilen", &filterLines<CommentStage>, InAutomaticJob::Always, true, true, true,
     false, [](JobChain& c) -> Stage* { return &c.comments; }, nullptr},
    {Step::AnalyseStructure, "Strukturanalyse", &analyseStructure, InAutomaticJob::Always, false, false, true, false,
     [](JobChain& c) -> Stage* { return &c.structure; },
     [](JobChain& c, JobFindings& f) { recordStructure(c.structure, f); }},
    {Step::ApplyStructure, "Struktur anwenden", &applyStructure, InAutomaticJob::Always, true, false, false, false,
     [](JobChain& c) -> Stage* { return &c.apply; },
     [](JobChain& c, JobFindings& f) {
         f.spill = std::move(c.spill);
         f.uncovered = std::move(c.uncovered);
     }},
    {Step::ConvertCharset, "Zeichensatz", &convertCharset, InAutomaticJob::Always, false, false, true, false,
     [](JobChain& c) -> Stage* { return &c.charset; },
     [](JobChain& c, JobFindings& f) { f.leftOver = c.charset.leftOver(); }},
    {Step::NormaliseCase, "Groß-/Kleinschreibung", &normaliseCaseStep, InAutomaticJob::OnRequest, true, false, true,
     false, [](JobChain& c) -> Stage* { return &c.caseNorm; }, nullptr},
    {Step::Save, "Speichern", &save, InAutomaticJob::Always, false, false, false, true,
     [](JobChain& c) -> Stage* { return &c.save; },
     [](JobChain& c, JobFindings& f) {
         recordSaved(c.save.resultLines(), c.save.hadText(), c.scriptName, f);
         f.backslashes = c.save.backslashes();
     }},
}};

bool inAutomaticJob(const StepRow& row, const JobSettings& settings)
{
    return row.automatic == InAutomaticJob::Always || settings.normaliseCase;
}

} // namespace rastolin
