#pragma once
// A listening TCP socket on a free port of 127.0.0.1, for the tests' servers
// that speak their protocol by hand.

namespace zenvik::test {

struct LoopbackSocket {
    int fd = -1;   // -1 when none could be made
    int port = 0;  // the port it listens on
};

LoopbackSocket listenOnLoopback(int backlog);

// A port of 127.0.0.1 on which nothing listens (one that was just free).
int closedLoopbackPort();

}  // namespace zenvik::test
