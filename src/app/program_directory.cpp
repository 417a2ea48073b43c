/*
 * Turns the program's directory into the narrow base text that data paths are built from. When the
 * name cannot be narrowed, it stops the start instead: the seller is told which directory it is,
 * with each character that cannot be narrowed spelled out as its code.
 */
#include "app/program_directory.h"

#include "qt/qt_text.h"

#include <QList>
#include <cstdio>

namespace zenvik {

namespace {

// Converts one code point at a time, so only the characters that cannot be narrowed become codes
// and the rest stay readable; e.g. "ö" (0xF6) gives "f6", upper-cased to "F6", then padded to
// "[U+00F6]".
Text shownDirectory(const QString& directory) {
    Text shown;
    for (const uint c : directory.toUcs4()) {
        const auto code = static_cast<char32_t>(c);
        if (std::optional<Text> narrow = toNarrow(QString::fromUcs4(&code, 1))) {
            shown += *narrow;
        } else {
            const QString hex = QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0'));
            shown += "[U+" + hex.toStdString() + "]";
        }
    }
    return shown;
}

Text unusableDirectoryMessage(const QString& directory) {
    return text::narrow("程序所在目录的名称含有无法使用的字符，程序不能在这里保存数据，已停止启动：\n") +
           shownDirectory(directory) +
           text::narrow(
               "\n（方括号中是无法使用的字符的编码）\n请把程序移到名称只含有中文、英文字母和数字的目录后再启动。");
}

}  // namespace

std::optional<Text> programBaseDirectory(const QString& directory, Dialogs& dialogs) {
    std::optional<Text> narrow = toNarrow(directory);
    if (!narrow) {
        tellStartStopped(unusableDirectoryMessage(directory), dialogs);
        return std::nullopt;
    }
    // The trailing "/" lets callers form data paths by appending file names directly.
    return *narrow + "/";
}

void tellStartStopped(const Text& message, Dialogs& dialogs) {
    // Flushed before the message box, so a terminal shows the text even while the box waits.
    std::fprintf(stderr, "%s\n", text::toUtf8(message).value_or("").c_str());
    std::fflush(stderr);
    dialogs.inform(message);
}

}  // namespace zenvik
