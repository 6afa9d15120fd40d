#pragma once
// The list feeder: runs a stage (or a chain of them) over the whole working
// list, for the window, which shows the text after every step.

#include "core/WorkList.h"
#include "feed/Stage.h"

namespace rastolin {

enum class ListFeed {
    Observe, // the stage only looks; the list stays as it is
    Rebuild, // the list becomes what the chain hands on; no byte is changed in place
    Edit,    // as Rebuild, and the chain may change bytes in place: the lines a
             // snapshot still sees are copied first, so the memo keeps its text
    Rewrite, // every line becomes the one new line the chain makes of it
};

// first: the chain's first stage; last: its last (the same for one stage).
void feedList(Stage& first, Stage& last, WorkList& list, ListFeed mode);
inline void feedList(Stage& stage, WorkList& list, ListFeed mode) { feedList(stage, stage, list, mode); }

} // namespace rastolin
