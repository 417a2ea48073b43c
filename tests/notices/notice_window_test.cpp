// NoticeWindow "通知设置" driven through its controls: what "保存" writes and
// refuses, what the window shows when it opens, and "发送测试通知" through
// fake senders, one of which may hang until it is released or stopped.
#include "notices/notice_window.h"
#include "notices/notice_settings_check.h"

#include "fake_dialogs.h"
#include "file_mode.h"
#include "named_child.h"
#include "qt/qt_text.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace zenvik {
namespace {

using Outcome = SendResult::Outcome;

// One channel's fake sender: it records what it was given and answers with
// `result`; while held it waits until released or stopped (at most 10 s,
// so that a window that never stops it fails rather than hangs).
class FakeChannel {
public:
    // Records the call under the lock before waiting, so calls() sees it even while the send is
    // held. The stop flag must point at a live atomic; it is checked after the wait as well, so a
    // stop seen at any point returns Stopped in place of result.
    SendResult send(const NoticeSettings& settings, const std::string& subject, const std::string& text,
                    const std::atomic<bool>* stop) {
        std::unique_lock lock(mutex_);
        calls_.push_back({settings, subject, text});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The stop flag is set from another thread without a notify, so the wait wakes every 5 ms
        // to look at it again.
        while (held_ && !*stop && std::chrono::steady_clock::now() < deadline)
            changed_.wait_for(lock, std::chrono::milliseconds(5));
        if (*stop) {
            sawStop_ = true;
            return {Outcome::Stopped, 0, {}};
        }
        // result is read when the send ends, so a test sets it before clicking and each click can
        // get a different outcome.
        return result;
    }
    // Must be called before the click so that the first send already waits.
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        // Wakes the waiting send at once rather than at its next 5 ms check.
        changed_.notify_all();
    }
    struct Call {
        NoticeSettings settings;
        std::string subject;
        std::string text;
    };
    // Returns a copy so the test can inspect it while the sender thread may still append.
    std::vector<Call> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    bool sawStop() {
        std::lock_guard lock(mutex_);
        return sawStop_;
    }

    // The default answer, so a channel that is not told otherwise reports delivery with status
    // 200.
    SendResult result{Outcome::Delivered, 200, {}};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    // False by default, so a send returns at once unless hold() came first.
    bool held_ = false;
    bool sawStop_ = false;
};

class NoticeWindowTest : public ::testing::Test {
protected:
    // Building a new window replaces and destroys any earlier one, so a test may call open()
    // again. The webhook sender has no subject, so an empty one is recorded. Every settings value
    // passed to the saved callback is appended to saved.
    void open() {
        window = std::make_unique<NoticeWindow>(
            dir.path(), dialogs,
            NoticeTestSenders{
                [this](const NoticeSettings& settings, const std::string& text, const std::atomic<bool>* stop) {
                    return webhook.send(settings, {}, text, stop);
                },
                [this](const NoticeSettings& settings, const std::string& subject, const std::string& text,
                       const std::atomic<bool>* stop) { return mail.send(settings, subject, text, stop); }});
        window->setOnSaved([this](const NoticeSettings& settings) { saved.push_back(settings); });
        window->show();
        // Events sent before the window is exposed may not reach its controls.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    template <typename Widget>
    Widget* control(const char* name) {
        return test::namedChild<Widget>(*window, name);
    }
    void type(const char* name, const QString& text) {
        auto* edit = control<QLineEdit>(name);
        // Clearing first makes the typed text replace what the field held, including defaults such
        // as the port.
        edit->clear();
        // Keys for ASCII, an input method's commit for the rest.
        for (QChar c : text) {
            if (c.unicode() < 0x80) {
                // keyClick takes a single char, so only ASCII can go through keys. Other
                // characters are committed as an input method would insert them.
                QTest::keyClick(edit, c.toLatin1());
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(c);
                QApplication::sendEvent(edit, &commit);
            }
        }
        // Fails at once if the field took other text than was typed.
        ASSERT_EQ(edit->text(), text) << name;
    }
    void tick(const char* name, bool on) {
        auto* box = control<QCheckBox>(name);
        // Space toggles a focused check box, and it is pressed only when the state differs, so
        // tick() can be called with the state already set.
        if (box->isChecked() != on) QTest::keyClick(box, Qt::Key_Space);
        ASSERT_EQ(box->isChecked(), on) << name;
    }
    // The drop-down's item, chosen with the keys as the seller would.
    void choose(const char* name, int index) {
        auto* box = control<QComboBox>(name);
        // Home first, so the number of Down presses counts from the first item whatever was chosen
        // before.
        QTest::keyClick(box, Qt::Key_Home);
        for (int k = 0; k < index; ++k) QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentIndex(), index) << name;
    }
    void click(const char* name) { QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton); }
    QString result() { return control<QLabel>("ResultLabel")->text(); }
    bool testEnds() {
        // The test button coming back enabled marks the end of a test send. The 15 s wait outlasts
        // FakeChannel's 10 s cap, so even a send that is never stopped returns in time.
        return QTest::qWaitFor([&] { return control<QPushButton>("TestButton")->isEnabled(); }, 15000);
    }
    // A webhook and a mail channel, both on and complete.
    void fillBothChannels() {
        tick("WebhookOn", true);
        type("WebhookAddress", QStringLiteral("https://bot.example.com/send?key=s3cret"));
        tick("MailOn", true);
        type("MailServer", QStringLiteral("smtp.example.com"));
        type("MailPort", QStringLiteral("465"));
        type("MailUser", QStringLiteral("shop@example.com"));
        type("MailPassword", QStringLiteral("pw"));
        type("MailTo", QStringLiteral("seller@example.com"));
    }
    std::filesystem::path file() const { return noticeSettingsPath(dir.path()); }
    std::vector<QString> messages() const {
        std::vector<QString> shown;
        // Text is turned into QString so checks can use contains() on the Chinese wording.
        for (const Text& message : dialogs.messages) shown.push_back(toQString(message));
        return shown;
    }

    test::TempDir dir;
    test::FakeDialogs dialogs;
    FakeChannel webhook;
    FakeChannel mail;
    std::vector<NoticeSettings> saved;
    std::unique_ptr<NoticeWindow> window;
};

