/*
 * Builds the load stage when the settings name a database, and carries a job's outputs through
 * their commit. commitInOrder finishes the stage's rows first, then hands the stage to the
 * caller's file commit, and notes success only when nothing was thrown. loaded() relies on that
 * note, so it gives no counts before commitInOrder has returned.
 */
#include "app/driver/JobLoad.h"

#include "output/load/Loaders.h"

namespace rastolin {

JobLoad::JobLoad(const JobSettings& settings, const JobFiles& files, const TableTypes& types)
{
    // m_stage stays empty here, which rows(), loaded() and commitInOrder take as no database.
    if (!settings.load)
        return;
    m_filesToo = writesFiles(settings);
    // SQLite reads its text as UTF-8 whatever the files are written in; a
    // server's connection speaks the files' text.
    const bool utf8 = settings.load->target.engine == SqlDatabase::Sqlite || settings.charset == TargetCharset::Utf8;
    // The table's name and the loader's text share one encoding: SQLite with an Ansi target gets
    // Utf8 for both.
    const LoaderSettings loader{.table = tableNameIn(settings, utf8 ? TextCode::Utf8 : TextCode::Ansi1252),
                                .text = utf8 ? DbText::Utf8 : DbText::Ansi1252};
    // The DVN the result's rows carry names the report's rows in the database.
    std::string dvn = dvnOf(files.result, resultText(settings));
    m_stage.emplace(openRowLoader(settings.load->target, loader), types,
                    LoadStageOptions{.replace = settings.load->replace,
                                     .dvn = std::move(dvn),
                                     .text = resultText(settings),
                                     .loader = loader});
}

std::optional<LoadedRows> JobLoad::loaded() const
{
    if (!m_stage || !m_committed)
        return std::nullopt;
    return LoadedRows{
        .read = m_stage->rowsRead(), .deleted = m_stage->rowsDeleted(), .earlier = m_stage->rowsEarlier()};
}

void commitInOrder(JobLoad& load, const std::function<void(const AlsoCommit& joinFiles)>& commitFiles)
{
    LoadStage* stage = load.m_stage ? &*load.m_stage : nullptr;
    // Outside the try, so an error here passes on unchanged, before commitFiles has run.
    if (stage)
        stage->finishRows();
    try {
        commitFiles([&](StagedFiles& staged) {
            if (stage)
                stage->joinCommit(staged);
        });
    } catch (const CommitInDoubt& e) {
        throw Error(std::string(e.what())
                    + (load.m_filesToo ? " Ergebnisdatei und SQL-Skript blieben, wie sie waren." : ""));
    } catch (const Error& e) {
        // Only a commit the database made apart from the files needs the longer message; other
        // errors go on as they came.
        if (stage && stage->committedApart())
            throw Error(std::string(e.what())
                        + " Die Datenbank hat die neuen Zeilen aber schon übernommen: sie hält den neuen Bericht, "
                          "Ergebnisdatei und SQL-Skript sind die alten. Ein neues Laden mit --replace bringt beide "
                          "wieder zusammen.");
        throw;
    }
    // Reached only when commitFiles returned normally.
    load.m_committed = stage != nullptr;
}

} // namespace rastolin
