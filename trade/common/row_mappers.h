#pragma once
// Small row mappers that lists and drop-downs pass where a query's rows become records: the name of any row
// for a drop-down label. Warehouses (inventory/warehouses), partners, items, tax rates and warranty policies
// have theirs beside their records.

#include <cstdint>
#include <optional>
#include <string>

#include "accounting/common/ledger_context.h"
#include "database/gateway/sql_value.h"
#include "inventory/warehouses/warehouse.h"

namespace tesvar {

// The row's name cell as text, for drop-down labels.
std::string rowNameText(const Row& row);
// True while the flag setting product.code_single_series is off: item codes are then numbered within each
// item group.
bool itemCodesPerGroup(const LedgerSettings& settings);

}  // namespace tesvar
