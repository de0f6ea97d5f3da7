#include "property/screens/property_screens.h"


#include "access/modules/module_catalogue.h"
#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"
#include "einvoice/queue/zatca_queue.h"
#include "property/reports/property_reports.h"
#include "property/screens/owners_screen.h"
#include "property/screens/property_setup_screen.h"
#include "property/screens/rent_screens.h"
#include "property/screens/units_board_screen.h"
#include "reports/engine/report_sets.h"
#include "ui/shell/screen_registry.h"
#include "core/log/program_log.h"

namespace tesvar {

void registerPropertyScreens(ScreenRegistry& registry, CompanySession& session) {
    // Each load and action reads the session afresh: its gateway, settings, user and rights. A rent invoice made
    // on these screens is handed to the company's e-invoice queue once committed; one the queue cannot prepare
    // stays saved, is named in the program log and waits for the queue's resend.
    std::shared_ptr<ZatcaQueue> queue;
    if (const auto gateway = session.settingsStore().gateway())
        queue = std::make_shared<ZatcaQueue>(gateway, *session.settingsStore().snapshot());
    const auto contextFor = [&session, queue] {
        PropertyContext context = propertyContextFor(session);
        context.einvoice = queue;
        context.einvoiceFailed = [](std::int64_t invoiceId, const std::string& failure) {
            logWarning("the e-invoice of rent invoice " + std::to_string(invoiceId) + " was not prepared: " + failure);
        };
        return context;
    };
    registry.add("UnitsBoardScreen", [&session, contextFor](const ScreenRef&) -> QWidget* {
        return new UnitsBoardScreen(contextFor,
                                    [&session] { return isModuleOn(*session.settingsStore().snapshot(), AppModule::hotel); });
    });
    registry.add("BuildingsSetupScreen", [contextFor](const ScreenRef&) -> QWidget* {
        return new PropertySetupScreen(contextFor);
    });
    registry.add("LeasesScreen", [contextFor](const ScreenRef&) -> QWidget* {
        return new LeasesScreen(contextFor);
    });
    registry.add("RentCollectionScreen", [&session, contextFor](const ScreenRef&) -> QWidget* {
        return new RentCollectionScreen(contextFor,
                                        [&session] { return isModuleOn(*session.settingsStore().snapshot(), AppModule::whatsapp); });
    });
    registry.add("PropertyMaintenanceScreen", [contextFor](const ScreenRef&) -> QWidget* {
        return new PropertyMaintenanceScreen(contextFor);
    });
    // The twelve property reports, opened by the menu's generic report entries under the owner "property".
    addReportDefinitionSet("property", [](const std::string& key) { return propertyReportDefinition(key); });
    registry.add("OwnersAssociationScreen", [contextFor](const ScreenRef&) -> QWidget* {
        return new OwnersAssociationScreen(contextFor);
    });
}

}  // namespace tesvar
