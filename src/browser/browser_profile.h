#pragma once
// The one browser profile that both browser controls share: its storage and
// cookies are kept below the program's directory in "browser/", so the
// seller's sign-in to the shop survives a restart.

#include "text/narrow_text.h"

#include <filesystem>
#include <memory>

class QWebEngineProfile;

namespace zenvik {

// The profile's directory below the program's directory.
inline constexpr const char* kBrowserDirectory = "browser";

// The owner keeps the profile alive until every page on it is gone.
std::unique_ptr<QWebEngineProfile> createBrowserProfile(const Text& baseDirectory);

// The file beside the profile's own storage in which the program keeps the
// profile's cookies for its HTTP client ("browser/cookies.txt").
std::filesystem::path cookieMirrorFile(const Text& baseDirectory);

}  // namespace zenvik
