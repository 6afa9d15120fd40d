#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace rastolin {

// Exit statuses of the converter.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The converter as a function: args[0] is the program's own path (its
// exchange file lies beside it), the rest are options and reports. A progress
// line goes to err only when it is a terminal.
int convertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool errIsTerminal = false);

} // namespace rastolin
