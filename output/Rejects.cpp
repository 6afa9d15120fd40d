/*
 * Writes removed lines as CSV rows: the account turns a line's number into its report and the line
 * there, and the text is decoded from its code page as it is copied. The decoding table and the
 * header row are made in the constructor, before any row.
 */
#include "output/Rejects.h"

#include "steps/Account.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace rastolin {

namespace {

// Whether none of eight bytes is 128 or above, nor a double quote.
bool plainWord(const char* p)
{
    // memcpy reads the word from any alignment. XOR turns a quote into a zero byte, and
    // subtracting 1 from that sets its high bit: 0x22 becomes 0x00, then 0xFF. A borrow can only
    // start at a true zero byte, so the answer for the whole word is exact.
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    constexpr std::uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
    const std::uint64_t quotes = w ^ (kOnes * '"');
    return ((w | ((quotes - kOnes) & ~quotes)) & kHigh) == 0;
}

} // namespace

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
    // The quoted report field is kept and reused until a row comes from another report.
    if (place.report != m_reportName) {
        m_reportName = place.report;
        m_reportField.clear();
        appendCsvField(m_reportField, place.report);
        m_reportField += ',';
    }
    m_row = m_reportField;
    char number[24];
    m_row.append(number, std::to_chars(number, number + sizeof number, place.line).ptr);
    m_row += ',';
    m_row += ruleName(rule);
    m_row += ",\"";
    // Most bytes are ASCII and go as they are, a run at a time, eight
    // bytes at a time where none needs a look.
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Skipped bytes stay in the run that begins at from. The skip may land exactly on the end,
        // hence the test before text[i] is read.
        while (i + 8 <= text.size() && plainWord(text.data() + i))
            i += 8;
        if (i == text.size())
            break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 128 && c != '"')
            continue;
        m_row.append(text, from, i - from);
        if (c == '"')
            m_row += "\"\"";
        else
            m_row += m_high[c - 128];
        // The next run begins after the byte just replaced; the append below the loop writes the
        // last run.
        from = i + 1;
    }
    m_row.append(text, from, std::string_view::npos);
    m_row += "\"\r\n";
    m_out.write(m_row);
}

} // namespace rastolin
