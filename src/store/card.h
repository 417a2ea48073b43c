#pragma once
// One card as the stores hold it: fields 1, 2 and 3 of a record of a
// product's stock store or sold store.

#include "text/narrow_text.h"

#include <cstddef>

namespace zenvik {

// The most bytes (code page 936) that each text of a card holds in a store.
constexpr std::size_t kCardTextBytes = 512;

struct Card {
    Text number;    // "卡号"
    Text password;  // "密码"
    Text time;      // "时间", a timeStampText: when it was imported, or sold

    bool operator==(const Card&) const = default;
};

}  // namespace zenvik
