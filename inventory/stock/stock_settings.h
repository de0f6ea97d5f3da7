#pragma once
// The settings that steer stock costing and stock checks, read from a settings snapshot. Every reader takes
// the exact stored text: only "1" allows a negative balance, only "perpetual" is perpetual inventory, and an
// absent or unknown cost method is the weighted average.

#include <cstdint>
#include <string>
#include <string_view>

#include "accounting/common/ledger_context.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kCostMethodKey = "company.cost_method";
inline constexpr std::string_view kInventoryMethodKey = "system.inventory_method";

// "weighted", "fifo", "last", "max" or "real" as stored; "weighted" when the key is absent or empty.
std::string costMethodOf(const LedgerSettings& settings);
// The method an issue is costed by: "fifo", "last" or "max"; everything else (also "real") is "weighted".
std::string effectiveCostMethod(std::string_view storedMethod);
// The status strip's short label: "FIFO", "آخر شراء", "أعظمي", "حقيقي", anything else "وسطي موزون".
std::string costMethodLabel(std::string_view method);

bool isPerpetualInventoryOf(const LedgerSettings& settings);
// sales.allow_oversell or system.negative_stock holding exactly "1".
bool allowsNegativeStock(const LedgerSettings& settings);
// tailor.fabric, lower-cased, "1" or "true".
bool isTailorFabricMode(const LedgerSettings& settings);

// Brings the cost layers in line with the stock before the cost method becomes "fifo": per item and
// warehouse the newest layers keep the quantity in stock (the oldest of them cut to what is left) and every
// older layer is closed; stock that no layer covers gets one layer at the warehouse's average. Layers that
// earlier issues under another method left open would otherwise be issued a second time. Runs in the
// caller's transaction where there is one; returns how many layers it changed or added.
std::int64_t resetCostLayersToStock(DataGateway& gateway);

// Whether saving `newMethod` over `oldMethod` is a switch to FIFO (and so needs the reset above).
bool isSwitchToFifo(std::string_view oldMethod, std::string_view newMethod);

}  // namespace tesvar
