#pragma once
// What the PostgreSQL and the MariaDB loader share: names in the server's
// quotes, rows in the tab-separated text both bulk paths read, and failures
// told with the server's reason, passwords masked.

#include "output/SqlForm.h"
#include "output/load/DbTarget.h"
#include "output/load/RowLoader.h"

#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

// A name between the quotes of the database, inner quotes doubled.
std::string quotedName(std::string_view name, char quote);
std::string nameList(const std::vector<std::string_view>& columns, char quote);

// A row in the text form both servers' bulk paths read (COPY's text form,
// LOAD DATA's defaults): a tab between values, \N for NULL, and the bytes
// they read as separators escaped with a backslash.
void appendTabbedRow(std::string& out, const std::vector<DbValue>& values);

class ServerLoader : public RowLoader {
public:
    bool commitOutlivesUs() const override { return true; }

protected:
    // database names the server in messages: "PostgreSQL", "MariaDB".
    ServerLoader(std::string_view database, const DbTarget& target, const LoaderSettings& settings);
    [[noreturn]] void fail(const std::string& why);
    // The connection broke while the server decided the commit.
    [[noreturn]] void failInDoubt(const std::string& why);
    // The table was made by this load and stays when the load fails (MariaDB
    // commits a CREATE TABLE at once): a failure says so.
    void keepsCreatedTable() { m_keepsCreatedTable = true; }
    // From here on the server words its reasons in code page 1252, values
    // from the rows included; messages are UTF-8.
    void reasonsIn(DbText text) { m_reasonsIn1252 = text != DbText::Utf8; }
    // The table with the columns of the result, in the database's quotes and
    // with its types.
    std::string createTable(const std::vector<std::string_view>& columns, const TableTypes& types, char quote,
                            SqlDialect dialect) const;

    std::string m_table;

private:
    std::string reason(const std::string& why) const;

    std::string_view m_database;
    std::vector<std::string> m_secrets;
    std::string m_shown;
    TextCode m_names; // of the table's name
    bool m_reasonsIn1252 = false;
    bool m_keepsCreatedTable = false;
};

} // namespace rastolin
