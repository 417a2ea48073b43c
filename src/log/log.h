#pragma once
// The program's log: one rotating file below the program's directory, for
// the seller and for whoever helps them when something went wrong. Every
// module may write to it, from any thread; nothing is written until open()
// succeeded. A card's password and a cookie's value never go into it.

#include "text/narrow_text.h"

#include <string>
#include <string_view>

namespace zenvik::log {

// "log/zenvik.log" below the program's directory; older parts are kept as
// "zenvik.1.log" … "zenvik.4.log", at most kMaxFileBytes each.
constexpr const char* kDirectory = "log";
constexpr const char* kFileName = "zenvik.log";
constexpr std::size_t kMaxFileBytes = 1u << 20;
constexpr std::size_t kKeptFiles = 4;

// Opens (or creates, readable by its owner only) the log below the
// directory, a UTF-8 file-system path ending in "/". False when it cannot
// be opened; the program then runs without a log.
bool open(const std::string& programDirectory);
void close();

enum class Level { Info, Warning, Error };
void write(Level level, std::string_view utf8);
inline void info(std::string_view utf8) { write(Level::Info, utf8); }
inline void warning(std::string_view utf8) { write(Level::Warning, utf8); }
inline void error(std::string_view utf8) { write(Level::Error, utf8); }

// A narrow text as the log shows it: UTF-8, with bytes that code page 936
// cannot decode written as "?".
std::string shown(std::string_view narrow);

}  // namespace zenvik::log
