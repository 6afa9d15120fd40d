#include "steps/HeaderTrailer.h"

#include "app/driver/Panel.h"
#include "core/TextRules.h"
#include "steps/Markers.h"

namespace rastolin {

std::string_view headerKey(std::string_view firstLine) { return firstLine.substr(0, 30); }

namespace steps {

void removeHeaderTrailer(JobState& s, Host& h)
{
    WorkList& list = *s.workList;
    if (!list.empty()) {
        s.FirstLine = std::string(list.get(0));
        const std::string key(headerKey(s.FirstLine));

        // Page headers go first, while line 0 is still the printout's first line.
        list.removeIf(1, [&](std::string_view l) { return beginsWith(l, key); });

        // Deleting from the end until an end marker has gone removes everything
        // from the last end marker on; the window search only decides whether.
        if (FindEndMarker(list)) {
            std::size_t j = list.count();
            while (j > 0 && !isEndMarker(list.get(j - 1)))
                --j;
            list.eraseRange(j > 0 ? j - 1 : 0, list.count());
        }

        if (!list.empty()) {
            if (const auto k = FindStartMarker(list))
                list.eraseRange(0, *k + 1);
        }

        list.removeIf(0, [](std::string_view l) { return isBlankLine(l); });
    }
    showLineCount(s, h);
    setBoxEnabled(s, h, BoxId::CheckBox5, false);
    CopyLinesToREMemoByMemoryStream(s, h);
}

} // namespace steps
} // namespace rastolin
