#pragma once
// The files a job writes: when two names are one file, where a write really
// lands, and which targets are refused.

#include <string>
#include <sys/types.h>

namespace rastolin {

// Same device and inode, symbolic links followed; where either is not there
// yet, the same path once made absolute and canonical as far as it exists.
bool sameFile(const std::string& a, const std::string& b);

// What path names when it is something a job cannot replace by a file: "ein
// Gerät", "eine Pipe", "ein Socket", or "ein geöffneter Datenstrom" for a
// descriptor of a process (/dev/stdout, /proc/self/fd/1), whatever it leads
// to; nullptr for a file, a folder or a name not there.
const char* streamKind(const std::string& path);

// For the atomic writing.
namespace targets {

std::string dirOf(const std::string& path);
std::string join(const std::string& dir, const std::string& name);
// Against the working folder; as it is when that cannot be found.
std::string absolute(const std::string& path);

// Throw WriteError: "<what> „<path>“ kann nicht geschrieben werden: <reason>."
// (or "entfernt" when removing).
[[noreturn]] void failWith(const std::string& what, const std::string& path, const std::string& reason,
                           bool removing = false);
[[noreturn]] void fail(const std::string& what, const std::string& path, int err, bool removing = false);

struct Target {
    std::string real; // absolute, its symbolic links followed
    bool there = false;
    mode_t mode = 0; // its own where it is there; what a new file gets otherwise
    uid_t uid = 0;
    gid_t gid = 0;
};

// Where a write to path lands, even through a link to a file not there yet.
// Refuses a folder or anything that is not a regular file; throws WriteError
// naming what and path.
Target locate(const std::string& path, const std::string& what, bool removing);

// Refuses a target the user may not replace in folder (its mode, or the
// folder's sticky bit).
void checkReplaceable(const Target& t, const std::string& folder, const std::string& what, const std::string& path,
                      bool removing);

} // namespace targets

} // namespace rastolin
