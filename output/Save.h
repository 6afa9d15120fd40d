#pragma once
// Writing the result file and the SQL script.

#include "core/AtomicWrite.h"
#include "core/Errors.h"
#include "steps/ConversionState.h"
#include "output/SqlForm.h"
#include "feed/Stage.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

// Removes every blank of a run that touches a double quote on either side;
// returns the new length.
std::size_t removeBlanksAroundQuotes(char* line, std::size_t size);
inline void removeBlanksAroundQuotes(std::string& line)
{
    line.resize(removeBlanksAroundQuotes(line.data(), line.size()));
}

// How the script is written.
struct ScriptForm {
    SqlDialect dialect = SqlDialect::Default;
    std::string table{kDefaultTable};
    bool createTable = false;    // a CREATE TABLE IF NOT EXISTS first
    TextCode nameText = TextCode::Ansi1252; // how names show in a message
    TableTypes types;            // none: every value as text
};

// Why the script was not written: a German sentence, and whether a row's
// backslash stood before a quote, which another SQL form would carry.
struct ScriptRefusal {
    std::string why;
    bool backslashBeforeQuote = false;
};

// Rows whose backslashes a database in its default mode reads as escapes.
struct BackslashRows {
    std::size_t rows = 0;
    std::size_t firstRow = 0; // 1-based data row
    std::string firstRowText;
};

// Where the save's bytes go: a staged file, or a piece's own bytes until the
// save of the whole text takes them in.
struct SaveOutput {
    OutputSink* sink = nullptr;
    std::string* bytes = nullptr;
    explicit operator bool() const { return sink || bytes; }
    void write(std::string_view s)
    {
        if (bytes)
            bytes->append(s);
        else
            sink->write(s);
    }
};

// Tidies the text as it goes (no double quote in the first line, the text
// trimmed of bytes 0 to 32 at both ends, no blank touching a quote) and
// writes it: every line to the result file, every line after the column list
// as a statement to the SQL script. Nothing is replaced before commit. The
// tidied lines go on to the next stage, if there is one. Without a result
// file name it only tidies.
class SaveStage : public Stage {
public:
    SaveStage(std::string resultFileName, std::string sqlFileName, ScriptForm form = {});
    void line(Line l) override;
    void finish() override;
    void detach() override
    {
        m_blanks.detach();
        m_prev.detach();
        m_pending.detach();
    }
    bool settled() const override { return m_started && m_scriptDecided && !m_error && (!m_sql || m_insert); }
    std::unique_ptr<Stage> forPiece() const override;
    void absorb(Stage& piece) override;
    // Puts the files in place; a script that was refused is not among them,
    // and an earlier one of its name goes in the same commit. Throws the
    // first failure of the writing. alsoCommit, once the writing is known
    // to have gone well, may add more files to the same commit.
    void commit(const std::function<void(StagedFiles&)>& alsoCommit = {});
    // A failed write ends the job at once, instead of when the text is all
    // in: a reader of a stream would otherwise read gigabytes for nothing.
    void stopAtFirstWriteError() { m_stopAtWriteError = true; }
    // Another file that others write while the text goes through, put in
    // place in the same commit: all or none.
    OutputSink& stageAlso(const std::string& path, const std::string& what) { return m_files.add(path, what); }

    // Whether the text had any line left after the tidying.
    bool hadText() const { return m_started; }
    std::size_t resultLines() const { return m_lines; }
    // Why the script was not written; none when it was.
    const std::optional<ScriptRefusal>& refusal() const { return m_refusal; }
    // Whether commit removed an earlier script.
    bool removedEarlierScript() const { return m_removedEarlier; }
    // The column list's names as the result file holds them, once it is
    // written; kept only when asked for, since the list may be long.
    void keepColumnNames() { m_keepColumnNames = true; }
    const std::vector<std::string>& columnNames() const { return m_columnNames; }
    const BackslashRows& backslashes() const { return m_backslashes; }

private:
    template <class F>
    void guarded(F f);
    void startText(Line l);
    void decideScript(std::string_view columns);
    void refuse(std::string why, bool backslash = false);
    enum class RowProblem { BackslashBeforeQuote, NotQuoted, NotOfType };
    void refuseRow(RowProblem problem, std::size_t row, const RowOutcome& outcome = {});
    void writeLine(Line l, bool columns);
    void writeWhole(std::string_view l, bool columns);
    void flushPending(bool last);

    std::string m_resultName, m_sqlName;
    ScriptForm m_form;
    std::size_t m_index = 0;
    bool m_started = false;
    bool m_scriptDecided = false;
    std::size_t m_lines = 0;
    std::string_view m_columns; // the column list, until the first row
    std::string m_columnsCopy;
    bool m_keepColumnNames = false;
    std::vector<std::string> m_columnNames;
    std::optional<InsertForm> m_insert;
    std::string m_statement;
    HeldLines m_pending; // a line with trailing blanks, cut only if it is the last
    bool m_pendingIsColumns = false;
    std::size_t m_dataRows = 0;
    HeldLines m_blanks;  // blank lines, kept only if text follows them
    HeldLines m_prev;    // the previous line, for the next stage
    std::optional<ScriptRefusal> m_refusal;
    BackslashRows m_backslashes;
    bool m_removedEarlier = false;
    StagedFiles m_files;
    SaveOutput m_result;
    SaveOutput m_sql;
    std::exception_ptr m_error;
    bool m_stopAtWriteError = false;
    // A piece's bytes, and the row it refused the script at, counted in the piece.
    bool m_piece = false;
    std::string m_pieceResult, m_pieceSql;
    struct PieceRefusal {
        RowProblem problem;
        std::size_t row;
        RowOutcome outcome;
    };
    std::optional<PieceRefusal> m_pieceRefusal;
    // Pieces' bytes taken in, kept for the next pieces: fresh pages cost more
    // than filling them.
    mutable std::vector<std::string> m_spareBytes;
};

// The tidying of the save, on a whole list, in place.
void tidyForSave(WorkList& list);

struct ListSave {
    bool hadText = false;
    std::optional<ScriptRefusal> refusal;
    bool removedEarlierScript = false;
    std::optional<std::size_t> resultLines; // once the text was tidied
};

struct ListSaveOptions {
    std::string resultFileName, sqlFileName;
    // The list goes once saved, so it need not be turned into statements.
    bool released = false;
    ScriptForm form;
    // Gets the tidied lines, the column list first, before anything is
    // committed.
    Stage* tidiedLines = nullptr;
    // Adds more files to the one commit of the result and the script.
    std::function<void(StagedFiles&)> alsoCommit{};
};

// The save over the working list. Unless released, the list ends holding the
// statements, whatever the writing does; a second save of that list writes
// the same two files again. saved tells what was done so far, also when the
// writing throws.
void saveWorkList(ConversionState& s, const ListSaveOptions& options, ListSave& saved);

// A save that wrote the result file but refused its script. what() tells it
// without advice; a front end that offers other SQL forms adds its own.
class ScriptRefusedError : public UnsafeColumnError {
public:
    ScriptRefusedError(ScriptRefusal refusal, std::string resultFileName, std::string sqlFileName,
                       bool removedEarlier);
    // The message with advice after the reason.
    std::string message(std::string_view advice) const;
    const ScriptRefusal& refusal() const { return m_refusal; }

private:
    ScriptRefusal m_refusal;
    std::string m_result, m_sql;
    bool m_removedEarlier;
};

} // namespace rastolin
