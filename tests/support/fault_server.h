#pragma once
// A server on 127.0.0.1 that misbehaves in the ways real servers do: it
// reads a whole request and then resets the connection, or never answers.
// It records the request lines it read.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zenvik::test {

class FaultServer {
public:
    enum class Fault {
        ResetAfterRequest,  // reads the request, then closes with a reset
        HangAfterRequest,   // reads the request, then answers nothing until stopped
    };

    explicit FaultServer(Fault fault);  // listening when constructed
    ~FaultServer();                     // ends every connection and the thread
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    int port() const { return port_; }
    // "127.0.0.1:<port>" followed by the path.
    std::string address(const std::string& path = "/fh.php") const;
    // The request targets read so far ("/fh.php?name=…").
    std::vector<std::string> targets() const;
    // The requests' heads read so far: request line and header lines.
    std::vector<std::string> heads() const;

private:
    void serve();
    void handle(int connection);

    Fault fault_;
    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::vector<std::thread> connections_;  // one each, so one that hangs holds up no other
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
};

}  // namespace zenvik::test
