// The webhook's JSON: the two shapes bots take, with the text escaped, and
// a bot's answer read for its error code.
#include "notify/webhook_json.h"

#include <gtest/gtest.h>

namespace zenvik {
namespace {

TEST(WebhookJson, TheTextGoesInEitherShapeEscaped) {
    const std::string text = "库存不足：\"点卡\"\\剩 2 张\n请加卡\t\x01";
    const std::string escaped = R"(库存不足：\"点卡\"\\剩 2 张\n请加卡\t\u0001)";
    EXPECT_EQ(webhookBody(WebhookShape::TextContent, text),
              R"({"msgtype":"text","text":{"content":")" + escaped + "\"}}");
    EXPECT_EQ(webhookBody(WebhookShape::ContentText, text),
              R"({"msg_type":"text","content":{"text":")" + escaped + "\"}}");
}

TEST(WebhookJson, ABotsAnswerTellsWhetherItTookTheMessage) {
    struct Case {
        const char* body;
        bool accepted;
        long code;
        const char* words;
    };
    // A refusal needs a nonzero number under errcode or code. Its words come from errmsg or msg,
    // with escaped quotes read back. A body that is not JSON, an empty body, or an errcode that is
    // no number all count as accepted with code 0.
    const Case cases[] = {
        {R"({"errcode":0,"errmsg":"ok"})", true, 0, ""},
        {R"({"errcode": 93000, "errmsg": "invalid webhook url"})", false, 93000, "invalid webhook url"},
        {R"({"code":19024,"msg":"Key Words Not Found","data":{}})", false, 19024, "Key Words Not Found"},
        {R"({"StatusCode":0,"code":0,"msg":"success"})", true, 0, ""},
        {R"({"errcode":-1,"errmsg":"system \"busy\""})", false, -1, "system \"busy\""},
        {"ok", true, 0, ""},
        {"", true, 0, ""},
        {R"({"errcode":"x"})", true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const BotAnswer answer = readBotAnswer(c.body);
        EXPECT_EQ(answer.accepted, c.accepted);
        EXPECT_EQ(answer.code, c.code);
        EXPECT_EQ(answer.words, c.words);
    }
}

}  // namespace
}  // namespace zenvik
