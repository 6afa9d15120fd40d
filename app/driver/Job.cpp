/*
 * Answers the questions a job asks of its settings and files before and while it runs. The first
 * functions turn settings into text codes, target databases and the form of the script; names
 * given in UTF-8 are recoded for the result, or refused with an Error that says why. JobFiles::of
 * derives the paths, all() lists them in a fixed order, and clash() and firstProblem() work on
 * that list. firstProblem returns a description instead of throwing, so the caller decides how to
 * refuse the job.
 */
#include "app/driver/Job.h"

#include "core/FileNames.h"
#include "core/Recode.h"
#include "core/Targets.h"

#include <cctype>
#include <filesystem>

namespace rastolin {

TextCode reportText(const JobSettings& settings)
{
    return settings.reportPage == OemPage::Cp437 ? TextCode::Oem437 : TextCode::Oem850;
}

TextCode resultText(const JobSettings& settings)
{
    switch (settings.charset) {
    // An Ascii result is read in the report's own code page: with Cp437 set, both functions give
    // Oem437.
    case TargetCharset::Ascii: return reportText(settings);
    case TargetCharset::Utf8: return TextCode::Utf8;
    case TargetCharset::Ansi: break;
    }
    return TextCode::Ansi1252;
}

std::vector<SqlDatabase> databasesOf(SqlDialect dialect)
{
    switch (dialect) {
    case SqlDialect::Default: return {SqlDatabase::Sqlite, SqlDatabase::MariaDb};
    case SqlDialect::MySql: return {SqlDatabase::MariaDb};
    case SqlDialect::Standard: return {SqlDatabase::PostgreSql, SqlDatabase::Sqlite};
    }
    // Reached only for a value the switch does not list; such a dialect has no databases.
    return {};
}

std::vector<SqlDatabase> typeTargetsOf(const JobSettings& settings)
{
    std::vector<SqlDatabase> targets;
    if (writesFiles(settings))
        targets = databasesOf(settings.dialect);
    // The loaded engine is added without a look at what is there: the default dialect with an
    // SQLite load gives Sqlite, MariaDb, Sqlite. With writeFiles false the engine stands alone.
    if (settings.load)
        targets.push_back(settings.load->target.engine);
    return targets;
}

// Without a load the files are the job's only output, so the answer is then always true.
bool writesFiles(const JobSettings& settings) { return !settings.load || settings.load->writeFiles; }

ScriptForm scriptFormOf(const JobSettings& settings)
{
    ScriptForm form;
    form.dialect = settings.dialect;
    // The table name is recoded to the same code that nameText announces; the two have to agree
    // for messages to show the name correctly.
    form.table = tableNameIn(settings, resultText(settings));
    form.createTable = settings.createTable;
    form.nameText = resultText(settings);
    return form;
}

namespace {

// How to get a name into code, when the name has a character code lacks.
std::optional<std::string> recoded(std::string_view utf8, TextCode code, std::string& why)
{
    // A second conversion, to UTF-8 itself, tells the two failures apart: if that fails too, the
    // input is not UTF-8; otherwise the target code lacks a character. why is set only on failure.
    auto got = fromUtf8(utf8, code);
    if (!got)
        why = fromUtf8(utf8, TextCode::Utf8) ? "hat ein Zeichen, das " + std::string(codeName(code)) + " nicht kennt"
                                             : std::string("ist kein UTF-8");
    return got;
}

} // namespace

std::string dvnOf(std::string_view resultFileName, TextCode code)
{
    const std::string name = baseNameOf(resultFileName);
    std::string why;
    // Refused rather than replaced by a similar character, because the name goes into every data
    // row.
    if (auto dvn = recoded(name, code, why))
        return *dvn;
    throw Error("Der Name „" + shortForMessage(name) + "“ der Ergebnisdatei " + why + "; jede Zeile trägt ihn in "
                + std::string(codeName(code))
                + " in der Spalte DVN. Es wird nichts geschrieben und nichts geladen; bitte eine Ergebnisdatei mit "
                  "anderem Namen wählen (-o) oder UTF-8 als Zeichensatz (--charset UTF-8).");
}

std::string tableNameIn(const JobSettings& settings, TextCode code)
{
    std::string why;
    // The same conversion serves the script and the database, so a name that cannot be written
    // stops both.
    if (auto table = recoded(settings.table, code, why))
        return *table;
    throw Error("Der Tabellenname „" + shortForMessage(settings.table) + "“ " + why
                + "; das SQL-Skript und die Datenbank bekämen ihn in " + std::string(codeName(code))
                + ". Es wird nichts geschrieben und nichts geladen; bitte einen anderen Namen wählen (--table) oder "
                  "UTF-8 als Zeichensatz (--charset UTF-8).");
}

std::string derivedResultName(std::string_view report)
{
    const std::string ext = extensionOf(report);
    // Only the extension is cut off, so the folder stays and the result lands beside the report.
    std::string name(report.substr(0, report.size() - ext.size()));
    name += '_';
    // The append starts at index 1 to skip the extension's point. A report "Mai" without extension
    // gives "Mai_.txt". Keeping the old extension in the name gives "Mai.lst" and "Mai.prn"
    // different results.
    if (!ext.empty())
        name.append(ext, 1);
    name += ".txt";
    return name;
}

std::string scriptNameFor(std::string_view resultFileName) { return changeExtension(resultFileName, ".sql"); }

JobFiles JobFiles::of(std::vector<std::string> reports, const std::optional<std::string>& chosenResult,
                      std::optional<std::string> schema, const std::optional<LoadSettings>& load)
{
    JobFiles f;
    // A chosen result wins; with neither a choice nor a report the name stays empty. The first
    // report is read here, before reports is moved from below.
    f.result = chosenResult ? *chosenResult : reports.empty() ? std::string() : derivedResultName(reports.front());
    f.script = scriptNameFor(f.result);
    f.reports = std::move(reports);
    f.schema = std::move(schema);
    // Only an SQLite target is a file that could clash with the others. rejects is not set here;
    // the caller fills it in afterwards.
    if (load && load->target.engine == SqlDatabase::Sqlite)
        f.database = load->target.path;
    return f;
}

std::vector<JobFiles::File> JobFiles::all() const
{
    std::vector<File> files;
    // Standard input has no path that an output could replace, so "-" is left out.
    for (const auto& r : reports)
        if (r != "-")
            files.push_back({Role::Report, r});
    // Result and script are listed whatever the job writes, since JobFiles does not know the
    // settings.
    files.push_back({Role::Result, result});
    files.push_back({Role::Script, script});
    if (schema)
        files.push_back({Role::Schema, *schema});
    if (database)
        files.push_back({Role::Database, *database});
    if (rejects)
        files.push_back({Role::Rejects, *rejects});
    return files;
}

std::optional<JobFiles::Clash> JobFiles::clash(bool reportsToo) const
{
    const auto files = all();
    // Each pair is compared once, so first stands before second in the order of all(). Two
    // reports, a result and a script make six pairs; without reportsToo the pair of reports is
    // skipped and five are compared.
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t j = i + 1; j < files.size(); ++j)
            if ((reportsToo || files[i].role != Role::Report || files[j].role != Role::Report)
                && sameFile(files[i].path, files[j].path))
                return Clash{files[i], files[j]};
    return std::nullopt;
}

