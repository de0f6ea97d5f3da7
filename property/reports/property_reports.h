#pragma once
// The twelve property reports for the generic report screen: leases in force with their arrears, unit
// occupancy, leases ending soon, deposits held, arrears by age, upcoming dues, collections, the owners'
// summary, association fees, utility bills, maintenance cost and maintenance closing time. Each is a
// constant definition made on first use and found by its menu key (also its permission key).

#include <string>
#include <string_view>
#include <vector>

#include "reports/engine/report_definition.h"

namespace tesvar {

// The menu's keys in their order.
const std::vector<std::string>& propertyReportKeys();
// The definition of that key, or nullptr.
ReportDefinitionPtr propertyReportDefinition(const std::string& key);

// The rows in which a cell contains the trimmed search text; every row when it is empty.
ReportRows filterReportRows(ReportRows rows, const ReportFilter& filter);

// Whole days from the due date to the as-of date, and the ageing bucket (0: up to 30, 1: up to 60, 2: up
// to 90, 3: older) of that age.
int arrearsBucketFor(std::string_view dueDate, std::string_view asOf);

}  // namespace tesvar
