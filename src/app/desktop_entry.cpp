#include "app/desktop_entry.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace zenvik {

namespace {

// A path as an argument of Exec: quoted, with the characters that the
// desktop entry specification reserves inside quotes escaped; then the
// backslashes doubled once more, as every string value of the file is read.
QString execArgument(const QString& path) {
    QString quoted;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return u'"' + quoted + u'"';
}

}  // namespace

QString desktopEntryText(const QString& programPath) {
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Zenvik淘宝自动发货\n"
               "Name[en]=Zenvik\n"
               "Comment=淘宝卡密自动发货\n"
               "Comment[en]=Automatic delivery of card goods for a Taobao shop\n"
               "Exec=%1\n"
               "Icon=zenvik\n"
               "Terminal=false\n"
               "Categories=Office;\n")
        .arg(execArgument(programPath));
}

QString writeDesktopEntry(const QString& path, const QString& text) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("无法创建目录 ") + QFileInfo(path).absolutePath();
    QSaveFile entry(path);
    const QByteArray bytes = text.toUtf8();
    if (entry.open(QIODevice::WriteOnly) && entry.write(bytes) == bytes.size() && entry.commit()) return {};
    const QString reason = entry.errorString();
    entry.cancelWriting();
    return reason;
}

}  // namespace zenvik
