/*
 * Decides where an output path really leads and whether the file there may be replaced. locate
 * follows the links, refuses what is not a regular file and fills a Target, which checkReplaceable
 * then holds against the folder and the user's rights; both report failure by throwing a
 * WriteError. streamKind uses the same link following to name devices, pipes and sockets instead
 * of refusing them. ENOSTR serves as the private sign between resolve and its callers for a link
 * to an open descriptor.
 */
#include "core/Targets.h"

#include "core/Errors.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace rastolin {

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // At least one of the two cannot be examined, perhaps because it does not exist yet, so the
    // resolved paths are compared instead. If that fails too, they count as different.
    std::error_code ea, eb;
    const auto pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ea), ea);
    const auto pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, eb), eb);
    return !ea && !eb && pa == pb;
}

namespace targets {

namespace {

// /proc/PID/fd/N and /proc/PID/task/TID/fd/N: links to a process's open
// descriptors, which may be a pipe, a terminal, or the file a shell
// redirected into, and which renaming over would only cut loose.
bool isDescriptorLink(const std::string& path)
{
    if (path.rfind("/proc/", 0) != 0)
        return false;
    const auto fd = path.rfind("/fd/");
    // Digits must follow to the very end: /proc/12/fd/3 matches, /proc/12/fd/ does not.
    return fd != std::string::npos && fd + 4 < path.size()
           && path.find_first_not_of("0123456789", fd + 4) == std::string::npos;
}

// The file a path finally names: its symbolic links followed, even to a file
// that is not there yet. 0 or the errno; ENOSTR for a descriptor link.
int resolve(const std::string& path, std::string& real)
{
    real = absolute(path);
    for (int hops = 0; hops < 40; ++hops) {
        // Tested at every hop, before the link is read: the text of such a link can be something
        // like pipe:[123], which is no path to go on with.
        if (isDescriptorLink(real))
            return ENOSTR;
        struct stat st {};
        // A missing file is a success: real is then the path to create.
        if (::lstat(real.c_str(), &st) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(real.c_str(), link.data(), link.size());
        if (n < 0)
            return errno;
        link.resize(static_cast<std::size_t>(n));
        // A relative link counts from the folder of the link itself: /a/b pointing to ../c becomes
        // /a/../c.
        real = link[0] == '/' ? link : join(dirOf(real), link);
    }
    return ELOOP;
}

mode_t defaultMode()
{
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool inGroup(gid_t gid)
{
    // getgroups() need not list the effective group, hence the separate test. If it fails, the
    // range below is empty.
    if (gid == ::getegid())
        return true;
    gid_t groups[NGROUPS_MAX];
    const int n = ::getgroups(NGROUPS_MAX, groups);
    return std::find(groups, groups + std::max(n, 0), gid) != groups + std::max(n, 0);
}

// Why the user may not replace the file, or nullptr. Root is held to the mode
// bits too: a file nobody may write is one its owner meant to keep.
const char* refusal(const Target& file, const struct stat& dir)
{
    const uid_t me = ::geteuid();
    if ((dir.st_mode & S_ISVTX) && file.uid != me)
        return "die Datei gehört einem anderen Benutzer, und der Ordner erlaubt nur ihm, sie zu ersetzen";
    // Only one class of bits counts for an ordinary user, as in the kernel: the owner of a file
    // with mode 0464 is refused, although the group may write.
    mode_t bits = S_IWOTH;
    if (me == 0)
        bits = S_IWUSR | S_IWGRP | S_IWOTH;
    else if (file.uid == me)
        bits = S_IWUSR;
    else if (inGroup(file.gid))
        bits = S_IWGRP;
    return (file.mode & bits) ? nullptr : "die Datei ist schreibgeschützt";
}

} // namespace

// "a" gives ".", "/a" gives "/", and "/x/a" gives "/x".
std::string dirOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string join(const std::string& dir, const std::string& name)
{
    return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        return path;
    return join(cwd, path);
}

void failWith(const std::string& what, const std::string& path, const std::string& reason, bool removing)
{
    throw WriteError(what + " „" + path + "“ kann nicht " + (removing ? "entfernt" : "geschrieben")
                     + " werden: " + reason + ".");
}

void fail(const std::string& what, const std::string& path, int err, bool removing)
{
    failWith(what, path, describeErrno(err), removing);
}

Target locate(const std::string& path, const std::string& what, bool removing)
{
    if (path.empty() || path.back() == '/')
        fail(what, path, EISDIR, removing);
    Target t;
    // Both branches throw, so the code below runs only with a resolved path.
    if (const int err = resolve(path, t.real))
        err == ENOSTR ? failWith(what, path, "das ist keine gewöhnliche Datei", removing)
                      : fail(what, path, err, removing);
    struct stat st {};
    t.there = ::stat(t.real.c_str(), &st) == 0;
    if (t.there && S_ISDIR(st.st_mode))
        fail(what, path, EISDIR, removing);
    if (t.there && !S_ISREG(st.st_mode))
        failWith(what, path, "das ist keine gewöhnliche Datei", removing);
    t.mode = t.there ? (st.st_mode & 07777) : defaultMode();
    // Meaningful only when there is true; otherwise both are the zeros st started with.
    t.uid = st.st_uid;
    t.gid = st.st_gid;
    return t;
}

void checkReplaceable(const Target& t, const std::string& folder, const std::string& what, const std::string& path,
                      bool removing)
{
    if (!t.there)
        return;
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) == 0)
        if (const char* why = refusal(t, dir))
            failWith(what, path, why, removing);
}

} // namespace targets

const char* streamKind(const std::string& path)
{
    std::string real;
    // Other errors of resolve are left to the stat() below. nullptr thus covers a regular file, a
    // directory and a path that cannot be examined.
    if (targets::resolve(path, real) == ENOSTR)
        return "ein geöffneter Datenstrom";
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0)
        return nullptr;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "ein Gerät";
    if (S_ISFIFO(st.st_mode))
        return "eine Pipe";
    if (S_ISSOCK(st.st_mode))
        return "ein Socket";
    return nullptr;
}

} // namespace rastolin
