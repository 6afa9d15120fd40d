/*
 * Writes the German messages about the lines of a job from the JobFindings it left behind. The
 * three functions read the findings and change nothing, so a caller may print any of them alone
 * and in any order. Losses and the account come from the same AccountSummary, while the totals
 * have their own optional count.
 */
#include "cli/AccountReport.h"

#include "steps/Account.h"

#include <algorithm>
#include <string>

namespace rastolin {

void reportLosses(const JobFindings& findings, std::ostream& err)
{
    for (const auto& warning : lossWarnings(findings.account))
        err << "rastolin-convert: Warnung: " << warning << "\n";
}

void reportTotals(const JobFindings& findings, std::ostream& err)
{
    if (!findings.totalsChecked)
        return;
    // An unset count means that no check was made and prints nothing; a count of zero means a
    // check that found no total lines, which is told.
    const std::size_t n = *findings.totalsChecked;
    err << "rastolin-convert: Summen geprüft: ";
    if (n == 0)
        err << "keine Summenzeilen gefunden.\n";
    else
        err << n << (n == 1 ? " Summenzeile, sie stimmt.\n" : " Summenzeilen, alle stimmen.\n");
}

void reportAccount(const JobFindings& findings, std::ostream& err)
{
    const AccountSummary& a = findings.account;
    const std::uint64_t removed = a.removedLines();
    // kept counts the column list as well, so 101 kept lines are 100 data rows. The test keeps the
    // unsigned subtraction from wrapping at zero.
    const std::uint64_t rows = a.kept > 0 ? a.kept - 1 : 0;
    err << "rastolin-convert: " << a.linesRead << (a.linesRead == 1 ? " Zeile" : " Zeilen");
    if (a.reports.size() > 1)
        err << " aus " << a.reports.size() << " Berichten";
    err << " gelesen: " << (a.kept > 0 ? "die Spaltenliste, " : "keine Spaltenliste, ") << rows
        << (rows == 1 ? " Datenzeile, " : " Datenzeilen, ") << removed << " entfernt\n";
    std::size_t width = 0;
    for (const RuleName& r : ruleNames())
        if (a.removed[id(r.rule)].count)
            width = std::max(width, r.name.size());
    // Counts are aligned to the width of the total. The padding below is an unsigned difference,
    // so it relies on no rule's count having more digits than the total: with 120 removed, a count
    // of 7 gets two blanks.
    const std::size_t digits = std::to_string(removed).size();
    for (const RuleName& r : ruleNames()) {
        const std::uint64_t n = a.removed[id(r.rule)].count;
        if (n == 0)
            continue;
        const std::string count = std::to_string(n);
        err << "  " << std::string(digits - count.size(), ' ') << count << "  " << r.name
            << std::string(width - r.name.size(), ' ') << "  " << r.what << "\n";
    }
}

} // namespace rastolin
