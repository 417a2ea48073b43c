#pragma once
// The desktop entry that starts a program file: the menu entry that
// scripts/install places, the one in the portable archive and, with the
// autostart key added, the autostart entry of "开机自动启动".

#include <QString>

namespace zenvik {

// The entry for the program file at programPath; its name is the Chinese
// one first, the icon the program's own ("zenvik" in the icon theme).
QString desktopEntryText(const QString& programPath);

// Writes text into the file at path, whole or not at all, creating the
// missing directories above it. Empty when done, else the reason, for the
// seller.
QString writeDesktopEntry(const QString& path, const QString& text);

}  // namespace zenvik
