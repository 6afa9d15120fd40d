#include "output/Save.h"

#include "core/AtomicWrite.h"
#include "core/ByteScan.h"
#include "core/Errors.h"
#include "core/FileNames.h"
#include "core/TextRules.h"
#include "feed/ListFeeder.h"
#include "steps/Structure.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace rastolin {

std::size_t removeBlanksAroundQuotes(char* s, std::size_t n)
{
    // A run of blanks goes when a quote stands right before or right after
    // it, which is where a blank and a quote meet. The bytes between such
    // runs move as a whole; most rows have no run to remove and stay as they
    // are.
    std::size_t f = findBlankAtQuote(s, n);
    if (f == n)
        return n;
    std::size_t out = 0, from = 0; // what is kept so far, and where the rest begins
    for (;;) {
        // The run that meets a quote at f, from its first blank to its last.
        std::size_t b = s[f] == ' ' ? f : f + 1;
        while (b > from && s[b - 1] == ' ')
            --b;
        std::size_t e = b;
        while (e < n && s[e] == ' ')
            ++e;
        if (out != from)
            std::memmove(s + out, s + from, b - from);
        out += b - from;
        from = e;
        // A pair that ends at e began in this run, and it is gone.
        f = e + findBlankAtQuote(s + e, n - e);
        if (f >= n) {
            if (out != from)
                std::memmove(s + out, s + from, n - from);
            return out + (n - from);
        }
    }
}

namespace {

std::string refusedMessage(const ScriptRefusal& refusal, std::string_view advice, const std::string& resultFileName,
                           const std::string& sqlFileName, bool removedEarlier)
{
    std::string m = refusal.why;
    m += advice;
    m += " Die Ergebnisdatei „" + resultFileName + "“ wurde geschrieben, das SQL-Skript „" + sqlFileName + "“ nicht.";
    if (removedEarlier)
        m += " Ein älteres SQL-Skript dieses Namens wurde entfernt, damit es nicht zur neuen Ergebnisdatei gelesen wird.";
    return m;
}

} // namespace

ScriptRefusedError::ScriptRefusedError(ScriptRefusal refusal, std::string resultFileName, std::string sqlFileName,
                                       bool removedEarlier)
    : UnsafeColumnError(refusedMessage(refusal, {}, resultFileName, sqlFileName, removedEarlier)),
      m_refusal(std::move(refusal)), m_result(std::move(resultFileName)), m_sql(std::move(sqlFileName)),
      m_removedEarlier(removedEarlier)
{
}

std::string ScriptRefusedError::message(std::string_view advice) const
{
    return refusedMessage(m_refusal, advice, m_result, m_sql, m_removedEarlier);
}

SaveStage::SaveStage(std::string resultFileName, std::string sqlFileName, ScriptForm form)
    : m_resultName(std::move(resultFileName)), m_sqlName(std::move(sqlFileName)), m_form(std::move(form))
{
    // The result file is written even for a text that is empty.
    if (!m_resultName.empty())
        guarded([&] { m_result.sink = &m_files.add(m_resultName, "Die Ergebnisdatei"); });
}

template <class F>
void SaveStage::guarded(F f)
{
    // Over a whole list a write that fails ends the writing, and the list is
    // still tidied to the end.
    if (m_error)
        return;
    try {
        f();
    } catch (const WriteError&) {
        if (m_stopAtWriteError)
            throw;
        m_error = std::current_exception();
        m_result = m_sql = {};
    }
}

void SaveStage::line(Line l)
{
    if (m_index++ == 0)
        l.n = static_cast<std::size_t>(std::remove(l.p, l.p + l.n, '"') - l.p);
    if (l.n)
        l.n = removeBlanksAroundQuotes(l.p, l.n);
    const bool blank = trimLeftView(l.view()).empty();
    if (!m_started) {
        if (!blank)
            startText(l);
        return;
    }
    if (blank) {
        m_blanks.push(l);
        return;
    }
    if (!m_scriptDecided)
        decideScript(m_columns); // the column list is not the last line
    flushPending(false);
    for (std::size_t k = 0; k < m_blanks.size(); ++k)
        writeLine(m_blanks[k], false);
    m_blanks.clear();
    writeLine(l, false);
}

void SaveStage::startText(Line l)
{
    m_started = true;
    l = l.cutFront(l.n - trimLeftView(l.view()).size());
    // A column list that stays where it is needs no copy; a long one would
    // otherwise be held twice until the script's form is known.
    if (l.stable) {
        m_columns = l.view();
    } else {
        m_columnsCopy.assign(l.view());
        m_columns = m_columnsCopy;
    }
    writeLine(l, true);
}

