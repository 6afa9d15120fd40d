#include "app/driver/Presenter.h"

#include "core/FileNames.h"

#include <stdexcept>

namespace rastolin {

namespace {

struct BoxRow {
    BoxId box;
    std::string_view caption;
};
// By Step, in the order of the automatic job.
constexpr std::array<BoxRow, kStepCount> kStepBoxes{{
    {BoxId::CheckBox1, "Finde ANFANG"},
    {BoxId::CheckBox4, "Finde ENDE"},
    {BoxId::CheckBox3, "Führende Leerstellen entfernen"},
    {BoxId::CheckBox5, "Vorspann/Nachspann entfernen"},
    {BoxId::CheckBox6, "Kommentarzeilen entfernen"},
    {BoxId::CheckBox7, "Strukturanalyse"},
    {BoxId::CheckBox8, "Strukturanalyse anwenden"},
    {BoxId::CheckBox10, "Ergebnis im Format  ..."},
    {BoxId::CheckBox11, "Groß-/Kleinschreibung sicherstellen"},
    {BoxId::CheckBox9, "Ergebnis speichern"},
}};
constexpr std::string_view kIndicatorCaption = "Führende Leerstellen";

std::string markerCaption(bool searched, const std::optional<std::size_t>& line)
{
    if (!searched)
        return std::string(kDots3);
    return line ? std::to_string(*line) : std::string("???");
}

} // namespace

BoxId boxOf(Step step) { return kStepBoxes[static_cast<std::size_t>(step)].box; }

std::optional<Step> stepOf(BoxId id)
{
    for (std::size_t i = 0; i < kStepBoxes.size(); ++i)
        if (kStepBoxes[i].box == id)
            return static_cast<Step>(i);
    return std::nullopt;
}

std::string_view boxCaption(BoxId id)
{
    if (const auto step = stepOf(id))
        return kStepBoxes[static_cast<std::size_t>(*step)].caption;
    return kIndicatorCaption;
}

std::string resultNameDisplay(std::string_view reportPath, std::string_view resultPath)
{
    if (folderPart(reportPath) != folderPart(resultPath))
        return "...\\" + fileNamePart(resultPath);
    return fileNamePart(resultPath);
}

std::string_view charsetCaption(TargetCharset charset)
{
    switch (charset) {
    case TargetCharset::Ascii: return "ASCII";
    case TargetCharset::Utf8: return "UTF-8";
    case TargetCharset::Ansi: break;
    }
    return "ANSI";
}

Presenter::Presenter()
{
    for (const auto id : {LabelId::ANFANGPos, LabelId::ENDEPos, LabelId::LeadingBlanks, LabelId::RELinesAmount})
        m_labels[static_cast<std::size_t>(id)].caption = kDots3;
    m_labels[static_cast<std::size_t>(LabelId::InfoLbl)].caption = kDots32;
    m_labels[static_cast<std::size_t>(LabelId::AscAnsLbl)].caption = charsetCaption(TargetCharset::Ansi);
}

void Presenter::setBox(BoxId id, BoxState state)
{
    auto& b = m_boxes[static_cast<std::size_t>(id)];
    if (b == state)
        return;
    b = state;
    boxChanged(id, b);
}

void Presenter::setLabel(LabelId id, LabelState state)
{
    auto& l = m_labels[static_cast<std::size_t>(id)];
    if (l == state)
        return;
    l = std::move(state);
    labelChanged(id, l);
}

void Presenter::jobChanged(const Job& job)
{
    for (std::size_t i = 0; i < kStepCount; ++i) {
        const StepState& st = job.steps[i];
        setBox(kStepBoxes[i].box, {st.ticked, st.open()});
    }
    const bool startRan = job.step(Step::FindStartMarker).ran;
    const bool marginRan = job.step(Step::RemoveMargin).ran;
    // The indicator follows the job only where the job changes it; between
    // those changes it keeps what the user made of it.
    BoxState indicator = box(BoxId::CheckBox2);
    if (job.marginTicked != m_marginTicked)
        indicator.checked = m_marginTicked = job.marginTicked;
    indicator.enabled = !startRan && !marginRan;
    setBox(BoxId::CheckBox2, indicator);

    const JobFindings& f = job.findings;
    const auto& start = f.start.found;
    setLabel(LabelId::ANFANGPos,
             {markerCaption(f.start.searched, start ? std::optional(start->line) : std::nullopt), !startRan});
    setLabel(LabelId::LeadingBlanks,
             {start ? std::to_string(start->column) : std::string(kDots3), !startRan && !marginRan});
    setLabel(LabelId::ENDEPos, {markerCaption(f.end.searched, f.end.line), !job.step(Step::FindEndMarker).ran});
    setLabel(LabelId::RELinesAmount,
             {f.lineCount ? std::to_string(*f.lineCount) + " Zeilen" : std::string(kDots3), true});
    m_lengthWarned = m_lengthWarned || f.lengthChanged;
    setLabel(LabelId::InfoLbl, {std::string(m_lengthWarned ? kLengthWarning : kDots32), true});
    setLabel(LabelId::AscAnsLbl, {std::string(charsetCaption(job.settings.charset)), true});
}

void Presenter::showReport(std::optional<std::string_view> path)
{
    showInputName(path ? fileNamePart(*path) : std::string(kDots3));
}

void Presenter::showResult(std::string_view reportPath, std::string_view resultPath)
{
    showResultName(resultNameDisplay(reportPath, resultPath));
}

} // namespace rastolin
