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
    : m_out(out), m_account(account)
{
    for (std::size_t c = 0; c < m_high.size(); ++c)
        appendOemCharacter(m_high[c], static_cast<unsigned char>(c + 128), page);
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
    // Most bytes are ASCII and go as they are, a run at a time.
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 128 && c != '"')
            continue;
        m_row.append(text, from, i - from);
        if (c == '"')
            m_row += "\"\"";
        else
            m_row += m_high[c - 128];
        from = i + 1;
    }
    m_row.append(text, from, std::string_view::npos);
    m_row += "\"\r\n";
    m_out.write(m_row);
}

} // namespace rastolin
