#include "hotel/screens/hotel_screens.h"

#include "company/opening/company_session.h"
#include "hotel/screens/hotel_setup_screen.h"
#include "hotel/screens/night_audit_screen.h"
#include "ui/shell/screen_registry.h"

namespace tesvar {

void registerHotelScreens(ScreenRegistry& registry, CompanySession& session) {
    // Each load and save of the set-up reads the session afresh: its gateway, settings, user and rights.
    registry.add("HotelSetupScreen", [&session](const ScreenRef&) -> QWidget* {
        return new HotelSetupScreen([&session] { return hotelContextFor(session); }, session.settingsStore());
    });
    // The menu's «نهاية اليوم».
    registry.add("NightAuditScreen", [&session](const ScreenRef&) -> QWidget* {
        return new NightAuditScreen([&session] { return hotelContextFor(session); });
    });
}

}  // namespace tesvar
