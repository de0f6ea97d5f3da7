#pragma once
// The id-list text of the users' data scopes (allowed_warehouses, allowed_cost_centers, allowed_cash_boxes):
// ascending decimal ids joined by "," without spaces; the empty text means no restriction.

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

namespace tesvar {

// The ids of an id-list text: split at ",", each piece trimmed and read as an integer, pieces that are no
// integer dropped. None (no restriction) when no id is left.
std::optional<std::set<std::int64_t>> parseIdSet(std::string_view text);

}  // namespace tesvar
