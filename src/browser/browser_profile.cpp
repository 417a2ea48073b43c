#include "browser/browser_profile.h"

#include "platform/private_files.h"
#include "qt/qt_text.h"

#include <QWebEngineProfile>

namespace zenvik {

std::unique_ptr<QWebEngineProfile> createBrowserProfile(const Text& baseDirectory) {
    // A named profile is a persistent one; its place is set before any page
    // uses it.
    auto profile = std::make_unique<QWebEngineProfile>(QStringLiteral("zenvik"));
    QString storage = toQString(baseDirectory + kBrowserDirectory + "/");
    // It holds the shop's sign-in: made readable by its owner only before
    // the engine fills it.
    std::error_code ignored;
    private_files::createDirectory(storage.toStdString(), ignored);
    profile->setPersistentStoragePath(storage);
    profile->setCachePath(storage + QStringLiteral("cache"));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    return profile;
}

std::filesystem::path cookieMirrorFile(const Text& baseDirectory) {
    return toFileSystemPath(baseDirectory + "browser/cookies.txt");
}

}  // namespace zenvik
