#pragma once
// The steps of a job, once: their boxes, captions, names and handlers. The
// driver's handlers and automatic sequence, the window's panel, the
// converter's progress and the step benchmark all read this table.

#include "app/driver/JobState.h"

#include <array>
#include <string_view>

namespace rastolin {

struct StepRow {
    BoxId box;
    std::string_view caption; // the check box on the step panel
    std::string_view name;    // what the converter's progress line calls it
    void (*run)(JobState&, Host&); // none for the indicator box
    bool automatic;  // ticked by the automatic job (case normalisation only on request)
    bool redisplays; // shows the list in the memo when done
    bool showsCount; // sets the line count
};

void stepFindStartMarker(JobState& s, Host& h);
void stepFindEndMarker(JobState& s, Host& h);
void stepRemoveLeadingBlanks(JobState& s, Host& h);
void stepRemoveHeaderTrailer(JobState& s, Host& h);
void stepRemoveCommentLines(JobState& s, Host& h);
void stepStructureAnalysis(JobState& s, Host& h);
void stepApplyStructure(JobState& s, Host& h);
void stepConvertCharset(JobState& s, Host& h);
void stepNormaliseCase(JobState& s, Host& h);
void stepSave(JobState& s, Host& h);

// In the order of the automatic job; the indicator box CheckBox2 comes last.
inline constexpr std::array<StepRow, kBoxCount> kSteps{{
    {BoxId::CheckBox1, "Finde ANFANG", "ANFANG suchen", &stepFindStartMarker, true, false, false},
    {BoxId::CheckBox4, "Finde ENDE", "ENDE suchen", &stepFindEndMarker, true, false, false},
    {BoxId::CheckBox3, "Führende Leerstellen entfernen", "Rand entfernen", &stepRemoveLeadingBlanks, true, true, false},
    {BoxId::CheckBox5, "Vorspann/Nachspann entfernen", "Vorspann/Nachspann", &stepRemoveHeaderTrailer, true, true, true},
    {BoxId::CheckBox6, "Kommentarzeilen entfernen", "Kommentarzeilen", &stepRemoveCommentLines, true, true, true},
    {BoxId::CheckBox7, "Strukturanalyse", "Strukturanalyse", &stepStructureAnalysis, true, false, false},
    {BoxId::CheckBox8, "Strukturanalyse anwenden", "Struktur anwenden", &stepApplyStructure, true, true, false},
    {BoxId::CheckBox10, "Ergebnis im Format  ...", "Zeichensatz", &stepConvertCharset, true, false, false},
    {BoxId::CheckBox11, "Groß-/Kleinschreibung sicherstellen", "Groß-/Kleinschreibung", &stepNormaliseCase, false, true, false},
    {BoxId::CheckBox9, "Ergebnis speichern", "Speichern", &stepSave, true, false, false},
    {BoxId::CheckBox2, "Führende Leerstellen", "", nullptr, false, false, false},
}};

// The row of a box.
const StepRow& stepRow(BoxId id);

// How the script is written, with names in messages read in the code page of
// the result: the same for the window's save and the converter's.
ScriptForm scriptFormOf(const JobState& s);

} // namespace rastolin
