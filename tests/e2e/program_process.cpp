/*
 * Runs program_instance as a child process through posix_spawn, with a pipe feeding its standard
 * input and its standard output and error sent to "<name>.out" and "<name>.err". Tests send
 * commands by writing lines to the pipe and count events by rereading the output file. They wait
 * for the child by polling a non-blocking waitpid through waitFor. pid_ drops to 0 once the child
 * is reaped, so a later kill, including the destructor's, does nothing.
 */
#include "program_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace zenvik::test {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        // done() is tried before the deadline each round, so a condition that already holds
        // returns true even with a zero timeout.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ProgramInstance::ProgramInstance(const TempDir& dir, const std::string& shopHost, const std::string& name)
    : ProgramInstance(dir.base(), dir.path(), shopHost, name) {}

ProgramInstance::ProgramInstance(const Text& programDirectory, const std::filesystem::path& outputDirectory,
                                 const std::string& shopHost, const std::string& name)
    : output_(outputDirectory / (name + ".out")), errors_(outputDirectory / (name + ".err")) {
    int input[2];
    // On failure pid_ stays 0 and input_ -1, so started() is false.
    if (::pipe2(input, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The dup2 gives the child a standard input without close-on-exec, while the write end stays
    // out of the child, so closing input_ here ends the child's input.
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = {const_cast<char*>(ZENVIK_PROGRAM_INSTANCE), const_cast<char*>(programDirectory.c_str()),
                    const_cast<char*>(shopHost.c_str()), nullptr};
    if (posix_spawn(&pid_, ZENVIK_PROGRAM_INSTANCE, &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    input_ = input[1];
}

ProgramInstance::~ProgramInstance() {
    if (input_ >= 0) ::close(input_);
    kill();
}

void ProgramInstance::command(const std::string& line) {
    const std::string bytes = line + "\n";
    if (::write(input_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        ADD_FAILURE() << "the instance did not take the command " << line;
}

std::size_t ProgramInstance::told(const std::string& event) const {
    const std::string text = fileText(output_);
    std::size_t count = 0;
    // Counts only whole lines: in "shown\nunshown\n", "shown" is found at 0 and at 8, but the
    // second follows 'n', so the count is 1.
    for (std::size_t at = 0; (at = text.find(event + "\n", at)) != std::string::npos; at += event.size() + 1)
        if (at == 0 || text[at - 1] == '\n') ++count;
    return count;
}

bool ProgramInstance::quit(const std::string& how, std::chrono::milliseconds timeout) {
    command(how);
    int status = 0;
    const bool ended = waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeout);
    if (ended) pid_ = 0;
    // A child reaped after a signal or a nonzero exit still gives false.
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<int> ProgramInstance::endsByItself(std::chrono::milliseconds timeout) {
    int status = 0;
    if (!waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeout)) return std::nullopt;
    pid_ = 0;
    // -1 stands for an end by signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ProgramInstance::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
}

}  // namespace zenvik::test
