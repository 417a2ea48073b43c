/*
 * Runs the seller's remote notices: post puts each notice on the queue of every channel that is
 * on, and that channel's worker thread, started in the constructor, sends the queue's first notice
 * once it is due, with the lock released while sending. The queues, the limits, the settings and
 * the id counter are all shared under one mutex, and one condition variable wakes the workers
 * after post, setSettings and the destructor. A failed notice stays at the front with a later due
 * time from NoticeRetries, so the notices behind it wait. It is dropped, with an error in the log,
 * when the channel is not set up or giveUpAfter seconds have passed since it was posted.
 */
#include "notify/remote_notices.h"

#include "log/log.h"

#include <chrono>
#include <ctime>

namespace zenvik {

namespace {

std::int64_t secondsNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Words for the log; the closing "?" covers a value outside the enumeration.
const char* outcomeName(SendResult::Outcome outcome) {
    switch (outcome) {
    case SendResult::Outcome::Delivered: return "delivered";
    case SendResult::Outcome::NotConfigured: return "not set up";
    case SendResult::Outcome::Unreachable: return "unreachable";
    case SendResult::Outcome::TimedOut: return "no answer in time";
    case SendResult::Outcome::Refused: return "refused";
    case SendResult::Outcome::Stopped: return "stopped";
    }
    return "?";
}

// The outcome for the log: the server's status and words, never the
// webhook address or a password (neither is in them).
std::string described(const SendResult& result) {
    std::string words = outcomeName(result.outcome);
    if (result.status != 0) words += " (" + std::to_string(result.status) + ")";
    if (!result.detail.empty()) words += ": " + result.detail;
    return words;
}

}  // namespace

RemoteNotices::Senders RemoteNotices::defaultSenders() {
    // A bot's message has no subject: it leads the text, as a mail's does.
    return {
        [](const NoticeSettings& settings, const std::string& subject, const std::string& text,
           const std::atomic<bool>* stop) { return sendWebhook(settings, "Zenvik：" + subject + "\n" + text, stop); },
        [](const NoticeSettings& settings, const std::string& subject, const std::string& text,
           const std::atomic<bool>* stop) { return sendMail(settings, subject, text, stop); }};
}

// Doubles from firstPause and stops doubling once longestPause is reached, so a large count cannot
// overflow. With the defaults, tries 1 to 5 give 30, 60, 120, 240 and 480 s; tries 6 doubles 480
// to 960, which is cut to 600. A count of 0 or 1 gives firstPause.
std::int64_t NoticeRetries::pause(int tries) const {
    std::int64_t pause = firstPause;
    for (int k = 1; k < tries && pause < longestPause; ++k) pause *= 2;
    return std::min(pause, longestPause);
}

RemoteNotices::RemoteNotices(const NoticeSettings& settings, HeldBackWords heldBackWords, Senders senders,
                             NoticeRetries retries)
    : heldBackWords_(std::move(heldBackWords)), retries_(retries), settings_(settings) {
    // Channel 0 is the webhook and channel 1 the mail; `on` points at the settings flag, so isOn
    // always reads the current settings_.
    channels_[0].name = "webhook";
    channels_[0].send = std::move(senders.webhook);
    channels_[0].on = &NoticeSettings::webhookOn;
    channels_[1].name = "mail";
    channels_[1].send = std::move(senders.mail);
    channels_[1].on = &NoticeSettings::mailOn;
    // The threads start last, after both channels are filled in. They keep references to channels_
    // inside this object, which is why copying is deleted.
    for (Channel& channel : channels_) channel.worker = std::thread([this, &channel] { run(channel); });
}

// A sending under way sees the flag and ends at once.
RemoteNotices::~RemoteNotices() {
    {
        // Setting the flag under the lock means a worker that has just checked stop_ is already
        // waiting when notify_all comes, so it cannot miss the wake-up.
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // A worker leaves its loop at the next check of stop_; a sender that is running gets &stop_
    // and can end early.
    for (Channel& channel : channels_) channel.worker.join();
}

void RemoteNotices::setSettings(const NoticeSettings& settings) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        settings_ = settings;
        for (Channel& channel : channels_) {
            // A send already running for a channel switched off finds its notice gone when it
            // returns, and sendFirst ignores the result.
            if (!isOn(channel)) channel.queue.clear();
        }
    }
    wake_.notify_all();
}

NoticeSettings RemoteNotices::settings() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

