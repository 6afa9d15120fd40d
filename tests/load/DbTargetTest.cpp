// The database a user names, parsed once: which engine, which parts, and how
// it shows in a message without its password.
#include "output/load/DbTarget.h"

#include <gtest/gtest.h>

using namespace rastolin;

namespace {

struct TargetCase {
    const char* name;
    std::string given;
    SqlDatabase engine;
    std::string path, user, password, host, port, database, socket;
    std::string shown;
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class Targets : public testing::TestWithParam<TargetCase> {};

const TargetCase kTargets[] = {
    {"SqliteFile", "sqlite:/tmp/lohn.db", SqlDatabase::Sqlite, "/tmp/lohn.db", "", "", "", "", "", "", "sqlite:/tmp/lohn.db"},
    {"SqliteFileWithAColon", "sqlite:C:berichte.db", SqlDatabase::Sqlite, "C:berichte.db", "", "", "", "", "", "",
     "sqlite:C:berichte.db"},
    {"PostgresOverASocketFolder", "postgresql://postgres@/lohn?host=/run/pg", SqlDatabase::PostgreSql, "", "postgres",
     "", "", "", "lohn", "", "postgresql://postgres@/lohn?host=/run/pg"},
    {"PostgresShortScheme", "postgres://u:geheim@db.example:5433/lohn", SqlDatabase::PostgreSql, "", "u", "geheim",
     "db.example", "5433", "lohn", "", "postgres://u:***@db.example:5433/lohn"},
    {"MariaDbWithEscapes", "mariadb://b%C3%BCro:p%40ss%3A1@[::1]:3307/l%C3%B6hne", SqlDatabase::MariaDb, "",
     "b\xc3\xbcro", "p@ss:1", "[::1]", "3307", "l\xc3\xb6hne", "", "mariadb://b%C3%BCro:***@[::1]:3307/l%C3%B6hne"},
    {"MariaDbOverASocket", "mariadb://root@/r?socket=/tmp/my.sock&password=x%26y", SqlDatabase::MariaDb, "", "root", "",
     "", "", "r", "/tmp/my.sock", "mariadb://root@/r?socket=/tmp/my.sock&password=***"},
    // Where the password also stands elsewhere, only the password is masked.
    {"PasswordLikeTheUser", "postgresql://lohn:lohn@h/lohn", SqlDatabase::PostgreSql, "", "lohn", "lohn", "h", "",
     "lohn", "", "postgresql://lohn:***@h/lohn"},
};

} // namespace

TEST_P(Targets, ParsedOnceIntoItsParts)
{
    const TargetCase& c = GetParam();
    const DbTarget t = parseDbTarget(c.given);
    EXPECT_EQ(t.engine, c.engine);
    EXPECT_EQ(t.path, c.path);
    EXPECT_EQ(t.user, c.user);
    EXPECT_EQ(t.password, c.password);
    EXPECT_EQ(t.host, c.host);
    EXPECT_EQ(t.port, c.port);
    EXPECT_EQ(t.database, c.database);
    EXPECT_EQ(t.param("socket"), c.socket);
    EXPECT_EQ(t.shown(), c.shown);
    EXPECT_EQ(t.url, c.engine == SqlDatabase::Sqlite ? "" : c.given);
}

INSTANTIATE_TEST_SUITE_P(Urls, Targets, testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

// A server may repeat the password in its reason, as written or decoded:
// both are masked there.
TEST(DbTargetSecrets, ThePasswordAsWrittenAndDecoded)
{
    EXPECT_EQ(parseDbTarget("postgresql://u:p%40ss@h/db").secrets(), (std::vector<std::string>{"p%40ss", "p@ss"}));
    EXPECT_EQ(parseDbTarget("mariadb://u@h/db?password=abc").secrets(), std::vector<std::string>{"abc"});
    EXPECT_EQ(parseDbTarget("mariadb://u@h/db").secrets(), std::vector<std::string>{});
}

TEST(DbTargetRefusals, AnythingElseIsAUsageErrorWithoutItsPassword)
{
    auto refusal = [](const std::string& url) {
        try {
            parseDbTarget(url);
        } catch (const DbTargetError& e) {
            return std::string(e.what());
        }
        return std::string("angenommen");
    };
    EXPECT_EQ(refusal("oracle://u:p%40ss@h/db"),
              "--db kennt postgresql://…, mariadb://… und sqlite:PFAD, nicht „oracle://u:***@h/db“.");
    EXPECT_EQ(refusal("mysql://u@h/db"), "--db kennt postgresql://…, mariadb://… und sqlite:PFAD, nicht „mysql://u@h/db“.");
    EXPECT_EQ(refusal("lohn.db"), "--db kennt postgresql://…, mariadb://… und sqlite:PFAD, nicht „lohn.db“.");
    EXPECT_EQ(refusal("sqlite:"), "--db sqlite: braucht einen Pfad, etwa sqlite:berichte.db.");
}
