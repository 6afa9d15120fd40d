/*
 * Gives a new state's labels their opening captions, which LabelState alone would leave empty;
 * they start enabled by default.
 */
#include "app/driver/JobState.h"

namespace rastolin {

JobState::JobState()
{
    label(LabelId::ANFANGPos).caption = kDots3;
    label(LabelId::ENDEPos).caption = kDots3;
    label(LabelId::LeadingBlanks).caption = kDots3;
    label(LabelId::RELinesAmount).caption = kDots3;
    label(LabelId::InfoLbl).caption = kDots32;
    label(LabelId::AscAnsLbl).caption = "ANSI";
}

} // namespace rastolin
