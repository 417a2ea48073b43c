#pragma once
// Remote notices: what reaches the seller away from the desk, through a
// group bot's webhook and through e-mail. The seller's choices are kept in
// "notice.ini" in the program directory, beside server.ini, readable by its
// owner only and written whole. The webhook address and the mail password
// are secrets: they never go into the log.

#include <filesystem>
#include <optional>
#include <string>

namespace zenvik {

// The JSON a bot takes: {"msgtype":"text","text":{"content":"…"}}
// (TextContent) or {"msg_type":"text","content":{"text":"…"}} (ContentText).
enum class WebhookShape { TextContent = 0, ContentText = 1 };

// How the mail server is reached: TLS from the start (SMTPS, port 465 as a
// rule), STARTTLS on a plain connection (port 587), or without encryption
// (for a relay on the same machine or network only).
enum class MailSecurity { Smtps = 0, StartTls = 1, Plain = 2 };

// Every text is UTF-8.
struct NoticeSettings {
    bool webhookOn = false;
    std::string webhookAddress;
    WebhookShape webhookShape = WebhookShape::TextContent;

    bool mailOn = false;
    std::string mailServer;  // a host name or address
    int mailPort = 465;
    MailSecurity mailSecurity = MailSecurity::Smtps;
    std::string mailUser;  // also the sender's address; empty: no sign-in, sent from the recipient's address
    std::string mailPassword;
    std::string mailTo;  // the recipient

    bool everyDelivery = false;  // "每笔发货也通知": each delivered order too

    bool operator==(const NoticeSettings&) const = default;
};

// "notice.ini" in the program directory (a UTF-8 path).
std::filesystem::path noticeSettingsPath(const std::filesystem::path& programDirectory);
// The file a save writes first, which a crash may leave beside it.
const char* noticeSettingsTemporaryName();

// The settings the file holds; the defaults (every channel off) when there
// is no file; nothing when it is there but cannot be read.
std::optional<NoticeSettings> loadNoticeSettings(const std::filesystem::path& file);

// Writes the settings whole (the old file or the new one after a crash,
// never a part), readable by the owner only; false when that failed.
bool saveNoticeSettings(const std::filesystem::path& file, const NoticeSettings& settings);

}  // namespace zenvik
