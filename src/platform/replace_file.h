#pragma once
// Writing a small file whole so that a crash or power cut leaves either the
// old file or the new one, never a part of either.

#include <sys/types.h>
#include <filesystem>
#include <string_view>

namespace zenvik {

// Writes the bytes to a temporary file beside `path` (created with `mode`),
// forces them to disk, renames it over `path` and forces the directory entry
// to disk. False when any step failed; the temporary file is then gone and
// `path` is as it was.
bool replaceFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

}  // namespace zenvik
