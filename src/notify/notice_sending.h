#pragma once
// Sending one notice through one channel, with libcurl, on the calling
// thread: a webhook POST of JSON, or a mail through SMTP. Each has its own
// time-outs and follows no redirect; a set stop flag ends it at once. Meant
// for a worker thread, never the user-interface thread.

#include "notify/notice_settings.h"

#include <atomic>
#include <string>

namespace zenvik {

// What one sending came to; the window words each.
struct SendResult {
    enum class Outcome {
        Delivered,      // the bot took it (its answer says so), or the mail server accepted the mail
        NotConfigured,  // the channel lacks an address, a server or a recipient
        Unreachable,    // no connection: an unknown host, a refused or failed connection, a TLS failure
        TimedOut,       // connected, but no whole answer in time
        Refused,        // the bot or the mail server answered no (its words in `detail`)
        Stopped,        // the stop flag was set
    };
    Outcome outcome = Outcome::NotConfigured;
    int status = 0;      // the HTTP status, or the mail server's last reply code; 0 without one
    std::string detail;  // the bot's or mail server's own words, or libcurl's; never a secret
    explicit operator bool() const { return outcome == Outcome::Delivered; }
};

// Time-outs of one sending.
struct SendLimits {
    long connectSeconds = 10;
    long totalSeconds = 30;
};

// Posts the text to the webhook in the shape the settings pick. A bot
// answers 200 also when it refuses: its body's "errcode" or "code", when
// present and not 0, makes it Refused, with its "errmsg" or "msg".
SendResult sendWebhook(const NoticeSettings& settings, const std::string& text, const std::atomic<bool>* stop,
                       SendLimits limits = {});

// Mails the text to the recipient, subject "Zenvik：" followed by `subject`,
// as UTF-8.
SendResult sendMail(const NoticeSettings& settings, const std::string& subject, const std::string& text,
                    const std::atomic<bool>* stop, SendLimits limits = {});

}  // namespace zenvik
