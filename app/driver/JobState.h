#pragma once
// One program run: the conversion state below, and above it the step panel's
// boxes and labels and the job's settings.

#include "app/driver/Host.h"
#include "core/CodePage.h"
#include "steps/ConversionState.h"
#include "steps/Save.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

inline constexpr std::string_view VersionText = "1.21  2017Nov07 /realCase";
inline constexpr int StepCount = 11;
inline constexpr std::string_view kDots3 = "...";
inline constexpr std::string_view kDots32 = "................................";
inline constexpr std::string_view kLengthWarning = "Xch: Längenänderung!";

struct JobState : ConversionState {
    JobState();

    std::string InputFileName;
    std::string ResultFileName;
    std::string SqlFileName;
    std::string InputExt;
    // Whether ResultFileName was chosen by the user; a derived one is derived
    // afresh by every job.
    bool resultChosen = false;

    std::array<BoxState, kBoxCount + 1> boxes{}; // by BoxId; index 0 unused
    std::array<LabelState, kLabelCount> labels{};

    std::vector<std::string> commandLineArgs;
    std::string exchangeFilePath; // empty: no exchange file
    bool automatic = true;        // AutomatikCB ticked
    bool caseInAutomatic = false; // the automatic job also runs case normalisation
    bool listReleasedAfterSave = false;
    bool memoOemCharset = true;   // the memo's font character set
    OemPage oemPage = OemPage::Cp850; // the report's code page
    ScriptForm script;            // how the SQL script is written
    bool jobRunning = false;

    BoxState& box(BoxId id) { return boxes[static_cast<std::size_t>(id)]; }
    const BoxState& box(BoxId id) const { return boxes[static_cast<std::size_t>(id)]; }
    LabelState& label(LabelId id) { return labels[static_cast<std::size_t>(id)]; }
    const LabelState& label(LabelId id) const { return labels[static_cast<std::size_t>(id)]; }
};

} // namespace rastolin
