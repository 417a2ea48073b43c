#pragma once
// NoticeWindow "通知设置": the seller's two channels of remote notices, a
// group bot's webhook and e-mail, each with its switch; "每笔发货也通知";
// "保存", which checks what was typed and writes notice.ini; and "发送测试通知",
// which sends a test notice through each channel that is ticked, as typed,
// and says how each went.
//
// The window is not modal, and the test runs on a worker thread: the window
// and the deliveries go on meanwhile. Closing the window ends a running test
// at once, and so does destroying it.

#include "notices/notice_test_senders.h"
#include "notices/notice_test_words.h"
#include "notify/notice_settings.h"
#include "platform/dialogs.h"

#include <QWidget>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zenvik {

class IntegerEdit;

class NoticeWindow : public QWidget {
    Q_OBJECT
public:
    // The settings live in notice.ini in the program directory (a UTF-8
    // path).
    NoticeWindow(const std::filesystem::path& programDirectory, Dialogs& dialogs, NoticeTestSenders senders,
                 QWidget* parent = nullptr);
    ~NoticeWindow() override;

    // Shows the saved settings; a file that cannot be read is said, and the
    // defaults are shown. The owner calls it when it shows the window again.
    void reload();
    // "保存": checks, writes the file and hands the settings to onSaved.
    void save();
    // "发送测试通知".
    void sendTest();
    // The settings as the controls hold them now.
    NoticeSettings typedSettings() const;
    bool testing() const { return testing_; }

    // Called with the settings after each save.
    void setOnSaved(std::function<void(const NoticeSettings&)> onSaved) { onSaved_ = std::move(onSaved); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void fill(const NoticeSettings& settings);
    void tell(const QString& message);
    void stopTest();
    void showTestResult(NoticeChannel channel, const SendResult& result);
    void showTestLines();
    void testEnded();

    std::filesystem::path file_;
    Dialogs& dialogs_;
    const NoticeTestSenders senders_;
    std::function<void(const NoticeSettings&)> onSaved_;
    // notice.ini was there but could not be read: saving replaces it, so
    // the seller is asked first.
    bool fileUnreadable_ = false;

    // The test's worker; stop_ ends its sending.
    std::thread worker_;
    std::atomic<bool> stop_{false};
    bool testing_ = false;
    // What the window says of each channel tested; empty for one not tested.
    QString webhookLine_;
    QString mailLine_;

    QCheckBox* webhookOn_ = nullptr;
    QLineEdit* webhookAddress_ = nullptr;
    QComboBox* webhookShape_ = nullptr;
    QCheckBox* mailOn_ = nullptr;
    QLineEdit* mailServer_ = nullptr;
    IntegerEdit* mailPort_ = nullptr;
    QComboBox* mailSecurity_ = nullptr;
    QLineEdit* mailUser_ = nullptr;
    QLineEdit* mailPassword_ = nullptr;
    QLineEdit* mailTo_ = nullptr;
    QCheckBox* everyDelivery_ = nullptr;
    QPushButton* testButton_ = nullptr;
    QLabel* resultLabel_ = nullptr;
};

}  // namespace zenvik
