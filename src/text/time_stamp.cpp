// The time stamp kept with every card: date, then the time to the first
// non-zero unit from the second upward.
#include "text/narrow_text.h"

#include <optional>
#include <string>

namespace zenvik::text {

// Builds the stamp as decimal numbers without leading zeros, each followed by its unit character.
// The year is tm_year plus 1900 and the month is tm_mon plus 1, because std::tm counts from those
// bases.
Text timeStampText(const std::tm& t) {
    // Converted once: an import stamps every card it stores.
    static const Text year = narrow("年"), month = narrow("月"), day = narrow("日"), hour = narrow("时"),
                      minute = narrow("分"), second = narrow("秒");
    Text s = std::to_string(t.tm_year + 1900) + year + std::to_string(t.tm_mon + 1) + month +
             std::to_string(t.tm_mday) + day;
    // Only trailing zero units are dropped. Hour 9, minute 5, second 0 gives a stamp ending at the
    // minute. Hour 0, minute 0, second 7 writes all three, zeros included. An exact midnight
    // leaves only the date.
    if (t.tm_sec != 0) {
        s += std::to_string(t.tm_hour) + hour + std::to_string(t.tm_min) + minute + std::to_string(t.tm_sec) + second;
    } else if (t.tm_min != 0) {
        s += std::to_string(t.tm_hour) + hour + std::to_string(t.tm_min) + minute;
    } else if (t.tm_hour != 0) {
        s += std::to_string(t.tm_hour) + hour;
    }
    return s;
}

Text timeStampNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // The POSIX reentrant form fills the caller's own tm rather than a shared static one.
    localtime_r(&now, &local);
    return timeStampText(local);
}

// Reads the form timeStampText writes: up to six groups of one to five digits, each followed by
// its unit in fixed order. The three date groups are required, and units that are left off stay
// zero.
std::optional<std::tm> parseTimeStamp(const Text& stamp) {
    static const Text units[] = {narrow("年"), narrow("月"), narrow("日"), narrow("时"), narrow("分"), narrow("秒")};
    int values[6] = {0, 0, 0, 0, 0, 0};
    std::size_t at = 0;
    std::size_t unit = 0;
    for (; unit < 6 && at < stamp.size(); ++unit) {
        std::size_t digits = at;
        while (digits < stamp.size() && digits - at < 5 && stamp[digits] >= '0' && stamp[digits] <= '9') ++digits;
        if (digits == at || stamp.compare(digits, units[unit].size(), units[unit]) != 0) return std::nullopt;
        values[unit] = std::stoi(stamp.substr(at, digits - at));
        at = digits + units[unit].size();
    }
    // Fewer than three groups means no full date. Text left after the sixth unit is also refused.
    if (unit < 3 || at != stamp.size()) return std::nullopt;
    std::tm local{};
    local.tm_year = values[0] - 1900;
    local.tm_mon = values[1] - 1;
    local.tm_mday = values[2];
    local.tm_hour = values[3];
    local.tm_min = values[4];
    local.tm_sec = values[5];
    // A value of -1 leaves daylight saving for std::mktime to work out.
    local.tm_isdst = -1;
    // Lower bounds are needed only for month and day, since the digits can never be negative.
    // Seconds up to 60 admit a leap second.
    if (values[1] < 1 || values[1] > 12 || values[2] < 1 || values[2] > 31 || values[3] > 23 || values[4] > 59 ||
        values[5] > 60) {
        return std::nullopt;
    }
    return local;
}

}  // namespace zenvik::text
