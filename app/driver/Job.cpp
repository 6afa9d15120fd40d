#include "app/driver/Job.h"

#include "core/FileNames.h"
#include "core/Targets.h"

namespace rastolin {

TextCode reportText(const JobSettings& settings)
{
    return settings.reportPage == OemPage::Cp437 ? TextCode::Oem437 : TextCode::Oem850;
}

TextCode resultText(const JobSettings& settings)
{
    switch (settings.charset) {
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
    return {};
}

ScriptForm scriptFormOf(const JobSettings& settings)
{
    ScriptForm form;
    form.dialect = settings.dialect;
    form.table = settings.table;
    form.createTable = settings.createTable;
    form.nameText = resultText(settings);
    return form;
}

std::string derivedResultName(std::string_view report)
{
    const std::string ext = extensionOf(report);
    std::string name(report.substr(0, report.size() - ext.size()));
    name += '_';
    if (!ext.empty())
        name.append(ext, 1);
    name += ".txt";
    return name;
}

std::string scriptNameFor(std::string_view resultFileName) { return changeExtension(resultFileName, ".sql"); }

JobFiles JobFiles::of(std::vector<std::string> reports, const std::optional<std::string>& chosenResult,
                      std::optional<std::string> schema, std::optional<std::string> database)
{
    JobFiles f;
    f.result = chosenResult ? *chosenResult : reports.empty() ? std::string() : derivedResultName(reports.front());
    f.script = scriptNameFor(f.result);
    f.reports = std::move(reports);
    f.schema = std::move(schema);
    f.database = std::move(database);
    return f;
}

std::vector<JobFiles::File> JobFiles::all() const
{
    std::vector<File> files;
    for (const auto& r : reports)
        if (r != "-")
            files.push_back({Role::Report, r});
    files.push_back({Role::Result, result});
    files.push_back({Role::Script, script});
    if (schema)
        files.push_back({Role::Schema, *schema});
    if (database)
        files.push_back({Role::Database, *database});
    return files;
}

std::optional<JobFiles::Clash> JobFiles::clash(bool reportsToo) const
{
    const auto files = all();
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t j = i + 1; j < files.size(); ++j)
            if ((reportsToo || files[i].role != Role::Report || files[j].role != Role::Report)
                && sameFile(files[i].path, files[j].path))
                return Clash{files[i], files[j]};
    return std::nullopt;
}

} // namespace rastolin
