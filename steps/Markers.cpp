#include "steps/Markers.h"

#include "app/driver/Panel.h"
#include "core/TextRules.h"

#include <algorithm>

namespace rastolin {

bool isStartMarker(std::string_view line) { return beginsWith(trimView(line), "ANFANG"); }
bool isEndMarker(std::string_view line) { return beginsWith(trimView(line), "ENDE"); }

std::optional<std::size_t> FindStartMarker(const WorkList& list)
{
    const std::size_t n = std::min<std::size_t>(list.count(), 100);
    for (std::size_t i = 0; i < n; ++i)
        if (isStartMarker(list.get(i)))
            return i;
    return std::nullopt;
}

std::optional<std::size_t> FindEndMarker(const WorkList& list)
{
    const std::size_t count = list.count();
    if (count == 0)
        return std::nullopt;
    const std::size_t s = count >= 51 ? count - 51 : 0;
    // Line s is examined even in a one-line list, where it is also the last.
    if (isEndMarker(list.get(s)))
        return s;
    for (std::size_t i = s + 1; i + 1 < count; ++i)
        if (isEndMarker(list.get(i)))
            return i;
    return std::nullopt;
}

namespace steps {

void findStartMarker(JobState& s, Host& h)
{
    const WorkList& list = *s.workList;
    if (!list.empty()) {
        if (const auto k = FindStartMarker(list)) {
            setCaption(s, h, LabelId::ANFANGPos, std::to_string(*k));
            setCaption(s, h, LabelId::LeadingBlanks, std::to_string(pos(list.get(*k), "ANFANG")));
            setBoxCheckedQuietly(s, h, BoxId::CheckBox2, true);
        } else {
            setCaption(s, h, LabelId::ANFANGPos, "???");
        }
    }
    setBoxEnabled(s, h, BoxId::CheckBox1, false);
    setBoxEnabled(s, h, BoxId::CheckBox2, false);
    setLabelEnabled(s, h, LabelId::ANFANGPos, false);
    setLabelEnabled(s, h, LabelId::LeadingBlanks, false);
}

void findEndMarker(JobState& s, Host& h)
{
    const WorkList& list = *s.workList;
    if (!list.empty()) {
        const auto k = FindEndMarker(list);
        setCaption(s, h, LabelId::ENDEPos, k ? std::to_string(*k) : std::string("???"));
    }
    setBoxEnabled(s, h, BoxId::CheckBox4, false);
    setLabelEnabled(s, h, LabelId::ENDEPos, false);
}

void removeLeadingBlanks(JobState& s, Host& h)
{
    const long long c = toIntDef0(s.label(LabelId::LeadingBlanks).caption);
    WorkList& list = *s.workList;
    if (!list.empty() && c > 1) {
        // Every line but the last; a one-line list loses its line's margin too.
        const std::size_t n = list.count() == 1 ? 1 : list.count() - 1;
        for (std::size_t i = 0; i < n; ++i)
            list.dropFront(i, static_cast<std::size_t>(c - 1));
    }
    setBoxEnabled(s, h, BoxId::CheckBox2, false);
    setLabelEnabled(s, h, LabelId::LeadingBlanks, false);
    setBoxEnabled(s, h, BoxId::CheckBox3, false);
    CopyLinesToREMemoByMemoryStream(s, h);
}

} // namespace steps
} // namespace rastolin
