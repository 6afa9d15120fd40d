/*
 * Builds the text that goes to a server, as quoted names, CREATE TABLE statements and
 * tab-separated rows, and turns the server's failures into exceptions. fail and failInDoubt both
 * pass the server's words through reason, which trims, recodes and masks them before they enter a
 * message.
 */
#include "output/load/ServerLoader.h"

#include "core/Messages.h"

namespace rastolin {

namespace {

// The messages put their own full stop after the reason, so trailing ones go, and inner line
// breaks become spaces to keep it on one line: "no table.\n" becomes "no table".
std::string trimmedReason(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    for (auto& c : s)
        if (c == '\n')
            c = ' ';
    return s;
}

} // namespace

// Doubling keeps a quote inside the name from ending it early: a"b in double quotes becomes
// "a""b".
std::string quotedName(std::string_view name, char quote)
{
    std::string s(1, quote);
    for (const char c : name) {
        if (c == quote)
            s += quote;
        s += c;
    }
    s += quote;
    return s;
}

std::string nameList(const std::vector<std::string_view>& columns, char quote)
{
    std::string s;
    for (std::size_t i = 0; i < columns.size(); ++i)
        s.append(i ? ", " : "").append(quotedName(columns[i], quote));
    return s;
}

// NULL and text cannot be confused: NULL is written as \N, while a text of those two characters
// has its backslash doubled and becomes \\N. An empty text writes nothing between its separators.
// The row ends in a real line feed, and one inside a value becomes a backslash and n.
void appendTabbedRow(std::string& out, const std::vector<DbValue>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += '\t';
        if (values[i].null) {
            out += "\\N";
            continue;
        }
        for (const char c : values[i].text) {
            switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
            }
        }
    }
    out += '\n';
}

// The secrets and the shown name are copied out of target, but database is kept as a view, so its
// characters must outlive the loader; a string literal does.
ServerLoader::ServerLoader(std::string_view database, const DbTarget& target, const LoaderSettings& settings)
    : m_table(settings.table), m_database(database), m_secrets(target.secrets()), m_shown(target.shown()),
      m_names(settings.text == DbText::Utf8 ? TextCode::Utf8 : TextCode::Ansi1252)
{
}

std::string ServerLoader::reason(const std::string& why) const
{
    std::string reason = trimmedReason(why);
    if (m_reasonsIn1252)
        reason = cp1252ToUtf8(reason);
    // Masking comes last, so that the secrets are looked for in the text as the message will show
    // it, after recoding.
    return maskSecrets(std::move(reason), m_secrets);
}

void ServerLoader::fail(const std::string& why)
{
    if (m_keepsCreatedTable)
        throw Error("Die Zeilen können nicht in " + std::string(m_database) + " („" + m_shown
                    + "“) geladen werden: " + reason(why) + ". Die Tabelle „" + bytesForMessage(m_table, m_names)
                    + "“, die dieses Laden angelegt hat, bleibt leer zurück; sonst bleibt die Datenbank unverändert.");
    throw Error("Die Zeilen können nicht in " + std::string(m_database) + " („" + m_shown + "“) geladen werden: "
                + reason(why) + ". Die Datenbank bleibt unverändert.");
}

void ServerLoader::failInDoubt(const std::string& why)
{
    throw CommitInDoubt("Die Verbindung zu " + std::string(m_database) + " („" + m_shown
                        + "“) brach ab, während die Datenbank die Ladung bestätigen sollte: " + reason(why)
                        + ". Ob sie die Zeilen übernommen hat, lässt sich hier nicht sagen; bitte in der Tabelle „"
                        + bytesForMessage(m_table, m_names) + "“ nachsehen oder mit --replace erneut laden.");
}

// A table that already exists is left as it is, whatever its columns. A column without a known
// type gets the dialect's name for the default typing.
std::string ServerLoader::createTable(const std::vector<std::string_view>& columns, const TableTypes& types,
                                      char quote, SqlDialect dialect) const
{
    std::string create = "CREATE TABLE IF NOT EXISTS " + quotedName(m_table, quote) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        create.append(i ? ", " : "")
            .append(quotedName(columns[i], quote))
            .append(" ")
            .append(columnTypeName(typingOf(types, i), dialect));
    return create + ")";
}

} // namespace rastolin
