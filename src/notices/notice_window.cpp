/*
 * A non-modal window that fills its controls from notice.ini, reads them back into NoticeSettings,
 * checks them, and then saves or tests them. Saving runs noticeSettingsProblem, asks before
 * replacing an unreadable file, then calls saveNoticeSettings and onSaved. Testing starts one
 * worker thread that calls the injected senders in turn, webhook before mail, and posts each
 * result back to the window's thread as a queued call; testEnded is posted last and gives the
 * button back. stop_ is the one value the worker and the window both change; closing or destroying
 * the window sets it, and the destructor joins the worker.
 */
#include "notices/notice_window.h"

#include "log/log.h"
#include "notices/notice_settings_check.h"
#include "qt/fixed_layout.h"
#include "qt/integer_edit.h"
#include "qt/qt_text.h"
#include "qt/tool_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <iterator>

namespace zenvik {

namespace {

// The client area; every control below sits at a fixed pixel rectangle inside it or inside its
// group box.
constexpr int kClientWidth = 480;
constexpr int kClientHeight = 512;
// The edit boxes of both channels start at this x inside their frames.
constexpr int kFieldX = 92;

// The usual port of each way of reaching the mail server, in the order of
// the drop-down (MailSecurity).
constexpr int kUsualPorts[] = {465, 587, 25};

// A label parented to the given widget, named and positioned through place like every other
// control.
QLabel* caption(const QString& text, const QString& name, const QRect& geometry, QWidget& parent) {
    return place(new QLabel(text, &parent), name, geometry);
}

// Fixed English words for the log, kept apart from the Chinese sentences the seller sees; unknown
// covers a value outside the enumerators.
const char* logName(SendResult::Outcome outcome) {
    switch (outcome) {
    case SendResult::Outcome::Delivered: return "delivered";
    case SendResult::Outcome::NotConfigured: return "not configured";
    case SendResult::Outcome::Unreachable: return "unreachable";
    case SendResult::Outcome::TimedOut: return "timed out";
    case SendResult::Outcome::Refused: return "refused";
    case SendResult::Outcome::Stopped: return "stopped";
    }
    return "unknown";
}

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Trims spaces and line ends at both ends before the text becomes UTF-8 bytes.
std::string trimmedUtf8(const QLineEdit& edit) { return edit.text().trimmed().toStdString(); }

}  // namespace

// buildControls must come before reload, because reload fills the controls that buildControls
// creates.
NoticeWindow::NoticeWindow(const std::filesystem::path& programDirectory, Dialogs& dialogs, NoticeTestSenders senders,
                           QWidget* parent)
    : QWidget(parent, Qt::Window),
      file_(noticeSettingsPath(programDirectory)),
      dialogs_(dialogs),
      senders_(std::move(senders)) {
    setUpToolWindow(*this, QStringLiteral("NoticeWindow"), QStringLiteral("通知设置"), {kClientWidth, kClientHeight});
    buildControls();
    reload();
}

// Setting the flag first makes a running sender end early instead of waiting out its time-outs;
// the join is needed because destroying a joinable std::thread ends the program, and because the
// worker uses senders_ and stop_.
NoticeWindow::~NoticeWindow() {
    stopTest();
    if (worker_.joinable()) worker_.join();
}

void NoticeWindow::buildControls() {
    // Coordinates of each control are relative to its group box; the webhook frame covers y 6 to
    // 116 and the mail frame starts at 122.
    auto* webhook = place(new QGroupBox(this), QStringLiteral("WebhookGroup"), {8, 6, 464, 110});
    webhookOn_ =
        place(new QCheckBox(QStringLiteral("群机器人通知"), webhook), QStringLiteral("WebhookOn"), {12, 10, 200, 20});
    caption(QStringLiteral("机器人地址"), QStringLiteral("WebhookAddressLabel"), {12, 42, 76, 20}, *webhook);
    webhookAddress_ = place(new QLineEdit(webhook), QStringLiteral("WebhookAddress"), {kFieldX, 40, 360, 24});
    // A secret: anyone who has it may post to the seller's group. It shows
    // while the seller types or pastes it, and masked otherwise.
    webhookAddress_->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    webhookAddress_->setPlaceholderText(QStringLiteral("https://…（群机器人的 Webhook 地址）"));
    caption(QStringLiteral("消息格式"), QStringLiteral("WebhookShapeLabel"), {12, 74, 76, 20}, *webhook);
    webhookShape_ = place(new QComboBox(webhook), QStringLiteral("WebhookShape"), {kFieldX, 72, 220, 24});
    // Items go in WebhookShape's enumerator order, since fill and typedSettings cast directly
    // between combo index and enum value.
    webhookShape_->addItem(QStringLiteral("企业群机器人（msgtype）"));   // WebhookShape::TextContent
    webhookShape_->addItem(QStringLiteral("办公群机器人（msg_type）"));  // WebhookShape::ContentText
    webhookShape_->setToolTip(QStringLiteral("机器人收不到测试通知时，换另一种格式再试"));

    auto* mail = place(new QGroupBox(this), QStringLiteral("MailGroup"), {8, 122, 464, 236});
    mailOn_ = place(new QCheckBox(QStringLiteral("邮件通知"), mail), QStringLiteral("MailOn"), {12, 10, 200, 20});
    caption(QStringLiteral("服务器"), QStringLiteral("MailServerLabel"), {12, 42, 76, 20}, *mail);
    mailServer_ = place(new QLineEdit(mail), QStringLiteral("MailServer"), {kFieldX, 40, 220, 24});
    mailServer_->setPlaceholderText(QStringLiteral("smtp.example.com"));
    caption(QStringLiteral("端口"), QStringLiteral("MailPortLabel"), {324, 42, 36, 20}, *mail);
    // An empty box is read back as port 0 by typedSettings, and a saved 0 is shown empty by fill.
    mailPort_ = place(new IntegerEdit(0, 65535, mail), QStringLiteral("MailPort"), {364, 40, 88, 24});
    caption(QStringLiteral("加密方式"), QStringLiteral("MailSecurityLabel"), {12, 74, 76, 20}, *mail);
    mailSecurity_ = place(new QComboBox(mail), QStringLiteral("MailSecurity"), {kFieldX, 72, 220, 24});
    // Same order rule as the webhook shapes, and kUsualPorts is indexed by this same position.
    mailSecurity_->addItem(QStringLiteral("SMTPS"));                     // MailSecurity::Smtps
    mailSecurity_->addItem(QStringLiteral("STARTTLS"));                  // MailSecurity::StartTls
    mailSecurity_->addItem(QStringLiteral("不加密（仅限本机或内网）"));  // MailSecurity::Plain
    caption(QStringLiteral("用户名"), QStringLiteral("MailUserLabel"), {12, 106, 76, 20}, *mail);
    mailUser_ = place(new QLineEdit(mail), QStringLiteral("MailUser"), {kFieldX, 104, 360, 24});
    mailUser_->setPlaceholderText(QStringLiteral("发件邮箱地址"));
    caption(QStringLiteral("密码"), QStringLiteral("MailPasswordLabel"), {12, 138, 76, 20}, *mail);
    mailPassword_ = place(new QLineEdit(mail), QStringLiteral("MailPassword"), {kFieldX, 136, 360, 24});
    mailPassword_->setEchoMode(QLineEdit::Password);
    mailPassword_->setPlaceholderText(QStringLiteral("邮箱的密码或授权码"));
    caption(QStringLiteral("收件人"), QStringLiteral("MailToLabel"), {12, 170, 76, 20}, *mail);
    mailTo_ = place(new QLineEdit(mail), QStringLiteral("MailTo"), {kFieldX, 168, 360, 24});
    mailTo_->setPlaceholderText(QStringLiteral("接收通知的邮箱地址"));
    caption(QStringLiteral("不加密只适用于本机或内网的邮件中转，不能填写密码。"), QStringLiteral("MailSecurityHint"),
            {kFieldX, 200, 360, 20}, *mail);

    everyDelivery_ = place(new QCheckBox(QStringLiteral("每笔发货也通知"), this), QStringLiteral("EveryDelivery"),
                           {20, 366, 200, 20});
    testButton_ = button(QStringLiteral("发送测试通知"), QStringLiteral("TestButton"), {8, 394, 120, 32}, *this);
    auto* saveButton = button(QStringLiteral("保存"), QStringLiteral("SaveButton"), {392, 394, 80, 32}, *this);
    resultLabel_ = place(new QLabel(this), QStringLiteral("ResultLabel"), {10, 432, 460, 76});
    resultLabel_->setWordWrap(true);
    resultLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // A port left at the usual one of the old choice follows the new one.
    connect(mailSecurity_, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QString port = mailPort_->text().trimmed();
        // Example: switching from SMTPS to STARTTLS with the port at 465 or empty sets it to 587;
        // a port of one's own, such as 2525, is not in kUsualPorts and stays.
        const bool usual = port.isEmpty() || std::find(std::begin(kUsualPorts), std::end(kUsualPorts), port.toInt()) !=
                                                 std::end(kUsualPorts);
        // The index is -1 when the combo has no current item; the bounds check keeps kUsualPorts
        // from being read outside its three entries.
        if (usual && index >= 0 && index < static_cast<int>(std::size(kUsualPorts)))
            mailPort_->setText(QString::number(kUsualPorts[index]));
    });
    connect(testButton_, &QPushButton::clicked, this, &NoticeWindow::sendTest);
    connect(saveButton, &QPushButton::clicked, this, &NoticeWindow::save);
}