// Every control stands inside its frame and clear of the others beside it,
// at its fixed place in the fixed-size window.
TEST_F(NoticeWindowTest, ControlsStandClearOfEachOther) {
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("通知设置"));
    // Equal minimum and maximum sizes mean the window cannot be resized, so the fixed places below
    // hold.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    // The window itself and every group box are the parents whose direct children are compared.
    std::vector<QWidget*> parents{window.get()};
    for (QWidget* frame : window->findChildren<QGroupBox*>()) parents.push_back(frame);
    for (QWidget* parent : parents) {
        // Only direct children are taken, so a control is compared with its siblings in the same
        // frame and not with controls inside a sibling frame.
        const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* child : children) {
            SCOPED_TRACE(child->objectName().toStdString());
            EXPECT_FALSE(child->objectName().isEmpty());
            EXPECT_TRUE(parent->rect().contains(child->geometry()));
            for (QWidget* other : children) {
                if (other == child) continue;
                // Each pair is checked from both sides; touching edges do not count as
                // intersecting.
                EXPECT_FALSE(other->geometry().intersects(child->geometry())) << other->objectName().toStdString();
            }
        }
    }
}

TEST_F(NoticeWindowTest, SaveWritesTheTypedSettingsForTheOwnerOnly) {
    test::UsualUmask umask;
    open();
    tick("WebhookOn", true);
    // Surrounding spaces on the address are dropped on save, while the password's spaces are kept
    // as typed.
    type("WebhookAddress", QStringLiteral("  https://bot.example.com/send?key=s3cret  "));
    choose("WebhookShape", 1);
    tick("MailOn", true);
    type("MailServer", QStringLiteral("smtp.example.com"));
    choose("MailSecurity", 1);
    // Choosing the item at index 1 (StartTls) sets the port field to 587 before it is typed over
    // with 2525.
    EXPECT_EQ(control<QLineEdit>("MailPort")->text(), QStringLiteral("587")) << "the usual port of STARTTLS";
    type("MailPort", QStringLiteral("2525"));
    type("MailUser", QStringLiteral("shop@example.com"));
    type("MailPassword", QStringLiteral(" pass word "));
    // The non-ASCII recipient goes through the input-method path of type().
    type("MailTo", QStringLiteral("卖家@example.com"));
    tick("EveryDelivery", true);
    click("SaveButton");

    NoticeSettings expected;
    expected.webhookOn = true;
    expected.webhookAddress = "https://bot.example.com/send?key=s3cret";
    expected.webhookShape = WebhookShape::ContentText;
    expected.mailOn = true;
    expected.mailServer = "smtp.example.com";
    expected.mailPort = 2525;
    expected.mailSecurity = MailSecurity::StartTls;
    expected.mailUser = "shop@example.com";
    expected.mailPassword = " pass word ";
    expected.mailTo = "卖家@example.com";
    expected.everyDelivery = true;
    EXPECT_TRUE(dialogs.messages.empty());
    // The whole structure is compared, so every field must come back from the file as it was
    // typed.
    EXPECT_EQ(loadNoticeSettings(file()), expected);
    EXPECT_EQ(test::modeOf(file()), 0600u);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], expected);
    EXPECT_EQ(result(), QStringLiteral("通知设置已保存。"));
}

