#pragma once
// Files and directories that only the seller may read: the stores hold every
// unsold card, server.ini the delivery server, the log and the browser's
// profile the shop's sign-in. The program creates them readable by their
// owner alone, whatever the umask, and narrows older ones that others may
// reach.

#include <sys/types.h>
#include <filesystem>
#include <system_error>

namespace zenvik::private_files {

inline constexpr mode_t kFileMode = 0600;
inline constexpr mode_t kDirectoryMode = 0700;

// Creates one directory with kDirectoryMode. True when it was created; false
// when a directory was there already (error clear) or none could be made
// (error set).
bool createDirectory(const std::filesystem::path& path, std::error_code& error);

// Creates every missing level of the path, each with kDirectoryMode; the
// levels that exist keep their mode. As createDirectory for the last level.
bool createDirectories(const std::filesystem::path& path, std::error_code& error);

// Opens a new file with kFileMode for writing; -1 when it exists already or
// cannot be made.
int createFile(const std::filesystem::path& path);

struct Narrowing {
    enum class Outcome {
        Kept,      // others cannot reach it, or it is no file or directory
        Narrowed,  // others' rights were taken away
        Failed,    // they could not be
    } outcome = Outcome::Kept;
    mode_t before = 0;  // the permission bits it had
    mode_t after = 0;   // the permission bits it has now
};

// A file or directory that others (its group or everyone) may read, write
// or enter loses those rights; its owner keeps theirs. A symbolic link is
// neither followed nor changed.
Narrowing narrowToOwner(const std::filesystem::path& path);

}  // namespace zenvik::private_files
