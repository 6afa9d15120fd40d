/*
 * Runs a conversion job on the shared Job and reports each change to a Host. runJob loads the
 * reports into one working list, resets the steps and shows the list; it then stops for the user
 * or goes on to runAutomaticSequence. Both ways lead through setStep, which records the tick and
 * lets runStep do the work by the step's table row. Host::pump may handle window messages in the
 * middle of a job, so the running flag bars a second one. Local guard objects put flags and list
 * back on every way out, exceptions included.
 */
#include "app/driver/Driver.h"

#include "app/driver/JobAccount.h"
#include "app/driver/StepTable.h"
#include "core/Errors.h"
#include "core/ReportFile.h"
#include "steps/Structure.h"

namespace rastolin {

namespace {

void recordLineCount(Job& job)
{
    // Without a list the count is a found 0, unlike the empty optional that resetSteps leaves for
    // "not counted".
    job.findings.lineCount = job.work.workList ? job.work.workList->count() : 0;
}

void runStep(Job& job, Host& h, Step step)
{
    const StepRow& row = stepRow(step);
    // setStep calls this for unticking as well; only a ticked step goes on.
    if (!job.step(step).ticked)
        return;
    // Such a step returns before the shared bookkeeping: ran, refused, the line count, jobChanged
    // and the redisplay are not touched here for it.
    if (row.runsWithoutList) {
        h.stepStarted(step);
        row.run(job, h); // pumps and guards itself
        return;
    }
    h.pump();
    if (!job.work.workList) {
        // No current list: the step has nothing to work on.
        job.step(step).refused = true;
        h.jobChanged(job);
        return;
    }
    // Padding is put off until a step whose row needs it, and must be in the lines before that
    // step reads them.
    if (job.work.pendingPad && row.needsPadding)
        materializePadding(job.work);
    h.stepStarted(step);
    row.run(job, h);
    // Set only after run returns, so a step that throws is not marked as run.
    job.step(step).ran = true;
    // Counted before jobChanged, so that the host is told with the new count already in the
    // findings.
    if (row.countsLines)
        recordLineCount(job);
    h.jobChanged(job);
    if (row.redisplays)
        showList(job, h);
}

} // namespace

void showList(Job& job, Host& h)
{
    const auto& list = job.work.workList;
    // A missing list and an empty one look alike to the host: both arrive as nullptr.
    h.showList(list && !list->empty() ? list.get() : nullptr);
    h.pump();
}

void setStep(Job& job, Host& h, Step step, bool ticked)
{
    auto& st = job.step(step);
    if (st.ticked == ticked)
        return;
    // The tick is stored before runStep, which reads it to decide whether to run. The host hears
    // of it first and can show the tick while the step works.
    st.ticked = ticked;
    h.jobChanged(job);
    runStep(job, h, step);
}

void saveFromMemo(Job& job, Host& h)
{
    setStep(job, h, Step::Save, true);
    setStep(job, h, Step::Save, false);
    // Unticking leaves ran or refused set; only a fresh StepState makes open() true again.
    job.step(Step::Save) = {};
    h.jobChanged(job);
}

void resetSteps(Job& job, Host& h)
{
    job.steps = {};
    job.marginTicked = false;
    job.findings.start = {};
    job.findings.end = {};
    // runJob therefore counts the lines after this call; a count taken before it would be lost.
    job.findings.lineCount.reset();
    h.jobChanged(job);
}

void runAutomaticSequence(Job& job, Host& h)
{
    // This first advance stands for the load: runJob sets the maximum to kStepCount + 1, that is
    // 11.
    h.progressStep();
    h.pump();
    h.setBusyCursor(true);
    // The list is released right after the save, so the save need not turn
    // it into statements.
    job.releaseListAfterSave = true;
    // Clears the flag even when a step throws, so that a later save by hand does not take its list
    // for one about to be released.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{job.releaseListAfterSave};
    for (const auto& row : kSteps) {
        // Steps outside the automatic job get false; they are unticked since resetSteps, so
        // setStep returns at once.
        setStep(job, h, row.step, inAutomaticJob(row, job.settings));
        h.progressStep();
        h.pump();
    }
    h.progressPosition(0);
    job.work.workList.reset();
    // The saved revision and column list belong to the list just released and go with it.
    job.work.savedRevision.reset();
    job.work.savedColumnList.reset();
    h.fileButtonsEnabled(true);
    h.setBusyCursor(false);
    if (!job.commandLineArgs.empty())
        h.requestTerminate();
}

void runJob(Job& job, Host& h)
{
    // A second job would replace the list under the running one.
    if (job.running)
        return;
    job.running = true;
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{job.running};

    const bool commandLine = !job.commandLineArgs.empty();
    h.repaint();
    ConversionState& work = job.work;
    work.workList = std::make_unique<WorkList>();
    work.pendingPad = 0;
    work.savedRevision.reset();
    work.savedColumnList.reset();
    h.showList(nullptr);

    // A job that ends before its report is in leaves no current list, so a
    // later save cannot replace an earlier job's files with empty ones.
    struct DropListUnlessLoaded {
        ConversionState& work;
        bool loaded = false;
        ~DropListUnlessLoaded()
        {
            // This guard is declared after Running and so destroyed before it: the list is gone
            // before another job may start.
            if (!loaded)
                work.workList.reset();
        }
    } drop{work};

    // Must come before the loading, which calls beginReport and addLines on the account made here.
    startAccount(job);
    if (commandLine) {
        job.files = JobFiles::of({job.commandLineArgs.front()}, job.chosenResult, std::nullopt, job.settings.load);
        job.files.rejects = job.chosenRejects;
    } else {
        const auto files = h.chooseInputFiles();
        // A cancelled dialog leaves job.files as the previous job set them; the Abort below then
        // ends this job.
        if (!files.empty()) {
            job.files = JobFiles::of(files, job.chosenResult, std::nullopt, job.settings.load);
            job.files.rejects = job.chosenRejects;
        }
        for (const auto& file : files) {
            h.pump();
            WorkList part = loadReport(file);
            h.showList(part.empty() ? nullptr : &part);
            job.account->beginReport(file);
            // The lines are counted before absorb, since the part is moved from there. The reports
            // join the list in the order the dialog gave them.
            job.account->addLines(part.count());
            work.workList->absorb(std::move(part));
        }
        if (files.empty())
            throw Abort("Keine Datei gewählt.");
    }

    // Both branches leave at least one report: the command line gives exactly one, and an empty
    // choice has thrown.
    const std::string& report = job.files.reports.front();
    h.showResult(report, job.files.result);

    h.pump();
    resetSteps(job, h);
    if (commandLine)
        h.fileButtonsEnabled(false);
    h.showReport(report);

    if (commandLine) {
        h.setBusyCursor(true);
        h.pump();
        try {
            *work.workList = loadReport(report);
            job.account->beginReport(report);
            job.account->addLines(work.workList->count());
        } catch (const TextAfterNulError&) {
            h.setBusyCursor(false);
            h.showReport(std::nullopt);
            // Passed on under its own type, while other load errors become Abort in the next
            // handler.
            throw;
        } catch (const LoadError& e) {
            h.setBusyCursor(false);
            h.showReport(std::nullopt);
            throw Abort(e.what());
        }
    }
    // From here on the list outlives this function, even if a later step throws.
    drop.loaded = true;
    if (job.settings.automatic)
        h.fileButtonsEnabled(false);
    recordLineCount(job);
    h.jobChanged(job);
    h.pump();
    showList(job, h);
    h.progressReset(static_cast<int>(kStepCount) + 1);
    // In a job run by hand the loaded list stays current, and the user ticks the steps through
    // setStep.
    if (!job.settings.automatic) {
        h.setBusyCursor(false);
        return;
    }
    runAutomaticSequence(job, h);
}

} // namespace rastolin
