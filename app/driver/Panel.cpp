#include "app/driver/Panel.h"

namespace rastolin {

void setCaption(JobState& s, Host& h, LabelId id, std::string caption)
{
    auto& l = s.label(id);
    l.caption = std::move(caption);
    h.labelChanged(id, l);
}

void setLabelEnabled(JobState& s, Host& h, LabelId id, bool enabled)
{
    auto& l = s.label(id);
    l.enabled = enabled;
    h.labelChanged(id, l);
}

void setBoxEnabled(JobState& s, Host& h, BoxId id, bool enabled)
{
    auto& b = s.box(id);
    b.enabled = enabled;
    h.boxChanged(id, b);
}

void setBoxCheckedQuietly(JobState& s, Host& h, BoxId id, bool checked)
{
    auto& b = s.box(id);
    b.checked = checked;
    h.boxChanged(id, b);
}

void showLineCount(JobState& s, Host& h)
{
    const std::size_t n = s.workList ? s.workList->count() : 0;
    setCaption(s, h, LabelId::RELinesAmount, std::to_string(n) + " Zeilen");
}

void CopyLinesToREMemoByMemoryStream(JobState& s, Host& h)
{
    h.showList(s.workList && !s.workList->empty() ? s.workList.get() : nullptr);
    h.pump();
}

} // namespace rastolin

namespace rastolin {

void AscAnsLblClick(JobState& s, Host& h)
{
    // The new caption follows the memo's font, not the old caption: the window
    // opens with an OEM font and "ANSI", a pair no click produces.
    if (s.memoOemCharset) {
        s.memoOemCharset = false;
        setCaption(s, h, LabelId::AscAnsLbl, "ANSI");
    } else {
        s.memoOemCharset = true;
        setCaption(s, h, LabelId::AscAnsLbl, "ASCII");
    }
}

} // namespace rastolin
