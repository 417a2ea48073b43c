/*
 * Creates directories and files with the program's private modes, and narrows an existing entry's
 * mode so that group and others lose their access.
 */
#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace zenvik::private_files {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kOthersBits = 0077;

}  // namespace

bool createDirectory(const fs::path& path, std::error_code& error) {
    error.clear();
    // The umask can only take rights away from these.
    if (::mkdir(path.c_str(), kDirectoryMode) == 0) return true;
    const int failure = errno;
    std::error_code ignored;
    // An existing directory gives false with no error, so callers can tell one already there from
    // a failure; an existing non-directory of that name is an error.
    if (failure == EEXIST && fs::is_directory(path, ignored)) return false;
    error = std::error_code(failure, std::generic_category());
    return false;
}

bool createDirectories(const fs::path& path, std::error_code& error) {
    error.clear();
    std::error_code ignored;
    // An empty path or an existing directory gives false and no error.
    if (path.empty() || fs::is_directory(path, ignored)) return false;
    const fs::path parent = path.parent_path();
    // parent != path ends the recursion at a root, whose parent is itself.
    if (!parent.empty() && parent != path) {
        // Its return value is ignored: an existing parent gives false without error, and only the
        // error decides.
        createDirectories(parent, error);
        if (error) return false;
    }
    return createDirectory(path, error);
}

int createFile(const fs::path& path) {
    // O_EXCL fails on any existing name, a link included; the caller gets -1 with errno set.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
}

Narrowing narrowToOwner(const fs::path& path) {
    struct stat status {};
    Narrowing result;
    // lstat does not follow a link, so a link or any entry other than a regular file or directory
    // is left alone with the default result.
    if (::lstat(path.c_str(), &status) != 0 || !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))) {
        return result;
    }
    result.before = status.st_mode & kPermissionBits;
    result.after = result.before;
    // Only the group and other bits are cleared; the owner bits and the setuid, setgid and sticky
    // bits stay as they were.
    if ((result.before & kOthersBits) == 0) return result;
    const mode_t narrowed = result.before & ~kOthersBits;
    if (::chmod(path.c_str(), narrowed) != 0) {
        result.outcome = Narrowing::Outcome::Failed;
        return result;
    }
    result.outcome = Narrowing::Outcome::Narrowed;
    result.after = narrowed;
    return result;
}

}  // namespace zenvik::private_files
