/*
 * Switches starting with the desktop on or off by writing or removing one desktop entry under the
 * user's generic config location; the results come back as empty text, or as a reason for the
 * seller.
 */
#include "app/autostart.h"

#include "app/desktop_entry.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace zenvik {

QString autostartEntryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/zenvik.desktop");
}

bool startsWithTheDesktop() { return QFileInfo::exists(autostartEntryPath()); }

QString startWithTheDesktop(bool on, const QString& programPath) {
    const QString path = autostartEntryPath();
    if (!on) {
        QFile entry(path);
        // An entry that is already absent means off, so this returns empty without touching
        // anything.
        if (!entry.exists() || entry.remove()) return {};
        return entry.errorString();
    }
    // Desktops that honour the key start the entry only while it is true.
    return writeDesktopEntry(path, desktopEntryText(programPath) + QStringLiteral("X-GNOME-Autostart-enabled=true\n"));
}

}  // namespace zenvik
