#pragma once
// What the seller typed into "通知设置", checked before it is saved or tried:
// each channel that is on needs what it sends with, and nothing that would
// hand a secret to a stranger on the way.

#include "notify/notice_settings.h"

#include <QString>

namespace zenvik {

// The first problem of the channels that are on, in the seller's words; the
// empty text when there is none. Channels that are off are not checked.
QString noticeSettingsProblem(const NoticeSettings& settings);

// Whether a webhook address may be used: https:// to any host, or http://
// to this machine only (a relay or a test server on it).
bool acceptableWebhookAddress(const QString& address);

}  // namespace zenvik
