/*
 * Turns text lines into calls on one RowLoader. The first line opens the table; each later one is
 * split, typed, recoded into m_values and handed on as a row. Once the lines have ended,
 * finishRows has the database judge the rows, and after it joinCommit ties the load's commit to
 * that of the files. If no line came, the loader was never opened and both do nothing.
 */
#include "output/load/LoadStage.h"

#include "core/Errors.h"
#include "core/Recode.h"
#include "core/RowFormat.h"
#include "output/load/TableCheck.h"

namespace rastolin {

namespace {

TextCode codeOf(DbText text) { return text == DbText::Utf8 ? TextCode::Utf8 : TextCode::Ansi1252; }

} // namespace

// The result is either text itself or a view of scratch, so it holds only until the string behind
// it changes.
std::string_view LoadStage::forLoader(std::string_view text, std::string& scratch) const
{
    // Only SQLite takes another text than the rows': UTF-8 whatever the
    // files are written in.
    if (m_options.loader.text != DbText::Utf8 || m_options.text == TextCode::Utf8)
        return text;
    scratch.clear();
    appendAsUtf8(scratch, text, m_options.text);
    return scratch;
}

void LoadStage::line(Line l)
{
    if (!m_started) {
        m_started = true;
        const auto names = splitColumnList(l.view());
        m_names.assign(names.begin(), names.end());
        std::vector<std::string> converted;
        std::string scratch;
        for (const auto name : names)
            converted.emplace_back(forLoader(name, scratch));
        // The views point into converted, so they are taken only once it has stopped growing: a
        // reallocation would move the bytes of short strings.
        const std::vector<std::string_view> columns(converted.begin(), converted.end());
        const TableFound found = m_loader->open(columns, m_types);
        if (const auto problem = tableProblem(found, columns, m_types,
                                              {.table = m_options.loader.table, .text = codeOf(m_options.loader.text)}))
            throw Error(*problem);
        return;
    }
    // Counted before the split, so that the first data row is 1 in messages and a bad row is named
    // by its own number.
    ++m_row;
    if (!splitRow(l.view(), m_fields))
        throw Error("Die Datenzeile " + std::to_string(m_row)
                    + " besteht nicht aus Feldern in Anführungszeichen und lässt sich nicht in die Datenbank laden.");
    // The DVN is the row's second field. This must come before the row is loaded, or replace would
    // delete the new row and the count would include it.
    if (!m_dvnDone)
        dvnOnce(m_fields.size() > 1 ? std::string_view(m_fields[1]) : std::string_view(m_options.dvn));
    m_values.resize(m_fields.size());
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        DbValue& v = m_values[i];
        const ColumnTyping typing = typingOf(m_types, i);
        const SqlValue got = sqlValue(m_fields[i], typing, m_types.mark, v.text);
        if (got == SqlValue::NotOfType)
            throw Error(notOfTypeMessage(i < m_names.size() ? std::string_view(m_names[i]) : std::string_view(), i,
                                         m_row, typing, m_fields[i], m_options.text));
        v.null = got == SqlValue::Null;
        // Numbers and dates are ASCII; only text needs another code.
        if (got == SqlValue::Literal && typing.type == ColumnType::Text) {
            // A view of m_scratch means the text was recoded; the swap then hands it to the value
            // without copying.
            const std::string_view t = forLoader(v.text, m_scratch);
            if (t.data() == m_scratch.data())
                v.text.swap(m_scratch);
        }
    }
    m_loader->row(m_values);
}

// The rows of this report carry its DVN; those of other reports stay.
void LoadStage::dvnOnce(std::string_view dvn)
{
    m_dvnDone = true;
    std::string scratch;
    const std::string_view inLoader = forLoader(dvn, scratch);
    if (m_options.replace)
        m_deleted = m_loader->deleteRows(inLoader);
    else
        m_earlier = m_loader->countRows(inLoader);
}

void LoadStage::finish()
{
    // A report without rows still takes its earlier rows away.
    if (m_started && !m_dvnDone && m_options.replace)
        dvnOnce(m_options.dvn);
    done();
}

void LoadStage::finishRows()
{
    if (m_started)
        m_loader->finishRows();
}

void LoadStage::joinCommit(StagedFiles& files)
{
    if (!m_started || m_loader->joinFiles(files))
        return;
    // The callback keeps this stage's address, so the stage must live until the files have
    // committed. If commit throws, committedApart stays false.
    files.commitAlongside({.transaction =
                               [this] {
                                   m_loader->commit();
                                   m_committedApart = true;
                               },
                           .outlivesUs = m_loader->commitOutlivesUs()});
}

} // namespace rastolin
