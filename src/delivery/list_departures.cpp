/*
 * For each followed order missing from a readable list, counts the pages it has been missing and
 * when that began, and returns those past both thresholds.
 */
#include "delivery/list_departures.h"

#include <set>

namespace zenvik {

std::vector<Text> ListDepartures::gone(const std::vector<Text>& listed, const std::vector<Text>& followed,
                                       std::int64_t now) {
    const std::set<Text> onTheList(listed.begin(), listed.end());
    std::map<Text, Missing> stillMissing;
    std::vector<Text> left;
    for (const Text& order : std::set<Text>(followed.begin(), followed.end())) {
        if (onTheList.contains(order)) continue;
        const auto before = missing_.find(order);
        Missing missing = before != missing_.end() ? before->second : Missing{0, now};
        ++missing.pages;
        // Example: an order missing at 0, 10 and 20 seconds has 3 pages but only 20 seconds, so it
        // is kept; a fourth miss at 35 returns it.
        if (missing.pages >= kPagesMissing && now - missing.since >= kSecondsMissing) {
            left.push_back(order);
        } else {
            stillMissing.emplace(order, missing);
        }
    }
    // Orders back on the list, or returned, drop out, so any later miss starts a new row.
    missing_ = std::move(stillMissing);
    return left;
}

}  // namespace zenvik
