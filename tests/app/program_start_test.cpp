// A program directory whose name code page 936 cannot hold: the start stops
// with a message that names the directory, and nothing is created anywhere
// (a lossy name, "j?rg" for "jörg", would put every file into a sibling
// directory that other such names share).
#include "app/program_directory.h"

#include "fake_dialogs.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

extern char** environ;

namespace zenvik::test {
namespace {

namespace fs = std::filesystem;

// Every entry below the directory, by its path relative to it.
std::set<std::string> entriesBelow(const fs::path& root) {
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        entries.insert(fs::relative(entry.path(), root).string());
    return entries;
}

TEST(ProgramDirectory, ANameThatCodePage936CannotHoldStopsTheStart) {
    struct Case {
        const char* directory;  // UTF-8
        const char* shown;      // as the message names it
    };
    const Case cases[] = {
        {"/home/jörg/prog", "/home/j[U+00F6]rg/prog"},
        {"/srv/卡密/😀", "/srv/卡密/[U+1F600]"},
        {"/opt/a\u200Bb", "/opt/a[U+200B]b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        FakeDialogs dialogs;
        EXPECT_EQ(programBaseDirectory(QString::fromUtf8(c.directory), dialogs), std::nullopt);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(
            dialogs.messages[0],
            text::narrow(
                std::string("程序所在目录的名称含有无法使用的字符，程序不能在这里保存数据，已停止启动：\n") + c.shown +
                "\n（方括号中是无法使用的字符的编码）\n请把程序移到名称只含有中文、英文字母和数字的目录后再启动。"));
    }
}

TEST(ProgramDirectory, ANameThatCodePage936HoldsIsTheBaseDirectory) {
    FakeDialogs dialogs;
    EXPECT_EQ(programBaseDirectory(QStringLiteral("/home/张三/自动发货"), dialogs),
              text::narrow("/home/张三/自动发货/"));
    EXPECT_TRUE(dialogs.messages.empty());
}

// The real program, copied into such a directory and started on Qt's
// offscreen platform. Nobody answers its message box: it waits there, having
// created nothing, until it is ended.
class ProgramStart : public ::testing::Test {
protected:
    ~ProgramStart() override {
        // The whole group: a program that got further would have started
        // the browser engine's processes too.
        if (child > 0) {
            ::kill(-child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (errorPipe >= 0) ::close(errorPipe);
    }

    void startProgram(const fs::path& program) {
        int pipe[2];
        ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const std::string path = program.string();
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        const int spawned = ::posix_spawn(&child, path.c_str(), &actions, &attributes, argv, environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        errorPipe = pipe[0];
        ASSERT_EQ(spawned, 0);
    }

    // What the program wrote to its standard error output until it wrote
    // `wanted` or the time ran out.
    std::string readErrorsUntil(const std::string& wanted, std::chrono::seconds limit) {
        std::string read;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (read.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd ready{errorPipe, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(errorPipe, buffer, sizeof buffer);
            if (n <= 0) break;
            read.append(buffer, static_cast<std::size_t>(n));
        }
        return read;
    }

    pid_t child = -1;
    int errorPipe = -1;
};

TEST_F(ProgramStart, InADirectoryCodePage936CannotHoldCreatesNothing) {
    TempDir root;
    const fs::path directory = root.path() / "jörg" / "prog";
    fs::create_directories(directory);
    fs::copy_file(ZENVIK_PROGRAM_FILE, directory / "zenvik");
    const std::set<std::string> before = entriesBelow(root.path());

    startProgram(directory / "zenvik");
    const std::string errors = readErrorsUntil("j[U+00F6]rg/prog", std::chrono::seconds(30));
    EXPECT_NE(errors.find("程序所在目录的名称含有无法使用的字符"), std::string::npos) << errors;
    EXPECT_NE(errors.find(root.path().string() + "/j[U+00F6]rg/prog"), std::string::npos) << errors;

    // The message box waits for the seller; meanwhile nothing is written.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0);
    EXPECT_EQ(entriesBelow(root.path()), before);

    ASSERT_EQ(::kill(-child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    child = -1;
    EXPECT_TRUE(WIFSIGNALED(status) || WIFEXITED(status));
    EXPECT_EQ(entriesBelow(root.path()), before);
}

}  // namespace
}  // namespace zenvik::test
