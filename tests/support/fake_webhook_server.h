#pragma once
// A group bot's webhook on 127.0.0.1 for tests and benchmarks: it records
// the body of every POST and answers as the test says, as a bot does (200
// with {"errcode":0,"errmsg":"ok"} unless told otherwise), or holds the
// request without an answer until told to let go or until it is destroyed.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace zenvik::test {

class FakeWebhookServer {
public:
    FakeWebhookServer();  // listening when constructed
    ~FakeWebhookServer();
    FakeWebhookServer(const FakeWebhookServer&) = delete;
    FakeWebhookServer& operator=(const FakeWebhookServer&) = delete;

    // "http://127.0.0.1:<port>/send?key=secret".
    std::string address() const;
    void answer(int status, std::string body);
    // Holds every request from now on without an answer (true), or lets
    // them go (false).
    void hang(bool on);
    std::vector<std::string> bodies() const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool hanging_ = false;
    bool ending_ = false;
    int status_ = 200;
    std::string body_ = R"({"errcode":0,"errmsg":"ok"})";
    std::vector<std::string> bodies_;
};

}  // namespace zenvik::test
