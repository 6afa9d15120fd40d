#include "steps/Comments.h"

#include "app/driver/Panel.h"
#include "core/TextRules.h"
#include "steps/HeaderTrailer.h"

namespace rastolin {

namespace {

// "gesamt  (" or "gesamt (" anywhere: one search for the word serves both.
bool containsTotal(std::string_view l)
{
    for (auto p = l.find("gesamt "); p != std::string_view::npos; p = l.find("gesamt ", p + 1)) {
        const auto rest = l.substr(p + 7);
        if (rest.substr(0, 1) == "(" || rest.substr(0, 2) == " (")
            return true;
    }
    return false;
}

} // namespace

bool isNonDataLine(std::string_view l, std::string_view key)
{
    return beginsWith(l, "             ")       // 13 blanks: footers, continuations
        || beginsWith(l, " ____________")      // rules
        || beginsWith(l, "_____________")
        || containsTotal(l)
        || (beginsWith(l, "ABR") && contains(l, "Hergestellt am"))
        || contains(l, "RP-Nr")
        || contains(l, "Ende des Ausdruck")
        || l.size() < 5
        || contains(l, key);                   // the column header where it repeats
}

void RemoveHashLines(WorkList& list)
{
    if (list.empty())
        return;
    if (beginsWith(list.get(0), "##"))
        list.dropFront(0, 2);
    list.removeIf(0, [](std::string_view l) { return beginsWith(l, "##"); });
}

namespace steps {

void removeCommentLines(JobState& s, Host& h)
{
    WorkList& list = *s.workList;
    if (!list.empty()) {
        s.FirstLine = std::string(list.get(0));
        const std::string key(headerKey(s.FirstLine));
        list.removeIf(0, [&](std::string_view l) { return isNonDataLine(l, key); });
        RemoveHashLines(list);
        list.insert(0, s.FirstLine);
    }
    showLineCount(s, h);
    CopyLinesToREMemoByMemoryStream(s, h);
    setBoxEnabled(s, h, BoxId::CheckBox6, false);
}

} // namespace steps
} // namespace rastolin