// fileUnreadable_ is set only when loadNoticeSettings gives nothing; a missing file loads as
// defaults and counts as readable.
void NoticeWindow::reload() {
    const std::optional<NoticeSettings> saved = loadNoticeSettings(file_);
    fileUnreadable_ = !saved;
    fill(saved.value_or(NoticeSettings{}));
    // A running test keeps its progress lines in the label rather than having them wiped.
    if (!testing_) resultLabel_->clear();
    if (!saved) {
        log::warning("the notice settings file cannot be read; the notice window shows the defaults");
        tell(QStringLiteral("通知设置文件 notice.ini 无法读取，窗口里显示的是默认设置。保存时会先问您是否替换它。"));
    }
}

void NoticeWindow::fill(const NoticeSettings& settings) {
    webhookOn_->setChecked(settings.webhookOn);
    webhookAddress_->setText(fromUtf8(settings.webhookAddress));
    webhookShape_->setCurrentIndex(static_cast<int>(settings.webhookShape));
    mailOn_->setChecked(settings.mailOn);
    mailServer_->setText(fromUtf8(settings.mailServer));
    {
        // The port as saved, not the usual one of the saved choice.
        const QSignalBlocker quiet(mailSecurity_);
        mailSecurity_->setCurrentIndex(static_cast<int>(settings.mailSecurity));
    }
    // Port 0 shows as an empty box, which typedSettings reads back as 0.
    mailPort_->setText(settings.mailPort == 0 ? QString() : QString::number(settings.mailPort));
    mailUser_->setText(fromUtf8(settings.mailUser));
    mailPassword_->setText(fromUtf8(settings.mailPassword));
    mailTo_->setText(fromUtf8(settings.mailTo));
    everyDelivery_->setChecked(settings.everyDelivery);
}

