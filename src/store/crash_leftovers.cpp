#include "store/crash_leftovers.h"

#include "log/log.h"
#include "store/store_backup.h"
#include "store/store_paths.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

namespace zenvik {

namespace fs = std::filesystem;

namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The entries of a directory whose names pass the test; none when it
// cannot be read.
std::vector<fs::path> entriesNamed(const fs::path& directory, bool (*test)(std::string_view)) {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        if (test(it->path().filename().string())) found.push_back(it->path());
    }
    return found;
}

// The journal names a super-journal lists: each ends in a zero byte; a last
// one cut short by a crash counts as well.
std::optional<std::vector<std::string>> listedJournals(const fs::path& superJournal) {
    std::ifstream in(superJournal, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        if (end > start) names.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// The super-journal that a rollback journal names at its end, as SQLite
// writes it there while committing across files: the name, its length
// (4 bytes, big-endian), a checksum (4 bytes) and the journal's 8-byte magic.
// Empty when the journal names none; nothing when it cannot be read.
std::optional<std::string> superJournalNamedBy(const fs::path& journal) {
    static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    // Longer names than a path can be are no super-journal's.
    constexpr std::uint32_t maxNameBytes = 4096;
    std::ifstream in(journal, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 16) return std::string();
    unsigned char tail[16];
    in.seekg(size - 16);
    if (!in.read(reinterpret_cast<char*>(tail), sizeof tail)) return std::nullopt;
    const std::uint32_t length = std::uint32_t{tail[0]} << 24 | std::uint32_t{tail[1]} << 16 |
                                 std::uint32_t{tail[2]} << 8 | std::uint32_t{tail[3]};
    if (!std::equal(std::begin(magic), std::end(magic), tail + 8) || length == 0 || length > maxNameBytes ||
        length > size - 16) {
        return std::string();
    }
    std::string name(length, '\0');
    in.seekg(size - 16 - static_cast<std::streamoff>(length));
    if (!in.read(name.data(), static_cast<std::streamsize>(length))) return std::nullopt;
    return name.substr(0, name.find('\0'));
}

// A super-journal is needed while a journal it lists is there and names it
// back: SQLite then rolls that journal back only if the super-journal still
// exists. A listed journal whose end names no super-journal (its commit had
// not reached it) is rolled back, or left alone, on its own. Journals are
// looked for at their listed path and under their file name in the store
// directories, in case the program's directory was moved; names are
// compared by file name for the same reason. Whatever cannot be read counts
// as needing it.
bool superJournalNeeded(const fs::path& superJournal, const std::vector<std::string>& listed,
                        const std::vector<fs::path>& directories) {
    for (const std::string& journal : listed) {
        std::vector<fs::path> places = {fs::path(journal)};
        const fs::path name = fs::path(journal).filename();
        if (!name.empty()) {
            for (const fs::path& directory : directories) places.push_back(directory / name);
        }
        for (const fs::path& place : places) {
            std::error_code error;
            if (!fs::exists(place, error) && !error) continue;
            const std::optional<std::string> named = superJournalNamedBy(place);
            if (!named || (!named->empty() && fs::path(*named).filename() == superJournal.filename())) {
                return true;
            }
        }
    }
    return false;
}

class Remover {
public:
    explicit Remover(fs::path base) : base_(std::move(base)) {}

    void remove(const fs::path& path, bool directory = false) {
        std::error_code error;
        if (directory) {
            fs::remove_all(path, error);
        } else {
            fs::remove(path, error);
        }
        const std::string shown = path.lexically_relative(base_).string();
        if (error) {
            log::warning("leftovers: cannot remove " + shown + ": " + error.message());
            return;
        }
        log::info("leftovers: removed " + shown);
        removed_.push_back(path);
    }

    std::vector<fs::path> removed() && { return std::move(removed_); }

private:
    fs::path base_;
    std::vector<fs::path> removed_;
};

}  // namespace

bool isStoreTemporaryName(std::string_view name) {
    if (endsWith(name, "-journal")) name.remove_suffix(8);
    const std::string_view marker = ".new-";
    constexpr std::size_t randomChars = 6;
    if (name.size() <= marker.size() + randomChars) return false;
    const std::string_view random = name.substr(name.size() - randomChars);
    return name.substr(name.size() - randomChars - marker.size(), marker.size()) == marker &&
           std::all_of(random.begin(), random.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

bool isSuperJournalName(std::string_view name) {
    const std::size_t marker = name.rfind("-mj");
    if (marker == std::string_view::npos || marker == 0 || marker + 3 == name.size()) return false;
    const std::string_view digits = name.substr(marker + 3);
    return std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::vector<fs::path> removeCrashLeftovers(const Text& baseDirectory, const std::vector<Text>& temporaryFiles) {
    std::optional<std::string> utf8 = text::toUtf8(baseDirectory);
    if (!utf8) return {};
    const fs::path base(*utf8);
    const std::vector<fs::path> storeDirectories = {base, base / text::toUtf8(storesDirectory({})).value_or("sp/")};
    Remover remover(base);
    std::error_code error;

    for (const fs::path& directory : storeDirectories) {
        for (const fs::path& file : entriesNamed(directory, isStoreTemporaryName)) {
            if (!fs::is_directory(file, error)) remover.remove(file);
        }
    }
    for (const Text& name : temporaryFiles) {
        std::optional<std::string> file = text::toUtf8(name);
        if (file && fs::is_regular_file(base / *file, error)) remover.remove(base / *file);
    }
    for (const fs::path& partial : entriesNamed(base / backup::kDirectory, backup::isPartialName)) {
        if (fs::is_directory(partial, error)) remover.remove(partial, true);
    }
    for (const fs::path& directory : storeDirectories) {
        for (const fs::path& superJournal : entriesNamed(directory, isSuperJournalName)) {
            if (fs::is_directory(superJournal, error)) continue;
            std::optional<std::vector<std::string>> journals = listedJournals(superJournal);
            if (!journals || superJournalNeeded(superJournal, *journals, storeDirectories)) {
                log::info("leftovers: kept " + superJournal.lexically_relative(base).string() +
                          (journals ? ": a journal still names it" : ": it cannot be read"));
            } else {
                remover.remove(superJournal);
            }
        }
    }
    return std::move(remover).removed();
}

}  // namespace zenvik
