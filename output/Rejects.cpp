#include "output/Rejects.h"

#include "steps/Account.h"

namespace rastolin {

void appendCsvField(std::string& out, std::string_view utf8)
{
    out += '"';
    for (const char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

RejectsWriter::RejectsWriter(OutputSink& out, const AccountSummary& account, OemPage page)
    : m_out(out), m_account(account), m_page(page)
{
    m_out.write("report,line,rule,text\r\n");
}

void RejectsWriter::removed(std::uint64_t line, RuleId rule, std::string_view text)
{
    const auto place = m_account.place(line);
    m_row.clear();
    appendCsvField(m_row, place.report);
    m_row += ',';
    m_row += std::to_string(place.line);
    m_row += ',';
    m_row += ruleName(rule);
    m_row += ",\"";
    for (const char c : text) {
        if (c == '"')
            m_row += '"';
        appendOemCharacter(m_row, static_cast<unsigned char>(c), m_page);
    }
    m_row += "\"\r\n";
    m_out.write(m_row);
}

} // namespace rastolin
