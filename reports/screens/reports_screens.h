#pragma once
// The screens of the statements, the reports and the data exchange, registered under the names the menu uses.

namespace tesvar {

class CompanySession;
class ScreenRegistry;

void registerReportsScreens(ScreenRegistry& registry, CompanySession& session);

}  // namespace tesvar
