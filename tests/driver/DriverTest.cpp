/*
 * Runs whole jobs against a recording host instead of a window and checks what they leave behind:
 * steps run, labels, memo text and the files on disk. Parameterised tables first check the pure
 * name functions, from a report's name to its result, script and displayed name. The job tests
 * then start runJob on real files in a temporary folder, either letting it run the steps or
 * ticking them one at a time with setStep, which works on the list that a manual job leaves in
 * s.work.workList. The last tests check the step table and the rule that no output may overwrite a
 * report or another output.
 */
#include "app/driver/Driver.h"
#include "app/driver/StepTable.h"
#include "core/Errors.h"
#include "core/FileNames.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <set>

using namespace rastolin;
using Lines = std::vector<std::string>;

namespace {

// The name becomes the suffix of the test's name, so it may hold only letters, digits or
// underscores and must be unique within its suite.
struct NameCase {
    const char* name;
    std::string input, ext, result, script, display;
};
class ResultNames : public testing::TestWithParam<NameCase> {};

// Six lines with a two-blank margin, and one line outside the markers at each end, so that a test
// can tell whether the cut and the margin removal took place.
const std::string kReport = "Kopf\r\n  ANFANG\r\n  KONTO  NAME\r\n  4711   Meier\r\n  ENDE\r\nFuss\r\n";

// What an automatic job runs, in order. NormaliseCase is absent because only a manual tick asks
// for it.
const std::vector<Step> kAutomaticSteps{Step::FindStartMarker, Step::FindEndMarker,   Step::RemoveMargin,
                                         Step::RemoveHeaderTrailer, Step::RemoveComments, Step::AnalyseStructure,
                                         Step::ApplyStructure,  Step::ConvertCharset,  Step::Save};

} // namespace

TEST_P(ResultNames, DerivedFromTheInputAndShownByFolder)
{
    EXPECT_EQ(extensionOf(GetParam().input), GetParam().ext);
    EXPECT_EQ(derivedResultName(GetParam().input), GetParam().result);
    // The script's name is made from the result's name, not from the report's, so a chosen result
    // takes its script along with it.
    EXPECT_EQ(scriptNameFor(GetParam().result), GetParam().script);
    EXPECT_EQ(resultNameDisplay(GetParam().input, GetParam().result), GetParam().display);
}

