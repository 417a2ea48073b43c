#pragma once
// How "发送测试通知" sends through each channel, on a worker thread: the
// notify module's senders in the program, fakes in the tests.

#include "notify/notice_sending.h"

#include <atomic>
#include <functional>
#include <string>

namespace zenvik {

struct NoticeTestSenders {
    std::function<SendResult(const NoticeSettings& settings, const std::string& text, const std::atomic<bool>* stop)>
        webhook;
    std::function<SendResult(const NoticeSettings& settings, const std::string& subject, const std::string& text,
                             const std::atomic<bool>* stop)>
        mail;
};

// sendWebhook and sendMail, with their usual time-outs.
NoticeTestSenders curlNoticeSenders();

}  // namespace zenvik
