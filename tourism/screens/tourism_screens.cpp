/*
 * Fills the screen registry with factories that build the tourism screens out of the open
 * company's session. Each factory reads a settings snapshot and puts the screen's data into a
 * shared state object, which the new widget then works on. Registering reads nothing from the
 * session: it is captured by reference and read when a factory runs, so it must outlive the use of
 * these factories. The link settings factory differs from the others in giving its state the store
 * itself, and in passing an optional card builder.
 */
#include "tourism/screens/tourism_screens.h"

#include "access/auth/session_view.h"
#include "access/modules/module_catalogue.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "tourism/ntmp/ntmp_triggers.h"
#include "tourism/screens/account_mapping_screen.h"
#include "tourism/screens/link_settings_screen.h"
#include "tourism/screens/ministry_reports_screen.h"
#include "tourism/screens/ntmp_link_card.h"
#include "tourism/screens/official_bodies_screen.h"
#include "tourism/screens/uploaded_days_screen.h"
#include "ui/shell/screen_registry.h"

namespace tesvar {

void registerTourismScreens(ScreenRegistry& registry, SessionView& session) {
    // «الرفع المالي لوزارة السياحة»: the open company's gateway and settings, and the signed-in user's rights.
    registry.add("NtmpSetupScreen", [&session](const ScreenRef&) -> QWidget* {
        SettingsStore& store = session.settingsStore();
        const auto snapshot = store.snapshot();
        // A copy made while the screen is being built: a setting changed afterwards does not reach
        // this map.
        SettingsMap settings(snapshot->begin(), snapshot->end());
        const std::shared_ptr<const SignedInUser> user = session.user();
        // The permission test holds the shared user pointer by value, so the user object lives as
        // long as the state does, and the rights asked about stay those of the user who was signed
        // in when the screen was built.
        auto state = std::make_shared<AccountMappingState>(
            store.gateway(), settings, [user](std::string_view key) { return hasPermission(user.get(), key); });
        return new AccountMappingScreen(state, &store, isModuleOn(settings, AppModule::tourism));
    });
    // «رفع القيود لوزارة السياحة»: the uploaded days of the open company, uploads by the user's rights.
    registry.add(kNtmpUploadScreen, [&session](const ScreenRef&) -> QWidget* {
        SettingsStore& store = session.settingsStore();
        const auto snapshot = store.snapshot();
        SettingsMap settings(snapshot->begin(), snapshot->end());
        const std::shared_ptr<const SignedInUser> user = session.user();
        auto state = std::make_shared<UploadedDaysState>(
            store.gateway(), settings, [user](std::string_view key) { return hasPermission(user.get(), key); });
        return new UploadedDaysScreen(state);
    });
    // «تقارير وزارة السياحة»: the ministry's financial reports of the open company's facilities.
    registry.add(kMinistryReportsScreen, [&session](const ScreenRef&) -> QWidget* {
        SettingsStore& store = session.settingsStore();
        const auto snapshot = store.snapshot();
        SettingsMap settings(snapshot->begin(), snapshot->end());
        const std::shared_ptr<const SignedInUser> user = session.user();
        auto state = std::make_shared<MinistryReportsState>(
            store.gateway(), settings, [user](std::string_view key) { return hasPermission(user.get(), key); });
        return new MinistryReportsScreen(state);
    });
    // «شموس والرصد»: the government reporting queue of the open company.
    registry.add(kOfficialBodiesScreen, [&session](const ScreenRef&) -> QWidget* {
        SettingsStore& store = session.settingsStore();
        const auto snapshot = store.snapshot();
        // This state takes no permission test, only the gateway and the hotel settings.
        auto state = std::make_shared<OfficialBodiesState>(store.gateway(), HotelSettings(snapshot->begin(), snapshot->end()));
        return new OfficialBodiesScreen(state);
    });
    // «إعدادات الربط»: the links to the official bodies, saved into the open company's settings.
    registry.add(kLinkSettingsScreen, [&session](const ScreenRef&) -> QWidget* {
        SettingsStore& store = session.settingsStore();
        const auto snapshot = store.snapshot();
        SettingsMap settings(snapshot->begin(), snapshot->end());
        const std::shared_ptr<const SignedInUser> user = session.user();
        const bool tourismOn = isModuleOn(settings, AppModule::tourism);
        auto state = std::make_shared<LinkSettingsState>(
            store, [user](std::string_view key) { return hasPermission(user.get(), key); }, tourismOn);
        // Stays an empty function unless the condition below holds, so the screen gets no card
        // builder when tourism is off or no branch is chosen.
        std::function<QWidget*()> linkCard;
        const auto branch = currentBranchId(settings);
        // The branch is tested for presence before its value is read; a branch id of 0 or less
        // counts as none.
        if (tourismOn && branch && *branch > 0) {
            auto gateway = store.gateway();
            // Gateway, settings and branch are captured by value because the locals of this
            // factory are gone once it returns. The NTMP client is not made here but by the inner
            // function handed to the card.
            linkCard = [gateway, settings, branch] {
                return new NtmpLinkCard([gateway, settings] { return initNtmpClient(gateway, settings); }, *branch, true);
            };
        }
        return new LinkSettingsScreen(state, linkCard);
    });
}

}  // namespace tesvar
