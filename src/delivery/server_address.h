#pragma once
// The delivery server's address, as the seller types it: everything between
// "http://" and the query of the delivery request. Some characters would
// change what the request means: "#" ends the address for the HTTP client,
// so the query never reaches the server; "?" starts the query early; a
// space or a control character is no part of an address.

#include "text/narrow_text.h"

#include <optional>

namespace zenvik {

struct AddressFault {
    enum class Kind {
        Empty,      // nothing, or nothing but spaces
        Character,  // holds `character`
    } kind = Kind::Empty;
    char character = 0;
};

// The first fault of the address; nothing when a request can be built on it.
std::optional<AddressFault> serverAddressFault(const Text& address);

}  // namespace zenvik
