/*
 * Builds the line cost as one parenthesised CASE, ready to embed in larger expressions.
 */
#include "inventory/catalogue/line_cost.h"

namespace tesvar {

std::string lineCostSql() {
    return std::string("(CASE WHEN l.cost > 0 THEN l.cost ELSE ") + kItemUnitCostSql + " * " + kLineBaseQuantitySql + " END)";
}

}  // namespace tesvar
