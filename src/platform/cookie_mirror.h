#pragma once
// The browser profile's cookies as the program keeps them itself, one line
// of libcurl's cookie file each, and the file that keeps them across
// restarts. The profile never reports the cookies it kept from an earlier
// run (it hands them only to its own pages), so without this file the HTTP
// client would start every run signed out.

#include "platform/cookie_line.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zenvik {

class CookieMirror {
public:
    // With an empty path nothing is read or written.
    explicit CookieMirror(std::filesystem::path file = {});

    // Takes the file's cookies that have not expired at `now` (seconds since
    // the epoch); a missing or unreadable file gives none.
    void load(long long now);

    // The cookies that have not expired at `now`.
    std::vector<std::string> lines(long long now) const;

    // A new cookie, or a new value or new attributes for a held one. False
    // when the line is no cookie.
    bool put(const std::string& line);
    // Drops the held cookie with this key; with a value, only while the
    // held one still has that value (a later cookie replaced it otherwise).
    void remove(const CookieFields& cookie, const std::string* onlyWithValue = nullptr);

    // Writes the file, readable by its owner only, unless it already says
    // what the mirror holds; expired cookies are left out. False when it
    // could not be written.
    bool save(long long now);

    const std::filesystem::path& file() const { return file_; }

private:
    std::string fileText(long long now) const;

    std::filesystem::path file_;
    std::map<CookieKey, std::string> lines_;
    std::string written_;  // the file's text as last read or written
};

}  // namespace zenvik
