// Saves a picture of the remote notices' window "通知设置" for the docs: both
// channels filled in with example addresses, and the words of a test
// notice that the bot took and the mail server refused (the senders answer
// without sending anything).
//   xvfb-run -a zenvik_notice_window_shot docs/notice_window.png
#include "notices/notice_window.h"
#include "qt/qt_dialogs.h"
#include "shot_directory.h"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using namespace zenvik;

NoticeSettings exampleSettings() {
    NoticeSettings settings;
    settings.webhookOn = true;
    settings.webhookAddress = "https://bot.example.com/webhook/send?key=0123456789abcdef";
    settings.mailOn = true;
    settings.mailServer = "smtp.example.com";
    settings.mailPort = 465;
    settings.mailUser = "shop@example.com";
    settings.mailPassword = "example-password";
    settings.mailTo = "seller@example.com";
    return settings;
}

NoticeTestSenders answeringSenders() {
    return {
        [](const NoticeSettings&, const std::string&, const std::atomic<bool>*) {
            return SendResult{SendResult::Outcome::Delivered, 200, {}};
        },
        [](const NoticeSettings&, const std::string&, const std::string&, const std::atomic<bool>*) {
            return SendResult{SendResult::Outcome::Refused, 535, "535 Error: authentication failed"};
        },
    };
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::optional<QString> picture = shot::picturePath(argc, argv);
    if (!picture) return 2;
    QTemporaryDir directory;
    const std::filesystem::path programDirectory = directory.path().toStdString();
    if (!directory.isValid() || !saveNoticeSettings(noticeSettingsPath(programDirectory), exampleSettings())) return 1;
    QtDialogs dialogs;
    NoticeWindow window(programDirectory, dialogs, answeringSenders());
    window.show();
    window.sendTest();
    QEventLoop wait;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
        if (!window.testing()) wait.quit();
    });
    poll.start(10);
    wait.exec();
    return shot::savePicture(window, *picture) ? 0 : 1;
}