void RemoteNotices::post(NoticeWeight weight, const std::string& subject, const std::string& text) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // One time for both channels. Each channel and weight has its own NoticeLimit, so a notice
        // held back on one channel may still be queued on the other.
        const std::int64_t now = secondsNow();
        for (Channel& channel : channels_) {
            if (!isOn(channel)) continue;
            // limits has two entries, so the weight's value must be 0 or 1.
            if (!channel.limits[static_cast<int>(weight)].admit(now)) {
                log::warning(std::string("remote notices: ") + channel.name + ": held back, more than " +
                             std::to_string(NoticeLimit::kPerHour) + " of its kind in an hour");
                continue;
            }
            // lastId_ is shared by both channels, so every notice and summary gets its own id;
            // sendFirst compares ids.
            channel.queue.push_back({++lastId_, subject, text, now, now, 0});
        }
    }
    wake_.notify_all();
}

void RemoteNotices::queueSummaries(Channel& channel, std::int64_t now) {
    for (NoticeLimit& limit : channel.limits) {
        const int held = limit.heldBack();
        // At most one summary per limit each time it is called, and only when the limit admits one
        // now; the count goes to heldBackWords_, which is called while the lock is held.
        if (held == 0 || !limit.admitSummary(now)) continue;
        auto [subject, text] = heldBackWords_(held);
        channel.queue.push_back({++lastId_, std::move(subject), std::move(text), now, now, 0});
    }
}

std::optional<std::int64_t> RemoteNotices::nextDue(Channel& channel, std::int64_t now) {
    std::optional<std::int64_t> due;
    // Only the front counts, because it is the only notice that is sent. A limit still holding
    // notices back also sets a due time, so the worker wakes when a summary may go out.
    if (!channel.queue.empty()) due = channel.queue.front().dueAt;
    for (NoticeLimit& limit : channel.limits) {
        const std::optional<std::int64_t> room = limit.heldBack() > 0 ? limit.nextRoom(now) : std::nullopt;
        if (room && (!due || *room < *due)) due = room;
    }
    return due;
}

void RemoteNotices::run(Channel& channel) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        const std::int64_t now = secondsNow();
        if (isOn(channel)) queueSummaries(channel, now);
        if (isOn(channel) && !channel.queue.empty() && channel.queue.front().dueAt <= now) {
            // After a send, the loop checks stop_ and the summaries again before it sends the next
            // notice.
            sendFirst(channel, lock);
            continue;
        }
        const std::optional<std::int64_t> due = isOn(channel) ? nextDue(channel, now) : std::nullopt;
        if (due) {
            // The one-second floor keeps a due time at or before now, such as a room the limit did
            // not yet admit, from becoming a busy loop.
            wake_.wait_for(lock, std::chrono::seconds(std::max<std::int64_t>(*due - now, 1)));
        } else {
            // Off, or with nothing due: it sleeps until post, setSettings or the destructor
            // notifies.
            wake_.wait(lock);
        }
    }
}

// Sends the channel's first notice without holding the lock.
void RemoteNotices::sendFirst(Channel& channel, std::unique_lock<std::mutex>& lock) {
    // Copies are taken because setSettings may clear the queue or change settings_ while the lock
    // is released.
    const Notice notice = channel.queue.front();
    const NoticeSettings settings = settings_;
    lock.unlock();
    const SendResult result = channel.send(settings, notice.subject, notice.text, &stop_);
    lock.lock();
    // Switched off meanwhile, or the program ends: the notice is gone or
    // goes nowhere.
    if (stop_ || channel.queue.empty() || channel.queue.front().id != notice.id) return;
    // The time is taken after the send, so a long send counts toward giveUpAfter.
    noteOutcome(channel, notice, result, secondsNow());
}

void RemoteNotices::noteOutcome(Channel& channel, const Notice& notice, const SendResult& result, std::int64_t now) {
    const std::string name = std::string("remote notices: ") + channel.name + ": ";
    // A first-try success is not logged; one that needed retries logs the number of tries.
    if (result) {
        if (notice.tries > 0) log::info(name + "sent after " + std::to_string(notice.tries + 1) + " tries");
        channel.queue.pop_front();
        return;
    }
    const int tries = notice.tries + 1;
    // Example: posted at T, the notice is dropped at the first failure at or after T+3600. Not
    // being set up cannot get better by waiting, so such a notice is dropped at once.
    if (result.outcome == SendResult::Outcome::NotConfigured || now - notice.postedAt >= retries_.giveUpAfter) {
        log::error(name + "given up after " + std::to_string(tries) + " tries: " + described(result));
        channel.queue.pop_front();
        return;
    }
    const std::int64_t pause = retries_.pause(tries);
    log::warning(name + "not sent (" + described(result) + "); tried again in " + std::to_string(pause) + " s");
    // sendFirst has checked that the front is still this notice, so the new count and due time
    // land on it.
    channel.queue.front().tries = tries;
    channel.queue.front().dueAt = now + pause;
}

}  // namespace zenvik
