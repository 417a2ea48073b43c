/*
 * Checks notice settings and returns the first problem as a message for the seller; the empty text
 * means there is none. The webhook is checked only when it is on, and a webhook problem is
 * returned before mail is looked at. Mail is checked only when it is on, field by field in a fixed
 * order.
 */
#include "notices/notice_settings_check.h"

#include <QUrl>

namespace zenvik {

namespace {

// Compared as text: QUrl gives an IPv6 host without brackets, so ::1 matches, but other spellings
// of this machine do not.
bool isThisMachine(const QString& host) {
    return host == QStringLiteral("127.0.0.1") || host == QStringLiteral("::1") ||
           host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
}

// A plain address with one "@" between a name and a domain, no spaces.
bool looksLikeMailAddress(const QString& address) {
    // at > 0 needs a name, equal first and last positions allow only one "@", and the size test
    // needs a domain: "a@b" passes, while "@b", "a@" and "a@@b" fail.
    const qsizetype at = address.indexOf(u'@');
    return at > 0 && at == address.lastIndexOf(u'@') && at < address.size() - 1 && !address.contains(u' ');
}

QString webhookProblem(const NoticeSettings& settings) {
    const QString address = QString::fromStdString(settings.webhookAddress);
    if (address.isEmpty()) return QStringLiteral("请填写群机器人的地址（在群里添加机器人后复制它的 Webhook 地址）。");
    if (!acceptableWebhookAddress(address))
        return QStringLiteral("群机器人的地址应以 https:// 开头，请复制完整的 Webhook 地址。");
    return {};
}

QString mailProblem(const NoticeSettings& settings) {
    if (settings.mailServer.empty()) return QStringLiteral("请填写邮件服务器（SMTP 服务器）的地址。");
    if (settings.mailPort < 1 || settings.mailPort > 65535)
        return QStringLiteral("邮件服务器的端口应为 1 到 65535 之间的数字（SMTPS 通常为 465，STARTTLS 通常为 587）。");
    if (settings.mailTo.empty()) return QStringLiteral("请填写收件人的邮箱地址。");
    if (!looksLikeMailAddress(QString::fromStdString(settings.mailTo)))
        return QStringLiteral("收件人的邮箱地址不对，应像 name@example.com 这样。");
    if (!settings.mailPassword.empty() && settings.mailUser.empty())
        return QStringLiteral("填写了密码，也请填写用户名（通常是发件邮箱地址）。");
    // Without encryption the password would cross the network as it is.
    if (settings.mailSecurity == MailSecurity::Plain && !settings.mailPassword.empty())
        return QStringLiteral("不加密时密码会以明文发出：请选择 SMTPS 或 STARTTLS，或者清空用户名和密码。");
    return {};
}

}  // namespace

bool acceptableWebhookAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("https") || (scheme == QStringLiteral("http") && isThisMachine(url.host()));
}

QString noticeSettingsProblem(const NoticeSettings& settings) {
    if (settings.webhookOn) {
        if (QString problem = webhookProblem(settings); !problem.isEmpty()) return problem;
    }
    if (settings.mailOn) return mailProblem(settings);
    return {};
}

}  // namespace zenvik
