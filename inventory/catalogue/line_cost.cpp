#include "inventory/catalogue/line_cost.h"

namespace tesvar {

std::string lineCostSql() {
    return std::string("(CASE WHEN l.cost > 0 THEN l.cost ELSE ") + kItemUnitCostSql +
           " * (CASE WHEN l.base_qty > 0 THEN l.base_qty ELSE l.qty * "
           "(CASE WHEN COALESCE(l.unit_factor, 0) = 0 THEN 1 ELSE l.unit_factor END) END) END)";
}

}  // namespace tesvar
