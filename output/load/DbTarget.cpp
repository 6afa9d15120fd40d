#include "output/load/DbTarget.h"

#include <algorithm>

namespace rastolin {

namespace {

int hexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

std::string percentDecoded(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A URL cut at its delimiters. Views into the URL, escapes still in them, so
// that a password can be masked where it stands.
struct UrlPieces {
    std::string_view user, password, host, port, database;
    bool hasPassword = false;
    std::vector<std::pair<std::string_view, std::string_view>> params;
};

UrlPieces cut(std::string_view url)
{
    UrlPieces u;
    const auto scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    std::string_view query;
    if (const auto q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    std::string_view authority = rest.substr(0, rest.find('/'));
    if (rest.find('/') != std::string_view::npos)
        u.database = rest.substr(rest.find('/') + 1);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view info = authority.substr(0, at);
        const auto colon = info.find(':');
        u.user = info.substr(0, colon);
        if (colon != std::string_view::npos) {
            u.password = info.substr(colon + 1);
            u.hasPassword = true;
        }
        authority.remove_prefix(at + 1);
    }
    if (const auto colon = authority.rfind(':');
        colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        u.port = authority.substr(colon + 1);
        authority = authority.substr(0, colon);
    }
    u.host = authority;
    while (!query.empty()) {
        const std::string_view pair = query.substr(0, query.find('&'));
        const auto eq = pair.find('=');
        u.params.emplace_back(pair.substr(0, eq), eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
    }
    return u;
}

// Where the passwords stand in the URL, as written.
std::vector<std::string_view> passwordSpans(const UrlPieces& u)
{
    std::vector<std::string_view> spans;
    if (!u.password.empty())
        spans.push_back(u.password);
    for (const auto& [key, value] : u.params)
        if (percentDecoded(key) == "password" && !value.empty())
            spans.push_back(value);
    return spans;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

} // namespace

DbTarget DbTarget::sqliteFile(std::string path)
{
    DbTarget t;
    t.path = std::move(path);
    return t;
}

std::string DbTarget::param(std::string_view key) const
{
    std::string value;
    for (const auto& [k, v] : params)
        if (k == key)
            value = v;
    return value;
}

std::string DbTarget::shown() const
{
    return engine == SqlDatabase::Sqlite ? "sqlite:" + path : maskPassword(url);
}

std::vector<std::string> DbTarget::secrets() const
{
    std::vector<std::string> found;
    for (const std::string_view raw : passwordSpans(cut(url)))
        for (std::string s : {std::string(raw), percentDecoded(raw)})
            if (std::find(found.begin(), found.end(), s) == found.end())
                found.push_back(std::move(s));
    return found;
}

DbTarget parseDbTarget(std::string_view url)
{
    DbTarget t;
    if (startsWith(url, "sqlite:")) {
        if (url.size() == 7)
            throw DbTargetError("--db sqlite: braucht einen Pfad, etwa sqlite:berichte.db.");
        return DbTarget::sqliteFile(std::string(url.substr(7)));
    }
    if (startsWith(url, "postgresql://") || startsWith(url, "postgres://"))
        t.engine = SqlDatabase::PostgreSql;
    else if (startsWith(url, "mariadb://"))
        t.engine = SqlDatabase::MariaDb;
    else
        throw DbTargetError("--db kennt postgresql://…, mariadb://… und sqlite:PFAD, nicht „" + maskPassword(url) + "“.");
    t.url = url;
    const UrlPieces u = cut(url);
    t.user = percentDecoded(u.user);
    t.password = percentDecoded(u.password);
    t.host = percentDecoded(u.host);
    t.port = u.port;
    t.database = percentDecoded(u.database);
    for (const auto& [key, value] : u.params)
        t.params.emplace_back(percentDecoded(key), percentDecoded(value));
    return t;
}

std::string maskPassword(std::string_view url)
{
    // Replaced where they stand, from the last, so that the earlier spans stay
    // where they are.
    auto spans = passwordSpans(cut(url));
    std::sort(spans.begin(), spans.end(), [](auto a, auto b) { return a.data() > b.data(); });
    std::string masked(url);
    for (const auto s : spans)
        masked.replace(static_cast<std::size_t>(s.data() - url.data()), s.size(), "***");
    return masked;
}

} // namespace rastolin
