#pragma once
// Changing the step panel's state and telling the host, in one place.

#include "app/driver/JobState.h"

namespace rastolin {

void setCaption(JobState& s, Host& h, LabelId id, std::string caption);
void setLabelEnabled(JobState& s, Host& h, LabelId id, bool enabled);
void setBoxEnabled(JobState& s, Host& h, BoxId id, bool enabled);
// Only the state: for the indicator box, which has no handler.
void setBoxCheckedQuietly(JobState& s, Host& h, BoxId id, bool checked);

// "<count> Zeilen" on RELinesAmount.
void showLineCount(JobState& s, Host& h);

// Shows the whole list in the memo in one transfer, then pumps.
void CopyLinesToREMemoByMemoryStream(JobState& s, Host& h);

// The label click: switches the memo's character set and the target caption.
void AscAnsLblClick(JobState& s, Host& h);

} // namespace rastolin
