#pragma once
// The warehouse record: one row of `warehouses` without its branch (nothing here moves a warehouse to
// another branch), its four types, and the conversions from and to a row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

struct Warehouse {
    std::optional<std::int64_t> id;  // none or 0: not stored yet
    std::string code;
    std::string name;
    std::optional<std::string> name_lat;
    std::optional<std::int64_t> parent_id;
    std::string wh_type = "normal";
    std::optional<std::int64_t> account_id;
    std::optional<std::string> address;
    std::optional<std::string> keeper;
    std::int64_t security_level = 0;
    bool is_active = true;
    std::optional<std::string> notes;

    bool isStored() const { return id && *id != 0; }
};

// Stored value and label of each type, in the order of the type list. Only "transit" changes behaviour: the
// balance panels leave out a transit warehouse that holds no stock row of the item.
const std::vector<std::pair<std::string_view, std::string_view>>& warehouseTypes();
// The label of a stored type; the value itself for one that is not in the list.
std::string warehouseTypeLabel(std::string_view value);

Warehouse warehouseFromRow(const Row& row);
// code, name, name_lat, parent_id, wh_type, account_id, address, keeper, security_level, is_active (1/0),
// notes: never id or branch_id, so a save leaves the branch as it was.
ValueMap warehouseToRow(const Warehouse& warehouse);

}  // namespace tesvar
