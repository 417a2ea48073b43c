#pragma once
// What "发送测试通知" sends, and what the window says of each channel's
// outcome, in a seller's words.

#include "notify/notice_sending.h"

#include <QString>
#include <string>

namespace zenvik {

enum class NoticeChannel { Webhook, Mail };

// The test notice: the webhook's text, and the mail's subject and text.
std::string testWebhookText();
std::string testMailSubject();
std::string testMailText();

// One sentence on how the test through the channel went, naming the
// channel; a refusal quotes the bot's or server's own words.
QString testResultSentence(NoticeChannel channel, const SendResult& result);
// While the test through the channel runs.
QString testRunningSentence(NoticeChannel channel);

}  // namespace zenvik
