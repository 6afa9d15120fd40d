// The window's steps: each runs its stage over the whole working list with
// the list feeder, then shows what the stage found.

#include "app/driver/Panel.h"
#include "app/driver/StepTable.h"
#include "core/FileNames.h"
#include "core/TextRules.h"
#include "steps/ApplyStructure.h"
#include "steps/CaseNorm.h"
#include "steps/Charset.h"
#include "steps/Comments.h"
#include "steps/HeaderTrailer.h"
#include "steps/ListFeeder.h"
#include "steps/Markers.h"
#include "steps/Save.h"
#include "steps/Structure.h"

#include <algorithm>
#include <stdexcept>

namespace rastolin {

ScriptForm scriptFormOf(const JobState& s)
{
    ScriptForm form = s.script;
    switch (charsetTarget(s.label(LabelId::AscAnsLbl).caption)) {
    case CharsetTarget::Ascii: form.nameText = TextCode::Oem850; break;
    case CharsetTarget::Utf8: form.nameText = TextCode::Utf8; break;
    default: form.nameText = TextCode::Ansi1252; break;
    }
    return form;
}

const StepRow& stepRow(BoxId id)
{
    const auto it = std::find_if(kSteps.begin(), kSteps.end(), [&](const StepRow& r) { return r.box == id; });
    if (it == kSteps.end())
        throw std::logic_error("no such step box");
    return *it;
}

namespace {

void finishStep(JobState& s, Host& h, BoxId id)
{
    const StepRow& row = stepRow(id);
    if (row.showsCount)
        showLineCount(s, h);
    setBoxEnabled(s, h, id, false);
    if (row.redisplays)
        CopyLinesToREMemoByMemoryStream(s, h);
}

} // namespace

void stepFindStartMarker(JobState& s, Host& h)
{
    WorkList& list = *s.workList;
    if (!list.empty()) {
        StartMarkerStage st;
        feedList(st, list, ListFeed::Observe);
        if (const auto& f = st.found()) {
            setCaption(s, h, LabelId::ANFANGPos, std::to_string(f->line));
            setCaption(s, h, LabelId::LeadingBlanks, std::to_string(f->column));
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

void stepFindEndMarker(JobState& s, Host& h)
{
    WorkList& list = *s.workList;
    if (!list.empty()) {
        const auto k = FindEndMarker(list);
        setCaption(s, h, LabelId::ENDEPos, k ? std::to_string(*k) : std::string("???"));
    }
    setBoxEnabled(s, h, BoxId::CheckBox4, false);
    setLabelEnabled(s, h, LabelId::ENDEPos, false);
}

void stepRemoveLeadingBlanks(JobState& s, Host& h)
{
    // The margin comes from the label the start marker step filled, or that
    // the user read before ticking the box.
    const long long c = toIntDef0(s.label(LabelId::LeadingBlanks).caption);
    if (!s.workList->empty() && c > 1) {
        MarginStage st([c] { return c; });
        feedList(st, *s.workList, ListFeed::Rebuild);
    }
    setBoxEnabled(s, h, BoxId::CheckBox2, false);
    setLabelEnabled(s, h, LabelId::LeadingBlanks, false);
    finishStep(s, h, BoxId::CheckBox3);
}

// A step that drops lines and remembers the first line it saw.
template <class FilterStage>
void filterKeepingFirstLine(JobState& s, Host& h, BoxId id)
{
    if (!s.workList->empty()) {
        s.FirstLine = s.workList->get(0);
        FilterStage st;
        feedList(st, *s.workList, ListFeed::Rebuild);
    }
    finishStep(s, h, id);
}

void stepRemoveHeaderTrailer(JobState& s, Host& h)
{
    filterKeepingFirstLine<HeaderTrailerStage>(s, h, BoxId::CheckBox5);
}

void stepRemoveCommentLines(JobState& s, Host& h)
{
    filterKeepingFirstLine<CommentStage>(s, h, BoxId::CheckBox6);
}

void stepStructureAnalysis(JobState& s, Host& h)
{
    StructureStage st(readExchangeFile(s.exchangeFilePath));
    WorkList& list = *s.workList;
    feedList(st, list, ListFeed::Rebuild);
    if (st.lengthChanged())
        setCaption(s, h, LabelId::InfoLbl, std::string(kLengthWarning));
    if (!list.empty())
        h.replaceMemoFirstLine(list.get(0));
    s.MaxLineLen = st.maxLineLen();
    // The blanks are appended only when a later step needs them: applying the
    // structure trims every value, so they change none of its output, and a
    // single huge line would otherwise multiply memory by the line count.
    s.pendingPad = s.MaxLineLen;
    s.ColCount = st.finalTable(s.ColTable);
    for (const auto& e : s.ColTable) {
        if (e.ColName.empty())
            break;
        h.appendMemoLine(listingLine(e));
    }
    finishStep(s, h, BoxId::CheckBox7);
}

void stepApplyStructure(JobState& s, Host& h)
{
    // Any padding still pending only appends blanks, which the trimmed values
    // never show; the cut gives the same fields without them.
    s.pendingPad = 0;
    s.spill.rows = 0;
    s.spill.samples.clear();
    ApplyStage st(s.ColTable, s.ResultFileName);
    if (s.spill.enabled)
        st.checkSpills(s.spill);
    st.keepLastValues(s.ColTable, s.workList->count());
    feedList(st, *s.workList, ListFeed::Rewrite);
    finishStep(s, h, BoxId::CheckBox8);
}

void stepConvertCharset(JobState& s, Host& h)
{
    const CharsetTarget target = charsetTarget(s.label(LabelId::AscAnsLbl).caption);
    if (target != CharsetTarget::None) {
        CharsetStage st(target, s.oemPage);
        feedList(st, *s.workList, ListFeed::Edit);
    }
    finishStep(s, h, BoxId::CheckBox10);
}

void stepNormaliseCase(JobState& s, Host& h)
{
    CaseStage st;
    feedList(st, *s.workList, ListFeed::Edit);
    finishStep(s, h, BoxId::CheckBox11);
}

void stepSave(JobState& s, Host& h)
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
    const std::string sql = changeExtension(s.ResultFileName, ".sql");
    const ListSave saved = saveWorkList(s, s.ResultFileName, sql, s.listReleasedAfterSave, scriptFormOf(s));
    if (saved.hadText)
        s.SqlFileName = sql;
    if (saved.refusal)
        throwScriptRefused(*saved.refusal, s.ResultFileName, sql, saved.removedEarlierScript);
}

} // namespace rastolin
