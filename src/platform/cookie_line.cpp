/*
 * Reads and writes single cookie-file lines and derives from their fields the key a cookie is kept
 * under and whether it has expired. Parsing strips the http-only prefix, splits on tabs and checks
 * the field count, domain, name and expiry; formatting joins the fields back in the same order.
 * The key normalises the domain's leading dot by tailMatch, so lines that differ only in that dot
 * name one cookie.
 */
#include "platform/cookie_line.h"

#include <charconv>
#include <vector>

namespace zenvik {

namespace {

constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

std::string_view withoutDot(std::string_view domain) {
    if (domain.starts_with('.')) domain.remove_prefix(1);
    return domain;
}

}  // namespace

std::optional<CookieFields> parseCookieLine(std::string_view line) {
    CookieFields fields;
    // Tested before the plain '#' test because the prefix itself starts with '#'; any other line
    // that starts with '#' is a comment.
    if (line.starts_with(kHttpOnlyPrefix)) {
        fields.httpOnly = true;
        line.remove_prefix(kHttpOnlyPrefix.size());
    } else if (line.starts_with('#')) {
        return std::nullopt;
    }
    std::vector<std::string_view> parts;
    // Every tab ends one field, so a trailing empty value still gives a part: "a\t" splits into
    // "a" and "".
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    // A domain of only "." counts as empty here.
    if (parts.size() != 7 || withoutDot(parts[0]).empty() || parts[5].empty()) return std::nullopt;
    fields.domain = parts[0];
    fields.tailMatch = parts[1] == "TRUE";
    // An empty path field keeps the default "/".
    if (!parts[2].empty()) fields.path = parts[2];
    fields.secure = parts[3] == "TRUE";
    // from_chars takes a leading minus but no plus sign or spaces, and the whole field must be
    // consumed, so "12x" or a number too large for long long fails.
    const auto expiry = std::from_chars(parts[4].data(), parts[4].data() + parts[4].size(), fields.expiry);
    if (expiry.ec != std::errc() || expiry.ptr != parts[4].data() + parts[4].size()) return std::nullopt;
    fields.name = parts[5];
    fields.value = parts[6];
    return fields;
}

std::string formatCookieLine(const CookieFields& fields) {
    std::string line = fields.httpOnly ? std::string(kHttpOnlyPrefix) : std::string();
    line += fields.domain + '\t' + (fields.tailMatch ? "TRUE" : "FALSE") + '\t' + fields.path + '\t' +
            (fields.secure ? "TRUE" : "FALSE") + '\t' + std::to_string(fields.expiry) + '\t' + fields.name + '\t' +
            fields.value;
    return line;
}

CookieKey cookieKey(const CookieFields& fields) {
    std::string domain(withoutDot(fields.domain));
    // Example: ".a.example" with tailMatch false keys as "a.example"; "a.example" with tailMatch
    // true keys as ".a.example".
    if (fields.tailMatch) domain.insert(0, ".");
    return {domain, fields.path, fields.name};
}

// An expiry equal to now already counts as expired; zero or a negative expiry never does.
bool expiredAt(const CookieFields& fields, long long now) { return fields.expiry > 0 && fields.expiry <= now; }

}  // namespace zenvik
