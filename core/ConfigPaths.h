#pragma once
// Where a program finds its exchange file: beside the program file, named
// like it with the extension ".xch", as ever; failing that, under the same
// name in the user's configuration folder ($XDG_CONFIG_HOME/rastolin, by
// default ~/.config/rastolin), so that an installed program can have one.

#include <string>

namespace rastolin {

// The user's configuration folder for Rastolin, or empty when neither an
// absolute XDG_CONFIG_HOME nor HOME is given. Null stands for unset.
std::string userConfigFolder(const char* xdgConfigHome, const char* home);

// The exchange file for the program at programPath: the one beside it when
// anything is there (even something unreadable, so that its error is told),
// else the one in the configuration folder (which may be missing as well).
std::string exchangeFileLookup(const std::string& programPath, const char* xdgConfigHome, const char* home);

// The same, with the environment of this process.
std::string exchangeFileLookup(const std::string& programPath);

} // namespace rastolin
