#include "access/screens/access_screens.h"

#include "access/auth/session_view.h"
#include "access/screens/users_roles_screen.h"
#include "access/settings/settings_store.h"
#include "ui/shell/screen_registry.h"
#include "ui/shell/tab_host.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/theme.h"

namespace tesvar {

void registerAccessScreens(ScreenRegistry& registry, SessionView& session) {
    registry.add("UsersRolesScreen", [&session](const ScreenRef&) -> QWidget* {
        UsersRolesScreen::Hooks hooks;
        // A user's audit trail is the audit log report searched by the user name, in its own tab.
        hooks.openHistory = [](QWidget* screen, const std::string& title, const std::string& username) {
            const ScreenRef report{"GenericReportScreen", {{"report", "سجل العمل بالبرنامج"}, {"search", username}}};
            if (!screenRegistry().has(report.screen) ||
                !openScreenTab(screen, "سجل عمله/" + username, title,
                               cssColor(toneColorFor(screen, Tone::muted)).toStdString(), report))
                showToast(screen, "سجل العمل بالبرنامج غير متاح بعد", true);
        };
        // Every module counts as offered: the edition decides only the brand.
        return new UsersRolesScreen(session.settingsStore().gateway(), session.user(), {}, std::move(hooks));
    });
}

}  // namespace tesvar
