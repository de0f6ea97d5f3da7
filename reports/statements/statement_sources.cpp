/*
 * Tests a category by exact, case-sensitive match; an empty one gives false.
 */
#include "reports/statements/statement_sources.h"

namespace tesvar {

bool isIncomeAccountCategory(std::string_view category) {
    return category == "revenue" || category == "expense" || category == "trading" || category == "closing";
}

}  // namespace tesvar
