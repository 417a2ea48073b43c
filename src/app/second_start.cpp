#include "app/second_start.h"

#include "app/instance_call.h"
#include "app/program_directory.h"
#include "qt/qt_text.h"

namespace zenvik {

namespace {

// Long enough for a program that has just taken the directory to start
// listening.
constexpr int kCallPatienceMs = 3000;

}  // namespace

std::filesystem::path instanceLockFile(const Text& baseDirectory) {
    return toFileSystemPath(baseDirectory + "zenvik.lock");
}

bool handOverToRunningProgram(const Text& baseDirectory, Dialogs& dialogs) {
    if (callRunningInstance(instanceCallPath(baseDirectory), kCallPatienceMs)) return true;
    tellStartStopped(text::narrow("本程序已经在这个目录中运行，不能再启动一次。\n"
                                  "请使用已打开的窗口，或在系统托盘图标的菜单中选择“显示主窗口”。"),
                     dialogs);
    return false;
}

}  // namespace zenvik
