/*
 * Works out the attendance screen's dates and keeps the compliance board's selection by key, so
 * that it can outlive a replaced list of checks.
 */
#include "hr/state/hr_screen_state.h"

#include <algorithm>

#include "core/dates/dates.h"

namespace tesvar {

// Needs today as "yyyy-MM-dd": "2024-05-17" keeps "2024-05-" and gives "2024-05-01".
std::string attendanceRangeStart(std::string_view today) { return std::string(today.substr(0, 8)) + "01"; }

std::string attendanceFilterDay(std::string_view typed, std::string_view today) {
    const std::optional<std::string> normal = normalizeDateText(typed);
    // A text too short to hold a full date falls back to today like an unreadable one; whatever
    // follows the tenth character is cut off.
    if (!normal || normal->size() < 10) return std::string(today);
    return normal->substr(0, 10);
}

void ComplianceBoardState::replaceChecks(std::vector<ComplianceCheck> checks) {
    checks_ = std::move(checks);
    // With nothing selected no check matches, so the search for one with items decides.
    const auto sameKey = std::find_if(checks_.begin(), checks_.end(),
                                      [&](const ComplianceCheck& c) { return selectedKey_ && c.key == *selectedKey_; });
    if (sameKey != checks_.end()) return;
    const auto withItems = std::find_if(checks_.begin(), checks_.end(), [](const ComplianceCheck& c) { return !c.items.empty(); });
    selectedKey_ = withItems == checks_.end() ? std::nullopt : std::optional<std::string>(withItems->key);
}

// A key that no check has leaves the selection as it was.
void ComplianceBoardState::select(std::string_view key) {
    for (const ComplianceCheck& c : checks_)
        if (c.key == key) selectedKey_ = c.key;
}

const ComplianceCheck* ComplianceBoardState::selected() const {
    if (!selectedKey_) return nullptr;
    for (const ComplianceCheck& c : checks_)
        if (c.key == *selectedKey_) return &c;
    return nullptr;
}

}  // namespace tesvar
