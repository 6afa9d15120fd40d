#pragma once
// Loading the result rows straight into a database as the chain makes them:
// PostgreSQL through libpq (COPY … FROM STDIN), MariaDB through Connector/C
// (one LOAD DATA LOCAL stream, or multi-row prepared inserts where the server
// takes none), SQLite through its library. One transaction
// per job: all rows, or none.

#include "core/AtomicWrite.h"
#include "output/ColumnTypes.h"
#include "feed/Stage.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rastolin {

// The URL with any password in it replaced by "***": userinfo after the
// colon, and password=… as a parameter or keyword.
std::string maskPassword(std::string_view url);

// A value for the database: its bytes, or NULL.
struct DbValue {
    std::string text;
    bool null = false;
};

// One database's side of a load.
class RowLoader {
public:
    virtual ~RowLoader() = default;
    // Starts the transaction and creates the table when it is missing.
    virtual void open(const std::vector<std::string_view>& columns, const TableTypes& types) = 0;
    // Deletes the rows whose column DVN holds dvn; returns how many.
    virtual std::size_t deleteRows(std::string_view dvn) = 0;
    virtual void row(const std::vector<DbValue>& values) = 0;
    // A database that appears only with the files (a new SQLite file)
    // commits here and joins their commit.
    virtual void joinCommit(StagedFiles&) {}
    // Sends what is held and commits. Without it nothing of the load stays.
    virtual void commit() = 0;
};

// Which text the connection speaks.
enum class DbText { Ansi1252, Utf8, Report };

// A loader for postgresql://… or mariadb://…; connects at once.
std::unique_ptr<RowLoader> serverLoader(const std::string& url, const std::string& table, DbText text);
// A loader for an SQLite file, opened with the column list.
std::unique_ptr<RowLoader> sqliteRowLoader(const std::string& path, const std::string& table);

// The lines the save hands on: the column list names the columns, each row
// after it is one row of the table, its values typed as types say once the
// first line comes (the first pass has found them by then).
class LoadStage : public Stage {
public:
    LoadStage(std::unique_ptr<RowLoader> loader, const TableTypes& types, bool replace, std::string dvn,
              TextCode text)
        : m_loader(std::move(loader)), m_types(types), m_replace(replace), m_dvn(std::move(dvn)), m_text(text)
    {
    }
    void line(Line l) override;
    void finish() override;
    void joinCommit(StagedFiles& files);
    void commit();

    std::size_t rowsRead() const { return m_row; }
    std::size_t rowsDeleted() const { return m_deleted; }

private:
    void replaceOnce(std::string_view dvn);

    std::unique_ptr<RowLoader> m_loader;
    const TableTypes& m_types;
    bool m_replace;
    std::string m_dvn; // for a report without rows
    TextCode m_text;   // of the rows, for a message
    std::vector<std::string> m_names;
    bool m_started = false;
    bool m_replaced = false;
    std::size_t m_row = 0, m_deleted = 0;
    std::vector<std::string> m_fields;
    std::vector<DbValue> m_values;
};

} // namespace rastolin
