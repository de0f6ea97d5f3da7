#include "hr/screens/hr_screens.h"

#include "access/auth/session_view.h"
#include "hr/common/hr_session.h"
#include "hr/screens/attendance_devices_screen.h"
#include "hr/screens/employees_screen.h"
#include "hr/screens/shifts_screen.h"
#include "ui/shell/screen_registry.h"

namespace tesvar {

void registerHrScreens(ScreenRegistry& registry, SessionView& session) {
    // «الموظفون», offered to holders of hr.view; its buttons and every save and delete test their rights again.
    registry.add("EmployeesScreen", [&session](const ScreenRef&) -> QWidget* {
        return new EmployeesScreen(hrContextFor(session));
    });
    // «الدوام», offered to holders of hr.attendance; every save and delete tests the right again.
    registry.add("ShiftsScreen", [&session](const ScreenRef&) -> QWidget* {
        return new ShiftsScreen(hrContextFor(session));
    });
    // «أجهزة البصمة», offered to holders of hr.devices; every save, delete, pull and clock setting tests it again.
    registry.add("AttendanceDevicesScreen", [&session](const ScreenRef&) -> QWidget* {
        return new AttendanceDevicesScreen(hrContextFor(session));
    });
}

}  // namespace tesvar
