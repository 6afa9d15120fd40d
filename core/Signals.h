#pragma once
// Ctrl-C, a TERM from the system or a closed terminal end the program, but
// never in the middle of a commit, and never leave a temporary file behind.

#include <string>

namespace rastolin {

// Both programs call this first, before any other thread starts: INT, TERM
// and HUP are then held back in every thread (a thread inherits the mask of
// the one that starts it) and taken by one thread of their own. That thread
// waits until no SignalBlock lives, removes every registered temporary file
// and ends the process as the signal would have. An exceeded file-size limit
// becomes a failed write (EFBIG) instead of a kill. A signal that was ignored
// when the program started stays ignored.
void installSignalCleanup();

// Registers a path for removal on those signals; returns a slot for
// unregisterTemporary, or -1 when every slot is taken (the next run in that
// folder then removes the file).
int registerTemporary(const std::string& path);
void unregisterTemporary(int slot);

// While one lives, in any thread, INT, TERM and HUP wait: a commit, or a
// temporary file between its creation and its registration, is never cut by
// them. They take effect when the last one ends.
class SignalBlock {
public:
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;
};

namespace faults {
// Called by the signal thread when a signal has arrived and must wait for
// the blocks to end, with the signal's number.
void onSignalHeld(void (*hook)(int sig));
} // namespace faults

} // namespace rastolin
