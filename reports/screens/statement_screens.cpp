#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "accounting/common/ledger_session.h"
#include "accounting/currencies/currencies.h"
#include "company/opening/company_session.h"
#include "printing/screens/printing_screens.h"
#include "reports/screens/ageing_report_screen.h"
#include "reports/screens/financial_statements_screen.h"
#include "reports/screens/trial_balance_screen.h"
#include "ui/shell/screen_registry.h"

namespace tesvar {

namespace {

StatementScreenServices statementScreenServices(CompanySession& session) {
    StatementScreenServices services;
    services.gateway = [&session] { return session.settingsStore().gateway(); };
    services.hasPermission = [&session](std::string_view key) { return hasPermission(session.user().get(), key); };
    services.scopes = [&session] {
        const auto user = session.user();
        return user ? user->scopes : DataScopes{};
    };
    services.printEnv = [&session] { return reportPrintEnvFor(session); };
    services.displayCurrency = []() -> std::optional<DisplayCurrency> {
        const auto slot = currentDisplayCurrency();
        return slot ? std::optional<DisplayCurrency>(*slot) : std::nullopt;
    };
    services.currency = [&session] {
        const auto snapshot = session.settingsStore().snapshot();
        const auto it = snapshot->find("company.currency");
        return it == snapshot->end() ? std::string() : it->second;
    };
    services.ledgerContext = [&session] { return ledgerContextFor(session); };
    return services;
}

}  // namespace

void registerStatementScreens(ScreenRegistry& registry, CompanySession& session) {
    registry.add("FinancialStatementsScreen", [&session](const ScreenRef& ref) -> QWidget* {
        return new FinancialStatementsScreen(parseFinalStatementKinds(ref.arg("statements")), ref.arg("title"),
                                             statementScreenServices(session));
    });
    registry.add("TrialBalanceScreen", [&session](const ScreenRef&) -> QWidget* {
        return new TrialBalanceScreen(statementScreenServices(session));
    });
    // The ageing of receivables (kind "customer") or payables (kind "vendor").
    registry.add("AgeingReportScreen", [&session](const ScreenRef& ref) -> QWidget* {
        return new AgeingReportScreen(ref.arg("kind"), statementScreenServices(session));
    });
}

}  // namespace tesvar
