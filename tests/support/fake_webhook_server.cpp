/*
 * Answers every POST on a loopback port with the status and JSON body last set by answer(), after
 * recording the request body. While hang(true) holds, handlers wait on released_ after recording
 * and read the status and body only once released.
 */
#include "fake_webhook_server.h"

#include "loopback_server.h"

namespace zenvik::test {

FakeWebhookServer::FakeWebhookServer() : server_(std::make_unique<httplib::Server>()) {
    server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
        std::unique_lock lock(mutex_);
        bodies_.push_back(request.body);
        // The destructor sets ending_ and notifies, so no handler is still waiting here when the
        // server is stopped.
        released_.wait(lock, [this] { return !hanging_ || ending_; });
        response.status = status_;
        response.set_content(body_, "application/json");
    });
    port_ = serveOnLoopback(*server_, thread_);
}

FakeWebhookServer::~FakeWebhookServer() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    released_.notify_all();
    stopServing(*server_, thread_);
}

std::string FakeWebhookServer::address() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/send?key=secret";
}

void FakeWebhookServer::answer(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
}

void FakeWebhookServer::hang(bool on) {
    {
        std::lock_guard lock(mutex_);
        hanging_ = on;
    }
    released_.notify_all();
}

std::vector<std::string> FakeWebhookServer::bodies() const {
    std::lock_guard lock(mutex_);
    return bodies_;
}

}  // namespace zenvik::test
