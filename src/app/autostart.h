#pragma once
// "开机自动启动": a desktop entry in the user's autostart directory
// ($XDG_CONFIG_HOME/autostart, by default ~/.config/autostart) that starts
// this program file with the desktop session. Automatic delivery still
// starts switched off; the seller switches it on.

#include <QString>

namespace zenvik {

// The entry's path.
QString autostartEntryPath();
// Whether the entry is there.
bool startsWithTheDesktop();
// Writes the entry for the program file at programPath (whole, or not at
// all), or removes it. Empty when done, else the reason, for the seller.
QString startWithTheDesktop(bool on, const QString& programPath);

}  // namespace zenvik
