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
    // Masked as written, escapes and all.
    {"PercentEncodedPassword", "postgresql://u:ge%40heim@h/db", SqlDatabase::PostgreSql, "", "u", "ge@heim", "h", "",
     "db", "", "postgresql://u:***@h/db"},
    // The user ends at the first @ before a /, as libpq reads it, so that an @
    // in a parameter is no user's.
    {"AtInAParameterPassword", "mariadb://u@/r?socket=/s&password=a@b", SqlDatabase::MariaDb, "", "u", "", "", "", "r",
     "/s", "mariadb://u@/r?socket=/s&password=***"},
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

// Where the passwords stand in the URL as given, so that they can be blanked
// where the program's arguments hold them.
TEST(DbTargetSecrets, PlacesOfThePasswordsAsWritten)
{
    using Places = std::vector<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(parseDbTarget("postgresql://u:ge%40heim@h/db?password=x").passwordPlaces(), (Places{{15, 9}, {39, 1}}));
    EXPECT_EQ(parseDbTarget("postgresql://lohn:lohn@h/lohn").passwordPlaces(), (Places{{18, 4}}));
    EXPECT_EQ(parseDbTarget("mariadb://u@h/db").passwordPlaces(), Places{});
    EXPECT_EQ(parseDbTarget("sqlite:geheim.db").passwordPlaces(), Places{});
}

struct MaskCase {
    const char* name;
    std::vector<std::string> secrets;
    std::string text, masked;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class Masks : public testing::TestWithParam<MaskCase> {};

// Servers' messages: the password masked where it stands whole, in each of
// its forms, and nothing else.
TEST_P(Masks, OnlyThePasswordIsMasked)
{
    EXPECT_EQ(maskSecrets(GetParam().text, GetParam().secrets), GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(
    ServerMessages, Masks,
    testing::Values(
        MaskCase{"OneLetterInsideWords", {"x"}, "database \"lohnx\" does not exist", "database \"lohnx\" does not exist"},
        MaskCase{"OneLetterStandingAlone", {"x"}, "password authentication failed for user \"x\"",
                 "password authentication failed for user \"***\""},
        MaskCase{"AsWrittenAndDecoded", {"ge%40heim", "ge@heim"}, "token \"ge%40heim\", Passwort ge@heim.",
                 "token \"***\", Passwort ***."},
        MaskCase{"PartOfALongerWord", {"geheim"}, "Geheimnis geheimnis u:geheim@h", "Geheimnis geheimnis u:***@h"},
        MaskCase{"BesideAnUmlaut", {"ll"}, "M\xc3\xbcll ll", "M\xc3\xbcll ***"},
        // No letter of it can be part of a word: masked wherever it stands.
        MaskCase{"OnlyPunctuation", {"!?"}, "a!?b", "a***b"},
        MaskCase{"EveryTime", {"pw"}, "pw pw", "*** ***"}),
    [](const auto& info) { return std::string(info.param.name); });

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
    // libpq would take the password's @ for the start of the host: refused,
    // and everything before the last @ is kept back.
    EXPECT_EQ(refusal("postgresql://u:ge@heim@h/db"),
              "Im URL „postgresql://***@h/db“ steht ein @ nach BENUTZER:PASSWORT@; ein @ im Benutzernamen oder "
              "Passwort muss als %40 stehen, ein / als %2F.");
}
