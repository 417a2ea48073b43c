#include "platform/replace_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>

namespace zenvik {

namespace {

bool writeAllAndSync(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    // A temporary file left by a crash would keep its own mode: made afresh,
    // the file gets `mode` from its first byte on.
    std::remove(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

// The rename is durable only once the directory that holds the entry is.
void syncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool replaceFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    if (!writeAllAndSync(temporary, bytes, mode) || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    syncDirectory(path.parent_path());
    return true;
}

}  // namespace zenvik
