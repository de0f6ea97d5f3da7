#include "reports/screens/reports_screens.h"

#include "ui/shell/screen_registry.h"

namespace tesvar {

void registerReportsScreens(ScreenRegistry& /*registry*/, CompanySession& /*session*/) {}

}  // namespace tesvar
