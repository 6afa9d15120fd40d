#include "output/load/LoadStage.h"

#include "core/Errors.h"
#include "core/RowFormat.h"

namespace rastolin {

void LoadStage::line(Line l)
{
    if (!m_started) {
        m_started = true;
        const auto names = splitColumnList(l.view());
        m_names.assign(names.begin(), names.end());
        m_loader->open(names, m_types);
        return;
    }
    ++m_row;
    if (!splitRow(l.view(), m_fields))
        throw Error("Die Datenzeile " + std::to_string(m_row)
                    + " besteht nicht aus Feldern in Anführungszeichen und lässt sich nicht in die Datenbank laden.");
    // The rows of this report carry its DVN; those of other reports stay.
    if (m_replace && !m_replaced)
        replaceOnce(m_fields.size() > 1 ? std::string_view(m_fields[1]) : std::string_view(m_dvn));
    m_values.resize(m_fields.size());
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        DbValue& v = m_values[i];
        const ColumnTyping typing = typingOf(m_types, i);
        const SqlValue got = sqlValue(m_fields[i], typing, m_types.mark, v.text);
        if (got == SqlValue::NotOfType)
            throw Error(notOfTypeMessage(i < m_names.size() ? std::string_view(m_names[i]) : std::string_view(), i,
                                         m_row, typing, m_fields[i], m_text));
        v.null = got == SqlValue::Null;
    }
    m_loader->row(m_values);
}

void LoadStage::replaceOnce(std::string_view dvn)
{
    m_replaced = true;
    m_deleted = m_loader->deleteRows(dvn);
}

void LoadStage::finish()
{
    if (m_started && m_replace && !m_replaced)
        replaceOnce(m_dvn);
    done();
}

void LoadStage::joinCommit(StagedFiles& files)
{
    if (m_started)
        m_loader->joinCommit(files);
}

void LoadStage::commit()
{
    if (m_started)
        m_loader->commit();
}

} // namespace rastolin
