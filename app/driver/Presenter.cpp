/*
 * Mirrors a job in stored boxes and labels, and tells the derived window only of those that differ
 * from what is stored. jobChanged works out the whole panel afresh on each call and sends the
 * values through setBox and setLabel, which compare, store and then report. Steps and boxes are
 * matched through one table, which also holds the boxes' captions.
 */
#include "app/driver/Presenter.h"

#include "core/FileNames.h"

#include <stdexcept>

namespace rastolin {

namespace {

struct BoxRow {
    BoxId box;
    std::optional<Step> step; // none for the margin indicator
    std::string_view caption;
};
// The step panel's boxes by their number on the form.
constexpr BoxRow kBoxes[kBoxCount] = {
    {BoxId::CheckBox1, Step::FindStartMarker, "Finde ANFANG"},
    {BoxId::CheckBox2, std::nullopt, "Führende Leerstellen"},
    {BoxId::CheckBox3, Step::RemoveMargin, "Führende Leerstellen entfernen"},
    {BoxId::CheckBox4, Step::FindEndMarker, "Finde ENDE"},
    {BoxId::CheckBox5, Step::RemoveHeaderTrailer, "Vorspann/Nachspann entfernen"},
    {BoxId::CheckBox6, Step::RemoveComments, "Kommentarzeilen entfernen"},
    {BoxId::CheckBox7, Step::AnalyseStructure, "Strukturanalyse"},
    {BoxId::CheckBox8, Step::ApplyStructure, "Strukturanalyse anwenden"},
    {BoxId::CheckBox9, Step::Save, "Ergebnis speichern"},
    {BoxId::CheckBox10, Step::ConvertCharset, "Ergebnis im Format  ..."},
    {BoxId::CheckBox11, Step::NormaliseCase, "Groß-/Kleinschreibung sicherstellen"},
};
// Box numbers start at 1 and the table at 0, so CheckBox3 reads kBoxes[2]; the rows must stay in
// the order of the numbers.
const BoxRow& rowOf(BoxId id) { return kBoxes[static_cast<std::size_t>(id) - 1]; }

std::string markerCaption(bool searched, const std::optional<std::size_t>& line)
{
    if (!searched)
        return std::string(kDots3);
    return line ? std::to_string(*line) : std::string("???");
}

} // namespace

BoxId boxOf(Step step)
{
    // The indicator's row holds no step and so equals none; it is passed over.
    for (const auto& row : kBoxes)
        if (row.step == step)
            return row.box;
    throw std::logic_error("a step without a box");
}

std::string_view boxCaption(BoxId id) { return rowOf(id).caption; }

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
    // Stored directly: during construction a virtual call would not reach the derived window's
    // labelChanged.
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
    // Stored before the call, so a boxChanged that asks box() already gets the new state.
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
    for (const auto& row : kBoxes)
        if (row.step) {
            const StepState& st = job.step(*row.step);
            // boxToggledByUser has stored the user's click, so a click the job did not take up
            // differs from st.ticked here and the window is told to set it back.
            setBox(row.box, {st.ticked, st.open()});
        }
    const bool startRan = job.step(Step::FindStartMarker).ran;
    const bool marginRan = job.step(Step::RemoveMargin).ran;
    // The indicator follows the job only where the job changes it; between
    // those changes it keeps what the user made of it.
    BoxState indicator = box(BoxId::CheckBox2);
    // Once true has been copied, a user who clears the box keeps it clear: both flags are still
    // true, so nothing is copied until the job's flag changes.
    if (job.marginTicked != m_marginTicked)
        indicator.checked = m_marginTicked = job.marginTicked;
    indicator.enabled = !startRan && !marginRan;
    setBox(BoxId::CheckBox2, indicator);

    const JobFindings& f = job.findings;
    const auto& start = f.start.found;
    setLabel(LabelId::ANFANGPos,
             {markerCaption(f.start.searched, start ? std::optional(start->line) : std::nullopt), !startRan});
    // Unlike the marker's label, this one shows dots both before the search and after one that
    // found nothing.
    setLabel(LabelId::LeadingBlanks,
             {start ? std::to_string(start->column) : std::string(kDots3), !startRan && !marginRan});
    setLabel(LabelId::ENDEPos, {markerCaption(f.end.searched, f.end.line), !job.step(Step::FindEndMarker).ran});
    // A recorded count of zero shows as "0 Zeilen"; dots mean that no count was recorded.
    setLabel(LabelId::RELinesAmount,
             {f.lineCount ? std::to_string(*f.lineCount) + " Zeilen" : std::string(kDots3), true});
    m_lengthWarned = m_lengthWarned || f.lengthChanged;
    setLabel(LabelId::InfoLbl, {std::string(m_lengthWarned ? kLengthWarning : kDots32), true});
    setLabel(LabelId::AscAnsLbl, {std::string(charsetCaption(job.settings.charset)), true});
}

void Presenter::showReport(std::optional<std::string_view> path)
{
    // The text is not stored or compared, so a repeated call tells the window again.
    showInputName(path ? fileNamePart(*path) : std::string(kDots3));
}

void Presenter::showResult(std::string_view reportPath, std::string_view resultPath)
{
    showResultName(resultNameDisplay(reportPath, resultPath));
}

} // namespace rastolin
