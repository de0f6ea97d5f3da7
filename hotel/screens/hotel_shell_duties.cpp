#include "hotel/screens/hotel_shell_duties.h"

#include "access/modules/module_catalogue.h"
#include "company/opening/company_session.h"
#include "ui/shell/screen_registry.h"
#include "ui/shell/shell_duties.h"
#include "ui/shell/tab_host.h"

namespace tesvar {

void addHotelShellDuties(ShellDuties& duties, CompanySession&, const ShellDutyHost& host) {
    // The hotel's users start on the room rack; the sequence has tested the module and hotel.view.
    duties.openRoomsBoard = [host](DutyDone done) {
        if (host.shown())
            openScreenTab(host.shell, "الفندق/لوحة الغرف", "لوحة الغرف", moduleColorText(AppModule::hotel),
                          ScreenRef{"RoomRackScreen", {}});
        done();
    };
}

}  // namespace tesvar
