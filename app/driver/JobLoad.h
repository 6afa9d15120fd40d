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

// The order of a job's commits, kept here alone:
// 1. the database judges every row (the end of COPY, MariaDB's warnings,
//    deferred constraints): a refusal leaves every file and the database as
//    they were;
// 2. the files go in place, and the database commits inside their commit
//    (StagedFiles::commitAlongside), with signals held back: all new or all
//    old. A new SQLite database goes in place among the files.
// commitFiles commits the files, and calls joinFiles on their set before.
// Where the database's answer to the commit is lost with its connection, or
// where the files could not be put back (a file system without hard links),
// the message says which side holds what.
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
    bool m_filesToo = true;
    bool m_committed = false;
};

} // namespace rastolin
