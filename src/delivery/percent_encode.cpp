/*
 * Turns a text into a percent-encoded query value: optionally converted from code page 936 to
 * UTF-8 first, then each byte either kept as it is or written as "%" and two hex digits.
 */
#include "delivery/percent_encode.h"

namespace zenvik {

namespace {

bool isUnreserved(unsigned char byte) {
    return byte == '-' || byte == '.' || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z');
}

}  // namespace

Text percentEncode(std::string_view text, bool keepUnreserved, bool asUtf8) {
    std::string utf8;
    if (asUtf8) {
        auto converted = text::toUtf8(text);
        if (!converted) return {};
        utf8 = std::move(*converted);
        // From here text views the local utf8 string, which must outlive the loop below.
        text = utf8;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    Text encoded;
    encoded.reserve(text.size() * 3);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (keepUnreserved && isUnreserved(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            // The high four bits come first: byte 0x2F gives "%2F".
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

}  // namespace zenvik
