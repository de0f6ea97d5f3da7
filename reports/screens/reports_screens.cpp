#include "reports/screens/reports_screens.h"

#include "reports/screens/generic_report_screen.h"
#include "reports/screens/invoices_report_screen.h"

#include "ui/shell/screen_registry.h"

namespace tesvar {

void registerReportsScreens(ScreenRegistry& registry, CompanySession& session) {
    // The report engine: every general report of the menu, and the sets other modules add.
    registerGenericReportScreen(registry, session);
    registerInvoicesAndProfitScreens(registry, session);
}

}  // namespace tesvar
