#include "app/driver/Driver.h"
#include "core/Errors.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace rastolin;
using Lines = std::vector<std::string>;

namespace {

struct NameCase {
    const char* name;
    std::string input, ext, result, display;
};
class ResultNames : public testing::TestWithParam<NameCase> {};

const std::string kReport = "Kopf\r\n  ANFANG\r\n  KONTO  NAME\r\n  4711   Meier\r\n  ENDE\r\nFuss\r\n";

std::vector<int> boxesTicked(const test::RecordingHost& h)
{
    std::vector<int> order;
    for (const auto& c : h.calls)
        if (c.size() > 4 && c.compare(0, 3, "box") == 0 && c.find("+e") != std::string::npos)
            order.push_back(std::stoi(c.substr(3)));
    return order;
}

} // namespace

TEST_P(ResultNames, DerivedFromTheInputAndShownByFolder)
{
    std::string ext;
    EXPECT_EQ(defaultResultName(GetParam().input, ext), GetParam().result);
    EXPECT_EQ(ext, GetParam().ext);
    EXPECT_EQ(resultNameDisplay(GetParam().input, GetParam().result), GetParam().display);
}

INSTANTIATE_TEST_SUITE_P(Names, ResultNames,
    testing::Values(NameCase{"Lst", "C:\\Berichte\\Mai.lst", ".lst", "C:\\Berichte\\Mai_lst.txt", "Mai_lst.txt"},
                    NameCase{"Txt", "C:\\Berichte\\Mai.txt", ".txt", "C:\\Berichte\\Mai_txt.txt", "Mai_txt.txt"},
                    NameCase{"NoExtension", "C:\\Berichte\\Mai", "", "C:\\Berichte\\Mai_.txt", "Mai_.txt"},
                    NameCase{"PointInFolder", "C:\\Daten.alt\\Mai", "", "C:\\Daten.alt\\Mai_.txt", "Mai_.txt"},
                    NameCase{"ExtInFolderToo", "C:\\Daten.lst\\Mai.lst", ".lst", "C:\\Daten.lst\\Mai_lst.txt",
                             "Mai_lst.txt"},
                    NameCase{"CaseStays", "MAI.LST", ".LST", "MAI_LST.txt", "MAI_LST.txt"},
                    NameCase{"SlashFolderWithPoint", "/data.alt/Mai", "", "/data.alt/Mai_.txt", "Mai_.txt"},
                    NameCase{"Slash", "/home/b/Mai.lst", ".lst", "/home/b/Mai_lst.txt", "Mai_lst.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DisplayCase {
    const char* name;
    std::string input, result, shown;
};
class ResultNameDisplay : public testing::TestWithParam<DisplayCase> {};

TEST_P(ResultNameDisplay, OtherFolderGetsDotsAndBackslash)
{
    EXPECT_EQ(resultNameDisplay(GetParam().input, GetParam().result), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Folders, ResultNameDisplay,
    testing::Values(DisplayCase{"SameFolder", "C:\\Daten\\Mai.lst", "C:\\Daten\\x.txt", "x.txt"},
                    DisplayCase{"OtherFolder", "C:\\Daten\\Mai.lst", "D:\\x.txt", "...\\x.txt"},
                    DisplayCase{"NoInput", "", "C:\\Ziel\\a.txt", "...\\a.txt"},
                    DisplayCase{"Nothing", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

class Job : public testing::Test {
protected:
    void SetUp() override
    {
        test::writeFile(dir.file("Mai.lst"), kReport);
        test::writeFile(dir.file("Juni.lst"), "Kopf\r\n  ANFANG\r\n  KONTO  NAME\r\n  4712   Huber\r\n  ENDE\r\n");
    }
    test::TempDir dir;
    JobState s;
    test::RecordingHost h;
};

TEST_F(Job, AutomaticJobRunsTheStepsInOrderAndReleasesTheList)
{
    h.filesToChoose = {dir.file("Mai.lst")};
    DoTheJob(s, h);
    // 2 is the margin indicator that the start-marker step ticks.
    EXPECT_EQ(boxesTicked(h), (std::vector<int>{1, 2, 4, 3, 5, 6, 7, 8, 10, 9}));
    EXPECT_EQ(h.progress, 0);
    EXPECT_EQ(std::count(h.calls.begin(), h.calls.end(), "progress"), 11);
    EXPECT_FALSE(s.workList);
    EXPECT_FALSE(h.terminated);
    EXPECT_FALSE(s.box(BoxId::CheckBox11).checked);
    EXPECT_TRUE(s.box(BoxId::CheckBox11).enabled);
    EXPECT_EQ(h.inputName, "Mai.lst");
    EXPECT_EQ(h.resultName, "Mai_lst.txt");
    EXPECT_EQ(test::readFile(dir.file("Mai_lst.txt")),
              "Sel,DVN,KONTO,NAME\r\n\"\",\"Mai_lst\",\"4711\",\"Meier\"\r\n");
    EXPECT_EQ(test::readFile(dir.file("Mai_lst.sql")),
              "Insert into ABR33a (Sel,DVN,KONTO,NAME) values (\"\",\"Mai_lst\",\"4711\",\"Meier\");\r\n");
    // After the job the memo shows the list as the cut left it.
    EXPECT_EQ(h.memo, (Lines{"\"Sel\",\"DVN\",\"KONTO\",\"NAME\"", "\"\",\"Mai_lst\",\"4711\",\"Meier\""}));
}

TEST_F(Job, TwoChosenFilesAreJoinedAndNamedAfterTheFirst)
{
    s.automatic = false;
    h.filesToChoose = {dir.file("Mai.lst"), dir.file("Juni.lst")};
    DoTheJob(s, h);
    ASSERT_TRUE(s.workList);
    EXPECT_EQ(s.workList->count(), 11u);
    EXPECT_EQ(s.label(LabelId::RELinesAmount).caption, "11 Zeilen");
    EXPECT_EQ(s.ResultFileName, dir.file("Mai_lst.txt"));
    EXPECT_EQ(h.memo.size(), 11u);
}

TEST_F(Job, ManualModeWaitsWithEveryBoxUntickedAndEnabled)
{
    s.automatic = false;
    h.filesToChoose = {dir.file("Mai.lst")};
    DoTheJob(s, h);
    for (int i = 1; i <= kBoxCount; ++i) {
        EXPECT_FALSE(s.box(static_cast<BoxId>(i)).checked) << i;
        EXPECT_TRUE(s.box(static_cast<BoxId>(i)).enabled) << i;
    }
    EXPECT_EQ(s.label(LabelId::RELinesAmount).caption, "6 Zeilen");
    EXPECT_EQ(s.label(LabelId::ANFANGPos).caption, "...");

    // The margin step before the start marker cuts nothing; the marker found
    // afterwards fills the labels but cuts nothing either.
    setBox(s, h, BoxId::CheckBox3, true);
    setBox(s, h, BoxId::CheckBox1, true);
    EXPECT_EQ(s.workList->get(1), "  ANFANG");
    EXPECT_EQ(s.label(LabelId::LeadingBlanks).caption, "3");
    setBox(s, h, BoxId::CheckBox5, true);
    EXPECT_EQ(s.workList->lines(), (Lines{"  KONTO  NAME", "  4711   Meier"}));
    EXPECT_EQ(h.progress, 0);
}

TEST_F(Job, CancelledDialogLeavesNoListAndTheEarlierDisplay)
{
    h.filesToChoose = {dir.file("Mai.lst")};
    s.automatic = false;
    DoTheJob(s, h);
    setBox(s, h, BoxId::CheckBox1, true);
    h.filesToChoose.clear();
    EXPECT_THROW(DoTheJob(s, h), Abort);
    EXPECT_FALSE(s.workList);
    EXPECT_TRUE(h.memo.empty());
    EXPECT_EQ(s.label(LabelId::ANFANGPos).caption, "1");
    EXPECT_EQ(s.InputFileName, dir.file("Mai.lst"));

    // A save now must not replace anything with an empty file.
    setBox(s, h, BoxId::CheckBox9, false);
    setBox(s, h, BoxId::CheckBox9, true);
    EXPECT_FALSE(std::filesystem::exists(dir.file("Mai_lst.txt")));
}

// The memo shares the list's bytes: the host keeps what it was shown and
// fails the test if a later step writes into it. Each step that changes bytes
// in place comes right after the memo was shown the list, in one order or the
// other: case normalisation, the save and a second save, or the character set.
TEST_F(Job, ManualStepsLeaveTheTextOnShowAlone)
{
    test::writeFile(dir.file("Mai.lst"), "Kopf\r\n  ANFANG\r\n  KONTO  NAME\r\n  4711   M\x8eIER\r\n  ENDE\r\nFuss\r\n");
    for (const bool caseFirst : {true, false}) {
        JobState js;
        test::RecordingHost rh;
        js.automatic = false;
        rh.filesToChoose = {dir.file("Mai.lst")};
        DoTheJob(js, rh);
        for (const auto id : {BoxId::CheckBox1, BoxId::CheckBox4, BoxId::CheckBox3, BoxId::CheckBox5,
                              BoxId::CheckBox6, BoxId::CheckBox7, BoxId::CheckBox8})
            setBox(js, rh, id, true);
        if (!caseFirst) {
            setBox(js, rh, BoxId::CheckBox10, true);
            continue;
        }
        setBox(js, rh, BoxId::CheckBox11, true);
        EXPECT_EQ(rh.memo, (Lines{"\"Sel\",\"DVN\",\"KONTO\",\"NAME\"", "\"\",\"Mai_lst\",\"4711\",\"M\x84ier\""}));
        setBox(js, rh, BoxId::CheckBox9, true);
        const std::string txt = test::readFile(dir.file("Mai_lst.txt")), sql = test::readFile(dir.file("Mai_lst.sql"));
        setBox(js, rh, BoxId::CheckBox9, false);
        setBox(js, rh, BoxId::CheckBox9, true);
        EXPECT_EQ(test::readFile(dir.file("Mai_lst.txt")), txt);
        EXPECT_EQ(test::readFile(dir.file("Mai_lst.sql")), sql);
    }
}

TEST_F(Job, SecondReportGetsItsOwnNameUnlessATargetWasChosen)
{
    h.filesToChoose = {dir.file("Mai.lst")};
    DoTheJob(s, h);
    h.filesToChoose = {dir.file("Juni.lst")};
    DoTheJob(s, h);
    EXPECT_NE(test::readFile(dir.file("Juni_lst.txt")).find("\"Juni_lst\",\"4712\""), std::string::npos);
    EXPECT_NE(test::readFile(dir.file("Mai_lst.txt")).find("4711"), std::string::npos);

    s.ResultFileName = dir.file("ziel.txt");
    s.resultChosen = true;
    DoTheJob(s, h);
    h.filesToChoose = {dir.file("Mai.lst")};
    DoTheJob(s, h);
    EXPECT_NE(test::readFile(dir.file("ziel.txt")).find("\"ziel\",\"4711\""), std::string::npos);
}

TEST_F(Job, CommandLineJobEndsTheProgram)
{
    s.commandLineArgs = {dir.file("Mai.lst"), "ignored"};
    DoTheJob(s, h);
    EXPECT_TRUE(h.terminated);
    EXPECT_TRUE(std::filesystem::exists(dir.file("Mai_lst.sql")));
}

TEST_F(Job, CommandLineReportMissingIsASilentAbort)
{
    s.commandLineArgs = {dir.file("fehlt.lst")};
    EXPECT_THROW(DoTheJob(s, h), Abort);
    EXPECT_EQ(h.inputName, "...");
    EXPECT_EQ(h.resultName, "fehlt_lst.txt");
    EXPECT_FALSE(s.workList);
    EXPECT_FALSE(h.terminated);
    EXPECT_EQ(h.calls.back(), "normal");
}

TEST_F(Job, TextAfterNulStopsWithAnErrorBeforeAnyStep)
{
    test::writeFile(dir.file("nul.lst"), std::string("ANFANG\r\n\0rest\r\n", 15));
    s.commandLineArgs = {dir.file("nul.lst")};
    EXPECT_THROW(DoTheJob(s, h), TextAfterNulError);
    EXPECT_FALSE(std::filesystem::exists(dir.file("nul_lst.txt")));
}

TEST_F(Job, StepsWithoutAListChangeNothing)
{
    for (int i = 1; i <= kBoxCount; ++i)
        setBox(s, h, static_cast<BoxId>(i), true);
    EXPECT_FALSE(s.workList);
    EXPECT_EQ(s.label(LabelId::ANFANGPos).caption, "...");
    EXPECT_TRUE(dir.entries() == (std::vector<std::string>{"Juni.lst", "Mai.lst"}));
}

// A job started from the pump of a running job (a click on the source label)
// must not replace the list under it.
TEST_F(Job, NoSecondJobWhileOneRuns)
{
    struct Reentrant : test::RecordingHost {
        JobState* s = nullptr;
        int nested = 0;
        void pump() override
        {
            if (nested++ == 0)
                DoTheJob(*s, *this);
        }
    } r;
    r.s = &s;
    r.filesToChoose = {dir.file("Mai.lst")};
    DoTheJob(s, r);
    EXPECT_EQ(boxesTicked(r), (std::vector<int>{1, 2, 4, 3, 5, 6, 7, 8, 10, 9}));
    EXPECT_TRUE(std::filesystem::exists(dir.file("Mai_lst.sql")));
}
