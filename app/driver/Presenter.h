#pragma once
// The window's view of a job: turns the settings, the steps' states and the
// findings into the step panel's boxes and labels and the file names' texts.
// Only the presenter and the window know captions; a host that shows the
// panel derives from it and implements the two change calls.

#include "app/driver/Host.h"
#include "app/driver/Job.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace rastolin {

enum class BoxId : int {
    CheckBox1 = 1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6,
    CheckBox7, CheckBox8, CheckBox9, CheckBox10, CheckBox11,
};
inline constexpr int kBoxCount = 11;

enum class LabelId : int { ANFANGPos, ENDEPos, LeadingBlanks, RELinesAmount, InfoLbl, AscAnsLbl };
inline constexpr int kLabelCount = 6;

inline constexpr std::string_view kDots3 = "...";
inline constexpr std::string_view kDots32 = "................................";
inline constexpr std::string_view kLengthWarning = "Xch: Längenänderung!";

struct BoxState {
    bool checked = false;
    bool enabled = true;
    bool operator==(const BoxState&) const = default;
};

struct LabelState {
    std::string caption; // UTF-8
    bool enabled = true;
    bool operator==(const LabelState&) const = default;
};

// The box of a step on the step panel, and a box's caption.
BoxId boxOf(Step step);
std::string_view boxCaption(BoxId id);

// What the result's edit shows: the file name alone when result and report
// share a folder, else "...\" before it.
std::string resultNameDisplay(std::string_view reportPath, std::string_view resultPath);

// The caption of the target character set.
std::string_view charsetCaption(TargetCharset charset);

class Presenter : public Host {
public:
    Presenter();

    void jobChanged(const Job& job) override;
    void showReport(std::optional<std::string_view> path) override;
    void showResult(std::string_view reportPath, std::string_view resultPath) override;

    const BoxState& box(BoxId id) const { return m_boxes[static_cast<std::size_t>(id)]; }
    const LabelState& label(LabelId id) const { return m_labels[static_cast<std::size_t>(id)]; }
    // The user ticked or unticked a box the window shows as it is.
    void boxToggledByUser(BoxId id, bool checked) { m_boxes[static_cast<std::size_t>(id)].checked = checked; }

protected:
    virtual void boxChanged(BoxId, const BoxState&) {}
    virtual void labelChanged(LabelId, const LabelState&) {}
    virtual void showInputName(std::string_view /*text*/) {}
    virtual void showResultName(std::string_view /*text*/) {}

private:
    void setBox(BoxId id, BoxState state);
    void setLabel(LabelId id, LabelState state);

    std::array<BoxState, kBoxCount + 1> m_boxes{}; // by BoxId; index 0 unused
    std::array<LabelState, kLabelCount> m_labels{};
    bool m_marginTicked = false;
    // The warning stays once given, for as long as the window is open.
    bool m_lengthWarned = false;
};

} // namespace rastolin
