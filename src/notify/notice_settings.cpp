// TEMP notify stand-in: a plain "key=value" file, enough for the notice
// window's tests; the notify module's own file replaces it at the merge.
#include "notify/notice_settings.h"

#include "platform/private_files.h"
#include "platform/replace_file.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace zenvik {

std::filesystem::path noticeSettingsPath(const std::filesystem::path& programDirectory) {
    return programDirectory / "notice.ini";
}

// No file gives the defaults; a path that is not a regular file, or one that cannot be opened,
// gives nothing; any readable file gives settings, with missing keys falling back to defaults.
std::optional<NoticeSettings> loadNoticeSettings(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return NoticeSettings{};
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(in, line);) {
        const std::size_t equals = line.find('=');
        // Splits at the first '=', so a value may itself hold '='; a later line with the same key
        // wins, and lines without '=' are skipped.
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    NoticeSettings settings;
    settings.webhookOn = values["webhookOn"] == "1";
    settings.webhookAddress = values["webhookAddress"];
    settings.webhookShape = values["webhookShape"] == "1" ? WebhookShape::ContentText : WebhookShape::TextContent;
    settings.mailOn = values["mailOn"] == "1";
    settings.mailServer = values["mailServer"];
    // An absent port means 465, and a value atoi cannot read gives 0.
    settings.mailPort = values["mailPort"].empty() ? 465 : std::atoi(values["mailPort"].c_str());
    const std::string security = values["mailSecurity"];
    // Any value other than 1 or 2 means SMTPS.
    settings.mailSecurity = security == "1"   ? MailSecurity::StartTls
                            : security == "2" ? MailSecurity::Plain
                                              : MailSecurity::Smtps;
    settings.mailUser = values["mailUser"];
    settings.mailPassword = values["mailPassword"];
    settings.mailTo = values["mailTo"];
    settings.everyDelivery = values["everyDelivery"] == "1";
    return settings;
}

bool saveNoticeSettings(const std::filesystem::path& file, const NoticeSettings& settings) {
    std::ostringstream out;
    // Booleans print as 1 and 0 and enums as their numbers, which is what loadNoticeSettings
    // compares against.
    out << "webhookOn=" << settings.webhookOn << "\nwebhookAddress=" << settings.webhookAddress
        << "\nwebhookShape=" << static_cast<int>(settings.webhookShape) << "\nmailOn=" << settings.mailOn
        << "\nmailServer=" << settings.mailServer << "\nmailPort=" << settings.mailPort
        << "\nmailSecurity=" << static_cast<int>(settings.mailSecurity) << "\nmailUser=" << settings.mailUser
        << "\nmailPassword=" << settings.mailPassword << "\nmailTo=" << settings.mailTo
        << "\neveryDelivery=" << settings.everyDelivery << "\n";
    // The whole text goes to replaceFile at once, with the file mode from private_files.
    return replaceFile(file, out.str(), private_files::kFileMode);
}

}  // namespace zenvik
