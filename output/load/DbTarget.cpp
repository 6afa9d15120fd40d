/*
 * Turns a database URL into the parts of a connection target and keeps its passwords out of shown
 * text. A single cutter splits the URL into views that still carry their escapes. Parsing decodes
 * those pieces into a target, while masking uses the same views to find where a password stands in
 * the original text. The target therefore keeps the URL as written, and its secrets and password
 * places are worked out from it again on each call.
 */
#include "output/load/DbTarget.h"

#include <algorithm>

namespace rastolin {

namespace {

// Gives -1 for anything but a hex digit, which is how percentDecoded tells an escape from a plain
// percent sign.
int hexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Decodes in one pass, so "%2540" becomes "%40" and not "@". A percent sign without two hex digits
// after it stays as it is: "100%" and "%4" come out unchanged.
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

// A URL cut at its delimiters as libpq cuts it. Views into the URL, escapes
// still in them, so that a password can be masked where it stands.
struct UrlPieces {
    std::string_view user, password, host, port, database;
    bool hasPassword = false;
    std::vector<std::pair<std::string_view, std::string_view>> params;
    // An @ after the user and password, outside the parameters: one that the
    // password held unescaped, which libpq would take for part of the host.
    bool strayAt = false;
};

// The pieces point into the caller's text, which must outlive them. Nothing is rejected here: a
// part that is absent stays empty, and strayAt leaves the decision to the caller.
UrlPieces cut(std::string_view url)
{
    UrlPieces u;
    const auto scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    // The user and password end at the first @ before any /, wherever a ? stands.
    if (const auto at = rest.find_first_of("@/"); at != std::string_view::npos && rest[at] == '@') {
        const std::string_view info = rest.substr(0, at);
        const auto colon = info.find(':');
        u.user = info.substr(0, colon);
        if (colon != std::string_view::npos) {
            u.password = info.substr(colon + 1);
            u.hasPassword = true;
        }
        rest.remove_prefix(at + 1);
    }
    std::string_view query;
    if (const auto q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    // Looked for only after the user part and the query are gone, so neither the regular @ nor one
    // in a parameter counts. "bob:p@ss@host" leaves "ss@host" and sets the flag; so does
    // "bob:a/b@host", where the / comes first and no user is cut at all.
    u.strayAt = rest.find('@') != std::string_view::npos;
    std::string_view authority = rest.substr(0, rest.find('/'));
    if (rest.find('/') != std::string_view::npos)
        u.database = rest.substr(rest.find('/') + 1);
    // A colon with a ] somewhere after it belongs to an IPv6 address: "[::1]" has no port,
    // "[::1]:5432" has port 5432. The brackets stay in the host.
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
        // The one extra is for the &. The last pair has none, so the step is capped at what is
        // left; remove_prefix past the end would be undefined.
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
    }
    return u;
}

// A URL whose password cannot be told from the rest: shown without anything
// between the scheme and its last @.
std::string maskedWhole(std::string_view url)
{
    const auto scheme = url.find("://");
    const std::size_t from = scheme == std::string_view::npos ? 0 : scheme + 3;
    const auto at = url.rfind('@');
    if (at == std::string_view::npos || at < from)
        return maskPassword(url);
    return std::string(url.substr(0, from)) + "***" + std::string(url.substr(at));
}

// Where the passwords stand in the URL, as written.
std::vector<std::string_view> passwordSpans(const UrlPieces& u)
{
    std::vector<std::string_view> spans;
    if (!u.password.empty())
        spans.push_back(u.password);
    // Keys are compared decoded, so a key written with escapes is still found, but the span covers
    // the value as written. Empty values are left out, as there is nothing to hide.
    for (const auto& [key, value] : u.params)
        if (percentDecoded(key) == "password" && !value.empty())
            spans.push_back(value);
    return spans;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

} // namespace

// Sets the path alone. shown() prints it only if the engine a new target starts with is Sqlite.
DbTarget DbTarget::sqliteFile(std::string path)
{
    DbTarget t;
    t.path = std::move(path);
    return t;
}

// The last of several equal keys wins; a key that is missing gives the same empty string as one
// without a value.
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

// Each password is listed as written and decoded, since a message may quote either: "p%40ss" also
// gives "p@ss". Without escapes the two are equal and only one is kept.
std::vector<std::string> DbTarget::secrets() const
{
    std::vector<std::string> found;
    for (const std::string_view raw : passwordSpans(cut(url)))
        for (std::string s : {std::string(raw), percentDecoded(raw)})
            if (std::find(found.begin(), found.end(), s) == found.end())
                found.push_back(std::move(s));
    return found;
}

std::vector<std::pair<std::size_t, std::size_t>> DbTarget::passwordPlaces() const
{
    std::vector<std::pair<std::size_t, std::size_t>> places;
    for (const std::string_view span : passwordSpans(cut(url)))
        places.emplace_back(static_cast<std::size_t>(span.data() - url.data()), span.size());
    return places;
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
    // Kept undecoded, because the masking and the password places cut this text again.
    t.url = url;
    const UrlPieces u = cut(url);
    if (u.strayAt)
        throw DbTargetError("Im URL „" + maskedWhole(url)
                            + "“ steht ein @ nach BENUTZER:PASSWORT@; ein @ im Benutzernamen oder Passwort muss als "
                              "%40 stehen, ein / als %2F.");
    t.user = percentDecoded(u.user);
    t.password = percentDecoded(u.password);
    t.host = percentDecoded(u.host);
    t.port = u.port;
    t.database = percentDecoded(u.database);
    // Decoded only after the cut, so an escaped & or = inside a value does not split it.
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

std::string maskSecrets(std::string text, const std::vector<std::string>& secrets)
{
    // Whatever the locale: a byte of a UTF-8 or 1252 letter counts as one.
    auto wordByte = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u >= 0x80;
    };
    // An empty secret must be skipped: it would be found at every position, and the text would
    // grow without end.
    for (const auto& s : secrets) {
        if (s.empty())
            continue;
        for (std::size_t at = text.find(s); at != std::string::npos; at = text.find(s, at)) {
            // A hit inside a longer word is left alone: with the secret "post", "postgres: post"
            // becomes "postgres: ***". It counts as joined only when the bytes on both sides of
            // the edge are word bytes, so a secret starting with # is masked even right after a
            // letter.
            const bool joinsBefore = at > 0 && wordByte(text[at - 1]) && wordByte(s.front());
            const bool joinsAfter = at + s.size() < text.size() && wordByte(text[at + s.size()]) && wordByte(s.back());
            if (joinsBefore || joinsAfter) {
                ++at;
                continue;
            }
            text.replace(at, s.size(), "***");
            // Steps over the stars just written, so that a secret such as "*" is not found in them
            // again.
            at += 3;
        }
    }
    return text;
}

} // namespace rastolin
