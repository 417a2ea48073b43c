#include "loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zenvik::test {

LoopbackSocket listenOnLoopback(int backlog) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Port 0 asks the kernel for a free port, and getsockname then gives the one chosen. Any
    // failure closes the socket and returns fd -1 and port 0.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return {};
    }
    return {fd, ntohs(address.sin_port)};
}

int closedLoopbackPort() {
    const LoopbackSocket probe = listenOnLoopback(1);
    if (probe.fd >= 0) ::close(probe.fd);
    return probe.port;
}

}  // namespace zenvik::test