// A channel that is off is kept as typed: the seller may fill it in later.
TEST_F(NoticeWindowTest, AChannelThatIsOffIsSavedUnchecked) {
    open();
    type("WebhookAddress", QStringLiteral("http://half"));
    // An empty port does not block saving while its channel is off.
    type("MailPort", QString());
    click("SaveButton");
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_FALSE(saved[0].webhookOn);
    EXPECT_EQ(saved[0].webhookAddress, "http://half");
    EXPECT_TRUE(std::filesystem::exists(file()));
}

TEST_F(NoticeWindowTest, OpensWithTheSavedSettingsAndTheSecretsMasked) {
    NoticeSettings before;
    before.webhookOn = true;
    before.webhookAddress = "https://bot.example.com/send?key=s3cret";
    before.webhookShape = WebhookShape::ContentText;
    before.mailOn = true;
    before.mailServer = "127.0.0.1";
    before.mailPort = 2525;
    before.mailSecurity = MailSecurity::Plain;
    before.mailTo = "seller@example.com";
    before.everyDelivery = true;
    // Saved before the window is built, so the window must load it when it opens.
    ASSERT_TRUE(saveNoticeSettings(file(), before));
    open();
    EXPECT_TRUE(control<QCheckBox>("WebhookOn")->isChecked());
    EXPECT_EQ(control<QLineEdit>("WebhookAddress")->text(), QString::fromStdString(before.webhookAddress));
    // The address holds a key, so it is hidden except while it is being edited; the password is
    // always hidden.
    EXPECT_EQ(control<QLineEdit>("WebhookAddress")->echoMode(), QLineEdit::PasswordEchoOnEdit);
    EXPECT_EQ(control<QLineEdit>("MailPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(control<QComboBox>("WebhookShape")->currentIndex(), 1);
    // Plain is the item at index 2.
    EXPECT_EQ(control<QComboBox>("MailSecurity")->currentIndex(), 2);
    // Loading a security choice does not put its usual port over the saved one.
    EXPECT_EQ(control<QLineEdit>("MailPort")->text(), QStringLiteral("2525")) << "not the usual port of the choice";
    EXPECT_TRUE(control<QCheckBox>("EveryDelivery")->isChecked());
    // The fields left unset, such as the mail user and password, read back as their defaults.
    EXPECT_EQ(window->typedSettings(), before);
    EXPECT_TRUE(dialogs.messages.empty());
}

// A file that is there but cannot be read is said; the window shows the
// defaults, and saving over it is asked first.
TEST_F(NoticeWindowTest, AnUnreadableFileIsSaidAndNotReplacedUnasked) {
    // A directory at the file's path exists but cannot be read as a file.
    std::filesystem::create_directory(file());
    open();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].contains(QStringLiteral("notice.ini 无法读取"))) << messages()[0].toStdString();
    EXPECT_EQ(window->typedSettings(), NoticeSettings{});

    // The fake dialogs answer No, so nothing is written over the directory.
    click("SaveButton");  // answered No
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(std::filesystem::is_directory(file()));
}

