#pragma once
// The remote notices' words: the tray notice's title as the subject and its
// message as the text, each saying what it concerns and what to do, and
// the summary of notices held back.

#include "delivery/notifications.h"
#include "notify/notice_limit.h"

#include <string>
#include <utility>

namespace zenvik {

// Conditions that stop deliveries count apart from the rest.
NoticeWeight noticeWeight(TrayNotice::Kind kind);
// The subject and the text, UTF-8.
std::pair<std::string, std::string> remoteNoticeWords(const TrayNotice& notice);
std::pair<std::string, std::string> heldBackNoticeWords(int count);

}  // namespace zenvik
