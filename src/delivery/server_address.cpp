/*
 * Finds the first fault of a typed delivery-server address: empty or only spaces, or a byte that
 * would change the request.
 */
#include "delivery/server_address.h"

namespace zenvik {

std::optional<AddressFault> serverAddressFault(const Text& address) {
    if (address.find_first_not_of(' ') == Text::npos) return AddressFault{};
    // Only bytes where a character begins are checked.
    for (std::size_t i = 0; i < address.size(); i += text::charLength(address, i)) {
        const auto byte = static_cast<unsigned char>(address[i]);
        if (byte == '#' || byte == '?' || byte == ' ' || byte < 0x20 || byte == 0x7F) {
            return AddressFault{AddressFault::Kind::Character, static_cast<char>(byte)};
        }
    }
    return std::nullopt;
}

}  // namespace zenvik
