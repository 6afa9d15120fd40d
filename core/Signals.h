#pragma once
// Temporary files that must not outlive the process, even when it is ended
// by Ctrl-C, a TERM from the system or a closed terminal.

#include <csignal>
#include <string>

namespace rastolin {

// Both programs call this first: INT, TERM and HUP remove every registered
// temporary file and then end the process as the signal would have; an
// exceeded file-size limit becomes a failed write (EFBIG) instead of a kill.
// A signal that was ignored when the program started stays ignored.
void installSignalCleanup();

// Registers a path for removal on those signals; returns a slot for
// unregisterTemporary, or -1 when every slot is taken (the next run in that
// folder then removes the file).
int registerTemporary(const std::string& path);
void unregisterTemporary(int slot);

// Holds INT, TERM and HUP back while it lives, so a sequence of renames is
// never cut in the middle by them; they arrive when it ends.
class SignalBlock {
public:
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t m_old;
};

} // namespace rastolin