// What "保存" and "发送测试通知" refuse: each says why, writes nothing and
// sends nothing.
TEST_F(NoticeWindowTest, BadInputIsSaidAndNeitherSavedNorSent) {
    struct Case {
        const char* name;
        std::function<void()> change;  // on top of both channels filled in
        QString said;
    };
    const Case cases[] = {
        {"no webhook address", [this] { type("WebhookAddress", QString()); }, QStringLiteral("请填写群机器人的地址")},
        {"http to another machine", [this] { type("WebhookAddress", QStringLiteral("http://bot.example.com/send")); },
         QStringLiteral("https://")},
        {"no scheme", [this] { type("WebhookAddress", QStringLiteral("bot.example.com/send")); },
         QStringLiteral("https://")},
        {"no mail server", [this] { type("MailServer", QStringLiteral("  ")); }, QStringLiteral("请填写邮件服务器")},
        {"no port", [this] { type("MailPort", QString()); }, QStringLiteral("1 到 65535")},
        {"port too high", [this] { type("MailPort", QStringLiteral("70000")); }, QStringLiteral("1 到 65535")},
        {"no recipient", [this] { type("MailTo", QString()); }, QStringLiteral("请填写收件人")},
        {"recipient without @", [this] { type("MailTo", QStringLiteral("seller.example.com")); },
         QStringLiteral("收件人的邮箱地址不对")},
        {"password without user", [this] { type("MailUser", QString()); }, QStringLiteral("也请填写用户名")},
        {"password in the clear", [this] { choose("MailSecurity", 2); }, QStringLiteral("明文")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's dialogs live across the loop, so each case clears the messages the
        // previous case produced.
        dialogs.messages.clear();
        // A fresh window per case, so no case starts from another case's changes.
        open();
        fillBothChannels();
        c.change();
        click("SaveButton");
        // Both buttons are pressed, and each must raise its own message with the same reason,
        // hence two messages.
        click("TestButton");
        ASSERT_EQ(messages().size(), 2u);
        for (const QString& message : messages()) EXPECT_TRUE(message.contains(c.said)) << message.toStdString();
        // The file never existed in this test, so any case that saved would make it appear.
        EXPECT_FALSE(std::filesystem::exists(file()));
        EXPECT_TRUE(saved.empty());
        EXPECT_TRUE(webhook.calls().empty());
        EXPECT_TRUE(mail.calls().empty());
    }
}

TEST(WebhookAddress, HttpsAnywhereAndHttpOnlyToThisMachine) {
    const std::pair<const char*, bool> cases[] = {
        {"https://bot.example.com/send?key=abc", true},
        {"HTTPS://bot.example.com/send", true},
        {"http://127.0.0.1:8080/hook", true},
        {"http://localhost/hook", true},
        {"http://[::1]:8080/hook", true},
        {"http://192.168.1.5/hook", false},
        {"http://127.0.0.1.example.com/hook", false},
        {"ftp://bot.example.com/send", false},
        {"https://", false},
        {"https://bot example.com/send", false},
    };
    for (const auto& [address, accepted] : cases)
        EXPECT_EQ(acceptableWebhookAddress(QString::fromUtf8(address)), accepted) << address;
}

TEST_F(NoticeWindowTest, NothingTickedNothingToTest) {
    open();
    // No channel is ticked, so the test reports at once and sends nothing.
    click("TestButton");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].contains(QStringLiteral("请先勾选")));
}

// Each outcome of each channel in the seller's words; a refusal quotes the
// bot's or the server's own.
TEST_F(NoticeWindowTest, TheTestSaysHowEachChannelWent) {
    struct Case {
        Outcome outcome;
        QString webhookSaid;
        QString mailSaid;
    };
    const Case cases[] = {
        {Outcome::Delivered, QStringLiteral("群机器人：测试通知已送达"),
         QStringLiteral("邮件：邮件服务器已收下测试邮件")},
        {Outcome::NotConfigured, QStringLiteral("群机器人：没有填写机器人的地址"),
         QStringLiteral("邮件：没有填写邮件服务器或收件人")},
        {Outcome::Unreachable, QStringLiteral("群机器人：连不上机器人的地址"),
         QStringLiteral("邮件：连不上邮件服务器")},
        {Outcome::TimedOut, QStringLiteral("群机器人：机器人的地址迟迟没有回应"),
         QStringLiteral("邮件：邮件服务器迟迟没有回应")},
        {Outcome::Refused, QStringLiteral("群机器人：机器人拒绝了测试通知“93000 invalid webhook url”"),
         QStringLiteral("邮件：邮件服务器拒绝了测试邮件“535 Authentication failed”")},
        {Outcome::Stopped, QStringLiteral("群机器人：测试已中止"), QStringLiteral("邮件：测试已中止")},
    };
    // One window serves every outcome, so the test button must come back enabled after each run.
    open();
    fillBothChannels();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        // The texts are given to the fakes so that a refusal line can quote them, as in the
        // Refused case.
        webhook.result = {c.outcome, 200, "93000 invalid webhook url"};
        mail.result = {c.outcome, 535, "535 Authentication failed"};
        click("TestButton");
        ASSERT_TRUE(testEnds());
        // One line per channel, the webhook first and the mail second. startsWith leaves room for
        // whatever ends each line.
        const QStringList lines = result().split(u'\n');
        ASSERT_EQ(lines.size(), 2) << result().toStdString();
        EXPECT_TRUE(lines[0].startsWith(c.webhookSaid)) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith(c.mailSaid)) << lines[1].toStdString();
    }
    // Outcomes appear in the result label, never as dialogs.
    EXPECT_TRUE(dialogs.messages.empty());
}

