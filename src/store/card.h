#pragma once
// One card as the stores hold it: fields 1, 2 and 3 of a record of a
// product's stock store or sold store.

#include "text/narrow_text.h"

namespace zenvik {

struct Card {
    Text number;    // "卡号"
    Text password;  // "密码"
    Text time;      // "时间", a timeStampText: when it was imported, or sold

    bool operator==(const Card&) const = default;
};

} // namespace zenvik
