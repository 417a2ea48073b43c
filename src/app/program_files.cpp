/*
 * Restricts the program's data files and directories to their owner, logging each mode it changes
 * or cannot change, named relative to the base directory. First come the catalogue, ledger,
 * delivered store and server address file, each with its "-journal" companion. Then the stores,
 * backup and log directories follow with everything below them, and last the browser directory
 * alone. Any name that has no file-system path, including the base itself, is skipped silently.
 */
#include "app/program_files.h"

#include "app/directory_paths.h"
#include "app/server_address_file.h"
#include "browser/browser_profile.h"
#include "log/log.h"
#include "platform/private_files.h"
#include "store/store_backup.h"
#include "store/store_paths.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace zenvik {

namespace fs = std::filesystem;

namespace {

std::string octal(mode_t mode) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04o", static_cast<unsigned>(mode));
    return buffer;
}

void narrow(const fs::path& base, const fs::path& path) {
    const private_files::Narrowing result = private_files::narrowToOwner(path);
    // A path ending in a separator has an empty file name; its parent drops that separator, so
    // "sp/" is logged as "sp".
    const fs::path named = path.has_filename() ? path : path.parent_path();  // "sp/" as "sp"
    const std::string shown = named.lexically_relative(base).string();
    switch (result.outcome) {
    case private_files::Narrowing::Outcome::Kept: break;
    case private_files::Narrowing::Outcome::Narrowed:
        log::info("others could reach " + shown + ": its mode is now " + octal(result.after) + " (was " +
                  octal(result.before) + ")");
        break;
    case private_files::Narrowing::Outcome::Failed:
        log::warning("others can reach " + shown + " (mode " + octal(result.before) +
                     "), and its mode cannot be changed");
        break;
    }
}

// The directory itself and everything below it, without following links.
void narrowTree(const fs::path& base, const fs::path& directory) {
    std::error_code error;
    // symlink_status keeps a link in the directory's place from being followed; a missing path, an
    // error or a non-directory leaves the tree untouched.
    if (!fs::is_directory(fs::symlink_status(directory, error))) return;
    narrow(base, directory);
    // The walk stops at the first error, so entries after it keep their modes while the ones
    // already reached stay narrowed.
    for (fs::recursive_directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
        narrow(base, it->path());
}

}  // namespace

void narrowProgramFiles(const Text& baseDirectory) {
    const std::optional<fs::path> base = fileSystemPath(baseDirectory);
    if (!base) return;
    // An empty base gives each store's name relative to the base, which is then joined onto the
    // real base.
    for (const Text& file : {cataloguePath({}), ledgerPath({}), deliveredStorePath({}), serverAddressFileName()}) {
        for (const Text& name : {file, file + "-journal"})
            if (std::optional<fs::path> relative = fileSystemPath(name)) narrow(*base, *base / *relative);
    }
    for (const Text& directory : {storesDirectory({}), Text(backup::kDirectory), Text(log::kDirectory)})
        if (std::optional<fs::path> relative = fileSystemPath(directory)) narrowTree(*base, *base / *relative);
    // Only the browser directory's own mode is narrowed, not the files below it.
    narrow(*base, *base / kBrowserDirectory);
}

}  // namespace zenvik
