/*
 * Answers every GET on the loopback port with one handler that records the request, picks a reply
 * from the settings the test last made, and only then sleeps. The settings and the record share
 * one mutex, so setters and requests() may be called from the test thread while requests arrive.
 */
#include "fake_delivery_server.h"

#include "loopback_server.h"

namespace zenvik::test {

FakeDeliveryServer::FakeDeliveryServer() : server_(std::make_unique<httplib::Server>()) {
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        std::unique_lock lock(mutex_);
        requests_.push_back(recorded(request));
        const std::chrono::milliseconds delay = delay_;
        // The count includes this request, so refuseEvery(3, 503) refuses the 3rd, 6th and 9th; an
        // n of 0 or less turns refusals off.
        const bool refused = refuseEvery_ > 0 && requests_.size() % static_cast<std::size_t>(refuseEvery_) == 0;
        // A redirect wins over both refusals and setStatus.
        if (!redirect_.empty()) {
            response.set_redirect(redirect_);
            requests_.back().status = response.status;
        } else if (refused || status_ != 200) {
            response.status = refused ? refusalStatus_ : status_;
            response.set_content("refused", "text/plain");
            requests_.back().status = response.status;
        } else {
            // The record keeps its default status of 200 here.
            response.set_content("ok", "text/plain");
        }
        // The delay was copied under the lock; sleeping without it lets other requests be recorded
        // and setters run meanwhile.
        lock.unlock();
        std::this_thread::sleep_for(delay);
    });
    port_ = serveOnLoopback(*server_, thread_);
}

FakeDeliveryServer::~FakeDeliveryServer() { stopServing(*server_, thread_); }

Text FakeDeliveryServer::address(const std::string& path) const { return "127.0.0.1:" + std::to_string(port_) + path; }

void FakeDeliveryServer::setRedirect(std::string location) {
    std::lock_guard lock(mutex_);
    redirect_ = std::move(location);
}

void FakeDeliveryServer::setDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
}

void FakeDeliveryServer::setStatus(int status) {
    std::lock_guard lock(mutex_);
    status_ = status;
}

void FakeDeliveryServer::refuseEvery(int n, int status) {
    std::lock_guard lock(mutex_);
    refuseEvery_ = n;
    refusalStatus_ = status;
}

std::vector<RecordedRequest> FakeDeliveryServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace zenvik::test
