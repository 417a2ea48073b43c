#pragma once
// File modes in tests: the permission bits of a path, and the usual umask
// (022, under which a plain create is readable by all) for one test.

#include <sys/stat.h>
#include <filesystem>

namespace zenvik::test {

// The permission bits of the path itself (a link is not followed); 0 when
// there is nothing.
inline unsigned modeOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

class UsualUmask {
public:
    UsualUmask() : old_(::umask(022)) {}
    ~UsualUmask() { ::umask(old_); }
    UsualUmask(const UsualUmask&) = delete;
    UsualUmask& operator=(const UsualUmask&) = delete;

private:
    mode_t old_;
};

}  // namespace zenvik::test