// Pasted addresses often bring spaces or a line end along; a password is
// taken as typed.
NoticeSettings NoticeWindow::typedSettings() const {
    NoticeSettings settings;
    settings.webhookOn = webhookOn_->isChecked();
    settings.webhookAddress = trimmedUtf8(*webhookAddress_);
    // The cast relies on the combo items having been added in enumerator order.
    settings.webhookShape = static_cast<WebhookShape>(webhookShape_->currentIndex());
    settings.mailOn = mailOn_->isChecked();
    settings.mailServer = trimmedUtf8(*mailServer_);
    bool number = false;
    // A box that is empty or not a number gives port 0; for example " 587 " becomes 587 after
    // trimming, while "" becomes 0.
    const int port = mailPort_->text().trimmed().toInt(&number);
    settings.mailPort = number ? port : 0;
    settings.mailSecurity = static_cast<MailSecurity>(mailSecurity_->currentIndex());
    settings.mailUser = trimmedUtf8(*mailUser_);
    settings.mailPassword = mailPassword_->text().toStdString();
    settings.mailTo = trimmedUtf8(*mailTo_);
    settings.everyDelivery = everyDelivery_->isChecked();
    return settings;
}

void NoticeWindow::save() {
    const NoticeSettings settings = typedSettings();
    if (const QString problem = noticeSettingsProblem(settings); !problem.isEmpty()) {
        tell(problem);
        return;
    }
    // The check comes before the question, so the seller is not asked about replacing the file for
    // settings that would be refused anyway.
    if (fileUnreadable_ && !dialogs_.askYesNo(toNarrowLossy(QStringLiteral(
                               "通知设置文件 notice.ini 无法读取。保存会用窗口里的设置替换它，要保存吗？")))) {
        return;
    }
    // fileUnreadable_ is cleared only after a successful write, so a failed write asks again the
    // next time.
    if (!saveNoticeSettings(file_, settings)) {
        log::error("the notice settings could not be saved");
        tell(QStringLiteral("通知设置没有保存：notice.ini 写不进程序目录，请检查程序目录是否可以写入。"));
        return;
    }
    fileUnreadable_ = false;
    // The log records only which switches are on, never an address, user or password.
    log::info(std::string("notice settings saved: webhook ") + (settings.webhookOn ? "on" : "off") + ", mail " +
              (settings.mailOn ? "on" : "off") + ", every delivery " + (settings.everyDelivery ? "on" : "off"));
    // While a test runs the label holds its lines, so the saved message is not put there.
    if (!testing_) resultLabel_->setText(QStringLiteral("通知设置已保存。"));
    // onSaved_ gets the settings only once they have reached the file.
    if (onSaved_) onSaved_(settings);
}

