#pragma once
// The report definitions the generic report screen can open, by owner: the general reports under "" (the
// menu names them by title), and the sets later modules add (the hotel's, HR's, …), each finding its own
// definition from the menu's "report" argument.

#include <functional>
#include <string>

#include "reports/engine/report_definition.h"

namespace tesvar {

// The definition of that report in an owner's set, or nullptr when the set has none of that name.
using ReportDefinitionLookup = std::function<ReportDefinitionPtr(const std::string& report)>;

// Adds (or replaces) an owner's set. Called while the screens are registered, before any screen opens.
void addReportDefinitionSet(const std::string& owner, ReportDefinitionLookup lookup);
// The definition, or nullptr for an unknown owner or report.
ReportDefinitionPtr findReportDefinition(const std::string& owner, const std::string& report);

}  // namespace tesvar
