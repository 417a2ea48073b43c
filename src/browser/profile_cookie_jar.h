#pragma once
// The browser profile's cookies as the HTTP client needs them: a mirror of
// the profile's cookie store in libcurl's cookie-file lines, kept in a file
// of its own across restarts, and cookies that a response set or deleted
// written back into the profile, so that the browser controls and the HTTP
// client share one sign-in.

#include "platform/cookie_mirror.h"
#include "platform/http_client.h"

#include <QNetworkCookie>
#include <QObject>
#include <QUrl>

#include <filesystem>
#include <set>
#include <string>

class QWebEngineCookieStore;
class QWebEngineProfile;

namespace zenvik {

class ProfileCookieJar : public CookieJar {
public:
    // The jar starts with the cookies of `mirrorFile` and hands them to the
    // profile as well, which may have lost its latest ones when the program
    // was killed; from then on the file is rewritten whenever a cookie
    // changes on either side. An empty path keeps the cookies in memory only
    // (an off-the-record profile). The profile must outlive the jar.
    explicit ProfileCookieJar(QWebEngineProfile* profile, std::filesystem::path mirrorFile = {});
    // Writes a change that is still waiting to be saved.
    ~ProfileCookieJar() override;
    ProfileCookieJar(const ProfileCookieJar&) = delete;
    ProfileCookieJar& operator=(const ProfileCookieJar&) = delete;

    std::vector<std::string> cookieLines() const override;
    void storeCookieLines(const std::vector<std::string>& lines) override;
    void removeCookieLines(const std::vector<std::string>& lines) override;

private:
    void added(const QNetworkCookie& cookie);
    void removed(const QNetworkCookie& cookie);
    // A burst of changes (the profile reports a replaced cookie as removed
    // and added) is written once, when the event loop is next idle.
    void saveSoon();
    void saveNow();

    QWebEngineCookieStore* store_;
    CookieMirror mirror_;
    // Lines handed to the profile that it has not confirmed yet. Replacing
    // its copy of a cookie, the profile reports the old copy removed before
    // it reports the new one added; when both hold the same value, that
    // removal must not take the cookie from the next request. (Polling used
    // to begin a period after the switch, once the profile had settled; now
    // the first poll comes at once.)
    std::set<std::string> handedOver_;
    bool savePending_ = false;
    QObject context_;  // ends the store's connections and a pending save with the jar
};

// One cookie as the profile reports it, as a line of libcurl's cookie file.
std::string cookieLine(const QNetworkCookie& cookie);

// A cookie of a cookie-file line as the profile takes it, with the address
// it was set for.
struct ProfileCookie {
    QNetworkCookie cookie;
    QUrl origin;
};
ProfileCookie profileCookie(const CookieFields& fields);

}  // namespace zenvik
