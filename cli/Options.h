#pragma once
// The converter's command line.

#include "core/CodePage.h"
#include "steps/Charset.h"
#include "output/SqlForm.h"
#include "output/load/DbTarget.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace rastolin {

// Bytes of an argument: args[argument], from offset on.
struct ArgumentBytes {
    std::size_t argument = 0, offset = 0, length = 0;
};

struct Options {
    std::vector<std::string> reports;
    std::optional<std::string> result;
    TargetCharset charset = TargetCharset::Ansi;
    std::optional<std::string> xch;
    bool noXch = false;
    bool normaliseCase = false;
    std::optional<std::string> schema;
    bool warn = true;
    bool quiet = false;
    bool help = false;
    bool version = false;
    OemPage oem = OemPage::Cp850;
    SqlDialect dialect = SqlDialect::Default;
    std::string table{kDefaultTable};
    bool createTable = false;
    std::optional<DbTarget> database; // --db URL or --sqlite PATH
    bool types = false;
    bool gaps = false;                 // --columns gaps
    std::optional<std::string> layout; // --layout FILE
    DecimalMark decimalMark = DecimalMark::Comma;
    bool replace = false;
    bool noFiles = false;
    bool each = false;
    int jobs = 0; // processors to use; 0: every one the converter may run on
    std::vector<ArgumentBytes> passwords{}; // where --db's URL holds them
    std::optional<std::string> rejects; // the list of removed lines
    bool stats = false;       // the account of the lines also when standard error is no terminal
    bool checkTotals = false; // the report's totals against its rows
};

// Wrong usage, with a German message.
struct UsageError {
    std::string message;
};

// args[0] is the program; throws UsageError.
Options parseOptions(const std::vector<std::string>& args);

// Each of places in the program's own arguments overwritten with x, as
// database clients do with a password: the process list reads them there.
void blankArguments(int argc, char** argv, const std::vector<ArgumentBytes>& places);

extern const char* const kHelp;

} // namespace rastolin
