#include "notify/notice_settings.h"

#include "platform/private_files.h"
#include "platform/replace_file.h"

#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

namespace zenvik {

namespace {

// One "key=value" line each; a value's backslashes, line feeds and
// carriage returns are written as \\, \n and \r.
std::string escaped(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescaped(const std::string& value) {
    std::string out;
    for (std::size_t k = 0; k < value.size(); ++k) {
        if (value[k] != '\\' || k + 1 == value.size()) {
            out += value[k];
            continue;
        }
        const char next = value[++k];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

// The number the value holds, when it is one and lies in [low, high].
std::optional<int> numberIn(const std::string& value, int low, int high) {
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size() || number < low || number > high)
        return std::nullopt;
    return number;
}

}  // namespace

std::filesystem::path noticeSettingsPath(const std::filesystem::path& programDirectory) {
    return programDirectory / "notice.ini";
}

// replaceFile writes "<name>.tmp" first.
const char* noticeSettingsTemporaryName() { return "notice.ini.tmp"; }

std::optional<NoticeSettings> loadNoticeSettings(const std::filesystem::path& file) {
    NoticeSettings settings;
    std::error_code error;
    if (!std::filesystem::exists(file, error) && !error) return settings;
    std::ifstream in(file, std::ios::binary);
    if (!in || std::filesystem::is_directory(file, error)) return std::nullopt;
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = unescaped(line.substr(equals + 1));
    }
    if (in.bad()) return std::nullopt;
    // A value that is missing or cannot be read keeps its default.
    const auto flag = [&](const char* key, bool& to) {
        if (const auto found = values.find(key); found != values.end()) to = found->second == "1";
    };
    const auto text = [&](const char* key, std::string& to) {
        if (const auto found = values.find(key); found != values.end()) to = found->second;
    };
    const auto number = [&](const char* key, int low, int high) -> std::optional<int> {
        const auto found = values.find(key);
        return found == values.end() ? std::nullopt : numberIn(found->second, low, high);
    };
    flag("webhook_on", settings.webhookOn);
    text("webhook_address", settings.webhookAddress);
    settings.webhookShape = static_cast<WebhookShape>(number("webhook_shape", 0, 1).value_or(0));
    flag("mail_on", settings.mailOn);
    text("mail_server", settings.mailServer);
    settings.mailPort = number("mail_port", 1, 65535).value_or(settings.mailPort);
    settings.mailSecurity = static_cast<MailSecurity>(number("mail_security", 0, 2).value_or(0));
    text("mail_user", settings.mailUser);
    text("mail_password", settings.mailPassword);
    text("mail_to", settings.mailTo);
    flag("every_delivery", settings.everyDelivery);
    return settings;
}

bool saveNoticeSettings(const std::filesystem::path& file, const NoticeSettings& settings) {
    std::ostringstream out;
    const auto line = [&](const char* key, const std::string& value) { out << key << '=' << escaped(value) << '\n'; };
    line("webhook_on", settings.webhookOn ? "1" : "0");
    line("webhook_address", settings.webhookAddress);
    line("webhook_shape", std::to_string(static_cast<int>(settings.webhookShape)));
    line("mail_on", settings.mailOn ? "1" : "0");
    line("mail_server", settings.mailServer);
    line("mail_port", std::to_string(settings.mailPort));
    line("mail_security", std::to_string(static_cast<int>(settings.mailSecurity)));
    line("mail_user", settings.mailUser);
    line("mail_password", settings.mailPassword);
    line("mail_to", settings.mailTo);
    line("every_delivery", settings.everyDelivery ? "1" : "0");
    return replaceFile(file, out.str(), private_files::kFileMode);
}

}  // namespace zenvik
