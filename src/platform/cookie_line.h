#pragma once
// One cookie as a line of libcurl's cookie file: domain, tailmatch, path,
// secure, expiry, name and value, separated by tabs, with "#HttpOnly_" before
// the domain of an http-only cookie. The HTTP client, the browser profile's
// jar and the jar's file on disk all speak it.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace zenvik {

struct CookieFields {
    bool httpOnly = false;
    std::string domain;      // as written: a cookie for a whole domain may start with "."
    bool tailMatch = false;  // the cookie goes to the domain's subdomains too
    std::string path = "/";
    bool secure = false;
    long long expiry = 0;  // seconds since the epoch; 0 for a session cookie
    std::string name;
    std::string value;  // may be empty
};

// Nothing when the line is no cookie (a comment, a wrong field count, an
// empty domain or name, an expiry that is not a number).
std::optional<CookieFields> parseCookieLine(std::string_view line);
std::string formatCookieLine(const CookieFields& fields);

// What names one cookie: a later cookie with the same key replaces it. The
// domain has a leading dot exactly when the cookie is for a whole domain,
// whichever way the line wrote it.
using CookieKey = std::tuple<std::string, std::string, std::string>;  // domain, path, name
CookieKey cookieKey(const CookieFields& fields);

// Whether the cookie has expired at `now` (seconds since the epoch); a
// session cookie never does.
bool expiredAt(const CookieFields& fields, long long now);

}  // namespace zenvik
