#include "browser/profile_cookie_jar.h"

#include "log/log.h"

#include <QDateTime>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace zenvik {

namespace {

long long now() { return QDateTime::currentSecsSinceEpoch(); }

}  // namespace

std::string cookieLine(const QNetworkCookie& cookie) {
    CookieFields fields;
    fields.httpOnly = cookie.isHttpOnly();
    fields.domain = cookie.domain().toStdString();
    // Qt writes a cookie for a whole domain with a leading dot and a
    // host-only cookie without, as libcurl's lines do.
    fields.tailMatch = fields.domain.starts_with('.');
    if (!cookie.path().isEmpty()) fields.path = cookie.path().toStdString();
    fields.secure = cookie.isSecure();
    fields.expiry = cookie.isSessionCookie() ? 0 : cookie.expirationDate().toSecsSinceEpoch();
    fields.name = cookie.name().toStdString();
    fields.value = cookie.value().toStdString();
    return formatCookieLine(fields);
}

ProfileCookie profileCookie(const CookieFields& fields) {
    ProfileCookie parsed;
    QNetworkCookie& cookie = parsed.cookie;
    cookie.setName(QByteArray::fromStdString(fields.name));
    cookie.setValue(QByteArray::fromStdString(fields.value));
    cookie.setPath(QString::fromStdString(fields.path));
    cookie.setSecure(fields.secure);
    cookie.setHttpOnly(fields.httpOnly);
    if (fields.expiry > 0) cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(fields.expiry));
    std::string host = fields.domain;
    if (host.starts_with('.')) host.erase(0, 1);
    // A domain attribute would make the cookie one for the whole domain, so
    // a host-only cookie names its host only through the origin.
    if (fields.tailMatch) cookie.setDomain(QString::fromStdString("." + host));
    parsed.origin.setScheme(fields.secure ? QStringLiteral("https") : QStringLiteral("http"));
    parsed.origin.setHost(QString::fromStdString(host));
    parsed.origin.setPath(QString::fromStdString(fields.path));
    return parsed;
}

ProfileCookieJar::ProfileCookieJar(QWebEngineProfile* profile, std::filesystem::path mirrorFile)
    : store_(profile->cookieStore()), mirror_(std::move(mirrorFile)) {
    QObject::connect(store_, &QWebEngineCookieStore::cookieAdded, &context_,
                     [this](const QNetworkCookie& cookie) { added(cookie); });
    QObject::connect(store_, &QWebEngineCookieStore::cookieRemoved, &context_,
                     [this](const QNetworkCookie& cookie) { removed(cookie); });
    mirror_.load(now());
    // The profile takes them when its store starts, before its first page
    // asks for a cookie; one it holds already is replaced by the same.
    for (const std::string& line : mirror_.lines(now())) {
        if (const auto fields = parseCookieLine(line)) {
            const ProfileCookie cookie = profileCookie(*fields);
            handedOver_.insert(line);
            store_->setCookie(cookie.cookie, cookie.origin);
        }
    }
}

ProfileCookieJar::~ProfileCookieJar() {
    if (savePending_) saveNow();
}

std::vector<std::string> ProfileCookieJar::cookieLines() const { return mirror_.lines(now()); }

void ProfileCookieJar::storeCookieLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const auto fields = parseCookieLine(line);
        // The profile confirms asynchronously; the next request must carry
        // the cookie already.
        if (!fields || !mirror_.put(line)) continue;
        const ProfileCookie cookie = profileCookie(*fields);
        handedOver_.insert(line);
        store_->setCookie(cookie.cookie, cookie.origin);
    }
    saveSoon();
}

void ProfileCookieJar::removeCookieLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const auto fields = parseCookieLine(line);
        if (!fields) continue;
        mirror_.remove(*fields);
        handedOver_.erase(line);
        const ProfileCookie cookie = profileCookie(*fields);
        store_->deleteCookie(cookie.cookie, cookie.origin);
    }
    saveSoon();
}

void ProfileCookieJar::added(const QNetworkCookie& cookie) {
    const std::string line = cookieLine(cookie);
    handedOver_.erase(line);
    if (mirror_.put(line)) saveSoon();
}

void ProfileCookieJar::removed(const QNetworkCookie& cookie) {
    const std::string line = cookieLine(cookie);
    // The old copy of a cookie the jar handed over: the new one, the same,
    // is about to be reported added. Only once: a later removal is real.
    if (handedOver_.erase(line) > 0) return;
    const auto fields = parseCookieLine(line);
    if (!fields) return;
    // When a response replaced a cookie, the profile reports the old one
    // removed after the jar already holds the new one: keep the new one.
    mirror_.remove(*fields, &fields->value);
    saveSoon();
}

void ProfileCookieJar::saveSoon() {
    if (mirror_.file().empty() || savePending_) return;
    savePending_ = true;
    QTimer::singleShot(0, &context_, [this] { saveNow(); });
}

void ProfileCookieJar::saveNow() {
    savePending_ = false;
    if (!mirror_.save(now())) log::warning("the browser's cookies could not be saved to " + mirror_.file().string());
}

}  // namespace zenvik