namespace {

std::string_view roleName(JobFiles::Role role)
{
    switch (role) {
    case JobFiles::Role::Report: return "Der Bericht";
    case JobFiles::Role::Result: return "die Ergebnisdatei";
    case JobFiles::Role::Script: return "das SQL-Skript";
    case JobFiles::Role::Schema: return "die Schemadatei";
    case JobFiles::Role::Database: return "die Datenbank";
    case JobFiles::Role::Exchange: return "die Austauschdatei";
    case JobFiles::Role::Rejects: return "die Liste der entfernten Zeilen";
    }
    return {};
}

// other is given only for two files that are one; other kinds of problem leave it empty.
JobFiles::Problem problemOf(JobFiles::Problem::Kind kind, JobFiles::File file, std::string message,
                            std::optional<JobFiles::File> other = std::nullopt)
{
    JobFiles::Problem p;
    p.kind = kind;
    p.file = std::move(file);
    p.other = std::move(other);
    p.message = std::move(message);
    return p;
}

} // namespace

std::optional<JobFiles::Problem> JobFiles::firstProblem(const JobSettings& settings, const FileRules& rules) const
{
    // Comes first, so a clash is told even when a later check would fail as well.
    if (const auto c = clash(rules.reportsOnce))
        return problemOf(Problem::Kind::SameFile, c->second,
                         std::string(roleName(c->first.role)) + " „" + c->first.path + "“ und "
                             + std::string(roleName(c->second.role)) + " „" + c->second.path
                             + "“ sind dieselbe Datei; es wird nichts geschrieben.",
                         c->first);
    // A file renamed over a device, a pipe or a socket would not reach
    // whatever reads there.
    if (rules.regularOutputs)
        for (const auto& f : all()) {
            // Reports are only read, so one may well be a pipe or a device.
            if (f.role == Role::Report)
                continue;
            if (const char* kind = streamKind(f.path)) {
                std::string who(roleName(f.role));
                // The name opens the sentence here: "die Datenbank" becomes "Die Datenbank". The
                // cast to unsigned char is needed because toupper is undefined for negative char
                // values.
                who[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(who[0])));
                return problemOf(Problem::Kind::NotAFile, f,
                                 who + " „" + f.path + "“ ist " + kind
                                     + ", keine Datei; geschrieben werden nur gewöhnliche Dateien.");
            }
        }
    // A default exchange file may be missing; one the user names may not.
    // One that cannot be looked at is told by its reading.
    std::error_code unseen;
    // This overload of exists reports failure in unseen instead of throwing. For a missing file it
    // returns false with unseen clear, which is the problem told here. If access fails, unseen is
    // set and the check passes over it. unseen has to be tested after the call that fills it.
    if (settings.exchangeFileNamed && !std::filesystem::exists(settings.exchangeFile, unseen) && !unseen)
        return problemOf(Problem::Kind::NoExchangeFile, {Role::Exchange, settings.exchangeFile},
                         "Die Austauschdatei „" + settings.exchangeFile + "“ gibt es nicht.");
    if (rules.plainNames)
        if (auto message = controlCharacterProblem(result, "Der Name der Ergebnisdatei"))
            return problemOf(Problem::Kind::ControlCharacter, {Role::Result, result}, std::move(*message));
    return std::nullopt;
}

} // namespace rastolin
