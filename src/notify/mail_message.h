#pragma once
// A notice as a mail: UTF-8 text, its subject and body encoded so that any
// mail server carries them whole (RFC 2047 and base64), CR LF line ends.

#include <cstdint>
#include <string>
#include <string_view>

namespace zenvik {

// The message; `at` (seconds since the epoch) gives its Date, in UTC.
std::string mailMessage(std::string_view from, std::string_view to, std::string_view subject, std::string_view text,
                        std::int64_t at);

// Base64 of the bytes, in one line.
std::string base64(std::string_view bytes);

}  // namespace zenvik
