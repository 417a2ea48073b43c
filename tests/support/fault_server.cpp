/*
 * Accepts connections on a loopback listener from one thread and gives each connection a thread of
 * its own. That thread reads the request head, records it, and then resets or holds the connection
 * as the fault says. A pipe serves as the stop signal: its read end is polled beside every socket,
 * and one byte written to it wakes all of them at once.
 */
#include "fault_server.h"

#include "loopback_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zenvik::test {

FaultServer::FaultServer(Fault fault) : fault_(fault) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return;
    wakeRead_ = pipeEnds[0];
    wakeWrite_ = pipeEnds[1];
    const LoopbackSocket listening = listenOnLoopback(16);
    listener_ = listening.fd;
    // On any failed step port_ stays 0 and no thread starts.
    if (listener_ < 0) return;
    port_ = listening.port;
    thread_ = std::thread([this] { serve(); });
}

FaultServer::~FaultServer() {
    stopping_ = true;
    // The byte is never read, so the pipe stays readable and every poll on it returns.
    if (wakeWrite_ >= 0) (void)::write(wakeWrite_, "x", 1);
    // The accept thread is joined first, so connections_ no longer grows while its threads are
    // joined.
    if (thread_.joinable()) thread_.join();
    for (std::thread& connection : connections_) connection.join();
    for (int fd : {listener_, wakeRead_, wakeWrite_}) {
        if (fd >= 0) ::close(fd);
    }
}

std::string FaultServer::address(const std::string& path) const { return "127.0.0.1:" + std::to_string(port_) + path; }

std::vector<std::string> FaultServer::heads() const {
    std::lock_guard lock(mutex_);
    return heads_;
}

std::vector<std::string> FaultServer::targets() const {
    std::vector<std::string> targets;
    for (const std::string& head : heads()) {
        // The target lies between the first two spaces. For "GET /fh.php?name=a HTTP/1.1", start
        // is 4 and the next space is at 18, giving "/fh.php?name=a".
        const std::size_t start = head.find(' ') + 1;
        targets.push_back(head.substr(start, head.find(' ', start) - start));
    }
    return targets;
}

void FaultServer::serve() {
    while (!stopping_) {
        pollfd watched[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0 || (watched[1].revents & POLLIN)) return;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        connections_.emplace_back([this, connection] {
            handle(connection);
            ::close(connection);
        });
    }
}

void FaultServer::handle(int connection) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd watched[2] = {{connection, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0 || (watched[1].revents & POLLIN)) return;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        // A peer that closes before the blank line is never recorded, and any body is left unread.
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    {
        std::lock_guard lock(mutex_);
        heads_.push_back(request.substr(0, request.find("\r\n\r\n")));
    }
    switch (fault_) {
    case Fault::ResetAfterRequest: {
        linger reset{1, 0};  // a close with no linger time sends a reset
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        return;
    }
    case Fault::HangAfterRequest: {
        pollfd watched{wakeRead_, POLLIN, 0};
        ::poll(&watched, 1, -1);
        return;
    }
    }
}

}  // namespace zenvik::test
