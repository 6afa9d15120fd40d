#pragma once
// Writing the result file and the SQL script.

#include "core/AtomicWrite.h"
#include "steps/ConversionState.h"
#include "steps/Stage.h"

#include <optional>
#include <string>
#include <string_view>

namespace rastolin {

inline constexpr std::string_view kInsertHead = "Insert into ABR33a (";
inline constexpr std::string_view kInsertMid = ") values (";
inline constexpr std::string_view kInsertTail = ");";

// Removes every blank of a run that touches a double quote on either side;
// returns the new length.
std::size_t removeBlanksAroundQuotes(char* line, std::size_t size);
inline void removeBlanksAroundQuotes(std::string& line)
{
    line.resize(removeBlanksAroundQuotes(line.data(), line.size()));
}

// The first name of a comma-separated column list that is not a plain
// identifier (ASCII letters, digits, underscore, bytes 128-255, not empty).
std::optional<std::string> firstUnsafeColumn(std::string_view columnList);

// The error for a column list that firstUnsafeColumn refused, after the
// result file was written without its script.
[[noreturn]] void throwUnsafeColumn(const std::string& name, const std::string& resultFileName,
                                    const std::string& sqlFileName);

// Tidies the text as it goes (no double quote in the first line, the text
// trimmed of bytes 0 to 32 at both ends, no blank touching a quote) and
// writes it: every line to the result file, every line after the column list
// as a statement to the SQL script. Nothing is replaced before commit. The
// tidied lines go on to the next stage, if there is one.
class SaveStage : public Stage {
public:
    SaveStage(std::string resultFileName, std::string sqlFileName);
    void line(Line l) override;
    void finish() override;
    void detach() override
    {
        m_blanks.detach();
        m_prev.detach();
    }
    // Puts both files in place; throws the first failure of the writing.
    void commit();

    // Whether the text had any line left after the tidying.
    bool hadText() const { return m_started; }
    std::size_t resultLines() const { return m_lines; }
    // The first column name that kept the script from being written.
    const std::optional<std::string>& unsafe() const { return m_unsafe; }

private:
    template <class F>
    void guarded(F f);
    void startText(Line l);
    void decideScript(std::string_view columns);
    void writeLine(Line l);
    void endPrevious(bool last);

    std::string m_resultName, m_sqlName;
    std::size_t m_index = 0;
    bool m_started = false;
    bool m_scriptDecided = false;
    std::size_t m_lines = 0;
    std::string m_columns;
    std::string m_head;    // the statements' front, up to the values
    std::string m_tailWs;  // the previous line's trailing blanks, cut if it was the last
    bool m_prevIsColumns = false;
    HeldLines m_blanks;    // blank lines, kept only if text follows them
    HeldLines m_prev;      // the previous line, for the next stage
    std::optional<std::string> m_unsafe;
    StagedFiles m_files;
    OutputSink* m_result = nullptr;
    OutputSink* m_sql = nullptr;
    std::exception_ptr m_error;
};

// The tidying of the save, on a whole list, in place.
void tidyForSave(WorkList& list);

struct ListSave {
    bool hadText = false;
    std::optional<std::string> unsafe;
};

// The save over the working list. Unless released, the list ends holding the
// statements, whatever the writing does; a second save of that list writes
// the same two files again.
ListSave saveWorkList(ConversionState& s, const std::string& resultFileName, const std::string& sqlFileName,
                      bool released);

} // namespace rastolin
