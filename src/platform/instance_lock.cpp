#include "platform/instance_lock.h"

#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

namespace zenvik {

InstanceLock::InstanceLock(const std::filesystem::path& file) {
    // Not followed through a link: the lock belongs to this directory.
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, private_files::kFileMode);
    if (descriptor < 0) return;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        descriptor_ = descriptor;
        outcome_ = Outcome::Taken;
        return;
    }
    if (errno == EWOULDBLOCK) outcome_ = Outcome::HeldByAnother;
    ::close(descriptor);
}

// Closing the last descriptor releases the lock. The file stays: removing
// it could let two starts lock two different files of the same name.
InstanceLock::~InstanceLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace zenvik
