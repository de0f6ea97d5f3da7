#pragma once
// The cost of a sold or bought invoice line as the reports count it, as SQL fragments over the aliases
// l (the invoice line) and it (its item). Every report that shows a profit uses these, so the dashboard,
// the top items and the profit analysis agree on the same sales.

#include <string>

namespace tesvar {

// The item's unit cost under the company's cost method (company.cost_method "last", "max", else the weighted
// average), read inside the statement; a missing cost falls back to the average, then to 0.
inline constexpr const char* kItemUnitCostSql =
    "(CASE COALESCE((SELECT v FROM settings WHERE k = 'company.cost_method'), '') "
    "WHEN 'last' THEN (CASE WHEN it.last_cost <> 0 THEN it.last_cost WHEN it.avg_cost <> 0 THEN it.avg_cost ELSE 0 END) "
    "WHEN 'max' THEN (CASE WHEN it.max_cost <> 0 THEN it.max_cost WHEN it.avg_cost <> 0 THEN it.avg_cost ELSE 0 END) "
    "ELSE (CASE WHEN it.avg_cost <> 0 THEN it.avg_cost WHEN it.last_cost <> 0 THEN it.last_cost ELSE 0 END) END)";

// The line's quantity in base units: its base quantity when stored, else the quantity × the unit factor (a
// factor of 0 or none counts as 1).
inline constexpr const char* kLineBaseQuantitySql =
    "(CASE WHEN l.base_qty > 0 THEN l.base_qty ELSE l.qty * "
    "(CASE WHEN COALESCE(l.unit_factor, 0) = 0 THEN 1 ELSE l.unit_factor END) END)";

// The line's cost in riyals: its stored cost when above 0, else the unit cost × its base quantity (the
// quantity × the unit factor when the base quantity was not stored).
std::string lineCostSql();

}  // namespace tesvar
