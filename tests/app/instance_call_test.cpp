// The call from a second start to the program running on the directory:
// it reaches a listener, even one that took over from a killed program's
// socket, and gives up when nobody listens or the listener does not answer.
#include "app/instance_call.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSignalSpy>
#include <chrono>
#include <future>
#include <optional>

namespace zenvik::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The call as a second start makes it, from another process's point of
// view: on a thread of its own while this thread's event loop runs.
bool callWhileListening(const QString& path) {
    auto call = std::async(std::launch::async, [&path] { return callRunningInstance(path, 5000); });
    while (call.wait_for(0s) != std::future_status::ready) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return call.get();
}

// A program killed with SIGKILL leaves its socket file, with nobody behind
// it.
void leaveKilledProgramsSocket(const fs::path& file) {
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(left, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", file.c_str());
    ASSERT_EQ(::bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(left);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_FALSE(callRunningInstance(QString::fromStdString(file.string()), 0));
}

// Whether the path is free or holds a killed program's socket, the next
// listener listens there and is reached once.
TEST(InstanceCall, ReachesTheListenerOnce) {
    for (const bool leftBehind : {false, true}) {
        SCOPED_TRACE(leftBehind ? "a killed program's socket left behind" : "a free path");
        TempDir dir;
        const fs::path file = dir.path() / "call.sock";
        if (leftBehind) leaveKilledProgramsSocket(file);
        const QString path = QString::fromStdString(file.string());
        InstanceCallListener listener(path);
        ASSERT_TRUE(listener.listening());
        QSignalSpy called(&listener, &InstanceCallListener::called);

        EXPECT_TRUE(callWhileListening(path));
        EXPECT_EQ(called.count(), 1);
    }
}

// Nobody listens, or the listener's program hangs (here: this thread's event
// loop does not run while it calls): the call gives up after its patience.
TEST(InstanceCall, GivesUpWithoutAnAnswer) {
    TempDir dir;
    const QString path = QString::fromStdString((dir.path() / "call.sock").string());
    for (const bool listening : {false, true}) {
        SCOPED_TRACE(listening ? "a listener that does not answer" : "nobody listens");
        std::optional<InstanceCallListener> listener;
        if (listening) listener.emplace(path);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(callRunningInstance(path, 300));
        EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    }
}

TEST(InstanceCall, EachDirectoryHasItsOwnSocket) {
    const QString first = instanceCallPath("/home/seller/shop/");
    EXPECT_EQ(instanceCallPath("/home/seller/shop/"), first);
    EXPECT_NE(instanceCallPath("/home/seller/shop2/"), first);
    // A socket's path has room for 107 bytes, whatever the directory's name.
    EXPECT_LT(instanceCallPath(std::string(4000, 'a') + "/").toUtf8().size(), 108);
}

}  // namespace
}  // namespace zenvik::test
