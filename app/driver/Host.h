#pragma once
// How the conversion talks to whoever shows it: the window, the converter, or
// a test's recording fake. Every call has a do-nothing default, so a host
// implements only what it shows.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

class WorkList;

enum class BoxId : int {
    CheckBox1 = 1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6,
    CheckBox7, CheckBox8, CheckBox9, CheckBox10, CheckBox11,
};
inline constexpr int kBoxCount = 11;

enum class LabelId : int { ANFANGPos, ENDEPos, LeadingBlanks, RELinesAmount, InfoLbl, AscAnsLbl };
inline constexpr int kLabelCount = 6;

struct BoxState {
    bool checked = false;
    bool enabled = true;
};

struct LabelState {
    std::string caption; // UTF-8
    bool enabled = true;
};

class Host {
public:
    virtual ~Host() = default;

    // Handle every waiting window message, then return.
    virtual void pump() {}
    virtual void repaint() {}
    virtual void setBusyCursor(bool /*busy*/) {}

    // The memo: cleared, then filled with the list when there is one.
    virtual void showList(const WorkList* /*list*/) {}
    virtual void replaceMemoFirstLine(std::string_view /*line*/) {}
    virtual void appendMemoLine(std::string_view /*line*/) {}

    virtual void boxChanged(BoxId, const BoxState&) {}
    virtual void labelChanged(LabelId, const LabelState&) {}

    virtual void progressReset(int /*maximum*/) {}
    virtual void progressStep() {}
    virtual void progressPosition(int /*position*/) {}

    virtual void showInputName(std::string_view /*text*/) {}
    virtual void showResultName(std::string_view /*text*/) {}
    virtual void fileButtonsEnabled(bool /*enabled*/) {}

    // The end of a batch job: the program closes once the handler returns.
    virtual void requestTerminate() {}

    // The open dialog: the chosen files in the order listed, none when cancelled.
    virtual std::vector<std::string> chooseInputFiles() { return {}; }
};

} // namespace rastolin
