/*
 * Turns the arguments of the converter into one job or several, runs them, and turns what they
 * found or threw into messages and an exit status. convertCommand parses and checks the options,
 * builds the JobSettings once and passes them on, either to convertJob for all reports together or
 * to convertEach, which runs convertJob once per report on a few threads. A job collects its
 * results in a JobFindings, and the report functions read that only after the streaming job has
 * returned or thrown. Each job writes to the stream it is given, which lets convertEach hold
 * messages back and print them in order.
 */
#include "cli/Convert.h"

#include "app/driver/Columns.h"
#include "app/driver/Job.h"
#include "app/driver/StreamJob.h"
#include "cli/AccountReport.h"
#include "cli/Options.h"
#include "cli/Progress.h"
#include "core/ConfigPaths.h"
#include "core/Errors.h"
#include "core/Messages.h"
#include "output/load/Engines.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <sched.h>
#include <sstream>
#include <thread>

namespace rastolin {

namespace {

// Prints the number of affected rows and then the sample rows with the text on both sides of the
// boundary. The texts are still in the encoding of the report, so report says how to turn their
// bytes into readable ones.
void reportSpill(const SpillReport& spill, TextCode report, std::ostream& err, bool wholeValues)
{
    if (spill.rows == 0)
        return;
    // Cut by a layout, a value that runs over a boundary stays whole.
    if (wholeValues) {
        err << "rastolin-convert: Warnung: in " << spill.rows
            << (spill.rows == 1 ? " Datenzeile läuft" : " Datenzeilen läuft")
            << " ein Wert über die Grenze zwischen zwei Spalten, wo die übrigen Zeilen sie frei lassen; er blieb "
               "ganz, die Grenze wich nur in dieser Zeile:\n";
        for (const auto& s : spill.samples)
            err << "  Datenzeile " << s.row << ": „" << bytesForMessage(s.left, report) << "“ | „"
                << bytesForMessage(s.right, report) << "“\n";
        return;
    }
    err << "rastolin-convert: Warnung: in " << spill.rows
        << (spill.rows == 1 ? " Datenzeile läuft" : " Datenzeilen läuft")
        << " ein Wert über eine Spaltengrenze und wird zerschnitten:\n";
    for (const auto& s : spill.samples)
        err << "  Datenzeile " << s.row << ": „" << bytesForMessage(s.left, report) << "“ | „"
            << bytesForMessage(s.right, report) << "“\n";
}

// Prints the warnings of a job that succeeded, each under its own condition, and ends with the
// losses. convertJob does not call it for a quiet run.
void reportWarnings(const JobSettings& settings, const JobFindings& f, std::ostream& err)
{
    if (f.lengthChanged)
        err << "rastolin-convert: Warnung: Xch: Längenänderung!"
               " Ein Paar der Austauschdatei ändert die Länge eines Spaltennamens; die Spalten liegen dann "
               "nicht mehr unter ihren Namen.\n";
    if (f.exchangeJunk.lines)
        err << "rastolin-convert: Warnung: " << exchangeJunkWarning(f.exchangeJunk) << "\n";
    if (f.savedResultLines == std::size_t(0))
        err << "rastolin-convert: Warnung: Der Bericht ergab keine Zeilen. Die Ergebnisdatei ist leer, ein "
               "SQL-Skript wurde nicht geschrieben"
            << (f.removedEarlierScript ? "; ein älteres SQL-Skript dieses Namens wurde entfernt" : "") << ".\n";
    reportSpill(f.spill, reportText(settings), err, cutRuleOf(settings).wholeValues);
    if (f.uncovered.rows)
        err << "rastolin-convert: Warnung: in " << f.uncovered.rows
            << (f.uncovered.rows == 1 ? " Datenzeile steht" : " Datenzeilen steht")
            << " Text, wo keine Spalte der Spaltentabelle liegt (vor der ersten oder zwischen zwei); er fehlt im "
               "Ergebnis. Die erste: Datenzeile "
            << f.uncovered.firstRow << ": „" << bytesForMessage(f.uncovered.firstText, reportText(settings)) << "“\n";
    // The texts quoted from here on are taken from the result, so they are decoded by the charset
    // of the result; the spills and the uncovered text above are decoded by that of the report.
    const TextCode result = resultText(settings);
    const LeftOverBytes& left = f.leftOver;
    // A firstRow of 0 stands for the column list, since data rows are counted from 1.
    if (left.bytes)
        err << "rastolin-convert: Warnung: " << left.bytes << (left.bytes == 1 ? " Byte" : " Bytes") << " in "
            << left.rows << (left.rows == 1 ? " Zeile" : " Zeilen") << (left.bytes == 1 ? " hat" : " haben")
            << " in Codepage 1252 kein Zeichen (Rahmenlinien, Schattierungen, Blöcke) und "
            << (left.bytes == 1 ? "blieb, wie es war" : "blieben, wie sie waren") << "; die erste Zeile: "
            << (left.firstRow ? "Datenzeile " + std::to_string(left.firstRow) : std::string("Spaltenliste"))
            << ": „" << bytesForMessage(left.firstRowText, result) << "“\n";
    const BackslashRows& back = f.backslashes;
    if (back.rows)
        err << "rastolin-convert: Warnung: in " << back.rows
            << (back.rows == 1 ? " Datenzeile steht" : " Datenzeilen stehen")
            << " ein Backslash, den MySQL und MariaDB in ihrer Grundeinstellung als Escape lesen (Datenzeile "
            << back.firstRow << ": „" << bytesForMessage(back.firstRowText, result)
            << "“). Mit --sql mysql oder NO_BACKSLASH_ESCAPES bleibt er, wie er ist.\n";
    reportLosses(f, err);
}

// What a load did, once committed: the rows and the table, and a warning
// where a load without --replace joined rows of the same report.
void reportLoaded(const JobSettings& settings, const JobFindings& f, std::ostream& err)
{
    // Stays unset when no load was committed, so callers may call this function after a job
    // without a database or after a failure.
    const auto& loaded = f.loaded;
    if (!loaded)
        return;
    if (loaded->earlier)
        err << "rastolin-convert: Warnung: Die Tabelle „" << settings.table << "“ hatte schon " << loaded->earlier
            << (loaded->earlier == 1 ? " Zeile" : " Zeilen")
            << " dieses Berichts (gleiche DVN); die neuen kamen hinzu. Mit --replace ersetzt ein Laden die früheren "
               "Zeilen, statt sie zu verdoppeln.\n";
    err << "rastolin-convert: " << loaded->read << (loaded->read == 1 ? " Zeile" : " Zeilen")
        << " gelesen und in die Tabelle „" << settings.table << "“ von „" << settings.load->target.shown()
        << "“ geladen"
        << (settings.load->replace ? "; " + std::to_string(loaded->deleted) + " frühere Zeilen dieses Berichts ersetzt"
                                   : "")
        << ".\n";
}

// What the converter adds to a refused script: the forms that carry the row.
std::string adviceFor(const ScriptRefusal& refusal)
{
    // An empty string adds nothing to the message; the advice fits only a refusal over a backslash
    // before a quote.
    if (!refusal.backslashBeforeQuote)
        return {};
    return " Mit --sql mysql werden Backslashes verdoppelt, mit --sql standard stehen Werte in einfachen "
           "Anführungszeichen.";
}

// A job whose outputs clash, or are no files, is used wrongly: nothing is
// read. The other problems of its files fail the job.
bool isUsage(const JobFiles::Problem& p)
{
    return p.kind == JobFiles::Problem::Kind::SameFile || p.kind == JobFiles::Problem::Kind::NotAFile;
}

JobSettings settingsOf(const Options& o, const std::string& program)
{
    JobSettings settings;
    // --no-xch gives an empty name, --xch the named file, and otherwise the file is looked up from
    // the program's path. exchangeFileNamed below tells the last two apart.
    settings.exchangeFile = o.noXch ? std::string() : o.xch ? *o.xch : exchangeFileLookup(program);
    settings.exchangeFileNamed = o.xch.has_value();
    settings.charset = o.charset;
    settings.normaliseCase = o.normaliseCase;
    // A quiet run would not print spills, so it does not ask for them either.
    settings.warnSpills = o.warn && !o.quiet;
    settings.reportPage = o.oem;
    settings.dialect = o.dialect;
    settings.table = o.table;
    settings.createTable = o.createTable;
    settings.types = o.types;
    settings.decimalMark = o.decimalMark;
    settings.checkTotals = o.checkTotals;
    settings.columns = o.gaps ? ColumnRule::Gaps : ColumnRule::HeaderNames;
    // settings.load stays unset without a database, and reportLoaded reads it only when a load has
    // been committed.
    if (o.database)
        settings.load = LoadSettings{.target = *o.database, .replace = o.replace, .writeFiles = !o.noFiles};
    return settings;
}

JobFiles filesOf(const Options& o, const JobSettings& settings, std::vector<std::string> reports)
{
    // The names of the output files depend on settings.load, so the settings must be complete
    // before this is called.
    JobFiles files = JobFiles::of(std::move(reports), o.result, o.schema, settings.load);
    files.rejects = o.rejects;
    return files;
}

// The processors -j gives, or every one the converter may run on (taskset
// and control groups give fewer than the machine has).
unsigned processorBudget(const Options& o)
{
    // 0 means that -j was not given; parseOptions accepts nothing below 1.
    if (o.jobs)
        return static_cast<unsigned>(o.jobs);
    cpu_set_t set;
    // The call fails where the kernel's processor mask is larger than cpu_set_t. The count of the
    // machine then stands in, and as that may be reported as 0, at least 1 is returned.
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// How one job runs, and what it tells besides its warnings and errors.
struct JobRun {
    bool progress = false; // a progress line, on a terminal
    bool summary = false;  // the account of the lines at the end
    unsigned threads = 1;
};

// One job: the reports joined into one pair of files. Returns the exit status;
// every message goes to err.
int convertJob(const Options& o, const JobSettings& settings, const std::vector<std::string>& reports,
               std::ostream& err, const JobRun& run)
{
    const JobFiles files = filesOf(o, settings, reports);
    // Declared outside the try block because a handler below still reads what the job found before
    // it threw.
    JobFindings findings;
    ProgressLine host(run.progress && !o.quiet ? &err : nullptr);

    // Clears the progress line first, so that the message does not land in the middle of it. The
    // hint to the help is added for wrong usage only.
    auto fail = [&](std::string_view message, int status = kExitFailed) {
        host.clear();
        err << "rastolin-convert: " << message << (status == kExitUsage ? "\nHilfe: rastolin-convert --help\n" : "\n");
        return status;
    };
    try {
        // Without a window nobody sees the list between the steps, so the
        // stages run chained, over the reports as they are read.
        runStreamingJob(settings, files, findings,
                        {.progress = [&](std::uint64_t done, std::uint64_t total) { host.bytesRead(done, total); },
                         .threads = run.threads});
    } catch (const JobFilesError& e) {
        return fail(e.what(), isUsage(e.problem()) ? kExitUsage : kExitFailed);
    } catch (const Abort& e) {
        return fail(e.what());
    } catch (const ScriptRefusedError& e) {
        // The result file was written: what was lost from it is told as well.
        host.clear();
        // The findings come before the refusal, so that the error and its advice stand below them.
        if (!o.quiet) {
            reportSpill(findings.spill, reportText(settings), err, cutRuleOf(settings).wholeValues);
            reportLosses(findings, err);
            reportTotals(findings, err);
            if (run.summary)
                reportAccount(findings, err);
        }
        // The status is kept because one more message may follow: the load can have been committed
        // although the script was refused, and then the user must learn that the rows are in the
        // table.
        const int status = fail(e.message(adviceFor(e.refusal())));
        if (!o.quiet)
            reportLoaded(settings, findings, err);
        return status;
    } catch (const Error& e) {
        return fail(e.what());
    } catch (const std::bad_alloc&) {
        return fail("Zu wenig Speicher für diesen Bericht.");
    }
    host.clear();
    if (o.quiet)
        return kExitOk;
    reportWarnings(settings, findings, err);
    reportLoaded(settings, findings, err);
    reportTotals(findings, err);
    if (run.summary)
        reportAccount(findings, err);
    return kExitOk;
}

// Every report into its own pair of files, several at once. Messages come in
// the order of the reports, whatever order the jobs end in.
int convertEach(const Options& o, const JobSettings& settings, std::ostream& err, bool summary)
{
    const std::size_t n = o.reports.size();
    // Each job has its own stream and its own status element. The threads write to different
    // objects and need no lock, and both vectors keep their size while the threads run.
    std::vector<std::ostringstream> messages(n);
    std::vector<int> status(n, kExitOk);
    // One report used wrongly stops them all before any is read.
    for (std::size_t i = 0; i < n; ++i)
        if (const auto p = filesOf(o, settings, {o.reports[i]}).firstProblem(settings); p && isUsage(*p)) {
            err << "rastolin-convert: " << p->message << "\nHilfe: rastolin-convert --help\n";
            return kExitUsage;
        }
    const unsigned budget = processorBudget(o);
    // No more workers than reports. With 8 processors and 3 reports there are 3 workers with 8 / 3
    // = 2 threads each; with 20 reports there are 8 workers with 1 thread each. The caller has
    // turned away an empty list, so workers is at least 1 and the division holds.
    const std::size_t workers = std::min<std::size_t>(n, budget);
    // The processors left over go to the pieces of each report.
    const unsigned threads = std::max(1u, budget / static_cast<unsigned>(workers));
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // The atomic increment gives each index to exactly one worker. A worker takes the next
        // report as soon as it is done, so one long report does not hold up the others. Each
        // worker stops at its first index past the end.
        for (std::size_t i; (i = next++) < n;)
            status[i] = convertJob(o, settings, {o.reports[i]}, messages[i],
                                   {.progress = false, .summary = summary, .threads = threads});
    };
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread is a worker too; with one report no thread is
    // started.
    for (std::size_t w = 1; w < workers; ++w)
        pool.emplace_back(work);
    work();
    for (auto& t : pool)
        t.join();
    // The messages are read only after all threads have been joined. The failed reports are listed
    // once more after them, where they are not lost among the warnings. A single failure makes the
    // whole run 1, whatever status the job itself gave.
    int result = kExitOk;
    for (std::size_t i = 0; i < n; ++i)
        err << messages[i].str();
    for (std::size_t i = 0; i < n; ++i)
        if (status[i] != kExitOk) {
            err << "rastolin-convert: fehlgeschlagen: " << o.reports[i] << '\n';
            result = kExitFailed;
        }
    return result;
}

} // namespace

int convertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const CommandContext& context)
{
    const bool errIsTerminal = context.errIsTerminal;
    // Comes before the parsing because parseOptions already asks whether the engine of the chosen
    // database is there.
    registerBuiltEngines();
    Options o;
    try {
        o = parseOptions(args);
    } catch (const UsageError& e) {
        err << "rastolin-convert: " << e.message << "\nHilfe: rastolin-convert --help\n";
        return kExitUsage;
    }
    // Done as soon as the options are known, ahead of help, version and the checks below, so the
    // password is visible for as short a time as possible.
    if (context.passwordsRead && !o.passwords.empty())
        context.passwordsRead(o.passwords);
    if (o.help) {
        out << kHelp;
        return kExitOk;
    }
    if (o.version) {
        out << "rastolin-convert " << VersionText << "\n";
        return kExitOk;
    }
    if (o.reports.empty()) {
        err << "rastolin-convert: Kein Bericht angegeben.\nHilfe: rastolin-convert --help\n";
        return kExitUsage;
    }
    // Standard input has no name to derive an output file from, so it needs -o; --each excludes -o
    // and therefore standard input as well.
    const bool stdinReport = std::find(o.reports.begin(), o.reports.end(), "-") != o.reports.end();
    if (stdinReport && (o.each || !o.result)) {
        err << "rastolin-convert: Für den Bericht - (Standardeingabe) ist -o nötig, da kein Name da ist, von dem "
               "sich die Ergebnisdatei ableitet; mit --each geht er nicht.\nHilfe: rastolin-convert --help\n";
        return kExitUsage;
    }
    if (std::count(o.reports.begin(), o.reports.end(), "-") > 1) {
        err << "rastolin-convert: Die Standardeingabe kann nur einmal gelesen werden.\nHilfe: rastolin-convert --help\n";
        return kExitUsage;
    }

    // Without any arguments there is no program path, so the plain name takes its place in the
    // lookup of the exchange file.
    JobSettings settings = settingsOf(o, args.empty() ? std::string("rastolin-convert") : args.front());
    if (o.layout) {
        try {
            // Reads the layout with the settings made so far, so it follows settingsOf. A fault in
            // the table itself counts as wrong usage and gives 2; other errors give 1.
            settings.layout = readLayout(*o.layout, settings);
        } catch (const LayoutFileError& e) {
            err << "rastolin-convert: " << e.what() << "\nHilfe: rastolin-convert --help\n";
            return kExitUsage;
        } catch (const Error& e) {
            err << "rastolin-convert: " << e.what() << "\n";
            return kExitFailed;
        }
    }
    // With --stats the account is printed even where err is a file or a pipe.
    const bool summary = o.stats || errIsTerminal;
    if (o.each)
        return convertEach(o, settings, err, summary);
    // A joined job gets all processors for itself. It alone may show progress, since the jobs of
    // --each write to buffers.
    return convertJob(o, settings, o.reports, err,
                      {.progress = errIsTerminal, .summary = summary, .threads = processorBudget(o)});
}

} // namespace rastolin
