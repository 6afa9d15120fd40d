#include "steps/Save.h"

#include "app/driver/Panel.h"
#include "core/AtomicWrite.h"
#include "core/ByteScan.h"
#include "core/Errors.h"
#include "core/FileNames.h"
#include "core/TextRules.h"
#include "steps/Structure.h"

#include <algorithm>
#include <cstring>

namespace rastolin {

std::size_t removeBlanksAroundQuotes(char* s, std::size_t n)
{
    // Most rows have no blank that touches a quote: find the first one, and
    // move bytes only from the start of its run on.
    const std::size_t f = findBlankAtQuote(s, n);
    if (f == n)
        return n;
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

void tidyForSave(WorkList& list)
{
    if (list.empty())
        return;
    {
        const std::size_t n = list.get(0).size();
        char* p = n ? list.mutableData(0) : nullptr;
        list.truncate(0, static_cast<std::size_t>(std::remove(p, p + n, '"') - p));
    }

    auto hasText = [&](std::size_t i) { return !trimLeftView(list.get(i)).empty(); };
    std::size_t first = 0;
    while (first < list.count() && !hasText(first))
        ++first;
    if (first == list.count()) {
        list.clear();
        return;
    }
    std::size_t last = list.count();
    while (!hasText(last - 1))
        --last;
    list.eraseRange(last, list.count());
    list.eraseRange(0, first);
    list.dropFront(0, list.get(0).size() - trimLeftView(list.get(0)).size());
    list.truncate(list.count() - 1, trimRightView(list.get(list.count() - 1)).size());

    // Splitting the tidied text into lines again changes nothing here: no
    // line of a working list holds a line break (the loader and the exchange
    // file reader split at every one, and every later line is cut from those).
    for (std::size_t i = 0; i < list.count(); ++i) {
        const std::string_view l = list.get(i);
        if (std::memchr(l.data(), '"', l.size()))
            list.truncate(i, removeBlanksAroundQuotes(list.mutableData(i), l.size()));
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

void writeLines(OutputSink& sink, const WorkList& list)
{
    for (std::size_t i = 0; i < list.count(); ++i) {
        sink.write(list.get(i));
        sink.write("\r\n");
    }
}

void writeStatements(OutputSink& sink, const WorkList& list)
{
    std::string head(kInsertHead);
    head += list.get(0);
    head += kInsertMid;
    for (std::size_t i = 1; i < list.count(); ++i) {
        sink.write(head);
        sink.write(list.get(i));
        sink.write(kInsertTail);
        sink.write("\r\n");
    }
}

} // namespace

void throwUnsafeColumn(const std::string& name, const JobState& s)
{
    throw UnsafeColumnError(
        (name.empty() ? std::string("Die Spaltenliste enthält einen leeren Spaltennamen.")
                      : "Die Spaltenliste enthält den unzulässigen Spaltennamen „" + printable(name) + "“.")
        + " Erlaubt sind nur Buchstaben, Ziffern und der Unterstrich. Die Ergebnisdatei „" + s.ResultFileName
        + "“ wurde geschrieben, das SQL-Skript „" + s.SqlFileName + "“ nicht.");
}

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

    // The list still holds the statements of the last save: write what that
    // save wrote, not the statements wrapped once more.
    if (repeated) {
        const std::size_t headLen = kInsertHead.size() + s.savedColumnList->size() + kInsertMid.size();
        for (std::size_t i = 0; i < list.count(); ++i) {
            const std::size_t n = list.get(i).size();
            list.truncate(i, n - kInsertTail.size());
            list.dropFront(i, headLen);
        }
        list.insert(0, *s.savedColumnList);
    }

    tidyForSave(list);
    s.savedResultLines = list.count();

    std::vector<OutputFile> files;
    files.push_back({s.ResultFileName, "Die Ergebnisdatei", [&](OutputSink& sink) { writeLines(sink, list); }});
    std::optional<std::string> unsafe;
    if (!list.empty()) {
        s.SqlFileName = changeExtension(s.ResultFileName, ".sql");
        unsafe = firstUnsafeColumn(list.get(0));
        if (!unsafe)
            files.push_back({s.SqlFileName, "Das SQL-Skript", [&](OutputSink& sink) { writeStatements(sink, list); }});
    }

    // The list ends holding the statements, whatever the writing does.
    auto toStatements = [&] {
        if (list.empty()) {
            s.savedColumnList.reset();
        } else {
            std::string columns(list.get(0));
            list.rewriteAll([&](std::size_t i, std::string_view line, std::string& st) {
                if (i > 0)
                    st.append(kInsertHead).append(columns).append(kInsertMid).append(line).append(kInsertTail);
            });
            list.erase(0);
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
    if (s.listReleasedAfterSave) {
        s.savedRevision.reset();
        s.savedColumnList.reset();
    } else {
        toStatements();
    }

    if (unsafe)
        throwUnsafeColumn(*unsafe, s);
}

} // namespace steps
} // namespace rastolin
