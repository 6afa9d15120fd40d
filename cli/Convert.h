#pragma once
#include "cli/Options.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace rastolin {

// Exit statuses of the converter.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Where the converter runs, beyond its arguments.
struct CommandContext {
    bool errIsTerminal = false; // a progress line goes to err only then
    // Called once the options are read, with where the arguments hold a
    // password: the program overwrites those bytes of its own, so that the
    // process list shows them no longer.
    std::function<void(const std::vector<ArgumentBytes>& passwords)> passwordsRead{};
};

// The converter as a function: args[0] is the program's own path (its
// exchange file lies beside it), the rest are options and reports.
int convertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const CommandContext& context);
inline int convertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                          bool errIsTerminal = false)
{
    return convertCommand(args, out, err, CommandContext{.errIsTerminal = errIsTerminal});
}

} // namespace rastolin
