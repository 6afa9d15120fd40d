#pragma once
// How a job talks to whoever shows it: the window's presenter, the
// converter, or a test's recording fake. Every call has a do-nothing
// default, so a host implements only what it shows.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

class WorkList;
struct Job;
enum class Step;

class Host {
public:
    virtual ~Host() = default;

    // Handle every waiting window message, then return.
    virtual void pump() {}
    virtual void repaint() {}
    virtual void setBusyCursor(bool /*busy*/) {}

    // The working text: cleared, then filled with the list when there is one.
    virtual void showList(const WorkList* /*list*/) {}
    virtual void replaceFirstShownLine(std::string_view /*line*/) {}
    virtual void appendShownLine(std::string_view /*line*/) {}

    // A step is about to run over the working text.
    virtual void stepStarted(Step) {}
    // The job's steps, settings or findings changed.
    virtual void jobChanged(const Job&) {}

    virtual void progressReset(int /*maximum*/) {}
    virtual void progressStep() {}
    virtual void progressPosition(int /*position*/) {}

    // The report of the job; none when it could not be read.
    virtual void showReport(std::optional<std::string_view> /*path*/) {}
    virtual void showResult(std::string_view /*reportPath*/, std::string_view /*resultPath*/) {}
    virtual void fileButtonsEnabled(bool /*enabled*/) {}

    // The end of a batch job: the program closes once the handler returns.
    virtual void requestTerminate() {}

    // The open dialog: the chosen files in the order listed, none when cancelled.
    virtual std::vector<std::string> chooseInputFiles() { return {}; }
};

} // namespace rastolin
