#pragma once
// The job model both front ends share: what the user asked for (settings),
// which files the job reads and writes, and what its steps found. Each front
// end fills the settings its own way and shows the findings its own way.

#include "core/CodePage.h"
#include "core/Messages.h"
#include "steps/ApplyStructure.h"
#include "steps/Charset.h"
#include "output/ColumnTypes.h"
#include "steps/ConversionState.h"
#include "steps/Exchange.h"
#include "steps/Markers.h"
#include "output/Save.h"
#include "output/SqlForm.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

inline constexpr std::string_view VersionText = "1.21  2017Nov07 /realCase";

struct JobSettings {
    TargetCharset charset = TargetCharset::Ansi;
    OemPage reportPage = OemPage::Cp850;
    bool normaliseCase = false; // the automatic job also normalises case
    SqlDialect dialect = SqlDialect::Default;
    std::string table{kDefaultTable};
    bool createTable = false;
    std::string exchangeFile; // empty: none
    bool automatic = true;    // a loaded report runs every step at once
    bool warnSpills = false;  // look for values cut by a column boundary
    // Numbers and dates as SQL types, found in a first pass over the report.
    bool types = false;
    DecimalMark decimalMark = DecimalMark::Comma;
    // The databases the typed values must survive in: those of the script's
    // form, and the one loaded.
    std::vector<SqlDatabase> typeTargets;
};

// How report bytes and result bytes read in a message.
TextCode reportText(const JobSettings& settings);
TextCode resultText(const JobSettings& settings);
// The databases a script of the form is for.
std::vector<SqlDatabase> databasesOf(SqlDialect dialect);
// How the script is written, with names in messages read as the result is.
ScriptForm scriptFormOf(const JobSettings& settings);

// The result's name from the first report's: "Mai.lst" gives "Mai_lst.txt".
std::string derivedResultName(std::string_view report);
// The script beside a result file.
std::string scriptNameFor(std::string_view resultFileName);

// Every file a job reads or writes.
struct JobFiles {
    enum class Role { Report, Result, Script, Schema, Database };
    struct File {
        Role role;
        std::string path;
    };
    // Two files that are one.
    struct Clash {
        File first, second;
    };

    std::vector<std::string> reports; // "-" is standard input
    std::string result, script;
    std::optional<std::string> schema, database;

    // The result is the chosen one, or derived from the first report.
    static JobFiles of(std::vector<std::string> reports, const std::optional<std::string>& chosenResult,
                       std::optional<std::string> schema = {}, std::optional<std::string> database = {});
    // The files in order: the reports, the result, the script, the schema,
    // the database.
    std::vector<File> all() const;
    // The first two files that are one where either is written: no output
    // may replace a report, nor another output. With reportsToo, a report
    // named twice is a clash as well.
    std::optional<Clash> clash(bool reportsToo = false) const;
};

struct StartFinding {
    bool searched = false; // the search ran over a text
    std::optional<StartMarker> found;
};
struct EndFinding {
    bool searched = false;
    std::optional<std::size_t> line;
};

// What a job's steps found, as the stages returned it.
struct JobFindings {
    StartFinding start;
    EndFinding end;
    std::optional<std::size_t> lineCount; // of the working text, where a step counted it
    bool lengthChanged = false;           // an exchange pair changed a name's length
    ExchangeJunk exchangeJunk;            // lines of the exchange file that are no pair
    ColTableArray columns{};              // entry k is columns[k - 1]
    std::int32_t columnCount = 0;
    std::int32_t maxLineLength = 0;
    SpillReport spill;
    LeftOverBytes leftOver;
    BackslashRows backslashes;
    std::optional<std::size_t> savedResultLines; // lines the save wrote to the result file
    bool removedEarlierScript = false;
    std::optional<std::string> scriptWritten; // the script's path, once one was written
    TableTypes types;                         // with JobSettings::types
    std::size_t piecesSplit = 0; // pieces converted beside the reading thread; 0: the chain as read
};

// The steps of a job, in the order of the automatic job.
enum class Step {
    FindStartMarker,
    FindEndMarker,
    RemoveMargin,
    RemoveHeaderTrailer,
    RemoveComments,
    AnalyseStructure,
    ApplyStructure,
    ConvertCharset,
    NormaliseCase,
    Save,
};
inline constexpr std::size_t kStepCount = 10;

struct StepState {
    bool ticked = false;
    // Ran over a text, or was asked to with none there: either way it is
    // done for this job.
    bool ran = false;
    bool refused = false;
    bool open() const { return !ran && !refused; }
};

// One program run in the window: the settings, the files of the current job,
// the working list and what the steps found in it.
struct Job {
    JobSettings settings;
    JobFiles files; // of the current job
    // A chosen target outlives its job; a derived one belongs to its report.
    std::optional<std::string> chosenResult;
    ConversionState work;
    JobFindings findings;
    std::array<StepState, kStepCount> steps{};
    bool marginTicked = false; // the start marker gave a margin
    std::vector<std::string> commandLineArgs;
    bool releaseListAfterSave = false;
    bool running = false;

    StepState& step(Step s) { return steps[static_cast<std::size_t>(s)]; }
    const StepState& step(Step s) const { return steps[static_cast<std::size_t>(s)]; }
};

} // namespace rastolin
