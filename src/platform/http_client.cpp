/*
 * Holds the cancel flag and the wake-up callback under one mutex, and the memory jar's recorders.
 */
#include "platform/http_client.h"

namespace zenvik {

// The wake runs while the lock is held, so it must not call back into this HttpCancel; a cancel
// before any onCancel only sets the flag.
void HttpCancel::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (wake_) wake_();
}

bool HttpCancel::cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void HttpCancel::onCancel(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

// Appends in arrival order; duplicates are kept.
void MemoryCookieJar::storeCookieLines(const std::vector<std::string>& received) {
    stored.insert(stored.end(), received.begin(), received.end());
}

void MemoryCookieJar::removeCookieLines(const std::vector<std::string>& deleted) {
    removed.insert(removed.end(), deleted.begin(), deleted.end());
}

}  // namespace zenvik
