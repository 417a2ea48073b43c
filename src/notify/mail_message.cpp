/*
 * Builds a complete plain-text mail for SMTP: Date, From, To, an RFC 2047 encoded subject, a
 * Message-ID, and MIME headers declaring a base64 UTF-8 body. base64 encodes both the subject and
 * the body, and mailMessage then breaks the body's single base64 line into lines of 76 characters,
 * with CR LF line ends throughout.
 */
#include "notify/mail_message.h"

#include <cstdio>
#include <ctime>
#include <random>

namespace zenvik {

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each started group of three bytes; 5 bytes reserve (5+2)/3*4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t k = 0; k < bytes.size(); k += 3) {
        const std::size_t left = bytes.size() - k;
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])) << 16;
        if (left > 1) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k + 1])) << 8;
        if (left > 2) group |= static_cast<unsigned char>(bytes[k + 2]);
        out += kDigits[(group >> 18) & 63];
        out += kDigits[(group >> 12) & 63];
        // Example: the single byte 'M' (0x4D) makes group 0x4D0000, digits 19 and 16, so the
        // output is "TQ==".
        out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
        out += left > 2 ? kDigits[group & 63] : '=';
    }
    return out;
}

std::string mailMessage(std::string_view from, std::string_view to, std::string_view subject, std::string_view text,
                        std::int64_t at) {
    const std::time_t seconds = static_cast<std::time_t>(at);
    std::tm utc{};
    // gmtime_r fills utc in UTC, whatever the local time zone.
    gmtime_r(&seconds, &utc);
    // English names whatever the locale, as mail wants them.
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char date[64];
    std::snprintf(date, sizeof date, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[utc.tm_wday], utc.tm_mday,
                  kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::random_device random;
    // Joining the time with a random number keeps the ids of two mails sent in the same second
    // apart.
    const std::string id = std::to_string(at) + "." + std::to_string(random()) + "@zenvik";

    std::string message;
    message += "Date: " + std::string(date) + "\r\n";
    message += "From: <" + std::string(from) + ">\r\n";
    message += "To: <" + std::string(to) + ">\r\n";
    message += "Subject: =?UTF-8?B?" + base64(subject) + "?=\r\n";
    message += "Message-ID: <" + id + ">\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/plain; charset=UTF-8\r\n";
    message += "Content-Transfer-Encoding: base64\r\n\r\n";
    const std::string body = base64(text);
    // 76 is the longest base64 body line MIME allows; a 100-character body becomes one line of 76
    // and one of 24.
    for (std::size_t k = 0; k < body.size(); k += 76) message += body.substr(k, 76) + "\r\n";
    return message;
}

}  // namespace zenvik
