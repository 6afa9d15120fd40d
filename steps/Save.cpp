#include "steps/Save.h"

#include "app/driver/Panel.h"
#include "core/AtomicWrite.h"
#include "core/Errors.h"
#include "core/FileNames.h"
#include "core/TextRules.h"
#include "steps/Structure.h"

#include <algorithm>
#include <cstring>

namespace rastolin {

void removeBlanksAroundQuotes(std::string& s)
{
    const std::size_t n = s.size();
    std::size_t out = 0;
    char prev = 0; // the byte before the current one, as it was
    std::size_t i = 0;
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
    s.resize(out);
}

void tidyForSave(WorkList::Lines& lines)
{
    if (lines.empty())
        return;
    auto& head = lines[0];
    head.erase(std::remove(head.begin(), head.end(), '"'), head.end());

    auto hasText = [](const std::string& l) { return !trimLeftView(l).empty(); };
    const auto first = std::find_if(lines.begin(), lines.end(), hasText);
    if (first == lines.end()) {
        lines.clear();
        return;
    }
    const auto last = std::find_if(lines.rbegin(), lines.rend(), hasText).base();
    lines.erase(last, lines.end());
    lines.erase(lines.begin(), first);
    lines.front().erase(0, lines.front().size() - trimLeftView(lines.front()).size());
    lines.back().resize(trimRightView(lines.back()).size());

    bool breaks = false;
    for (auto& l : lines) {
        removeBlanksAroundQuotes(l);
        breaks = breaks || std::memchr(l.data(), '\n', l.size()) || std::memchr(l.data(), '\r', l.size());
    }
    // Lines hold no line breaks in any list this program builds; if one ever
    // did, the saved text would split there, so the list has to as well.
    if (breaks) {
        WorkList::Lines split;
        for (const auto& l : lines) {
            if (l.empty())
                split.emplace_back();
            else
                appendSplitLines(split, l);
        }
        lines.swap(split);
    }
}

std::optional<std::string> firstUnsafeColumn(std::string_view columnList)
{
    auto plain = [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c >= 128;
    };
    for (;;) {
        const auto comma = columnList.find(',');
        const auto name = columnList.substr(0, comma);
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

void writeLines(OutputSink& sink, const WorkList::Lines& lines, std::size_t from)
{
    for (std::size_t i = from; i < lines.size(); ++i) {
        sink.write(lines[i]);
        sink.write("\r\n");
    }
}

void writeStatements(OutputSink& sink, const WorkList::Lines& lines)
{
    std::string head(kInsertHead);
    head += lines[0];
    head += kInsertMid;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        sink.write(head);
        sink.write(lines[i]);
        sink.write(kInsertTail);
        sink.write("\r\n");
    }
}

} // namespace

namespace steps {

void save(JobState& s, Host& h)
{
    h.pump();
    h.setBusyCursor(true);
    struct Finish {
        JobState& s;
        Host& h;
        ~Finish()
        {
            h.setBusyCursor(false);
            setBoxEnabled(s, h, BoxId::CheckBox9, false);
        }
    } finish{s, h};

    // No current list: nothing to write, and an earlier job's files stay.
    if (!s.workList)
        return;
    if (s.pendingPad)
        materializePadding(s);
    WorkList& list = *s.workList;
    const bool repeated = s.savedRevision && *s.savedRevision == list.revision() && s.savedColumnList;
    auto& lines = list.edit();

    // The list still holds the statements of the last save: write what that
    // save wrote, not the statements wrapped once more.
    if (repeated) {
        const std::size_t headLen = kInsertHead.size() + s.savedColumnList->size() + kInsertMid.size();
        for (auto& l : lines)
            l = l.substr(headLen, l.size() - headLen - kInsertTail.size());
        lines.insert(lines.begin(), *s.savedColumnList);
    }

    tidyForSave(lines);

    std::vector<OutputFile> files;
    files.push_back({s.ResultFileName, "Die Ergebnisdatei",
                     [&](OutputSink& sink) { writeLines(sink, lines, 0); }});
    std::optional<std::string> unsafe;
    if (!lines.empty()) {
        s.SqlFileName = changeExtension(s.ResultFileName, ".sql");
        unsafe = firstUnsafeColumn(lines[0]);
        if (!unsafe)
            files.push_back({s.SqlFileName, "Das SQL-Skript",
                             [&](OutputSink& sink) { writeStatements(sink, lines); }});
    }

    // The list ends holding the statements, whatever the writing does.
    auto toStatements = [&] {
        if (lines.empty()) {
            s.savedColumnList.reset();
        } else {
            std::string columns = std::move(lines[0]);
            for (std::size_t i = 1; i < lines.size(); ++i) {
                std::string st;
                st.reserve(kInsertHead.size() + columns.size() + kInsertMid.size() + lines[i].size()
                           + kInsertTail.size());
                st.append(kInsertHead).append(columns).append(kInsertMid).append(lines[i]).append(kInsertTail);
                lines[i].swap(st);
            }
            lines.erase(lines.begin());
            s.savedColumnList = std::move(columns);
        }
        s.savedRevision = list.revision();
    };

    try {
        writeFilesAtomically(files);
    } catch (...) {
        toStatements();
        throw;
    }
    toStatements();

    if (unsafe)
        throw UnsafeColumnError(
            (unsafe->empty() ? std::string("Die Spaltenliste enthält einen leeren Spaltennamen.")
                             : "Die Spaltenliste enthält den unzulässigen Spaltennamen „" + printable(*unsafe) + "“.")
            + " Erlaubt sind nur Buchstaben, Ziffern und der Unterstrich. Die Ergebnisdatei „" + s.ResultFileName
            + "“ wurde geschrieben, das SQL-Skript „" + s.SqlFileName + "“ nicht.");
}

} // namespace steps
} // namespace rastolin
