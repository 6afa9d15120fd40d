/*
 * Picks the path of the exchange file from the program's path and the environment, testing for the
 * file beside the program and leaving the one in the configuration folder untested.
 */
#include "core/ConfigPaths.h"

#include "core/FileNames.h"

#include <cstdlib>
#include <sys/stat.h>

namespace rastolin {

std::string userConfigFolder(const char* xdgConfigHome, const char* home)
{
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    if (xdgConfigHome && xdgConfigHome[0] == '/')
        return std::string(xdgConfigHome) + "/rastolin";
    if (home && home[0] != '\0')
        return std::string(home) + (std::string_view(home).ends_with('/') ? "" : "/") + ".config/rastolin";
    return {};
}

std::string exchangeFileLookup(const std::string& programPath, const char* xdgConfigHome, const char* home)
{
    const std::string beside = changeExtension(programPath, ".xch");
    struct stat st;
    // lstat does not follow links, so even a dangling link beside the program counts as there.
    if (::lstat(beside.c_str(), &st) == 0)
        return beside;
    const std::string folder = userConfigFolder(xdgConfigHome, home);
    // With no folder to try, the missing file's path is still returned, never an empty one.
    if (folder.empty())
        return beside;
    return folder + "/" + fileNamePart(beside);
}

std::string exchangeFileLookup(const std::string& programPath)
{
    return exchangeFileLookup(programPath, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

} // namespace rastolin