// The point of the extension becomes an underscore and .txt is added: Mai.lst gives Mai_lst.txt,
// and Mai.txt gives Mai_txt.txt rather than itself. Without an extension the underscore stays, as
// in Mai_.txt. A point in a folder's name is no extension, with either kind of slash, and upper
// case is kept.
INSTANTIATE_TEST_SUITE_P(Names, ResultNames,
    testing::Values(NameCase{"Lst", "C:\\Berichte\\Mai.lst", ".lst", "C:\\Berichte\\Mai_lst.txt",
                             "C:\\Berichte\\Mai_lst.sql", "Mai_lst.txt"},
                    NameCase{"Txt", "C:\\Berichte\\Mai.txt", ".txt", "C:\\Berichte\\Mai_txt.txt",
                             "C:\\Berichte\\Mai_txt.sql", "Mai_txt.txt"},
                    NameCase{"NoExtension", "C:\\Berichte\\Mai", "", "C:\\Berichte\\Mai_.txt",
                             "C:\\Berichte\\Mai_.sql", "Mai_.txt"},
                    NameCase{"PointInFolder", "C:\\Daten.alt\\Mai", "", "C:\\Daten.alt\\Mai_.txt",
                             "C:\\Daten.alt\\Mai_.sql", "Mai_.txt"},
                    NameCase{"ExtInFolderToo", "C:\\Daten.lst\\Mai.lst", ".lst", "C:\\Daten.lst\\Mai_lst.txt",
                             "C:\\Daten.lst\\Mai_lst.sql", "Mai_lst.txt"},
                    NameCase{"CaseStays", "MAI.LST", ".LST", "MAI_LST.txt", "MAI_LST.sql", "MAI_LST.txt"},
                    NameCase{"SlashFolderWithPoint", "/data.alt/Mai", "", "/data.alt/Mai_.txt",
                             "/data.alt/Mai_.sql", "Mai_.txt"},
                    NameCase{"Slash", "/home/b/Mai.lst", ".lst", "/home/b/Mai_lst.txt",
                             "/home/b/Mai_lst.sql", "Mai_lst.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// A pair of report and result whose folders may differ; the table above covers only results that
// lie beside their report.
struct DisplayCase {
    const char* name;
    std::string input, result, shown;
};
class ResultNameDisplay : public testing::TestWithParam<DisplayCase> {};

TEST_P(ResultNameDisplay, OtherFolderGetsDotsAndBackslash)
{
    EXPECT_EQ(resultNameDisplay(GetParam().input, GetParam().result), GetParam().shown);
}

// An empty report name has no folder in common with C:\Ziel, so the result is shown as lying
// elsewhere, while an empty result stays empty and gets no dots.
INSTANTIATE_TEST_SUITE_P(Folders, ResultNameDisplay,
    testing::Values(DisplayCase{"SameFolder", "C:\\Daten\\Mai.lst", "C:\\Daten\\x.txt", "x.txt"},
                    DisplayCase{"OtherFolder", "C:\\Daten\\Mai.lst", "D:\\x.txt", "...\\x.txt"},
                    DisplayCase{"NoInput", "", "C:\\Ziel\\a.txt", "...\\a.txt"},
                    DisplayCase{"Nothing", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Each test gets a new folder, job and host, so ticks, labels and files do not carry over from one
// test to the next. Within one test they do, and several tests run a second job on the same
// objects to check that.
class JobRun : public testing::Test {
protected:
    void SetUp() override
    {
        test::writeFile(dir.file("Mai.lst"), kReport);
        // Five lines, one fewer than Mai.lst because nothing follows ENDE; the account number 4712
        // tells its rows from those of the other report.
        test::writeFile(dir.file("Juni.lst"), "Kopf\r\n  ANFANG\r\n  KONTO  NAME\r\n  4712   Huber\r\n  ENDE\r\n");
    }
    test::TempDir dir;
    Job s;
    test::RecordingHost h;
};

TEST_F(JobRun, AutomaticJobRunsTheStepsInOrderAndReleasesTheList)
{
    h.filesToChoose = {dir.file("Mai.lst")};
    runJob(s, h);
    EXPECT_EQ(h.stepsRun, kAutomaticSteps);
    // The margin indicator that the start-marker step ticks.
    EXPECT_TRUE(h.box(BoxId::CheckBox2).checked);
    EXPECT_EQ(h.progress, 0);
    // The bar is moved eleven times for the nine steps and stands at 0 again afterwards. A change
    // in how often a step reports progress shows up here.
    EXPECT_EQ(std::count(h.calls.begin(), h.calls.end(), "progress"), 11);
    // An automatic job lets go of its list at the end, so later ticks have nothing to work on.
    // Tests that go on with the list must switch automatic off first.
    EXPECT_FALSE(s.work.workList);
    EXPECT_FALSE(h.terminated);
    EXPECT_FALSE(s.step(Step::NormaliseCase).ticked);
    EXPECT_FALSE(h.box(BoxId::CheckBox11).checked);
    EXPECT_TRUE(h.box(BoxId::CheckBox11).enabled);
    EXPECT_EQ(h.inputName, "Mai.lst");
    EXPECT_EQ(h.resultName, "Mai_lst.txt");
    // The saved column names have lost the quotes that the memo still shows, while the values keep
    // theirs. Mai_lst in the DVN column is the result's name without folder and extension.
    EXPECT_EQ(test::readFile(dir.file("Mai_lst.txt")),
              "Sel,DVN,KONTO,NAME\r\n\"\",\"Mai_lst\",\"4711\",\"Meier\"\r\n");
    EXPECT_EQ(test::readFile(dir.file("Mai_lst.sql")),
              "Insert into ABR33a (Sel,DVN,KONTO,NAME) values (\"\",\"Mai_lst\",\"4711\",\"Meier\");\r\n");
    // After the job the memo shows the list as the cut left it.
    EXPECT_EQ(h.memo, (Lines{"\"Sel\",\"DVN\",\"KONTO\",\"NAME\"", "\"\",\"Mai_lst\",\"4711\",\"Meier\""}));
}

TEST_F(JobRun, TwoChosenFilesAreJoinedAndNamedAfterTheFirst)
{
    // Manual mode keeps the joined list after runJob returns, so it can be counted: 6 lines from
    // Mai.lst and 5 from Juni.lst make 11.
    s.settings.automatic = false;
    h.filesToChoose = {dir.file("Mai.lst"), dir.file("Juni.lst")};
    runJob(s, h);
    ASSERT_TRUE(s.work.workList);
    EXPECT_EQ(s.work.workList->count(), 11u);
    EXPECT_EQ(h.label(LabelId::RELinesAmount).caption, "11 Zeilen");
    EXPECT_EQ(s.files.result, dir.file("Mai_lst.txt"));
    EXPECT_EQ(h.memo.size(), 11u);
}

TEST_F(JobRun, ManualModeWaitsWithEveryBoxUntickedAndEnabled)
{
    s.settings.automatic = false;
    h.filesToChoose = {dir.file("Mai.lst")};
    runJob(s, h);
    // Box numbers start at 1, so the loop runs up to and including kBoxCount.
    for (int i = 1; i <= kBoxCount; ++i) {
        EXPECT_FALSE(h.box(static_cast<BoxId>(i)).checked) << i;
        EXPECT_TRUE(h.box(static_cast<BoxId>(i)).enabled) << i;
    }
    EXPECT_EQ(h.label(LabelId::RELinesAmount).caption, "6 Zeilen");
    EXPECT_EQ(h.label(LabelId::ANFANGPos).caption, "...");

    // The margin step before the start marker cuts nothing; the marker found
    // afterwards fills the labels but cuts nothing either.
    setStep(s, h, Step::RemoveMargin, true);
    setStep(s, h, Step::FindStartMarker, true);
    EXPECT_EQ(s.work.workList->get(1), "  ANFANG");
    // The two blanks before ANFANG give the caption 3, not 2.
    EXPECT_EQ(h.label(LabelId::LeadingBlanks).caption, "3");
    // This cut drops ANFANG and ENDE together with the lines outside them, though the test never
    // ticked FindEndMarker. The two blanks at the left remain, because the margin step ran before
    // the start marker was known.
    setStep(s, h, Step::RemoveHeaderTrailer, true);
    EXPECT_EQ(s.work.workList->lines(), (Lines{"  KONTO  NAME", "  4711   Meier"}));
    EXPECT_EQ(h.progress, 0);
}

TEST_F(JobRun, CancelledDialogLeavesNoListAndTheEarlierDisplay)
{
    h.filesToChoose = {dir.file("Mai.lst")};
    s.settings.automatic = false;
    runJob(s, h);
    // Fills the label with 1, the index of the ANFANG line counted from 0, so that the check after
    // the cancelled dialog has an earlier value to find.
    setStep(s, h, Step::FindStartMarker, true);
    h.filesToChoose.clear();
    // The cancelled dialog throws only after the old list and the memo are gone; the labels and
    // the report names of the first job remain.
    EXPECT_THROW(runJob(s, h), Abort);
    EXPECT_FALSE(s.work.workList);
    EXPECT_TRUE(h.memo.empty());
    EXPECT_EQ(h.label(LabelId::ANFANGPos).caption, "1");
    EXPECT_EQ(s.files.reports, std::vector<std::string>{dir.file("Mai.lst")});

    // A save now must not replace anything with an empty file.
    setStep(s, h, Step::Save, false);
    setStep(s, h, Step::Save, true);
    EXPECT_FALSE(std::filesystem::exists(dir.file("Mai_lst.txt")));
}

// The memo shares the list's bytes: the host keeps what it was shown and
// fails the test if a later step writes into it. Each step that changes bytes
// in place comes right after the memo was shown the list, in one order or the
// other: case normalisation, the save and a second save, or the character set.
TEST_F(JobRun, ManualStepsLeaveTheTextOnShowAlone)
{
    // Byte 8E is a capital A umlaut in the DOS code pages 437 and 850, and 84 the small one. Case
    // normalisation therefore has to change a byte beyond ASCII, turning M\x8eIER into M\x84ier.
    test::writeFile(dir.file("Mai.lst"), "Kopf\r\n  ANFANG\r\n  KONTO  NAME\r\n  4711   M\x8eIER\r\n  ENDE\r\nFuss\r\n");
    for (const bool caseFirst : {true, false}) {
        Job js;
        test::RecordingHost rh;
        js.settings.automatic = false;
        rh.filesToChoose = {dir.file("Mai.lst")};
        runJob(js, rh);
        for (const auto step : {Step::FindStartMarker, Step::FindEndMarker, Step::RemoveMargin,
                                Step::RemoveHeaderTrailer, Step::RemoveComments, Step::AnalyseStructure,
                                Step::ApplyStructure})
            setStep(js, rh, step, true);
        if (!caseFirst) {
            setStep(js, rh, Step::ConvertCharset, true);
            continue;
        }
        setStep(js, rh, Step::NormaliseCase, true);
        EXPECT_EQ(rh.memo, (Lines{"\"Sel\",\"DVN\",\"KONTO\",\"NAME\"", "\"\",\"Mai_lst\",\"4711\",\"M\x84ier\""}));
        setStep(js, rh, Step::Save, true);
        const std::string txt = test::readFile(dir.file("Mai_lst.txt")), sql = test::readFile(dir.file("Mai_lst.sql"));
        // Unticking and ticking again asks for a second save from a list the first save has
        // already worked on; both files must come out byte for byte the same.
        setStep(js, rh, Step::Save, false);
        setStep(js, rh, Step::Save, true);
        EXPECT_EQ(test::readFile(dir.file("Mai_lst.txt")), txt);
        EXPECT_EQ(test::readFile(dir.file("Mai_lst.sql")), sql);
    }
}

TEST_F(JobRun, SecondReportGetsItsOwnNameUnlessATargetWasChosen)
{
    h.filesToChoose = {dir.file("Mai.lst")};
    runJob(s, h);
    h.filesToChoose = {dir.file("Juni.lst")};
    runJob(s, h);
    // The name derived for the first report must not stick to the job: the second run writes
    // Juni_lst.txt and leaves the first result as it was.
    EXPECT_NE(test::readFile(dir.file("Juni_lst.txt")).find("\"Juni_lst\",\"4712\""), std::string::npos);
    EXPECT_NE(test::readFile(dir.file("Mai_lst.txt")).find("4711"), std::string::npos);

    // A chosen target outlives the job. Both runs below write ziel.txt, and the later one replaces
    // the rows of the earlier, so account 4711 is found there under the DVN ziel.
    s.chosenResult = dir.file("ziel.txt");
    runJob(s, h);
    h.filesToChoose = {dir.file("Mai.lst")};
    runJob(s, h);
    EXPECT_NE(test::readFile(dir.file("ziel.txt")).find("\"ziel\",\"4711\""), std::string::npos);
}

TEST_F(JobRun, CommandLineJobEndsTheProgram)
{
    // Only the first argument names a report. A job started this way ends the program when it is
    // done, unlike one whose files came from the dialog.
    s.commandLineArgs = {dir.file("Mai.lst"), "ignored"};
    runJob(s, h);
    EXPECT_TRUE(h.terminated);
    EXPECT_TRUE(std::filesystem::exists(dir.file("Mai_lst.sql")));
}

TEST_F(JobRun, CommandLineReportMissingIsASilentAbort)
{
    s.commandLineArgs = {dir.file("fehlt.lst")};
    EXPECT_THROW(runJob(s, h), Abort);
    // The result's name is already derived and shown when opening the report fails, while the
    // input's name still has its placeholder. The last call recorded is "normal", so the host is
    // put back even when the job aborts.
    EXPECT_EQ(h.inputName, "...");
    EXPECT_EQ(h.resultName, "fehlt_lst.txt");
    EXPECT_FALSE(s.work.workList);
    EXPECT_FALSE(h.terminated);
    EXPECT_EQ(h.calls.back(), "normal");
}

TEST_F(JobRun, TextAfterNulStopsWithAnErrorBeforeAnyStep)
{
    // The length has to be given, since a string built from the bare literal would end at the NUL
    // after 8 bytes. ANFANG and its line end take 8, the NUL 1, rest 4 and the last line end 2,
    // which makes 15.
    test::writeFile(dir.file("nul.lst"), std::string("ANFANG\r\n\0rest\r\n", 15));
    s.commandLineArgs = {dir.file("nul.lst")};
    EXPECT_THROW(runJob(s, h), TextAfterNulError);
    EXPECT_FALSE(std::filesystem::exists(dir.file("nul_lst.txt")));
}

TEST_F(JobRun, StepsWithoutAListChangeNothing)
{
    for (const auto& row : kSteps)
        setStep(s, h, row.step, true);
    EXPECT_FALSE(s.work.workList);
    EXPECT_EQ(h.label(LabelId::ANFANGPos).caption, "...");
    // The folder still holds just the two reports, so ticking Save without a list has created no
    // empty result or script.
    EXPECT_TRUE(dir.entries() == (std::vector<std::string>{"Juni.lst", "Mai.lst"}));
}

// A job started from the pump of a running job (a click on the source label)
// must not replace the list under it.
TEST_F(JobRun, NoSecondJobWhileOneRuns)
{
    struct Reentrant : test::RecordingHost {
        Job* s = nullptr;
        int nested = 0;
        void pump() override
        {
            // Only the first pump starts the inner job; otherwise every pump of a job that did
            // start would start another one. The inner job uses the same host, so steps it ran
            // would appear in stepsRun and break the comparison with one single run.
            if (nested++ == 0)
                runJob(*s, *this);
        }
    } r;
    r.s = &s;
    r.filesToChoose = {dir.file("Mai.lst")};
    runJob(s, r);
    EXPECT_EQ(r.stepsRun, kAutomaticSteps);
    EXPECT_TRUE(std::filesystem::exists(dir.file("Mai_lst.sql")));
}

TEST(StepTable, RowsStandInTheOrderOfTheirStepsEachWithItsOwnBox)
{
    std::set<BoxId> boxes;
    for (std::size_t i = 0; i < kSteps.size(); ++i) {
        // The rows must stand at the index given by the value of their step, so a new step needs
        // its row at the matching place.
        EXPECT_EQ(static_cast<std::size_t>(kSteps[i].step), i);
        EXPECT_TRUE(boxes.insert(boxOf(kSteps[i].step)).second) << i;
    }
    EXPECT_FALSE(boxes.count(BoxId::CheckBox2)); // the margin indicator runs nothing
}

// An absent result or schema means that none was chosen, which differs from an empty name. The
// expected pair is ordered, so a clash must be reported with its roles in that order.
struct ClashCase {
    const char* name;
    std::vector<std::string> reports;
    std::optional<std::string> result, schema;
    std::optional<std::pair<JobFiles::Role, JobFiles::Role>> clash;
};
class FileClashes : public testing::TestWithParam<ClashCase> {};

// No output may replace a report or another output; the same report twice is
// no clash of this rule.
TEST_P(FileClashes, OutputsNeverReplaceAReportOrEachOther)
{
    test::TempDir dir;
    test::writeFile(dir.file("Mai.lst"), "x");
    // An empty name stays empty instead of being turned into a path in the folder.
    auto at = [&](const std::string& name) { return name.empty() ? name : dir.file(name); };
    std::vector<std::string> reports;
    for (const auto& r : GetParam().reports)
        reports.push_back(at(r));
    const auto files = JobFiles::of(reports, GetParam().result ? std::optional(at(*GetParam().result)) : std::nullopt,
                                    GetParam().schema ? std::optional(at(*GetParam().schema)) : std::nullopt);
    const auto clash = files.clash();
    ASSERT_EQ(clash.has_value(), GetParam().clash.has_value());
    if (clash) {
        EXPECT_EQ(clash->first.role, GetParam().clash->first);
        EXPECT_EQ(clash->second.role, GetParam().clash->second);
    }
    // The converter also refuses a report named twice.
    const bool twice = GetParam().reports.size() == 2 && GetParam().reports[0] == GetParam().reports[1];
    EXPECT_EQ(files.clash(true).has_value(), clash.has_value() || twice);
}

using Role = JobFiles::Role;
// A clash can come from a derived name too: result Mai.txt gives script Mai.sql, which is the
// report in ScriptIsTheReport, and result x.sql gives a script of the same name.
INSTANTIATE_TEST_SUITE_P(Files, FileClashes,
    testing::Values(ClashCase{"Derived", {"Mai.lst"}, std::nullopt, std::nullopt, std::nullopt},
                    ClashCase{"ResultIsTheReport", {"Mai.lst"}, "Mai.lst", std::nullopt,
                              std::pair{Role::Report, Role::Result}},
                    ClashCase{"ScriptIsTheReport", {"Mai.sql"}, "Mai.txt", "s.csv", std::pair{Role::Report, Role::Script}},
                    ClashCase{"SecondReport", {"Juni.lst", "Mai.lst"}, "Mai.lst", std::nullopt,
                              std::pair{Role::Report, Role::Result}},
                    ClashCase{"ResultIsItsScript", {"Mai.lst"}, "x.sql", std::nullopt,
                              std::pair{Role::Result, Role::Script}},
                    ClashCase{"SchemaIsTheResult", {"Mai.lst"}, "x.txt", "x.txt", std::pair{Role::Result, Role::Schema}},
                    ClashCase{"ReportTwice", {"Mai.lst", "Mai.lst"}, std::nullopt, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });
