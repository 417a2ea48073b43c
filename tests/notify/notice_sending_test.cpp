// Sending one notice through libcurl: to a bot's webhook and to a mail
// server on 127.0.0.1, the way each answers yes, no, or not at all.
#include "notify/notice_sending.h"

#include "fake_smtp_server.h"
#include "fake_webhook_server.h"
#include "loopback_socket.h"

#include <gtest/gtest.h>

#include <thread>

namespace zenvik {
namespace {

using Outcome = SendResult::Outcome;

NoticeSettings webhookTo(const std::string& address, WebhookShape shape = WebhookShape::TextContent) {
    NoticeSettings settings;
    settings.webhookOn = true;
    settings.webhookAddress = address;
    settings.webhookShape = shape;
    return settings;
}

// One fake bot takes both sendings, so bodies() lists them in the order they were sent. Each shape
// must come back Delivered with status 200 and arrive in its own JSON layout.
TEST(WebhookSending, EachShapeArrivesAsTheBotTakesIt) {
    test::FakeWebhookServer bot;
    for (const WebhookShape shape : {WebhookShape::TextContent, WebhookShape::ContentText}) {
        const SendResult sent = sendWebhook(webhookTo(bot.address(), shape), "店铺已退出登录", nullptr);
        EXPECT_EQ(sent.outcome, Outcome::Delivered) << sent.detail;
        EXPECT_EQ(sent.status, 200);
    }
    // The two layouts differ in key names and nesting: msgtype with text.content, and msg_type
    // with content.text. The non-ASCII subject arrives in the body unescaped.
    EXPECT_EQ(bot.bodies(), (std::vector<std::string>{R"({"msgtype":"text","text":{"content":"店铺已退出登录"}})",
                                                      R"({"msg_type":"text","content":{"text":"店铺已退出登录"}})"}));
}

TEST(WebhookSending, ARefusalIsReadFromTheAnswer) {
    // status and body are what the fake bot answers with. shownStatus and detail are what the
    // SendResult must report.
    struct Case {
        const char* name;
        int status;
        const char* body;
        int shownStatus;
        const char* detail;
    };
    // A 200 answer still counts as Refused when its body carries a nonzero code; the detail joins
    // the code and the message with a space, so 93000 and "invalid webhook url" give "93000
    // invalid webhook url". With an error status, the body itself becomes the detail.
    const Case cases[] = {
        {"the bot refuses with 200", 200, R"({"errcode":93000,"errmsg":"invalid webhook url"})", 200,
         "93000 invalid webhook url"},
        {"the other bot refuses with 200", 200, R"({"code":19021,"msg":"sign match fail"})", 200,
         "19021 sign match fail"},
        {"an error status", 404, "not found", 404, "not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh bot for each case, so one case's scripted answer cannot carry over to the next.
        test::FakeWebhookServer bot;
        bot.answer(c.status, c.body);
        const SendResult sent = sendWebhook(webhookTo(bot.address()), "x", nullptr);
        EXPECT_EQ(sent.outcome, Outcome::Refused);
        EXPECT_EQ(sent.status, c.shownStatus);
        EXPECT_EQ(sent.detail, c.detail);
    }
}

TEST(WebhookSending, NoConnectionNoAnswerAndTheStopFlagAreToldApart) {
    // Default settings leave the webhook off, which gives NotConfigured rather than any network
    // outcome.
    EXPECT_EQ(sendWebhook(NoticeSettings{}, "x", nullptr).outcome, Outcome::NotConfigured);
    // A port nobody listens on and an ftp address both come out as Unreachable, kept apart from a
    // refusal.
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(test::closedLoopbackPort()) + "/send";
    EXPECT_EQ(sendWebhook(webhookTo(nowhere), "x", nullptr).outcome, Outcome::Unreachable);
    EXPECT_EQ(sendWebhook(webhookTo("ftp://127.0.0.1/send"), "x", nullptr).outcome, Outcome::Unreachable);

    test::FakeWebhookServer bot;
    bot.hang(true);
    // The bot takes the connection but never answers, so with the short limits {1, 1} the outcome
    // is TimedOut, not Unreachable.
    EXPECT_EQ(sendWebhook(webhookTo(bot.address()), "x", nullptr, {1, 1}).outcome, Outcome::TimedOut);
    // The flag ends a sending long before its time-out.
    std::atomic<bool> stop{false};
    // The thread raises the flag after 200 ms, while limits of {10, 600} would otherwise let the
    // sending wait far longer.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    EXPECT_EQ(sendWebhook(webhookTo(bot.address()), "x", &stop, {10, 600}).outcome, Outcome::Stopped);
    // The thread must be joined before the std::thread is destroyed, or std::terminate is called;
    // joining here also keeps stop alive while the thread writes to it.
    stopper.join();
}

// Only the mail channel is on. Security defaults to Plain so the sending can speak to the fake
// server, and mailUser doubles as the sender address.
NoticeSettings mailTo(int port, MailSecurity security = MailSecurity::Plain) {
    NoticeSettings settings;
    settings.mailOn = true;
    settings.mailServer = "127.0.0.1";
    settings.mailPort = port;
    settings.mailSecurity = security;
    settings.mailUser = "shop@example.com";
    settings.mailPassword = "secret";
    settings.mailTo = "phone@example.com";
    return settings;
}

TEST(MailSending, TheMailArrivesWithItsSubjectAndText) {
    test::FakeSmtpServer server;
    // The text holds a line that begins with a dot. SMTP data marks its end with such a line, so
    // the sending has to get it through unchanged.
    const SendResult sent = sendMail(mailTo(server.port()), "店铺已退出登录", "请重新登录。\n.只有一个点的行", nullptr);
    EXPECT_EQ(sent.outcome, Outcome::Delivered) << sent.detail;
    const std::vector<test::ReceivedMail> mails = server.mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].from, "shop@example.com");
    EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"phone@example.com"});
    EXPECT_EQ(mails[0].user, "shop@example.com");
    // The subject arrives with a fixed prefix in front of the one given.
    EXPECT_EQ(test::mailSubject(mails[0].data), "Zenvik：店铺已退出登录");
    // The dotted line comes back with a single dot, so nothing was cut off or doubled on the way.
    EXPECT_EQ(test::mailText(mails[0].data), "请重新登录。\n.只有一个点的行");
}

