/*
 * Creates a uniquely named directory with mkdtemp and removes it, with all its contents, on
 * destruction.
 */
#include "temp_dir.h"

#include <cstdlib>
#include <system_error>

namespace zenvik::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& parent) {
    std::string pattern = (parent / "zenvik-test-XXXXXX").string();
    // On failure path_ stays empty and nothing is removed.
    if (char* made = mkdtemp(pattern.data())) path_ = made;
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace zenvik::test
