#include "app/screens/registered_screens.h"

#include "access/audit/audit_log.h"
#include "access/auth/signed_in_user.h"
#include "access/permissions/permission_check.h"
#include "access/screens/settings_screen.h"
#include "access/screens/users_roles_screen.h"
#include "accounting/common/ledger_context.h"
#include "accounting/screens/accounts_tree_screen.h"
#include "accounting/screens/ledger_dialogs.h"
#include "app/screens/shell/home_shell.h"
#include "app/shell/main_menu.h"
#include "app/shell/screen_registry.h"
#include "app/state/app_state.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

LedgerContext ledgerContextFor(const AppState& state) {
    LedgerContext context;
    const auto snapshot = const_cast<AppState&>(state).settingsStore().snapshot();
    context.settings = std::make_shared<LedgerSettings>(snapshot->begin(), snapshot->end());
    const std::shared_ptr<const SignedInUser> user = state.user();
    context.hasPermission = [user](std::string_view key) { return hasPermission(user.get(), key); };
    context.audit = [userId = user ? std::optional<std::int64_t>(user->id) : std::nullopt](
                        std::string_view action, std::string_view entity, std::optional<std::int64_t> entityId,
                        std::string_view details) {
        writeAuditLog(action, {.entity = std::string(entity), .entityId = entityId, .details = std::string(details),
                               .userId = userId});
    };
    if (user) {
        context.scopes.allowedCashBoxes = user->scopes.cashBoxes;
        context.scopes.allowedCostCenters = user->scopes.costCenters;
        context.scopes.scopedBranchId = user->isAdmin ? std::nullopt : user->scopes.branchId;
        context.scopes.securityLevel = static_cast<int>(user->securityLevel);
    }
    return context;
}

void registerScreens(AppState& state) {
    ScreenRegistry& registry = screenRegistry();
    registry.add("SettingsScreen", [&state](const ScreenRef& ref) -> QWidget* {
        const std::string section = ref.arg("section");
        return new SettingsScreen(state, section.empty() ? std::nullopt : std::optional<std::string>(section));
    });
    registry.add("ChartOfAccountsScreen", [&state](const ScreenRef&) -> QWidget* {
        return new AccountsTreeScreen(state.settingsStore().gateway().get(), ledgerContextFor(state));
    });
    registry.add("CostCentresScreen", [&state](const ScreenRef&) -> QWidget* {
        return new CostCentersScreen(state.settingsStore().gateway().get(), ledgerContextFor(state));
    });
    registry.add("UsersRolesScreen", [&state](const ScreenRef&) -> QWidget* {
        UsersRolesScreen::Hooks hooks;
        // A user's audit trail is the audit log report searched by the user name, in its own tab.
        hooks.openHistory = [](QWidget* screen, const std::string& title, const std::string& username) {
            const ScreenRef report{"GenericReportScreen", {{"report", "سجل العمل بالبرنامج"}, {"search", username}}};
            HomeShell* shell = findHomeShell(screen);
            if (!shell || !screenRegistry().has(report.screen)) {
                showToast(screen, "سجل العمل بالبرنامج غير متاح بعد", true);
                return;
            }
            shell->openHomeTab("سجل عمله/" + username, title, "#4A4A4A", [report] { return screenRegistry().build(report); });
        };
        // Every module counts as offered: the edition decides only the brand (app/start/edition.h).
        return new UsersRolesScreen(state.settingsStore().gateway(), state.user(), {}, std::move(hooks));
    });
    registry.add("CurrenciesScreen", [&state](const ScreenRef&) -> QWidget* {
        const auto user = state.user();
        return new CurrenciesScreen(state.settingsStore().gateway().get(), ledgerContextFor(state),
                                    user ? std::optional<std::int64_t>(user->id) : std::nullopt);
    });
}

}  // namespace tesvar
