#include "cli/Convert.h"
#include "core/Signals.h"

#include <iostream>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    rastolin::installSignalCleanup();
    std::vector<std::string> args(argv, argv + argc);
    // The exchange file lies beside the program file itself, wherever it was
    // called from.
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0 && !args.empty())
        args[0].assign(self, static_cast<std::size_t>(n));
    return rastolin::convertCommand(
        args, std::cout, std::cerr,
        {.errIsTerminal = ::isatty(2) == 1,
         .passwordsRead = [&](const auto& places) { rastolin::blankArguments(argc, argv, places); }});
}
