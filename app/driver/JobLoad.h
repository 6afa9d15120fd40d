#pragma once
// A job's load into the database its settings name, and the one order in
// which a job's outputs become real.

#include "app/driver/Job.h"
#include "output/load/LoadStage.h"

#include <functional>
#include <optional>

namespace rastolin {

class JobLoad;
using AlsoCommit = std::function<void(StagedFiles&)>;

// The order of a job's commits, kept here alone: first the files, with what
// joins their commit (a new SQLite database appears with them); then the
// transaction of a database that was there. What commitFiles throws, after
// the files or before them, leaves that database as it was.
void commitInOrder(JobLoad& load, const std::function<void(const AlsoCommit& joinFiles)>& commitFiles);

class JobLoad {
public:
    // Nothing to load where the settings name no database. A server is
    // connected at once, so that a connection that fails writes nothing;
    // types are read when the first line comes.
    JobLoad(const JobSettings& settings, const JobFiles& files, const TableTypes& types);

    // Where the saved lines go: the column list, then the rows. None
    // without a database.
    Stage* rows() { return m_stage ? &*m_stage : nullptr; }
    // What was loaded, once committed.
    std::optional<LoadedRows> loaded() const;

private:
    friend void commitInOrder(JobLoad&, const std::function<void(const AlsoCommit&)>&);
    std::optional<LoadStage> m_stage;
    bool m_committed = false;
};

} // namespace rastolin
