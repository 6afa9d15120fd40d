#include "cli/Convert.h"

#include "app/driver/StreamJob.h"
#include "cli/Options.h"
#include "core/ConfigPaths.h"
#include "cli/Progress.h"
#include "core/AtomicWrite.h"
#include "core/CodePage.h"
#include "core/Errors.h"
#include "app/driver/Driver.h"
#include "cli/SqliteLoad.h"
#include "steps/ApplyStructure.h"
#include "core/FileNames.h"
#include "core/Messages.h"
#include "steps/Structure.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <thread>
#include <chrono>
#include <cstdio>
#include <new>
#include <optional>
#include <sys/stat.h>

namespace rastolin {

namespace {

std::string csvField(const std::string& s)
{
    if (s.find_first_of(",\"\r\n ") == std::string::npos)
        return s;
    std::string out;
    appendField(out, s);
    return out;
}

void writeSchema(const JobState& s, const std::string& path)
{
    writeFilesAtomically({{path, "Die Schemadatei", [&](OutputSink& sink) {
                               sink.write("column,start,length\n");
                               for (int k = 0; k < s.ColCount; ++k) {
                                   const auto& e = s.ColTable[k];
                                   sink.write(csvField(cp850ToUtf8(e.ColName)) + "," + std::to_string(e.ColPos) + ","
                                              + std::to_string(e.ColLen) + "\n");
                               }
                           }}});
}

void reportSpill(const SpillReport& spill, std::ostream& err)
{
    if (spill.rows == 0)
        return;
    err << "rastolin-convert: Warnung: in " << spill.rows
        << (spill.rows == 1 ? " Datenzeile läuft" : " Datenzeilen läuft")
        << " ein Wert über eine Spaltengrenze und wird zerschnitten:\n";
    for (const auto& s : spill.samples)
        err << "  Datenzeile " << s.row << ": „" << reportTextForMessage(s.left) << "“ | „"
            << reportTextForMessage(s.right) << "“\n";
}

// The report bytes of a row as the user reads them in a message.
std::string rowForMessage(std::string_view row, const std::string& charset)
{
    if (charset == "UTF-8")
        return shortForMessage(row);
    return shortForMessage(charset == "ANSI" ? cp1252ToUtf8(row) : cp850ToUtf8(row));
}

void reportWarnings(const JobState& s, const Options& o, std::ostream& err)
{
    if (s.label(LabelId::InfoLbl).caption == kLengthWarning)
        err << "rastolin-convert: Warnung: " << kLengthWarning
            << " Ein Paar der Austauschdatei ändert die Länge eines Spaltennamens; die Spalten liegen dann "
               "nicht mehr unter ihren Namen.\n";
    if (s.savedResultLines == std::size_t(0))
        err << "rastolin-convert: Warnung: Der Bericht ergab keine Zeilen. Die Ergebnisdatei ist leer, ein "
               "SQL-Skript wurde nicht geschrieben"
            << (s.removedEarlierScript ? "; ein älteres SQL-Skript dieses Namens wurde entfernt" : "") << ".\n";
    reportSpill(s.spill, err);
    if (s.leftOverBytes)
        err << "rastolin-convert: Warnung: " << s.leftOverBytes
            << (s.leftOverBytes == 1 ? " Byte" : " Bytes") << " in " << s.leftOverRows
            << (s.leftOverRows == 1 ? " Zeile" : " Zeilen") << (s.leftOverBytes == 1 ? " hat" : " haben")
            << " in Codepage 1252 kein Zeichen (Rahmenlinien, Schattierungen, Blöcke) und "
            << (s.leftOverBytes == 1 ? "blieb, wie es war" : "blieben, wie sie waren") << "; die erste Zeile: "
            << (s.leftOverFirstRow ? "Datenzeile " + std::to_string(s.leftOverFirstRow) : std::string("Spaltenliste"))
            << ": „" << rowForMessage(s.leftOverFirstText, o.charset) << "“\n";
    if (s.backslashRows)
        err << "rastolin-convert: Warnung: in " << s.backslashRows
            << (s.backslashRows == 1 ? " Datenzeile steht" : " Datenzeilen stehen")
            << " ein Backslash, den MySQL und MariaDB in ihrer Grundeinstellung als Escape lesen (Datenzeile "
            << s.backslashFirstRow << ": „" << rowForMessage(s.backslashFirstText, o.charset)
            << "“). Mit --sql mysql oder NO_BACKSLASH_ESCAPES bleibt er, wie er ist.\n";
}

// Same file: same device and inode, or the same path where it is not there yet.
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    const bool ea = ::stat(a.c_str(), &sa) == 0, eb = ::stat(b.c_str(), &sb) == 0;
    if (ea && eb)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ec1, ec2;
    const auto pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a), ec1);
    const auto pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b), ec2);
    return !ec1 && !ec2 && pa == pb;
}

struct Named {
    std::string what, path;
};