void SaveStage::decideScript(std::string_view columns)
{
    m_scriptDecided = true;
    if (m_resultName.empty())
        return;
    const auto names = splitColumnList(columns);
    if (const auto problem = checkColumnNames(names, m_form.dialect)) {
        refuse(nameProblemMessage(*problem, NameRole::Column, m_form.nameText));
        return;
    }
    guarded([&] {
        m_sql.sink = &m_files.add(m_sqlName, "Das SQL-Skript");
        if (m_form.createTable) {
            m_sql.write(createTableStatement(m_form.table, names, m_form.dialect, m_form.types));
            m_sql.write("\r\n");
        }
    });
}

void SaveStage::refuse(std::string why, bool backslash)
{
    if (!m_refusal)
        m_refusal = ScriptRefusal{std::move(why), backslash};
    if (m_sql.sink)
        m_files.discard(*m_sql.sink);
    m_sql = {};
}

void SaveStage::refuseRow(RowProblem problem, std::size_t row, const RowOutcome& outcome)
{
    if (m_piece) {
        // Its number in the text is known only once the rows before are counted.
        m_pieceRefusal = PieceRefusal{problem, row, outcome};
        m_sql = {};
        return;
    }
    // Not a refused script but a report that changed under the job: nothing
    // of it may be written.
    if (problem == RowProblem::NotOfType)
        throw Error(notOfTypeMessage(m_insert->columnName(outcome.column), outcome.column, row,
                                     m_form.types.columns[outcome.column], outcome.value, m_form.nameText));
    if (problem == RowProblem::BackslashBeforeQuote)
        refuse("Datenzeile " + std::to_string(row)
                   + " enthält einen Backslash direkt vor einem Anführungszeichen: MySQL und MariaDB lesen ihn in "
                     "ihrer Grundeinstellung als Escape, der Wert endete dort und der Rest der Zeile liefe als SQL.",
               true);
    else
        refuse("Datenzeile " + std::to_string(row)
               + " besteht nicht aus Feldern in Anführungszeichen; das SQL-Skript "
               + (m_form.types.typed() ? "mit Spaltentypen" : "in der Standard-Form") + " braucht sie.");
}

// A line is written as it comes, unless it ends in blanks: those go only if
// it is the last line, which the next one tells.
void SaveStage::writeLine(Line l, bool columns)
{
    ++m_lines;
    if (trimRightView(l.view()).size() != l.n) {
        m_pending.push(l);
        m_pendingIsColumns = columns;
    } else {
        writeWhole(l.view(), columns);
    }
    if (next()) {
        if (!m_prev.empty()) {
            handOn(m_prev.front());
            m_prev.popFront();
        }
        m_prev.push(l);
    }
}

void SaveStage::flushPending(bool last)
{
    if (m_pending.empty())
        return;
    const std::string_view l = m_pending.front().view();
    writeWhole(last ? trimRightView(l) : l, m_pendingIsColumns);
    m_pending.clear();
}

void SaveStage::writeWhole(std::string_view l, bool columns)
{
    if (m_result)
        guarded([&] {
            m_result.write(l);
            m_result.write("\r\n");
        });
    if (columns && m_keepColumnNames)
        for (const auto name : splitColumnList(l))
            m_columnNames.emplace_back(name);
    if (columns || !m_sql)
        return;
    const std::size_t row = ++m_dataRows;
    if (m_form.dialect == SqlDialect::Default) {
        const Backslashes b = findBackslashes(l);
        if (b == Backslashes::BeforeQuote) {
            refuseRow(RowProblem::BackslashBeforeQuote, row);
            return;
        }
        if (b == Backslashes::Some && m_backslashes.rows++ == 0) {
            m_backslashes.firstRow = row;
            m_backslashes.firstRowText.assign(l);
        }
    }
    if (!m_insert) {
        // Made for the first row, so that a text of one long line does not
        // hold it in the statement's head too.
        m_insert.emplace(m_form.dialect, m_form.table, m_columns, m_form.types);
        m_columns = {};
        std::string().swap(m_columnsCopy);
    }
    RowOutcome outcome;
    guarded([&] {
        outcome = m_insert->write([&](std::string_view piece) { m_sql.write(piece); }, l, m_statement);
        if (outcome.written())
            m_sql.write("\r\n");
    });
    if (!outcome.written())
        refuseRow(outcome.kind == RowOutcome::Kind::NotOfType ? RowProblem::NotOfType : RowProblem::NotQuoted, row,
                  outcome);
}

void SaveStage::finish()
{
    if (m_started) {
        if (!m_scriptDecided)
            decideScript(trimRightView(m_columns)); // the column list is the last line
        flushPending(true);
        if (!m_prev.empty()) {
            const Line last = m_prev.front();
            handOn({last.p, trimRightView(last.view()).size(), last.transient});
            m_prev.clear();
        }
    }
    m_blanks.clear();
    done();
}

