#pragma once
// What the set-up screen's rows and menus say, worked out without a window so the tests read them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"

namespace tesvar {

// "<kind> · 4 مكة + 3 المدينة · <board> · رباعية 1,250.00"
std::string packageRowSubtitle(const Row& package);
// "<code> — <package name>"
std::string departureRowTitle(const Row& departure);
// "<depart> ← <return> · المحجوز 12 من 40" (" من " and the capacity only for a capacity of 1 or more)
std::string departureRowSubtitle(const Row& departure);
// "العمولة 5% · <city> · <mobile>"
std::string agentRowSubtitle(const Row& agent);
// The statuses the actions menu offers for a departure: every one but its own, in table order.
std::vector<std::string_view> departureMenuStatuses(std::string_view current);

// A picker's answer. Closing it without a choice keeps the value; its explicit "— بلا … —" entry clears it.
enum class PickKind { kept, cleared, chosen };
template <class T>
struct PickResult {
    PickKind kind = PickKind::kept;
    std::optional<T> value;
    static PickResult kept() { return {}; }
    static PickResult cleared() { return {PickKind::cleared, std::nullopt}; }
    static PickResult chosen(T v) { return {PickKind::chosen, std::move(v)}; }
    // The value after the pick: the old one when kept, none when cleared, the chosen one otherwise.
    std::optional<T> applyTo(std::optional<T> current) const {
        if (kind == PickKind::kept) return current;
        return value;
    }
};

// One entry of the departure dropdown.
struct DeparturePickerEntry {
    std::optional<std::int64_t> id;  // none: "كل الرحلات"
    std::string caption;
};
// The entries of the dropdown: "كل الرحلات" first with allow-all, then every departure not cancelled, in
// the order listed, as "<code> — <package> — <date>".
std::vector<DeparturePickerEntry> departurePickerEntries(const Rows& departures, bool allowAll);
// The entry shown for a selected id: its index, or none when it is not among the entries (a cancelled or
// deleted departure never stays selected on screen).
std::optional<std::size_t> departurePickerIndex(const std::vector<DeparturePickerEntry>& entries,
                                                std::optional<std::int64_t> selected);

}  // namespace tesvar
