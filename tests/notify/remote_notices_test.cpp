// The queue of remote notices: each notice goes to every channel that is
// on, on the channel's own thread; a channel that hangs holds up only
// itself and never the program's end; each kind has its own hourly limit.
#include "notify/remote_notices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zenvik {
namespace {

using namespace std::chrono_literals;

// A channel's sending as the test sees it: what it was given, and an
// answer, or a hang until the queue is stopped.
class ScriptedChannel {
public:
    RemoteNotices::Sender sender() {
        return [this](const NoticeSettings&, const std::string& subject, const std::string&,
                      const std::atomic<bool>* stop) {
            std::unique_lock lock(mutex_);
            subjects_.push_back(subject);
            changed_.notify_all();
            while (hangs_ && !*stop) changed_.wait_for(lock, 10ms);
            if (*stop) return SendResult{SendResult::Outcome::Stopped, 0, {}};
            if (failures_ > 0) {
                --failures_;
                return SendResult{SendResult::Outcome::Unreachable, 0, "scripted"};
            }
            return SendResult{SendResult::Outcome::Delivered, 200, {}};
        };
    }
    void hang() { hangs_ = true; }
    // The next `count` sendings fail as if the server could not be reached.
    void fail(int count) { failures_ = count; }
    // Waits until `count` sendings began; false after a few seconds.
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return subjects_.size() >= count; });
    }
    std::vector<std::string> subjects() {
        std::lock_guard lock(mutex_);
        return subjects_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> hangs_{false};
    int failures_ = 0;
    std::vector<std::string> subjects_;
};

NoticeSettings bothOn() {
    NoticeSettings settings;
    settings.webhookOn = true;
    settings.mailOn = true;
    return settings;
}

std::pair<std::string, std::string> heldBack(int count) { return {"held " + std::to_string(count), ""}; }

TEST(RemoteNotices, EachNoticeGoesOnceToEveryChannelThatIsOn) {
    ScriptedChannel webhook;
    ScriptedChannel mail;
    NoticeSettings settings = bothOn();
    settings.mailOn = false;
    {
        RemoteNotices notices(settings, heldBack, {webhook.sender(), mail.sender()});
        notices.post(NoticeWeight::Stopping, "signed out", "text");
        ASSERT_TRUE(webhook.waitFor(1));
        settings.mailOn = true;
        notices.setSettings(settings);
        notices.post(NoticeWeight::Other, "low stock", "text");
        ASSERT_TRUE(mail.waitFor(1));
        ASSERT_TRUE(webhook.waitFor(2));
    }
    EXPECT_EQ(webhook.subjects(), (std::vector<std::string>{"signed out", "low stock"}));
    EXPECT_EQ(mail.subjects(), std::vector<std::string>{"low stock"});
}

TEST(RemoteNotices, AHangingChannelHoldsUpOnlyItselfAndNeverTheEnd) {
    ScriptedChannel webhook;
    ScriptedChannel mail;
    webhook.hang();
    {
        RemoteNotices notices(bothOn(), heldBack, {webhook.sender(), mail.sender()});
        for (const char* subject : {"one", "two", "three"}) notices.post(NoticeWeight::Stopping, subject, "");
        ASSERT_TRUE(mail.waitFor(3));
        EXPECT_EQ(webhook.subjects(), std::vector<std::string>{"one"});
        // Ending here stops the hanging sending: the destructor returns.
    }
    EXPECT_EQ(mail.subjects(), (std::vector<std::string>{"one", "two", "three"}));
}

TEST(RemoteNotices, DeliveryNoticesNeverHoldBackTheOnesThatStopDeliveries) {
    ScriptedChannel webhook;
    ScriptedChannel mail;
    RemoteNotices notices(bothOn(), heldBack, {webhook.sender(), mail.sender()});
    for (int k = 0; k < 15; ++k) notices.post(NoticeWeight::Other, "delivered " + std::to_string(k), "");
    notices.post(NoticeWeight::Stopping, "signed out", "");
    ASSERT_TRUE(mail.waitFor(11));
    std::this_thread::sleep_for(200ms);  // nothing more comes
    for (ScriptedChannel* channel : {&webhook, &mail}) {
        const std::vector<std::string> subjects = channel->subjects();
        ASSERT_EQ(subjects.size(), 11u);
        EXPECT_EQ(subjects[9], "delivered 9");
        EXPECT_EQ(subjects[10], "signed out");
    }
}

TEST(RemoteNotices, AFailingNoticeIsTriedAgainLaterAndLaterThenDropped) {
    const NoticeRetries defaults;
    for (const auto& [tries, pause] : {std::pair{1, 30}, {2, 60}, {4, 240}, {5, 480}, {6, 600}, {40, 600}}) {
        EXPECT_EQ(defaults.pause(tries), pause) << tries;
    }
    EXPECT_EQ(defaults.giveUpAfter, 3600);

    NoticeSettings webhookOnly = bothOn();
    webhookOnly.mailOn = false;
    {
        // Seconds instead of minutes: it fails twice, then goes, once.
        ScriptedChannel webhook;
        webhook.fail(2);
        RemoteNotices notices(webhookOnly, heldBack, {webhook.sender(), ScriptedChannel().sender()}, {1, 2, 60});
        notices.post(NoticeWeight::Stopping, "signed out", "");
        ASSERT_TRUE(webhook.waitFor(3));
        std::this_thread::sleep_for(2500ms);
        EXPECT_EQ(webhook.subjects().size(), 3u);
    }
    {
        // It never goes: dropped once its time is up, and not tried again.
        ScriptedChannel webhook;
        webhook.fail(1000);
        RemoteNotices notices(webhookOnly, heldBack, {webhook.sender(), ScriptedChannel().sender()}, {1, 1, 2});
        notices.post(NoticeWeight::Stopping, "signed out", "");
        ASSERT_TRUE(webhook.waitFor(2));
        std::this_thread::sleep_for(3500ms);
        const std::size_t tries = webhook.subjects().size();
        EXPECT_LE(tries, 3u);
        std::this_thread::sleep_for(2500ms);
        EXPECT_EQ(webhook.subjects().size(), tries);
    }
}

}  // namespace
}  // namespace zenvik
