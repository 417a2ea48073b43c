/*
 * Keeps cookie lines in a map keyed by cookieKey, so a later line for the same domain, path and
 * name replaces the earlier one. load fills the map from the file, put and remove change it, and
 * save writes it back. written_ holds the file's text as last read or written, which lets save
 * skip a write that would change nothing. Expired cookies are dropped at load and filtered again
 * by lines and save, since held cookies can expire while the program runs.
 */
#include "platform/cookie_mirror.h"

#include "platform/private_files.h"
#include "platform/replace_file.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace zenvik {

namespace {

// libcurl and other tools read the file as a cookie file by this first line.
constexpr const char* kHeader = "# Netscape HTTP Cookie File\n# Zenvik: the browser's cookies for its HTTP client.\n";

}  // namespace

CookieMirror::CookieMirror(std::filesystem::path file) : file_(std::move(file)) {}

void CookieMirror::load(long long now) {
    if (file_.empty()) return;
    std::ifstream in(file_, std::ios::binary);
    if (!in) return;
    // The whole text is kept, header included, so that a file last written by save compares equal
    // while the cookies stay unchanged.
    written_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::istringstream text(written_);
    // Lines already held are not cleared; a file line replaces a held one only when it has the
    // same key.
    for (std::string line; std::getline(text, line);) {
        const auto cookie = parseCookieLine(line);
        if (cookie && !expiredAt(*cookie, now)) lines_[cookieKey(*cookie)] = line;
    }
}

std::vector<std::string> CookieMirror::lines(long long now) const {
    std::vector<std::string> held;
    held.reserve(lines_.size());
    // Map order, that is by domain, then path, then name, not the order of put.
    for (const auto& [key, line] : lines_) {
        const auto cookie = parseCookieLine(line);
        if (cookie && !expiredAt(*cookie, now)) held.push_back(line);
    }
    return held;
}

bool CookieMirror::put(const std::string& line) {
    // A line break inside a value would split the line in the file.
    if (line.find_first_of("\r\n") != std::string::npos) return false;
    const auto cookie = parseCookieLine(line);
    if (!cookie) return false;
    lines_[cookieKey(*cookie)] = line;
    return true;
}

void CookieMirror::remove(const CookieFields& cookie, const std::string* onlyWithValue) {
    const auto it = lines_.find(cookieKey(cookie));
    if (it == lines_.end()) return;
    if (onlyWithValue) {
        const auto held = parseCookieLine(it->second);
        if (held && held->value != *onlyWithValue) return;
    }
    lines_.erase(it);
}

std::string CookieMirror::fileText(long long now) const {
    std::string text = kHeader;
    for (const std::string& line : lines(now)) text += line + '\n';
    return text;
}

bool CookieMirror::save(long long now) {
    // Without a file nothing is kept, and that counts as success.
    if (file_.empty()) return true;
    std::string text = fileText(now);
    if (text == written_) return true;
    std::error_code ignored;
    private_files::createDirectories(file_.parent_path(), ignored);
    if (!replaceFile(file_, text, private_files::kFileMode)) return false;
    // Updated only after a successful write, so a failed write is tried again at the next save.
    written_ = std::move(text);
    return true;
}

}  // namespace zenvik
