#include "app/driver/Driver.h"

#include "app/driver/Panel.h"
#include "app/driver/StepTable.h"
#include "core/Errors.h"
#include "core/FileNames.h"
#include "core/ReportFile.h"
#include "steps/Structure.h"

namespace rastolin {

std::string defaultResultName(std::string_view inputFileName, std::string& inputExt)
{
    inputExt = extensionOf(inputFileName);
    std::string name(inputFileName.substr(0, inputFileName.size() - inputExt.size()));
    name += '_';
    if (!inputExt.empty())
        name.append(inputExt, 1);
    name += ".txt";
    return name;
}

std::string resultNameDisplay(std::string_view inputFileName, std::string_view resultFileName)
{
    if (folderPart(inputFileName) != folderPart(resultFileName))
        return "...\\" + fileNamePart(resultFileName);
    return fileNamePart(resultFileName);
}

void ShowResultFileName(JobState& s, Host& h)
{
    h.showResultName(resultNameDisplay(s.InputFileName, s.ResultFileName));
}

void runStepHandler(JobState& s, Host& h, BoxId id)
{
    const StepRow& step = stepRow(id);
    if (!step.run || !s.box(id).checked)
        return;
    if (id == BoxId::CheckBox9) {
        step.run(s, h); // the save pumps and guards itself
        return;
    }
    h.pump();
    if (!s.workList) {
        // No current list: the step has nothing to work on.
        setBoxEnabled(s, h, id, false);
        return;
    }
    if (s.pendingPad && id != BoxId::CheckBox8)
        materializePadding(s);
    step.run(s, h);
}

void setBox(JobState& s, Host& h, BoxId id, bool checked)
{
    auto& b = s.box(id);
    if (b.checked == checked)
        return;
    b.checked = checked;
    h.boxChanged(id, b);
    runStepHandler(s, h, id);
}

void resetStepPanel(JobState& s, Host& h)
{
    for (int i = 1; i <= kBoxCount; ++i)
        setBox(s, h, static_cast<BoxId>(i), false);
    for (int i = 1; i <= kBoxCount; ++i)
        setBoxEnabled(s, h, static_cast<BoxId>(i), true);
    for (const auto id : {LabelId::ANFANGPos, LabelId::ENDEPos, LabelId::LeadingBlanks}) {
        setLabelEnabled(s, h, id, true);
        setCaption(s, h, id, std::string(kDots3));
    }
    setCaption(s, h, LabelId::RELinesAmount, std::string(kDots3));
}

void runAutomaticSequence(JobState& s, Host& h)
{
    h.progressStep();
    h.pump();
    h.setBusyCursor(true);
    // The list is released right after the save, so the save need not turn
    // it into statements.
    s.listReleasedAfterSave = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{s.listReleasedAfterSave};
    for (const auto& row : kSteps) {
        if (!row.run)
            continue;
        setBox(s, h, row.box, row.automatic || (row.box == BoxId::CheckBox11 && s.caseInAutomatic));
        h.progressStep();
        h.pump();
    }
    h.progressPosition(0);
    s.workList.reset();
    s.savedRevision.reset();
    s.savedColumnList.reset();
    h.fileButtonsEnabled(true);
    h.setBusyCursor(false);
    if (!s.commandLineArgs.empty())
        h.requestTerminate();
}

void DoTheJob(JobState& s, Host& h)
{
    // A second job would replace the list under the running one.
    if (s.jobRunning)
        return;
    s.jobRunning = true;
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{s.jobRunning};

    const bool commandLine = !s.commandLineArgs.empty();
    h.repaint();
    s.workList = std::make_unique<WorkList>();
    s.pendingPad = 0;
    s.savedRevision.reset();
    s.savedColumnList.reset();
    h.showList(nullptr);

    // A job that ends before its report is in leaves no current list, so a
    // later save cannot replace an earlier job's files with empty ones.
    struct DropListUnlessLoaded {
        JobState& s;
        bool loaded = false;
        ~DropListUnlessLoaded()
        {
            if (!loaded)
                s.workList.reset();
        }
    } drop{s};

    if (commandLine) {
        s.InputFileName = s.commandLineArgs.front();
    } else {
        const auto files = h.chooseInputFiles();
        for (std::size_t i = 0; i < files.size(); ++i) {
            h.pump();
            if (i == 0)
                s.InputFileName = files[i];
            WorkList part = loadReport(files[i]);
            h.showList(part.empty() ? nullptr : &part);
            s.workList->absorb(std::move(part));
        }
        if (files.empty())
            throw Abort("Keine Datei gewählt.");
    }

    // A derived name belongs to its report; only a chosen target outlives it.
    std::string derived = defaultResultName(s.InputFileName, s.InputExt);
    if (!s.resultChosen)
        s.ResultFileName = std::move(derived);
    ShowResultFileName(s, h);

    h.pump();
    resetStepPanel(s, h);
    if (commandLine)
        h.fileButtonsEnabled(false);
    h.showInputName(fileNamePart(s.InputFileName));

    if (commandLine) {
        h.setBusyCursor(true);
        h.pump();
        try {
            *s.workList = loadReport(s.InputFileName);
        } catch (const TextAfterNulError&) {
            h.setBusyCursor(false);
            h.showInputName(kDots3);
            throw;
        } catch (const LoadError& e) {
            h.setBusyCursor(false);
            h.showInputName(kDots3);
            throw Abort(e.what());
        }
    }
    drop.loaded = true;
    if (s.automatic)
        h.fileButtonsEnabled(false);
    showLineCount(s, h);
    h.pump();
    CopyLinesToREMemoByMemoryStream(s, h);
    h.progressReset(StepCount);
    if (!s.automatic) {
        h.setBusyCursor(false);
        return;
    }
    runAutomaticSequence(s, h);
}

} // namespace rastolin
