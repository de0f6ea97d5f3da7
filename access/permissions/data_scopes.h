#pragma once
// The data scopes of a signed-in user: the warehouses, cost centres and cash boxes the user may work with, and
// the one branch the user is bound to. Ids stay integers from the user row to the SQL clause.

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

namespace tesvar {

// None means unrestricted. An empty set means restricted to nothing: a scope text that holds no usable id
// must not widen into "everything".
using IdScope = std::optional<std::set<std::int64_t>>;

struct DataScopes {
    IdScope warehouses;
    IdScope costCenters;
    IdScope cashBoxes;
    std::optional<std::int64_t> branchId;  // the session branch; none when the user is bound to no branch

    bool operator==(const DataScopes&) const = default;
};

// Reads a stored id list ("3,5", "3, 1,x,"): split at ",", each piece trimmed and read as a whole number,
// pieces that are not numbers dropped. An empty (or blank) text gives none, no restriction. A non-empty text
// with no usable id ("x", "3;5", ",,") gives the empty set and a line on stderr, so a mangled value restricts
// the user instead of lifting every restriction.
IdScope parseIdSet(std::string_view text);

// The scopes of a user row. An administrator has none at all; anyone else gets the three id lists and the
// branch when it is 1 or more.
DataScopes makeUserScopes(std::optional<std::int64_t> branchId, std::string_view allowedCashBoxes,
                          std::string_view allowedCostCenters, bool isAdmin, std::string_view allowedWarehouses);

}  // namespace tesvar
