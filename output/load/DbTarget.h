#pragma once
// The database a job loads its rows into, as the user named it: an SQLite
// file, or a PostgreSQL or MariaDB server by URL. Parsed once; the loaders,
// the type limits and every message take it from here.

#include "core/Errors.h"
#include "output/ColumnTypes.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rastolin {

struct DbTarget {
    SqlDatabase engine = SqlDatabase::Sqlite;
    std::string path; // SQLite: the database file
    // A server: the URL as given, which libpq reads in every form it knows,
    // and its parts, percent escapes decoded:
    // scheme://[user[:password]@]host[:port][/database][?key=value&...]
    std::string url;
    std::string user, password, host, port, database;
    std::vector<std::pair<std::string, std::string>> params;

    static DbTarget sqliteFile(std::string path);
    // The value of a parameter, the last where it is given twice; empty when
    // the URL has none.
    std::string param(std::string_view key) const;
    // As messages name it: sqlite:PATH, or the URL with every password "***".
    std::string shown() const;
    // The passwords in the URL, as written and decoded, so that a server's
    // message that repeats one can be masked too.
    std::vector<std::string> secrets() const;
    // Where the passwords stand in url, as offset and length.
    std::vector<std::pair<std::size_t, std::size_t>> passwordPlaces() const;
};

// A name the converter cannot load into, with the usage message to show.
class DbTargetError : public Error {
public:
    using Error::Error;
};

// sqlite:PATH, postgresql://… (also postgres://…) or mariadb://…; anything
// else throws DbTargetError.
DbTarget parseDbTarget(std::string_view url);

// The URL with any password in it replaced by "***": userinfo after the
// colon, and password=… as a parameter.
std::string maskPassword(std::string_view url);

// A text, such as a server's message, with each of secrets (DbTarget::secrets)
// replaced by "***" where it stands as a whole: not where it is part of a
// longer word, so that with the password "x" a server's "does not exist"
// stays as it is.
std::string maskSecrets(std::string text, const std::vector<std::string>& secrets);

} // namespace rastolin
