#pragma once
// The seller's delivery server on 127.0.0.1 for tests and benchmarks: it
// records every request and answers "ok", or with a redirect, or with an
// error status, at once or after a delay of the test's choosing.

#include "fake_shop.h"

namespace zenvik::test {

class FakeDeliveryServer {
public:
    FakeDeliveryServer();  // listening when constructed
    ~FakeDeliveryServer();
    FakeDeliveryServer(const FakeDeliveryServer&) = delete;
    FakeDeliveryServer& operator=(const FakeDeliveryServer&) = delete;

    int port() const { return port_; }
    // "127.0.0.1:<port>" followed by the path, as ServerAddressEdit holds it.
    Text address(const std::string& path = "/fh.php") const;

    // Answers with a redirect to this address instead.
    void setRedirect(std::string location);
    // Answers only after this long (the request is recorded at once).
    void setDelay(std::chrono::milliseconds delay);
    // Answers every request with this status (200: "ok").
    void setStatus(int status);
    // Answers every nth request (the nth, the 2nth, …) with this status.
    void refuseEvery(int n, int status);
    std::vector<RecordedRequest> requests() const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::string redirect_;
    std::chrono::milliseconds delay_{0};
    int status_ = 200;
    int refuseEvery_ = 0;
    int refusalStatus_ = 500;
    std::vector<RecordedRequest> requests_;
};

}  // namespace zenvik::test
