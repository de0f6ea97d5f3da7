/*
 * Registers the final accounts, trial balance, ageing and account statement screens and wires each
 * one to the open company session. A factory hands its screen a bundle of callbacks, so the screen
 * asks for the gateway, the rights and the scopes when it needs them instead of keeping values
 * from its creation. The account statement also gets an opener that turns a tapped line into a
 * print dialog, an editor tab or a journal printout. Factories and callbacks hold the session by
 * reference, so it must outlive the registry entries and the screens.
 */
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "accounting/common/ledger_session.h"
#include "accounting/currencies/currencies.h"
#include "company/opening/company_session.h"
#include "access/modules/module_catalogue.h"
#include "accounting/posting/trade_document.h"
#include "accounting/screens/accounting_screens.h"
#include "core/format/numbers.h"
#include "printing/screens/document_print_dialog.h"
#include "printing/screens/printing_screens.h"
#include "reports/screens/account_statement_screen.h"
#include "reports/screens/ageing_report_screen.h"
#include "reports/screens/financial_statements_screen.h"
#include "reports/screens/trial_balance_screen.h"
#include "ui/shell/screen_registry.h"
#include "ui/shell/tab_host.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

namespace {

StatementScreenServices statementScreenServices(CompanySession& session) {
    StatementScreenServices services;
    services.gateway = [&session] { return session.settingsStore().gateway(); };
    services.hasPermission = [&session](std::string_view key) { return hasPermission(session.user().get(), key); };
    // With nobody signed in the scopes are a default DataScopes, so a caller always gets a value
    // and needs no null test.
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
        // The snapshot stays in a local because the iterator points into it. A company without the
        // currency setting yields an empty string.
        const auto snapshot = session.settingsStore().snapshot();
        const auto it = snapshot->find("company.currency");
        return it == snapshot->end() ? std::string() : it->second;
    };
    services.ledgerContext = [&session] { return ledgerContextFor(session); };
    return services;
}

// The document or the journal behind a tapped statement line.
StatementLineOpener statementLineOpener(CompanySession& session) {
    return [&session](QWidget* screen, const AccountStatementLine& line) {
        const auto gateway = session.settingsStore().gateway();
        // Stops before the lookup, which dereferences the gateway. The exception leaves the
        // opener, so whoever calls it has to turn it into a message.
        if (!gateway) throw DbException(std::string(kNoDatabaseMessage));
        const StatementLineTarget target = statementLineTarget(*gateway, line);
        switch (target.kind) {
            case StatementLineTarget::Kind::printDocument:
                openDocumentPrintDialog(screen, target.id, documentPrintOpeningFor(session));
                return;
            case StatementLineTarget::Kind::editDocument: {
                // The same id names the tab and selects the document: document 42 gives the tab
                // key "doc-42" and the argument document_id "42".
                const std::string id = std::to_string(target.id);
                openScreenTab(screen, "doc-" + id, documentKindTitle(target.documentKind) + " " + target.docNo,
                              moduleColorText(AppModule::inventory),
                              ScreenRef{"DocumentEditorScreen", {{"kind", target.documentKind}, {"document_id", id}}});
                return;
            }
            case StatementLineTarget::Kind::printJournal:
                // The journal printout is a link that may be unset; the tap then does nothing.
                if (const auto& print = accountingScreenLinks().printJournal) print(screen, target.id);
                return;
        }
    };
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
    // The account statement and ledger, opened without an account from the menu or with "account_id" from the
    // chart, a partner or a report row.
    registry.add("AccountStatementScreen", [&session](const ScreenRef& ref) -> QWidget* {
        std::optional<std::int64_t> accountId;
        // Only a positive id counts as an account: "17" opens account 17, while a result of 0
        // leaves accountId empty and the screen starts without one.
        if (const auto id = toIntOrZero(ref.arg("account_id")); id > 0) accountId = id;
        return new AccountStatementScreen(accountId, statementScreenServices(session), statementLineOpener(session));
    });
}

}  // namespace tesvar
