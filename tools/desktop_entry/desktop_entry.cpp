// Writes the desktop entry that starts a program file, the same one the
// program's "开机自动启动" writes (without the autostart key); scripts/install
// writes the menu entry with it and the build the portable archive's.
//
// Usage: zenvik_desktop_entry <program file> <entry file>

#include "app/desktop_entry.h"

#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <program file> <entry file>\n", argv[0]);
        return 2;
    }
    const QString failure =
        zenvik::writeDesktopEntry(QFile::decodeName(argv[2]), zenvik::desktopEntryText(QFile::decodeName(argv[1])));
    if (failure.isEmpty()) return 0;
    std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[2], failure.toUtf8().constData());
    return 1;
}
