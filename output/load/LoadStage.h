#pragma once
// The lines the save hands on, loaded as rows through a RowLoader.

#include "core/Messages.h"
#include "feed/Stage.h"
#include "output/load/RowLoader.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace rastolin {

struct LoadStageOptions {
    bool replace = false; // first delete the rows that carry the report's DVN
    // The report's DVN in the rows' text, for a report without rows.
    std::string dvn{};
    TextCode text = TextCode::Ansi1252; // of the rows
    // What the loader was opened with: the table in its text, and its text,
    // into which names and values go.
    LoaderSettings loader{};
};

// The column list names the columns, each row after it is one row of the
// table, its values typed as types say once the first line comes (the first
// pass has found them by then). Before the first row the table that is there
// must fit the rows (see tableProblem).
class LoadStage : public Stage {
public:
    LoadStage(std::unique_ptr<RowLoader> loader, const TableTypes& types, LoadStageOptions options)
        : m_loader(std::move(loader)), m_types(types), m_options(std::move(options))
    {
    }
    void line(Line l) override;
    void finish() override;
    // The database's verdict on every row; see RowLoader::finishRows.
    void finishRows();
    // The load's commit inside that of the files: a new SQLite file goes in
    // place among them, any other database commits once they are in place
    // (StagedFiles::commitAlongside).
    void joinCommit(StagedFiles& files);
    // Whether the database has committed on its own, apart from the files.
    bool committedApart() const { return m_committedApart; }

    std::size_t rowsRead() const { return m_row; }
    std::size_t rowsDeleted() const { return m_deleted; }
    // Without replace: the rows of the report's DVN the table held before.
    std::size_t rowsEarlier() const { return m_earlier; }

private:
    void dvnOnce(std::string_view dvn);
    // Text of the rows as the loader takes it.
    std::string_view forLoader(std::string_view text, std::string& scratch) const;

    std::unique_ptr<RowLoader> m_loader;
    const TableTypes& m_types;
    LoadStageOptions m_options;
    std::vector<std::string> m_names; // in the rows' text, for messages
    bool m_started = false;
    bool m_dvnDone = false;
    bool m_committedApart = false;
    std::size_t m_row = 0, m_deleted = 0, m_earlier = 0;
    std::vector<std::string> m_fields;
    std::vector<DbValue> m_values;
    std::string m_scratch;
};

} // namespace rastolin
