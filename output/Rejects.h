#pragma once
// The list of removed lines: CSV in UTF-8, a row for each line a rule
// removed, in the order of the lines, under the header report,line,rule,text.

#include "core/CodePage.h"
#include "core/OutputSink.h"
#include "feed/LineAccount.h"

#include <array>
#include <string>
#include <string_view>

namespace rastolin {

inline constexpr std::string_view kRejectsWhat = "Die Liste der entfernten Zeilen";

// Writes the header at once, then each removed line the account hands it:
// the report as named, the line's number there from 1, the rule's name and
// the line as it stood in the report, decoded from its code page.
class RejectsWriter : public LineAccount::Sink {
public:
    RejectsWriter(OutputSink& out, const AccountSummary& account, OemPage page);
    void removed(std::uint64_t line, RuleId rule, std::string_view text) override;

private:
    OutputSink& m_out;
    const AccountSummary& m_account;
    std::array<std::string, 128> m_high; // the upper half of the code page in UTF-8
    std::string m_row;
    std::string m_reportName; // the last row's, and the start of its rows
    std::string m_reportField;
};

// One field in double quotes, each double quote in it doubled.
void appendCsvField(std::string& out, std::string_view utf8);

} // namespace rastolin