// The test uses what is typed now, even unsaved, and checks it the same way saving does.
void NoticeWindow::sendTest() {
    // A second click while a test runs does nothing; the button is disabled as well.
    if (testing_) return;
    const NoticeSettings settings = typedSettings();
    if (!settings.webhookOn && !settings.mailOn) {
        tell(QStringLiteral("请先勾选要测试的通知方式：“群机器人通知”或“邮件通知”。"));
        return;
    }
    if (const QString problem = noticeSettingsProblem(settings); !problem.isEmpty()) {
        tell(problem);
        return;
    }
    // The last test's worker has ended: testEnded came after its last step.
    if (worker_.joinable()) worker_.join();
    // Reset only once no worker runs, so a stop left over from closing the window does not end the
    // new test at once.
    stop_ = false;
    testing_ = true;
    testButton_->setEnabled(false);
    setCursor(Qt::BusyCursor);
    // A line is kept only for a ticked channel; showTestLines skips the empty one.
    webhookLine_ = settings.webhookOn ? testRunningSentence(NoticeChannel::Webhook) : QString();
    mailLine_ = settings.mailOn ? testRunningSentence(NoticeChannel::Mail) : QString();
    showTestLines();
    log::info(std::string("notice test started: webhook ") + (settings.webhookOn ? "on" : "off") + ", mail " +
              (settings.mailOn ? "on" : "off"));

    // Each result is handed to the window thread as it comes; the window
    // outlives the worker (its destructor joins it), and results still
    // queued then go with the window.
    worker_ = std::thread([this, settings] {
        // The worker sends its own copy of settings, so edits made in the window during the test
        // do not change what is sent.
        if (settings.webhookOn) {
            const SendResult result = senders_.webhook(settings, testWebhookText(), &stop_);
            // Widgets are touched only inside the queued call, on the window's thread; result is
            // copied into the lambda because the worker's local ends with this block.
            QMetaObject::invokeMethod(
                this, [this, result] { showTestResult(NoticeChannel::Webhook, result); }, Qt::QueuedConnection);
        }
        if (settings.mailOn) {
            // A test stopped during the webhook's sending does not try the mail.
            const SendResult result = stop_ ? SendResult{SendResult::Outcome::Stopped, 0, {}}
                                            : senders_.mail(settings, testMailSubject(), testMailText(), &stop_);
            QMetaObject::invokeMethod(
                this, [this, result] { showTestResult(NoticeChannel::Mail, result); }, Qt::QueuedConnection);
        }
        // Queued calls to one object run in the order they were posted, so the button comes back
        // only after every result line is shown.
        QMetaObject::invokeMethod(
            this, [this] { testEnded(); }, Qt::QueuedConnection);
    });
}

// Logs the outcome and the reply's detail, then replaces that channel's running line with its
// result sentence.
void NoticeWindow::showTestResult(NoticeChannel channel, const SendResult& result) {
    const bool webhook = channel == NoticeChannel::Webhook;
    log::info(std::string("notice test through the ") + (webhook ? "webhook" : "mail") + ": " +
              logName(result.outcome) + (result.detail.empty() ? "" : " (" + result.detail + ")"));
    (webhook ? webhookLine_ : mailLine_) = testResultSentence(channel, result);
    showTestLines();
}

// A line for each channel tested, the webhook's first.
void NoticeWindow::showTestLines() {
    QStringList lines;
    // Fixed order: the webhook's line always comes before the mail's.
    for (const QString& line : {webhookLine_, mailLine_}) {
        if (!line.isEmpty()) lines << line;
    }
    resultLabel_->setText(lines.join(u'\n'));
}

void NoticeWindow::testEnded() {
    testing_ = false;
    testButton_->setEnabled(true);
    unsetCursor();
}

// Only sets the flag; the worker sees it inside the senders and before trying the mail, and
// testEnded still arrives later.
void NoticeWindow::stopTest() { stop_ = true; }

// Closing stops the test but keeps the worker until the window is destroyed; testEnded still
// arrives and gives back the button.
void NoticeWindow::closeEvent(QCloseEvent* event) {
    stopTest();
    QWidget::closeEvent(event);
}

// Every problem or warning for the seller goes through the dialogs object's inform.
void NoticeWindow::tell(const QString& message) { dialogs_.inform(toNarrowLossy(message)); }

}  // namespace zenvik
