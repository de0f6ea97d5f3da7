#pragma once
// Small row mappers that lists and drop-downs pass where a query's rows become records: warehouses, and the
// name of any row for a drop-down label. The partners, items, tax rates and warranty policies have theirs
// beside their records.

#include <cstdint>
#include <optional>
#include <string>

#include "accounting/common/ledger_context.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

struct Warehouse {
    std::int64_t id = 0;
    std::string code;
    std::string name;
    std::optional<std::string> name_lat;
    std::optional<std::int64_t> parent_id;
    std::string wh_type = "normal";
    std::optional<std::int64_t> account_id;
    std::optional<std::string> address;
    std::optional<std::string> keeper;
    std::int64_t security_level = 0;
    bool is_active = false;
    std::optional<std::string> notes;
};

// A missing wh_type reads "normal", a missing security level 0, a missing is_active false.
Warehouse warehouseFromRow(const Row& row);
// The row's name cell as text, for drop-down labels.
std::string rowNameText(const Row& row);
// True while the flag setting product.code_single_series is off: item codes are then numbered within each
// item group.
bool itemCodesPerGroup(const LedgerSettings& settings);

}  // namespace tesvar
