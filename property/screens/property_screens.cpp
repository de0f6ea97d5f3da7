#include "property/screens/property_screens.h"

#include "access/modules/module_catalogue.h"
#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"
#include "property/screens/property_setup_screen.h"
#include "property/screens/rent_screens.h"
#include "property/screens/units_board_screen.h"
#include "ui/shell/screen_registry.h"

namespace tesvar {

void registerPropertyScreens(ScreenRegistry& registry, CompanySession& session) {
    // Each load and action reads the session afresh: its gateway, settings, user and rights.
    registry.add("UnitsBoardScreen", [&session](const ScreenRef&) -> QWidget* {
        return new UnitsBoardScreen([&session] { return propertyContextFor(session); },
                                    [&session] { return isModuleOn(*session.settingsStore().snapshot(), AppModule::hotel); });
    });
    registry.add("BuildingsSetupScreen", [&session](const ScreenRef&) -> QWidget* {
        return new PropertySetupScreen([&session] { return propertyContextFor(session); });
    });
    registry.add("LeasesScreen", [&session](const ScreenRef&) -> QWidget* {
        return new LeasesScreen([&session] { return propertyContextFor(session); });
    });
    registry.add("RentCollectionScreen", [&session](const ScreenRef&) -> QWidget* {
        return new RentCollectionScreen([&session] { return propertyContextFor(session); },
                                        [&session] { return isModuleOn(*session.settingsStore().snapshot(), AppModule::whatsapp); });
    });
    registry.add("PropertyMaintenanceScreen", [&session](const ScreenRef&) -> QWidget* {
        return new PropertyMaintenanceScreen([&session] { return propertyContextFor(session); });
    });
}

}  // namespace tesvar
