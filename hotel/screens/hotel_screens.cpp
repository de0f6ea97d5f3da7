#include "hotel/screens/hotel_screens.h"

#include "company/opening/company_session.h"
#include "hotel/booking/reservation_editor_state.h"
#include "hotel/screens/booking_dialogs.h"
#include "hotel/screens/front_desk_screens.h"
#include "hotel/screens/housekeeping_board_screen.h"
#include "hotel/screens/hotel_setup_screen.h"
#include "hotel/screens/night_audit_screen.h"
#include "hotel/reports/hotel_report_catalogue.h"
#include "hotel/screens/reservation_folio_screen.h"
#include "hotel/screens/room_rack_screen.h"
#include "ui/shell/screen_registry.h"

namespace tesvar {

void registerHotelScreens(ScreenRegistry& registry, CompanySession& session) {
    // The menu's «تقارير الفندق» entries open the generic report screen on the hotel's set.
    registerHotelReportDefinitions();
    // Each load and save of the set-up reads the session afresh: its gateway, settings, user and rights.
    registry.add("HotelSetupScreen", [&session](const ScreenRef&) -> QWidget* {
        return new HotelSetupScreen([&session] { return hotelContextFor(session); }, session.settingsStore());
    });
    // The menu's «نهاية اليوم».
    registry.add("NightAuditScreen", [&session](const ScreenRef&) -> QWidget* {
        return new NightAuditScreen([&session] { return hotelContextFor(session); });
    });
    // The desk's booking dialogs: a new reservation ("kind" empty or "new"), a walk-in ("walk_in") and a group.
    registry.add(
        "ReservationEditorDialog",
        [&session](const ScreenRef& ref) -> QWidget* {
            return new ReservationEditorDialog([&session] { return hotelContextFor(session); },
                                               reservationEditorModeOfKind(ref.arg("kind")) == ReservationEditorMode::walkIn,
                                               std::nullopt, std::nullopt);
        },
        [](const ScreenRef& ref) { return reservationEditorModeOfKind(ref.arg("kind")).has_value(); });
    registry.add("GroupBookingDialog", [&session](const ScreenRef&) -> QWidget* {
        return new GroupBookingDialog([&session] { return hotelContextFor(session); });
    });
    // The page of one stay ("id" = the reservation), opened from the reservations list, the rack and the home
    // panel rather than from the menu.
    registry.add(
        "ReservationFolioScreen",
        [&session](const ScreenRef& ref) -> QWidget* {
            return new ReservationFolioScreen([&session] { return hotelContextFor(session); },
                                              std::stoll(ref.arg("id")));
        },
        [](const ScreenRef& ref) {
            const std::string id = ref.arg("id");
            return !id.empty() && id.size() < 19 && id.find_first_not_of("0123456789") == std::string::npos;
        });
    // The desk's and housekeeping's boards: «لوحة الغرف», «مكتب الاستقبال», «التدبير الفندقي» and «الموظفون».
    registry.add("RoomRackScreen", [&session](const ScreenRef&) -> QWidget* {
        return new RoomRackScreen([&session] { return hotelContextFor(session); });
    });
    registry.add("FrontDeskScreen", [&session](const ScreenRef&) -> QWidget* {
        return new ReservationListScreen([&session] { return hotelContextFor(session); });
    });
    registry.add("HousekeepingBoard", [&session](const ScreenRef&) -> QWidget* {
        return new HousekeepingBoardScreen([&session] { return hotelContextFor(session); });
    });
    registry.add("HotelStaffScreen", [&session](const ScreenRef&) -> QWidget* {
        return new HotelStaffScreen([&session] { return hotelContextFor(session); });
    });
}

}  // namespace tesvar
