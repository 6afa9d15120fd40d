/*
 * Turns a stream of lines into a tidied result file and an SQL script holding one Insert statement
 * per data line. Lines enter through line(), where the first one with text becomes the column list
 * and blank lines wait until text follows them. A line's end is written only when the next line or
 * finish() shows whether it was the last. Both outputs are staged, so commit() has to come after
 * finish(). saveWorkList runs the same stage over a list in memory, then turns that list into the
 * statements and remembers enough to undo this at the next save.
 */
#include "steps/Save.h"

#include "core/AtomicWrite.h"
#include "core/ByteScan.h"
#include "core/Errors.h"
#include "core/FileNames.h"
#include "core/TextRules.h"
#include "steps/ListFeeder.h"
#include "steps/Structure.h"

#include <algorithm>
#include <cstring>

namespace rastolin {

// Compacts in place: the write position never passes the read position, and prev keeps the
// original byte before a run even where the output has moved. For example, a  "b" c d becomes
// a"b"c d: the runs beside the quotes go, while the blank between c and d stays.
std::size_t removeBlanksAroundQuotes(char* s, std::size_t n)
{
    // Most rows have no blank that touches a quote: find the first one, and
    // move bytes only from the start of its run on.
    const std::size_t f = findBlankAtQuote(s, n);
    if (f == n)
        return n;
    // The position found can be the blank itself or the byte before it. Stepping back to the start
    // of the run matters because the whole run goes, not just the blank next to the quote.
    std::size_t i = s[f] == ' ' ? f : f + 1;
    while (i > 0 && s[i - 1] == ' ')
        --i;
    std::size_t out = i;
    char prev = i > 0 ? s[i - 1] : 0; // the byte before the current one, as it was
    while (i < n) {
        if (s[i] != ' ') {
            prev = s[i];
            s[out++] = s[i++];
            continue;
        }
        std::size_t j = i;
        while (j < n && s[j] == ' ')
            ++j;
        const bool touches = prev == '"' || (j < n && s[j] == '"');
        if (!touches)
            for (std::size_t k = i; k < j; ++k)
                s[out++] = ' ';
        prev = ' ';
        i = j;
    }
    return out;
}

std::optional<std::string> firstUnsafeColumn(std::string_view columnList)
{
    auto plain = [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c >= 128;
    };
    for (;;) {
        const auto comma = columnList.find(',');
        const auto name = columnList.substr(0, comma);
        // An empty name counts as unsafe, so "A,,B", "A," and an empty list all return an empty
        // string, which is not the same as nullopt. Blanks are not skipped: "A, B" returns " B".
        if (name.empty() || !std::all_of(name.begin(), name.end(), plain))
            return std::string(name);
        if (comma == std::string_view::npos)
            return std::nullopt;
        columnList.remove_prefix(comma + 1);
    }
}

namespace {

std::string printable(std::string_view name)
{
    std::string out;
    // The unsigned type keeps bytes from 128 up out of the control range and the table index from
    // going negative. Byte 10 comes out as \x0A.
    for (const unsigned char c : name) {
        if (c < 32 || c == 127) {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A statement is its head (made once: kInsertHead, the column list,
// kInsertMid), the row's values and kInsertTail; the values' trailing
// blanks come apart from them, since only the last row loses its own.
template <class Put>
void beginStatement(Put&& put, std::string_view head, std::string_view values)
{
    put(head);
    put(values);
}
template <class Put>
void endStatement(Put&& put, std::string_view trailingBlanks)
{
    put(trailingBlanks);
    put(kInsertTail);
}

std::string statementHead(std::string_view columns)
{
    std::string head(kInsertHead);
    head.append(columns).append(kInsertMid);
    return head;
}

} // namespace

void throwUnsafeColumn(const std::string& name, const std::string& resultFileName, const std::string& sqlFileName)
{
    throw UnsafeColumnError(
        (name.empty() ? std::string("Die Spaltenliste enthält einen leeren Spaltennamen.")
                      : "Die Spaltenliste enthält den unzulässigen Spaltennamen „" + printable(name) + "“.")
        + " Erlaubt sind nur Buchstaben, Ziffern und der Unterstrich. Die Ergebnisdatei „" + resultFileName
        + "“ wurde geschrieben, das SQL-Skript „" + sqlFileName + "“ nicht.");
}

SaveStage::SaveStage(std::string resultFileName, std::string sqlFileName)
    : m_resultName(std::move(resultFileName)), m_sqlName(std::move(sqlFileName))
{
    // The result file is written even for a text that is empty.
    if (!m_resultName.empty())
        guarded([&] { m_result = &m_files.add(m_resultName, "Die Ergebnisdatei"); });
}

template <class F>
void SaveStage::guarded(F f)
{
    // A write that fails ends the writing, not the reading: an error in the
    // report itself is the one to tell.
    if (m_error)
        return;
    // Only a WriteError is kept for commit(); anything else passes straight through. Clearing both
    // sinks stops further output while lines still reach the next stage.
    try {
        f();
    } catch (const WriteError&) {
        m_error = std::current_exception();
        m_result = m_sql = nullptr;
    }
}

void SaveStage::line(Line l)
{
    // The quotes go before the blanks are looked at, so blanks beside them survive in this line:
    // "A" B becomes A B.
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
    // The script waits for the second line with text, because only then is it certain that the
    // column list keeps its trailing blanks. "A,B  " with a row after it is refused for "B  ";
    // standing alone it is trimmed first and passes.
    if (!m_scriptDecided)
        decideScript(m_columns);
    for (std::size_t k = 0; k < m_blanks.size(); ++k)
        writeLine(m_blanks[k]);
    m_blanks.clear();
    writeLine(l);
}

void SaveStage::startText(Line l)
{
    m_started = true;
    l = l.cutFront(l.n - trimLeftView(l.view()).size());
    m_columns.assign(l.view());
    m_prevIsColumns = true;
    writeLine(l);
}

void SaveStage::decideScript(std::string_view columns)
{
    m_scriptDecided = true;
    m_unsafe = firstUnsafeColumn(columns);
    if (!m_unsafe && !m_resultName.empty())
        guarded([&] { m_sql = &m_files.add(m_sqlName, "Das SQL-Skript"); });
    // The head is built even when a name is unsafe, but without a script sink it is not written.
    m_head = statementHead(columns);
}

void SaveStage::writeLine(Line l)
{
    // The previous line must be ended first, since endPrevious reads m_tailWs and m_prevIsColumns,
    // which are overwritten below. With the lines "A,B", "1  " and "2  ", the script gets values
    // (1  ); and then values (2);
    if (m_lines++ > 0)
        endPrevious(false);
    const bool columns = m_lines == 1;
    const std::string_view body = trimRightView(l.view());
    m_tailWs.assign(l.view().substr(body.size()));
    if (m_result || m_sql)
        guarded([&] {
            if (m_result)
                m_result->write(body);
            if (m_sql && !columns)
                beginStatement([&](std::string_view s) { m_sql->write(s); }, m_head, body);
        });
    m_prevIsColumns = columns;
    // The next stage runs one line behind, so that finish() can still trim the last line before
    // handing it on.
    if (next()) {
        if (!m_prev.empty()) {
            handOn(m_prev.front());
            m_prev.popFront();
        }
        m_prev.push(l);
    }
}

void SaveStage::endPrevious(bool last)
{
    const std::string_view ws = last ? std::string_view() : std::string_view(m_tailWs);
    if (m_result || m_sql)
        guarded([&] {
            if (m_result) {
                m_result->write(ws);
                m_result->write("\r\n");
            }
            if (m_sql && !m_prevIsColumns) {
                endStatement([&](std::string_view s) { m_sql->write(s); }, ws);
                m_sql->write("\r\n");
            }
        });
}

void SaveStage::finish()
{
    if (m_started) {
        // With no data line the script is still staged when the names are plain, but holds no
        // statement.
        if (!m_scriptDecided)
            decideScript(trimRightView(m_columns)); // the column list is the last line
        endPrevious(true);
        if (!m_prev.empty()) {
            const Line last = m_prev.front();
            handOn({last.p, trimRightView(last.view()).size(), last.transient});
            m_prev.clear();
        }
    }
    m_blanks.clear();
    done();
}

void SaveStage::commit()
{
    // Rethrowing before the files are committed means that a failed write puts neither of them in
    // place.
    if (m_error)
        std::rethrow_exception(m_error);
    m_files.commit();
}

void tidyForSave(WorkList& list)
{
    // Empty names keep the stage from opening any file, so nothing needs committing.
    SaveStage st({}, {});
    feedList(st, list, ListFeed::Rebuild);
}

ListSave saveWorkList(ConversionState& s, const std::string& resultFileName, const std::string& sqlFileName,
                      bool released)
{
    if (s.pendingPad)
        materializePadding(s);
    WorkList& list = *s.workList;
    // An unchanged revision proves that the lines are still the statements left by the last save;
    // any edit since then makes them count as plain text.
    const bool repeated = s.savedRevision && *s.savedRevision == list.revision() && s.savedColumnList;

    // The list still holds the statements of the last save: write what that
    // save wrote, not the statements wrapped once more.
    if (repeated) {
        const std::size_t headLen = statementHead(*s.savedColumnList).size();
        for (std::size_t i = 0; i < list.count(); ++i) {
            // With columns A,B the head has 33 characters and the tail 2, so a statement of 36 is
            // cut to 34 and then loses its front, leaving the one-character value.
            const std::size_t n = list.get(i).size();
            list.truncate(i, n - kInsertTail.size());
            list.dropFront(i, headLen);
        }
        list.insert(0, *s.savedColumnList);
    }

    SaveStage st(resultFileName, sqlFileName);
    feedList(st, list, ListFeed::Rebuild);
    // Counted while the column list is still in the list, so it matches the lines of the result
    // file.
    s.savedResultLines = list.count();

    // The list ends holding the statements, whatever the writing does.
    auto toStatements = [&] {
        if (list.empty()) {
            s.savedColumnList.reset();
        } else {
            std::string columns(list.get(0));
            const std::string head = statementHead(columns);
            list.rewriteAll([&](std::size_t i, std::string_view line, std::string& st) {
                if (i > 0) {
                    auto put = [&](std::string_view part) { st.append(part); };
                    beginStatement(put, head, line);
                    endStatement(put, {});
                }
            });
            list.erase(0);
            s.savedColumnList = std::move(columns);
        }
        // Taken after the last change to the list, or the next save would not recognise its own
        // statements.
        s.savedRevision = list.revision();
    };

    try {
        st.commit();
    } catch (...) {
        // The list is converted on failure too, so a retry can unwrap it and write the same text.
        toStatements();
        throw;
    }
    if (released) {
        s.savedRevision.reset();
        s.savedColumnList.reset();
    } else {
        toStatements();
    }
    return {st.hadText(), st.unsafe()};
}

} // namespace rastolin
