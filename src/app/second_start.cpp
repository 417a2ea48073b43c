#include "app/second_start.h"

#include "qt/instance_call.h"
#include "qt/qt_text.h"

#include <QFile>
#include <cstdio>

namespace zenvik {

namespace {

// Long enough for a program that has just taken the directory to start
// listening.
constexpr int kCallPatienceMs = 3000;

} // namespace

std::filesystem::path instanceLockFile(const Text& baseDirectory) {
    return QFile::encodeName(toQString(baseDirectory + "zenvik.lock")).toStdString();
}

bool handOverToRunningProgram(const Text& baseDirectory, Dialogs& dialogs) {
    if (callRunningInstance(instanceCallPath(baseDirectory), kCallPatienceMs)) return true;
    const Text message = text::narrow(
        "本程序已经在这个目录中运行，不能再启动一次。\n"
        "请使用已打开的窗口，或在系统托盘图标的菜单中选择“显示主窗口”。");
    std::fprintf(stderr, "%s\n", text::toUtf8(message).value_or("").c_str());
    std::fflush(stderr);
    dialogs.inform(message);
    return false;
}

} // namespace zenvik
