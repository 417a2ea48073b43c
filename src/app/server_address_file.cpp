/*
 * Reads and writes server.ini in the program's directory; both give up, with an empty address or
 * false, when the directory and the name form no file-system path.
 */
#include "app/server_address_file.h"

#include "app/directory_paths.h"
#include "platform/private_files.h"
#include "platform/replace_file.h"

#include <fstream>
#include <iterator>
#include <optional>

namespace zenvik {

namespace {

const char* const fileName = "server.ini";

}  // namespace

// A missing path, a failed open and an empty file all yield the same empty Text, so a caller
// cannot tell them apart.
Text readServerAddress(const Text& baseDirectory) {
    std::optional<std::filesystem::path> path = fileSystemPath(baseDirectory + fileName);
    if (!path) return {};
    std::ifstream in(*path, std::ios::binary);
    if (!in) return {};
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Bytes after a zero byte are dropped: "host\0junk" reads as "host".
    return text::upToFirstZero(bytes);
}

bool writeServerAddress(const Text& baseDirectory, const Text& address) {
    std::optional<std::filesystem::path> path = fileSystemPath(baseDirectory + fileName);
    // False when the path cannot be formed or replaceFile fails; the new file gets
    // private_files::kFileMode.
    return path && replaceFile(*path, address, private_files::kFileMode);
}

Text serverAddressFileName() { return fileName; }

// removeCrashLeftovers is given this name at start, so a temporary file left by a crash is removed
// there.
Text serverAddressTemporaryName() { return Text(fileName) + ".tmp"; }

}  // namespace zenvik
