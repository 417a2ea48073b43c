#pragma once
// One running program per directory. Two would poll the same orders and
// write the same stores, log and browser profile, and each would take the
// other's temporary files for a crash's leftovers. The lock is the kernel's
// advisory lock on a file of the directory: it goes with the process however
// the process ends, so a start after a crash finds it free, and the browser
// engine's child processes do not inherit it.

#include <filesystem>

namespace zenvik {

class InstanceLock {
public:
    enum class Outcome {
        Taken,          // this process is the directory's program until it ends
        HeldByAnother,  // another program runs on the directory
        Unavailable,    // the file could not be opened or locked
    };

    // Tries once; the file is created (mode 0600) when missing.
    explicit InstanceLock(const std::filesystem::path& file);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Outcome outcome() const { return outcome_; }

private:
    int descriptor_ = -1;
    Outcome outcome_ = Outcome::Unavailable;
};

}  // namespace zenvik