TEST(MailSending, RefusalsAndMissingEncryptionSendNothing) {
    test::FakeSmtpServer server;
    // The server rejects the recipient, and the result carries its reply code 550 as the status.
    server.refuseRecipients(true);
    const SendResult refused = sendMail(mailTo(server.port()), "x", "y", nullptr);
    EXPECT_EQ(refused.outcome, Outcome::Refused);
    EXPECT_EQ(refused.status, 550);
    // Recipients are accepted again, so the next attempts can fail only for want of encryption.
    server.refuseRecipients(false);
    // The fake server speaks no TLS: with SMTPS or STARTTLS chosen, the
    // password never goes over the plain connection.
    for (const MailSecurity security : {MailSecurity::Smtps, MailSecurity::StartTls}) {
        // The limits {2, 5} keep each attempt short. Only Delivered is ruled out, not which
        // failure it is.
        const SendResult sent = sendMail(mailTo(server.port(), security), "x", "y", nullptr, {2, 5});
        EXPECT_NE(sent.outcome, Outcome::Delivered) << static_cast<int>(security);
    }
    // Across the refusal and both encrypted attempts, the server got no mail at all.
    EXPECT_TRUE(server.mails().empty());
    EXPECT_EQ(sendMail(NoticeSettings{}, "x", "y", nullptr).outcome, Outcome::NotConfigured);
    // Nothing listens on that port, so the mail outcome is Unreachable, the same as for the
    // webhook.
    EXPECT_EQ(sendMail(mailTo(test::closedLoopbackPort()), "x", "y", nullptr).outcome, Outcome::Unreachable);
}

}  // namespace
}  // namespace zenvik
