#pragma once
// The job model both front ends share: what the user asked for (settings),
// which files the job reads and writes, and what its steps found. Each front
// end fills the settings its own way and shows the findings its own way.

#include "core/CodePage.h"
#include "core/Errors.h"
#include "core/Messages.h"
#include "feed/LineAccount.h"
#include "steps/ApplyStructure.h"
#include "steps/Charset.h"
#include "output/ColumnTypes.h"
#include "steps/ConversionState.h"
#include "steps/Exchange.h"
#include "steps/Layout.h"
#include "steps/Markers.h"
#include "output/Save.h"
#include "output/SqlForm.h"
#include "output/load/DbTarget.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

inline constexpr std::string_view VersionText = "1.21  2017Nov07 /realCase";

// Loading the rows straight into a database, in one transaction: all rows
// or none.
struct LoadSettings {
    DbTarget target;
    bool replace = false;    // first delete the rows that carry this report's DVN
    bool writeFiles = true;  // false: the database alone gets the rows
};

// Where the columns come from: the header's names, each column starting
// where its name does; or the gaps that the header and every data row of the
// whole report share, found in a pass of their own.
enum class ColumnRule { HeaderNames, Gaps };

struct JobSettings {
    TargetCharset charset = TargetCharset::Ansi;
    OemPage reportPage = OemPage::Cp850;
    bool normaliseCase = false; // the automatic job also normalises case
    SqlDialect dialect = SqlDialect::Default;
    std::string table{kDefaultTable};
    bool createTable = false;
    std::string exchangeFile; // empty: none
    bool exchangeFileNamed = false; // by the user, so it must be there; a default one may be missing
    bool automatic = true;    // a loaded report runs every step at once
    bool warnSpills = false;  // look for values cut by a column boundary
    ColumnRule columns = ColumnRule::HeaderNames;
    // Every row cut by this table instead, once the header is found to fit it.
    std::optional<ColumnLayout> layout;
    // The totals the report prints checked against its rows in a first pass;
    // a wrong one stops the job before anything is written.
    bool checkTotals = false;
    // Numbers and dates as SQL types, found in a first pass over the report.
    bool types = false;
    DecimalMark decimalMark = DecimalMark::Comma;
    // The rows also go straight into this database, in either job, where
    // the program registered its engine (output/load/Engines.h); none: files
    // only.
    std::optional<LoadSettings> load;
};

// How report bytes and result bytes read in a message.
TextCode reportText(const JobSettings& settings);
TextCode resultText(const JobSettings& settings);
// The databases a script of the form is for.
std::vector<SqlDatabase> databasesOf(SqlDialect dialect);
// The databases the typed values must survive in: those of the script's
// form where the files are written, and the one loaded.
std::vector<SqlDatabase> typeTargetsOf(const JobSettings& settings);
// Whether the job writes its result file and script.
bool writesFiles(const JobSettings& settings);
// How the script is written, with names in messages read as the result is.
// Throws Error for a table name the result's text cannot hold.
ScriptForm scriptFormOf(const JobSettings& settings);
// The DVN every data row carries: the result's name without folder, cut
// before its first point. A file name is no report text: it is taken in the
// file system's text (UTF-8) and written in code; Error where it cannot be.
std::string dvnOf(std::string_view resultFileName, TextCode code);
// The table's name, given in UTF-8, in code; Error where it cannot be.
std::string tableNameIn(const JobSettings& settings, TextCode code);

// The result's name from the first report's: "Mai.lst" gives "Mai_lst.txt".
std::string derivedResultName(std::string_view report);
// The script beside a result file.
std::string scriptNameFor(std::string_view resultFileName);

// The rules a front end holds its jobs' files to besides the one every job
// keeps: no output replaces a report or another output.
struct FileRules {
    bool reportsOnce = true;    // a report named twice is refused
    bool regularOutputs = true; // an output a file put in its place would not reach is refused
    bool plainNames = true;     // a result whose name holds a control character is refused
};
// The one rule alone: what the window refuses when a target or reports are
// chosen, and what it always has; the rest it learns when it writes.
inline constexpr FileRules kOnlyClashes{.reportsOnce = false, .regularOutputs = false, .plainNames = false};

// Every file a job reads or writes.
struct JobFiles {
    enum class Role { Report, Result, Script, Schema, Database, Exchange, Rejects };
    struct File {
        Role role = Role::Report;
        std::string path;
    };
    // Two files that are one.
    struct Clash {
        File first, second;
    };

    std::vector<std::string> reports; // "-" is standard input
    std::string result, script;
    std::optional<std::string> schema, database;
    std::optional<std::string> rejects; // the list of removed lines

    // What keeps a job from starting, with its German message.
    struct Problem {
        enum class Kind {
            SameFile,         // an output is a report or another output, or a report is named twice
            NotAFile,         // an output is a device, a pipe, a socket or an open stream
            NoExchangeFile,   // the exchange file the user named is not there
            ControlCharacter, // the result's name holds a control character
        };
        Kind kind = Kind::SameFile;
        File file{};               // SameFile: the second of the two
        std::optional<File> other; // SameFile: the first
        std::string message;
    };

    // The result is the chosen one, or derived from the first report; the
    // database is the file of an SQLite load.
    static JobFiles of(std::vector<std::string> reports, const std::optional<std::string>& chosenResult,
                       std::optional<std::string> schema = {}, const std::optional<LoadSettings>& load = {});
    // The files in order: the reports, the result, the script, the schema,
    // the database, the list of removed lines.
    std::vector<File> all() const;
    // The first two files that are one where either is written: no output
    // may replace a report, nor another output. With reportsToo, a report
    // named twice is a clash as well.
    std::optional<Clash> clash(bool reportsToo = false) const;
    // The first problem, in this order: two files that are one, an output
    // that is no file, a named exchange file that is not there, a result
    // name with a control character. Every check a job makes of its files
    // before it reads a report is here.
    std::optional<Problem> firstProblem(const JobSettings& settings, const FileRules& rules = {}) const;
};

// A job refused before it started, for the problem with its files.
class JobFilesError : public Error {
public:
    explicit JobFilesError(JobFiles::Problem problem) : Error(problem.message), m_problem(std::move(problem)) {}
    const JobFiles::Problem& problem() const { return m_problem; }

private:
    JobFiles::Problem m_problem;
};

struct StartFinding {
    bool searched = false; // the search ran over a text
    std::optional<StartMarker> found;
};
struct EndFinding {
    bool searched = false;
    std::optional<std::size_t> line;
};

// What a load did.
struct LoadedRows {
    std::size_t read = 0;
    std::size_t deleted = 0; // with LoadSettings::replace
    std::size_t earlier = 0; // without it: rows of the report's DVN the table held before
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
    UncoveredText uncovered; // with a layout: text where none of its columns lies
    LeftOverBytes leftOver;
    BackslashRows backslashes;
    std::optional<std::size_t> savedResultLines; // lines the save wrote to the result file
    bool removedEarlierScript = false;
    std::optional<std::string> scriptWritten; // the script's path, once one was written
    TableTypes types;                         // with JobSettings::types
    std::size_t piecesSplit = 0; // pieces converted beside the reading thread; 0: the chain as read
    std::optional<LoadedRows> loaded; // once the load is committed
    AccountSummary account;           // where every line of the reports went
    std::optional<std::size_t> totalsChecked; // with JobSettings::checkTotals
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
    // Where the list of removed lines goes, when a job is to write one.
    std::optional<std::string> chosenRejects;
    // The lines of the current job: which step removed which.
    std::unique_ptr<LineAccount> account;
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