// Two of the files a job reads or writes that are one: a job would overwrite
// its own report, or one output another.
std::optional<std::string> clash(const std::vector<Named>& files)
{
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t j = i + 1; j < files.size(); ++j)
            if (sameFile(files[i].path, files[j].path))
                return files[i].what + " „" + files[i].path + "“ und " + files[j].what + " „" + files[j].path
                    + "“ sind dieselbe Datei; es wird nichts geschrieben.";
    return std::nullopt;
}

// The files of one job: its reports and what it would write.
std::vector<Named> jobFiles(const Options& o, const std::vector<std::string>& reports)
{
    std::vector<Named> files;
    for (const auto& r : reports)
        if (r != "-")
            files.push_back({"Der Bericht", r});
    std::string ext;
    const std::string result = o.result ? *o.result : defaultResultName(reports.front(), ext);
    files.push_back({"die Ergebnisdatei", result});
    files.push_back({"das SQL-Skript", changeExtension(result, ".sql")});
    if (o.schema)
        files.push_back({"die Schemadatei", *o.schema});
    if (o.sqlite)
        files.push_back({"die Datenbank", *o.sqlite});
    return files;
}

// One job: the reports joined into one pair of files. Returns the exit status;
// every message goes to err.
int convertJob(const Options& o, const std::string& program, const std::vector<std::string>& reports,
               std::ostream& err, bool errIsTerminal)
{
    JobState state;
    state.exchangeFilePath = o.noXch ? std::string() : o.xch ? *o.xch : exchangeFileLookup(program);
    state.label(LabelId::AscAnsLbl).caption = o.charset;
    state.caseInAutomatic = o.normaliseCase;
    state.spill.enabled = o.warn && !o.quiet;
    state.oemPage = o.oem;
    state.script.dialect = o.dialect;
    state.script.table = o.table;
    state.script.createTable = o.createTable;
    if (o.result) {
        state.ResultFileName = *o.result;
        state.resultChosen = true;
    }
    ProgressLine host(errIsTerminal && !o.quiet ? &err : nullptr);

    try {
        // A default exchange file may be missing; one the user names may not.
        if (o.xch && !std::filesystem::exists(*o.xch))
            throw Error("Die Austauschdatei „" + *o.xch + "“ gibt es nicht.");
        checkNoControlCharacters(o.result ? *o.result : defaultResultName(reports.front(), state.InputExt),
                                 "Der Name der Ergebnisdatei");
        std::optional<SqliteStage> db;
        if (o.sqlite)
            db.emplace(*o.sqlite, o.table);
        // Without a window nobody sees the list between the steps, so the
        // stages run chained, over the reports as they are read.
        runStreamingJob(state, reports,
                        [&](std::uint64_t done, std::uint64_t total) { host.bytesRead(done, total); },
                        db ? &*db : nullptr);
        host.clear();
        if (o.schema)
            writeSchema(state, *o.schema);
        if (db)
            db->commit();
    } catch (const Abort& e) {
        host.clear();
        err << "rastolin-convert: " << e.what() << '\n';
        return kExitFailed;
    } catch (const Error& e) {
        host.clear();
        err << "rastolin-convert: " << e.what() << '\n';
        return kExitFailed;
    } catch (const std::bad_alloc&) {
        host.clear();
        err << "rastolin-convert: Zu wenig Speicher für diesen Bericht.\n";
        return kExitFailed;
    }
    if (!o.quiet)
        reportWarnings(state, o, err);
    return kExitOk;
}

// Every report into its own pair of files, several at once. Messages come in
// the order of the reports, whatever order the jobs end in.
int convertEach(const Options& o, const std::string& program, std::ostream& err)
{
    const std::size_t n = o.reports.size();
    std::vector<std::ostringstream> messages(n);
    std::vector<int> status(n, kExitOk);
    for (std::size_t i = 0; i < n; ++i)
        if (const auto c = clash(jobFiles(o, {o.reports[i]}))) {
            err << "rastolin-convert: " << *c << "\nHilfe: rastolin-convert --help\n";
            return kExitUsage;
        }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers = std::min<std::size_t>(n, o.jobs ? static_cast<std::size_t>(o.jobs) : cores);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < n;)
            status[i] = convertJob(o, program, {o.reports[i]}, messages[i], false);
    };
    std::vector<std::thread> pool;
    for (std::size_t w = 1; w < workers; ++w)
        pool.emplace_back(work);
    work();
    for (auto& t : pool)
        t.join();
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

int convertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    Options o;
    try {
        o = parseOptions(args);
    } catch (const UsageError& e) {
        err << "rastolin-convert: " << e.message << "\nHilfe: rastolin-convert --help\n";
        return kExitUsage;
    }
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

    const std::string program = args.empty() ? std::string("rastolin-convert") : args.front();
    if (o.each)
        return convertEach(o, program, err);
    if (const auto c = clash(jobFiles(o, o.reports))) {
        err << "rastolin-convert: " << *c << "\nHilfe: rastolin-convert --help\n";
        return kExitUsage;
    }
    return convertJob(o, program, o.reports, err, errIsTerminal);
}

} // namespace rastolin
