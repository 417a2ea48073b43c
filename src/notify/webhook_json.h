#pragma once
// The JSON of a group bot's webhook: the text message it takes, and what
// its answer says. A bot answers 200 also when it refuses a message; its
// body then holds an error code other than 0 ("errcode" or "code") and
// words for it ("errmsg" or "msg").

#include "notify/notice_settings.h"

#include <string>
#include <string_view>

namespace zenvik {

// {"msgtype":"text","text":{"content":"…"}} or
// {"msg_type":"text","content":{"text":"…"}}, the text escaped.
std::string webhookBody(WebhookShape shape, std::string_view text);

struct BotAnswer {
    bool accepted = true;  // no error code, or 0
    long code = 0;
    std::string words;  // the bot's message, when it gave one
};

// What a 2xx answer's body says; a body that is no JSON object with an
// error code says nothing against the message.
BotAnswer readBotAnswer(std::string_view body);

}  // namespace zenvik
