#include "app/driver/JobLoad.h"

#include "output/load/Loaders.h"
#include "steps/ApplyStructure.h"

namespace rastolin {

JobLoad::JobLoad(const JobSettings& settings, const JobFiles& files, const TableTypes& types)
{
    if (!settings.load)
        return;
    const LoaderSettings loader{.table = settings.table,
                                .text = settings.charset == TargetCharset::Utf8 ? DbText::Utf8 : DbText::Ansi1252};
    // The DVN the result's rows carry names the report's rows in the database.
    m_stage.emplace(openRowLoader(settings.load->target, loader), types, settings.load->replace,
                    baseNameOf(files.result), resultText(settings));
}

std::optional<LoadedRows> JobLoad::loaded() const
{
    if (!m_stage || !m_committed)
        return std::nullopt;
    return LoadedRows{.read = m_stage->rowsRead(), .deleted = m_stage->rowsDeleted()};
}

void commitInOrder(JobLoad& load, const std::function<void(const AlsoCommit& joinFiles)>& commitFiles)
{
    commitFiles([&](StagedFiles& staged) {
        if (load.m_stage)
            load.m_stage->joinCommit(staged);
    });
    if (load.m_stage) {
        load.m_stage->commit();
        load.m_committed = true;
    }
}

} // namespace rastolin
