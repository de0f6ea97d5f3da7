#pragma once
// The screens of the company's data link, registered under the names the menu uses.

namespace tesvar {

class CompanySession;
class ScreenRegistry;

void registerCompanyScreens(ScreenRegistry& registry, CompanySession& session);

}  // namespace tesvar
