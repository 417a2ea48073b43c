#pragma once
// The seller's remote notices as the program sends them: each notice goes
// to every channel that is on, on a thread of its own, so that sending never
// touches the delivery or the window. A channel that fails is tried again
// with growing pauses for at most an hour, and the log says so; a channel
// that hangs holds up nothing but itself, and quitting ends it at once.

#include "notify/notice_limit.h"
#include "notify/notice_sending.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zenvik {

// When a notice that failed is tried again: after firstPause seconds, each
// pause twice the one before up to longestPause, until giveUpAfter seconds
// after it was posted, when it is dropped.
struct NoticeRetries {
    std::int64_t firstPause = 30;
    std::int64_t longestPause = 600;
    std::int64_t giveUpAfter = 3600;
    // The pause before the n-th try again.
    std::int64_t pause(int tries) const;
};

class RemoteNotices {
public:
    // How one channel sends (sendWebhook, or sendMail), replaceable by tests.
    using Sender = std::function<SendResult(const NoticeSettings& settings, const std::string& subject,
                                            const std::string& text, const std::atomic<bool>* stop)>;
    struct Senders {
        Sender webhook;
        Sender mail;
    };
    // heldBackWords: the summary's subject and text for a count of notices
    // held back (the window's words).
    using HeldBackWords = std::function<std::pair<std::string, std::string>(int count)>;

    RemoteNotices(const NoticeSettings& settings, HeldBackWords heldBackWords, Senders senders = defaultSenders(),
                  NoticeRetries retries = {});
    ~RemoteNotices();
    RemoteNotices(const RemoteNotices&) = delete;
    RemoteNotices& operator=(const RemoteNotices&) = delete;

    // The seller's new settings; notices waiting for a channel switched off
    // are dropped.
    void setSettings(const NoticeSettings& settings);
    NoticeSettings settings() const;
    // Queues the notice for every channel that is on; returns at once.
    void post(NoticeWeight weight, const std::string& subject, const std::string& text);

    static Senders defaultSenders();

private:
    struct Notice {
        std::uint64_t id = 0;
        std::string subject;
        std::string text;
        std::int64_t postedAt = 0;
        std::int64_t dueAt = 0;
        int tries = 0;
    };
    // Each channel sends on a thread of its own, so one that hangs holds up
    // only its own notices.
    struct Channel {
        const char* name = "";
        Sender send;
        bool NoticeSettings::*on = nullptr;
        std::deque<Notice> queue;
        NoticeLimit limits[2];  // by NoticeWeight
        std::thread worker;
    };

    void run(Channel& channel);
    bool isOn(const Channel& channel) const { return settings_.*channel.on; }
    void queueSummaries(Channel& channel, std::int64_t now);
    // When the channel has something to do next; nothing while it has nothing.
    std::optional<std::int64_t> nextDue(Channel& channel, std::int64_t now);
    void sendFirst(Channel& channel, std::unique_lock<std::mutex>& lock);
    void noteOutcome(Channel& channel, const Notice& notice, const SendResult& result, std::int64_t now);

    HeldBackWords heldBackWords_;
    NoticeRetries retries_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    NoticeSettings settings_;
    std::uint64_t lastId_ = 0;
    std::atomic<bool> stop_{false};
    Channel channels_[2];
};

}  // namespace zenvik
