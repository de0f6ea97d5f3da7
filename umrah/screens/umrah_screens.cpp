#include "umrah/screens/umrah_screens.h"

#include "company/opening/company_session.h"
#include "einvoice/queue/zatca_queue.h"
#include "ui/shell/screen_registry.h"
#include "umrah/screens/pilgrims_screen.h"
#include "umrah/screens/umrah_booking_detail.h"
#include "umrah/screens/umrah_bookings_screen.h"
#include "umrah/screens/umrah_costs_panel.h"
#include "umrah/screens/umrah_reports_screen.h"
#include "umrah/screens/umrah_journey_screen.h"
#include "umrah/screens/umrah_requests_screen.h"
#include "umrah/screens/umrah_work_list_screen.h"
#include "umrah/screens/umrah_setup_screen.h"
#include "umrah/screens/umrah_visas_screen.h"

namespace tesvar {

void registerUmrahScreens(ScreenRegistry& registry, CompanySession& session) {
    // Each load and action reads the session afresh: its gateway, settings, user and rights.
    const UmrahContextSource contextFor = [&session] { return umrahContextFor(session); };
    // The company's e-invoice queue: a booking's invoice and a cancellation's return are handed to it once
    // committed. It lives as long as the bookings screen's entry, which holds it.
    std::shared_ptr<ZatcaQueue> queue;
    if (const auto gateway = session.settingsStore().gateway())
        queue = std::make_shared<ZatcaQueue>(gateway, *session.settingsStore().snapshot());
    umrahEInvoiceQueue() = queue.get();
    registry.add("UmrahSetupScreen", [contextFor](const ScreenRef&) -> QWidget* { return new UmrahSetupScreen(contextFor); });
    registry.add("PilgrimsScreen", [contextFor](const ScreenRef&) -> QWidget* { return new PilgrimsScreen(contextFor); });
    registry.add("UmrahVisasScreen", [contextFor](const ScreenRef&) -> QWidget* { return new UmrahVisasScreen(contextFor); });
    UmrahSetupScreen::tripCostsOpener() = [contextFor](QWidget* view, std::int64_t departureId) {
        showTripCostsDialog(view, contextFor, departureId);
    };
    registry.add("UmrahBookingsScreen",
                 [contextFor, queue](const ScreenRef&) -> QWidget* { return new UmrahBookingsScreen(contextFor); });
    registry.add("UmrahReportsScreen",
                 [contextFor](const ScreenRef&) -> QWidget* { return new UmrahReportsScreen(contextFor); });
    registry.add("UmrahWorkListScreen",
                 [contextFor](const ScreenRef&) -> QWidget* { return new UmrahWorkListScreen(contextFor); });
    // The menu's keys for the journey and requests screens.
    registry.add("PilgrimJourneyScreen",
                 [contextFor](const ScreenRef&) -> QWidget* { return new UmrahJourneyScreen(contextFor); });
    registry.add("UmrahServiceRequestsScreen",
                 [contextFor](const ScreenRef&) -> QWidget* { return new UmrahRequestsScreen(contextFor); });
}

}  // namespace tesvar
