// TEMP notify stand-in: no sending until the notify module's own file
// replaces this one at the merge.
#include "notify/notice_sending.h"

namespace zenvik {

SendResult sendWebhook(const NoticeSettings&, const std::string&, const std::atomic<bool>*, SendLimits) {
    return {SendResult::Outcome::Unreachable, 0, "sending is not built into this build"};
}

SendResult sendMail(const NoticeSettings&, const std::string&, const std::string&, const std::atomic<bool>*,
                    SendLimits) {
    return {SendResult::Outcome::Unreachable, 0, "sending is not built into this build"};
}

}  // namespace zenvik
