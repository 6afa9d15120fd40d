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

// The column list names the columns, each row after it is one row of the
// table, its values typed as types say once the first line comes (the first
// pass has found them by then).
class LoadStage : public Stage {
public:
    LoadStage(std::unique_ptr<RowLoader> loader, const TableTypes& types, bool replace, std::string dvn,
              TextCode text)
        : m_loader(std::move(loader)), m_types(types), m_replace(replace), m_dvn(std::move(dvn)), m_text(text)
    {
    }
    void line(Line l) override;
    void finish() override;
    void joinCommit(StagedFiles& files);
    void commit();

    std::size_t rowsRead() const { return m_row; }
    std::size_t rowsDeleted() const { return m_deleted; }

private:
    void replaceOnce(std::string_view dvn);

    std::unique_ptr<RowLoader> m_loader;
    const TableTypes& m_types;
    bool m_replace;
    std::string m_dvn; // for a report without rows
    TextCode m_text;   // of the rows, for a message
    std::vector<std::string> m_names;
    bool m_started = false;
    bool m_replaced = false;
    std::size_t m_row = 0, m_deleted = 0;
    std::vector<std::string> m_fields;
    std::vector<DbValue> m_values;
};

} // namespace rastolin
