/*
 * Holds the words the notice test sends and the sentences the window shows about it. Each result
 * sentence is the channel's name, a full-width colon, then that outcome's wording for that
 * channel, and a refusal quotes at most kDetailShown characters of the bot's or server's own
 * reply.
 */
#include "notices/notice_test_words.h"

namespace zenvik {

namespace {

// A bot's or server's words beyond this many characters are cut off.
constexpr qsizetype kDetailShown = 120;

// Any channel other than Webhook is named as mail.
QString channelName(NoticeChannel channel) {
    return channel == NoticeChannel::Webhook ? QStringLiteral("群机器人") : QStringLiteral("邮件");
}

QString outcomeWords(NoticeChannel channel, const SendResult& result) {
    const bool webhook = channel == NoticeChannel::Webhook;
    switch (result.outcome) {
    case SendResult::Outcome::Delivered:
        return webhook ? QStringLiteral("测试通知已送达，请到群里查看。")
                       : QStringLiteral("邮件服务器已收下测试邮件，请查看收件箱（也看看垃圾邮件）。");
    case SendResult::Outcome::NotConfigured:
        return webhook ? QStringLiteral("没有填写机器人的地址，没有发送。")
                       : QStringLiteral("没有填写邮件服务器或收件人，没有发送。");
    case SendResult::Outcome::Unreachable:
        return webhook ? QStringLiteral("连不上机器人的地址，请检查地址是否完整、电脑能否上网。")
                       : QStringLiteral("连不上邮件服务器，请检查服务器、端口、加密方式和网络。");
    case SendResult::Outcome::TimedOut:
        return webhook ? QStringLiteral("机器人的地址迟迟没有回应，请稍后再试。")
                       : QStringLiteral("邮件服务器迟迟没有回应，请稍后再试。");
    // The reply is cut to 120 characters and put in Chinese quotation marks; an empty reply leaves
    // said empty, so %1 vanishes and the sentence reads on without a quote.
    case SendResult::Outcome::Refused: {
        const QString said = result.detail.empty()
                                 ? QString()
                                 : QStringLiteral("“%1”").arg(QString::fromStdString(result.detail).left(kDetailShown));
        return webhook ? QStringLiteral("机器人拒绝了测试通知%1，请检查地址是否完整、机器人是否还在群里。").arg(said)
                       : QStringLiteral("邮件服务器拒绝了测试邮件%1，请检查用户名、密码和收件人。").arg(said);
    }
    // Stopped reads the same for both channels.
    case SendResult::Outcome::Stopped: return QStringLiteral("测试已中止。");
    }
    // Reached only for an outcome value outside the enumerators, which gives an empty sentence.
    return {};
}

}  // namespace

std::string testWebhookText() {
    return "Zenvik：测试通知\n收到这条消息，说明群机器人通知设置正确。发货遇到问题时，通知会发到这里。";
}

std::string testMailSubject() { return "测试通知"; }

std::string testMailText() { return "收到这封邮件，说明邮件通知设置正确。发货遇到问题时，通知会发到这个邮箱。"; }

QString testResultSentence(NoticeChannel channel, const SendResult& result) {
    return channelName(channel) + QStringLiteral("：") + outcomeWords(channel, result);
}

QString testRunningSentence(NoticeChannel channel) {
    return channelName(channel) + QStringLiteral("：正在发送测试通知……");
}

}  // namespace zenvik
