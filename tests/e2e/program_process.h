#pragma once
// One start of the program as a child process (program_instance) on a
// program directory, driven by commands on its standard input (see
// program_instance.cpp). It is killed and reaped when it goes, whatever the
// test did.

#include "temp_dir.h"
#include "text/narrow_text.h"

#include <sys/types.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zenvik::test {

// Generous: the browser engine starts slowly on a busy machine.
inline constexpr std::chrono::seconds kProgramWait{60};

// Polls done() every 50 ms until it holds or the timeout passes.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = kProgramWait);

std::string fileText(const std::filesystem::path& path);

class ProgramInstance {
public:
    // On the temporary directory, which also takes the instance's output.
    ProgramInstance(const TempDir& dir, const std::string& shopHost, const std::string& name);
    // On the program directory (ending in "/"); the instance's output goes
    // to "<name>.out" and "<name>.err" in outputDirectory.
    ProgramInstance(const Text& programDirectory, const std::filesystem::path& outputDirectory,
                    const std::string& shopHost, const std::string& name);
    ~ProgramInstance();
    ProgramInstance(const ProgramInstance&) = delete;
    ProgramInstance& operator=(const ProgramInstance&) = delete;

    bool started() const { return pid_ > 0; }

    // One command line; a line that cannot be written fails the test.
    void command(const std::string& line);

    // How often the instance has told this event so far.
    std::size_t told(const std::string& event) const;

    // "退出": the instance closes MainWindow and ends with exit code 0.
    bool quit(const std::string& how = "quit", std::chrono::milliseconds timeout = kProgramWait);

    // An instance that ends without being asked: its exit code, or nothing
    // while it still runs at the timeout.
    std::optional<int> endsByItself(std::chrono::milliseconds timeout = kProgramWait);

    std::string errors() const { return fileText(errors_); }

    void kill();

private:
    std::filesystem::path output_;
    std::filesystem::path errors_;
    pid_t pid_ = 0;
    int input_ = -1;
};

}  // namespace zenvik::test