// The test sends the settings as typed, unsaved, and only through the
// channels ticked.
TEST_F(NoticeWindowTest, TheTestSendsWhatIsTypedThroughTheTickedChannels) {
    open();
    fillBothChannels();
    tick("WebhookOn", false);
    click("TestButton");
    ASSERT_TRUE(testEnds());
    EXPECT_TRUE(webhook.calls().empty());
    ASSERT_EQ(mail.calls().size(), 1u);
    // The mail sender gets exactly what the fields hold.
    EXPECT_EQ(mail.calls()[0].settings, window->typedSettings());
    EXPECT_EQ(mail.calls()[0].subject, "测试通知");
    EXPECT_FALSE(result().contains(QStringLiteral("群机器人")));
    // A test send writes no file.
    EXPECT_FALSE(std::filesystem::exists(file()));

    tick("WebhookOn", true);
    click("TestButton");
    ASSERT_TRUE(testEnds());
    ASSERT_EQ(webhook.calls().size(), 1u);
    EXPECT_EQ(webhook.calls()[0].settings.webhookAddress, "https://bot.example.com/send?key=s3cret");
    // Once ticked again, the webhook is tried with the typed address, and its text carries the
    // test wording.
    EXPECT_TRUE(webhook.calls()[0].text.find("测试通知") != std::string::npos);
}

// While a channel hangs, the window goes on: timers fire, the seller types,
// and the button waits, with a busy cursor, until the sending is over.
TEST_F(NoticeWindowTest, TheWindowKeepsWorkingWhileASendingHangs) {
    open();
    fillBothChannels();
    webhook.hold();
    click("TestButton");
    // The click returned while the webhook send is still held, so the send runs off the window's
    // thread.
    EXPECT_TRUE(window->testing());
    EXPECT_FALSE(control<QPushButton>("TestButton")->isEnabled());
    EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor);
    EXPECT_TRUE(result().contains(QStringLiteral("群机器人：正在发送")));

    bool fired = false;
    QTimer::singleShot(20, window.get(), [&] { fired = true; });
    // The timer firing shows that the event loop keeps running during the send.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }, 2000));
    type("MailTo", QStringLiteral("other@example.com"));
    EXPECT_EQ(control<QLineEdit>("MailTo")->text(), QStringLiteral("other@example.com"));
    EXPECT_TRUE(window->testing());
    // The mail send starts only after the webhook send returns.
    EXPECT_TRUE(mail.calls().empty()) << "the channels go one after the other";

    webhook.release();
    ASSERT_TRUE(testEnds());
    EXPECT_FALSE(window->testing());
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(result().contains(QStringLiteral("群机器人：测试通知已送达")));
    ASSERT_EQ(mail.calls().size(), 1u);
    // The settings were taken when the test began, so the later typing does not reach the mail
    // send.
    EXPECT_EQ(mail.calls()[0].settings.mailTo, "seller@example.com") << "as typed when the test began";
}

// Closing the window stops a hanging test at once; the mail is not tried.
TEST_F(NoticeWindowTest, ClosingTheWindowStopsAHangingTest) {
    open();
    fillBothChannels();
    webhook.hold();
    click("TestButton");
    window->close();
    // Closing sets the stop flag; the held send sees it within 5 ms and the test ends.
    ASSERT_TRUE(testEnds());
    EXPECT_TRUE(webhook.sawStop());
    EXPECT_TRUE(mail.calls().empty());
    // The mail line also says stopped, although the mail was never tried.
    EXPECT_EQ(result(), QStringLiteral("群机器人：测试已中止。\n邮件：测试已中止。"));
}

// The program quitting destroys the window: a hanging test ends with it.
TEST_F(NoticeWindowTest, DestroyingTheWindowStopsAHangingTest) {
    open();
    fillBothChannels();
    webhook.hold();
    click("TestButton");
    // sawStop is checked right after destruction without waiting, so the destructor must stop the
    // held send and wait for it to end.
    window.reset();
    EXPECT_TRUE(webhook.sawStop());
    EXPECT_TRUE(mail.calls().empty());
}

}  // namespace
}  // namespace zenvik
