/*
 * Keeps one spdlog logger in a function-local shared pointer guarded by a mutex. open() makes the
 * log directory and a rotating file sink and swaps the new logger in, and close() drops it.
 * write() copies the pointer under the lock and logs outside it, so lines written before open() or
 * after close() are dropped. shown() turns narrow text into UTF-8 for those lines.
 */
#include "log/log.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <sys/stat.h>
#include <filesystem>
#include <memory>
#include <mutex>

namespace zenvik::log {

namespace {

// Function-local statics are built on first use, so a call made during another file's static
// initialization still finds them ready.
std::mutex& loggerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<spdlog::logger>& logger() {
    static std::shared_ptr<spdlog::logger> instance;
    return instance;
}

spdlog::level::level_enum levelOf(Level level) {
    switch (level) {
    case Level::Info: return spdlog::level::info;
    case Level::Warning: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
    }
    return spdlog::level::info;
}

}  // namespace

bool open(const std::string& programDirectory) {
    namespace fs = std::filesystem;
    // An existing directory at programDirectory/log is used as it is, with its mode unchanged;
    // only a new one is made and set to 0700.
    const fs::path directory = fs::path(programDirectory) / kDirectory;
    std::error_code error;
    // Made readable by its owner only from the start, whatever the umask.
    if (!fs::is_directory(directory, error) &&
        (::mkdir(directory.c_str(), 0700) != 0 || ::chmod(directory.c_str(), 0700) != 0)) {
        return false;
    }
    spdlog::file_event_handlers handlers;
    // Each part of the log, the first one and every one that rotation makes,
    // is readable by its owner only.
    handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) { fchmod(fileno(file), 0600); };
    std::shared_ptr<spdlog::logger> made;
    // The sink opens the file at once and throws spdlog_ex when it cannot; open() then fails and
    // any earlier logger stays in place.
    try {
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>((directory / kFileName).string(),
                                                                           kMaxFileBytes, kKeptFiles, false, handlers);
        made = std::make_shared<spdlog::logger>("zenvik", std::move(sink));
    } catch (const spdlog::spdlog_ex&) {
        return false;
    }
    // Date, time to milliseconds, the one-letter level, then the message.
    made->set_pattern("%Y-%m-%d %H:%M:%S.%e %L %v");
    // Every line reaches the file at once, so a crash loses none of them.
    made->flush_on(spdlog::level::info);
    std::lock_guard lock(loggerMutex());
    logger() = std::move(made);
    return true;
}

void close() {
    std::lock_guard lock(loggerMutex());
    logger().reset();
}

void write(Level level, std::string_view utf8) {
    // Copying the pointer under the lock keeps the logger alive while it writes, even if close()
    // runs on another thread; the write itself runs outside the lock.
    std::shared_ptr<spdlog::logger> current;
    {
        std::lock_guard lock(loggerMutex());
        current = logger();
    }
    // "{}" passes the text as an argument, so braces in it are not read as format fields.
    if (current) current->log(levelOf(level), "{}", utf8);
}

std::string shown(std::string_view narrow) {
    std::string utf8;
    // Each character is converted alone, so an undecodable one costs only itself, written as "?",
    // and the rest survive.
    for (std::size_t i = 0; i < narrow.size();) {
        const std::size_t length = text::charLength(narrow, i);
        const std::optional<std::string> character = text::toUtf8(narrow.substr(i, length));
        utf8 += character && !character->empty() ? *character : std::string("?");
        i += length;
    }
    return utf8;
}

}  // namespace zenvik::log