std::unique_ptr<Stage> SaveStage::forPiece() const
{
    auto p = std::make_unique<SaveStage>(std::string(), std::string(), m_form);
    for (std::string* bytes : {&p->m_pieceResult, &p->m_pieceSql})
        if (!m_spareBytes.empty()) {
            bytes->swap(m_spareBytes.back());
            m_spareBytes.pop_back();
        }
    p->m_piece = true;
    p->m_index = 1;
    p->m_started = true;
    p->m_scriptDecided = true;
    if (m_result)
        p->m_result.bytes = &p->m_pieceResult;
    if (m_sql) {
        p->m_sql.bytes = &p->m_pieceSql;
        p->m_insert = m_insert;
    }
    return p;
}

void SaveStage::absorb(Stage& piece)
{
    auto& p = static_cast<SaveStage&>(piece);
    if (p.m_lines == 0) {
        m_blanks.append(p.m_blanks);
        return;
    }
    // A line came in the piece: what this stage holds goes first, as that
    // line would have sent it.
    flushPending(false);
    for (std::size_t k = 0; k < m_blanks.size(); ++k)
        writeLine(m_blanks[k], false);
    m_blanks.clear();
    if (!m_prev.empty()) {
        handOn(m_prev.front());
        m_prev.popFront();
    }
    m_lines += p.m_lines;
    if (m_result)
        guarded([&] { m_result.write(p.m_pieceResult); });
    // A script refused before the piece was taken in counts no further row.
    if (m_sql) {
        const std::size_t before = m_dataRows;
        m_dataRows += p.m_dataRows;
        if (p.m_backslashes.rows && m_backslashes.rows == 0) {
            m_backslashes.firstRow = p.m_backslashes.firstRow + before;
            m_backslashes.firstRowText = std::move(p.m_backslashes.firstRowText);
        }
        m_backslashes.rows += p.m_backslashes.rows;
        if (p.m_pieceRefusal)
            refuseRow(p.m_pieceRefusal->problem, p.m_pieceRefusal->row + before, p.m_pieceRefusal->outcome);
        else
            guarded([&] { m_sql.write(p.m_pieceSql); });
    }
    for (std::string* bytes : {&p.m_pieceResult, &p.m_pieceSql})
        if (m_spareBytes.size() < 8 && bytes->capacity()) {
            bytes->clear();
            m_spareBytes.push_back(std::move(*bytes));
        }
    m_pending.append(p.m_pending);
    m_pendingIsColumns = false;
    m_blanks.append(p.m_blanks);
    m_prev.append(p.m_prev);
}

void SaveStage::commit(const std::function<void(StagedFiles&)>& alsoCommit)
{
    if (m_error)
        std::rethrow_exception(m_error);
    if (alsoCommit)
        alsoCommit(m_files);
    // A result file without its script must not stand beside an earlier
    // script, which would load last month's rows again.
    if (!m_resultName.empty() && !m_sql) {
        struct stat st {};
        m_removedEarlier = ::lstat(m_sqlName.c_str(), &st) == 0;
        m_files.removeAtCommit(m_sqlName, "Das SQL-Skript");
    }
    m_files.commit();
}

void tidyForSave(WorkList& list)
{
    SaveStage st({}, {});
    feedList(st, list, ListFeed::Edit);
}

void saveWorkList(ConversionState& s, const ListSaveOptions& options, ListSave& saved)
{
    if (s.pendingPad)
        materializePadding(s);
    WorkList& list = *s.workList;
    const bool repeated = s.savedRevision && *s.savedRevision == list.revision() && s.savedColumnList;

    // The list still holds the statements of the last save: write what that
    // save wrote, not the statements wrapped once more.
    if (repeated) {
        const InsertForm form(SqlDialect::Default, kDefaultTable, *s.savedColumnList);
        const std::size_t headLen = form.head().size();
        for (std::size_t i = 0; i < list.count(); ++i) {
            const std::size_t n = list.get(i).size();
            list.truncate(i, n - InsertForm::kTail.size());
            list.dropFront(i, headLen);
        }
        list.insert(0, *s.savedColumnList);
    }

    SaveStage st(options.resultFileName, options.sqlFileName, options.form);
    feedList(st, list, ListFeed::Edit);
    saved.resultLines = list.count();

    // The list ends holding the statements, whatever the writing does.
    auto toStatements = [&] {
        if (list.empty()) {
            s.savedColumnList.reset();
        } else {
            std::string columns(list.get(0));
            const InsertForm form(SqlDialect::Default, kDefaultTable, columns);
            list.rewriteAll([&](std::size_t i, std::string_view line, std::string& st) {
                if (i > 0)
                    form.append(st, line);
            });
            list.erase(0);
            s.savedColumnList = std::move(columns);
        }
        s.savedRevision = list.revision();
    };

    try {
        if (options.tidiedLines)
            feedList(*options.tidiedLines, list, ListFeed::Observe);
        st.commit(options.alsoCommit);
    } catch (...) {
        toStatements();
        throw;
    }
    if (options.released) {
        s.savedRevision.reset();
        s.savedColumnList.reset();
    } else {
        toStatements();
    }
    saved.hadText = st.hadText();
    saved.refusal = st.refusal();
    saved.removedEarlierScript = st.removedEarlierScript();
}

} // namespace rastolin
