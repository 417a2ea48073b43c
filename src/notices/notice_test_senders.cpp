/*
 * Wraps the notify module's sendWebhook and sendMail in the two callbacks the test button calls,
 * leaving each sender's limits at their defaults.
 */
#include "notices/notice_test_senders.h"

namespace zenvik {

NoticeTestSenders curlNoticeSenders() {
    return {
        [](const NoticeSettings& settings, const std::string& text, const std::atomic<bool>* stop) {
            return sendWebhook(settings, text, stop);
        },
        [](const NoticeSettings& settings, const std::string& subject, const std::string& text,
           const std::atomic<bool>* stop) { return sendMail(settings, subject, text, stop); },
    };
}

}  // namespace zenvik
