#pragma once
// Shared helpers for the tests: temporary folders, file bytes, a state with a
// list, and a host that records what the steps tell it.

#include "app/driver/Driver.h"
#include "app/driver/Job.h"
#include "app/driver/Presenter.h"
#include "app/driver/StepTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace rastolin::test {

class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "rastolin-test-XXXXXX").string();
        m_path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }
    // Names of every entry, so a test can see that no temporary file stayed.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_path))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path m_path;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string dataFile(const std::string& rel) { return std::string(RASTOLIN_TEST_DATA) + "/" + rel; }

inline Job jobWith(std::vector<std::string> lines)
{
    Job j;
    j.work.workList = std::make_unique<WorkList>(std::move(lines));
    return j;
}

// Shows the job as the window does, and remembers the calls in order as
// short texts and the steps in the order they ran.
class RecordingHost : public Presenter {
public:
    std::vector<Step> stepsRun;
public:
    std::vector<std::string> calls;
    std::vector<std::string> memo;
    WorkList::Snapshot shown;
    std::vector<std::string> shownCopy;
    std::vector<std::string> filesToChoose;
    std::string inputName, resultName;
    int pumps = 0;
    int progress = 0;
    bool terminated = false;

    void pump() override
    {
        ++pumps;
        calls.push_back("pump");
    }
    void setBusyCursor(bool busy) override { calls.push_back(busy ? "busy" : "normal"); }
    // Like the window's memo, it keeps a snapshot of the list it was shown;
    // a step that wrote into the snapshot's bytes fails the test.
    void showList(const WorkList* list) override
    {
        checkSnapshot();
        memo = list ? list->lines() : std::vector<std::string>{};
        shown = list ? list->snapshot() : WorkList::Snapshot{};
        shownCopy = memo;
        calls.push_back("show");
    }
    void checkSnapshot() const
    {
        std::vector<std::string> now;
        for (std::size_t i = 0; i < shown.count(); ++i)
            now.emplace_back(shown.get(i));
        EXPECT_EQ(now, shownCopy) << "a step changed the text on show";
    }
    ~RecordingHost() override { checkSnapshot(); }
    void replaceFirstShownLine(std::string_view line) override
    {
        if (!memo.empty())
            memo[0] = std::string(line);
    }
    void appendShownLine(std::string_view line) override { memo.emplace_back(line); }
    void stepStarted(Step step) override { stepsRun.push_back(step); }
    void progressReset(int) override { progress = 0; }
    void progressStep() override
    {
        ++progress;
        calls.push_back("progress");
    }
    void progressPosition(int p) override { progress = p; }
    void requestTerminate() override { terminated = true; }
    std::vector<std::string> chooseInputFiles() override { return filesToChoose; }

protected:
    void showInputName(std::string_view t) override { inputName = t; }
    void showResultName(std::string_view t) override { resultName = t; }
};

// Ticks a step's box over the job's list, as the window's user does, and
// checks what every step owes the window: it ran, its box is disabled so it
// runs once per job, and where its row says so, the window shows the list
// and its line count.
inline void tickStep(Job& job, RecordingHost& host, Step step)
{
    setStep(job, host, step, true);
    EXPECT_TRUE(job.step(step).ran);
    EXPECT_FALSE(host.box(boxOf(step)).enabled);
    if (!job.work.workList)
        return;
    const StepRow& row = stepRow(step);
    if (row.redisplays) {
        EXPECT_EQ(host.memo, job.work.workList->lines());
    }
    if (row.countsLines) {
        EXPECT_EQ(host.label(LabelId::RELinesAmount).caption, std::to_string(job.work.workList->count()) + " Zeilen");
    }
}

// A step over a list alone, as the window runs it; returns the list it leaves.
inline std::vector<std::string> stepOverList(std::vector<std::string> in, Step step,
                                             const std::function<void(Job&)>& setUp = {})
{
    Job job = jobWith(std::move(in));
    if (setUp)
        setUp(job);
    RecordingHost host;
    tickStep(job, host, step);
    return job.work.workList ? job.work.workList->lines() : std::vector<std::string>{};
}

} // namespace rastolin::test
