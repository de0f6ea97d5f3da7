/*
 * Registers a factory for each ledger screen by name, which builds the widget from the company
 * session when that screen is opened. The factories also wire the screens to the rest of the
 * program: printing and export go through the shared AccountingScreenLinks, and other screens are
 * opened by name through the registry with string arguments. Registration also installs two hooks
 * that run on settings loads. The closures hold the session by reference, so it must outlive the
 * registry entries, the hooks and the screens that keep such closures.
 */
#include "accounting/screens/accounting_screens.h"

#include <QColor>
#include <QPointer>

#include "access/modules/module_catalogue.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "accounting/common/ledger_session.h"
#include "accounting/currencies/currencies.h"
#include "accounting/migration/screens/migration_screens.h"
#include "accounting/payments/payment_methods.h"
#include "accounting/screens/accounts_tree_screen.h"
#include "accounting/screens/branches_screen.h"
#include "accounting/screens/cash_voucher_screen.h"
#include "accounting/screens/grouped_voucher_screen.h"
#include "accounting/screens/journal_book_screen.h"
#include "accounting/screens/journal_entry_screen.h"
#include "accounting/screens/ledger_dialogs.h"
#include "accounting/screens/numbering_settings_screen.h"
#include "accounting/screens/payment_methods_screen.h"
#include "accounting/screens/tax_rates_screen.h"
#include "company/opening/company_session.h"
#include "company/profiles/profile_store.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/shell/screen_registry.h"
#include "ui/shell/tab_host.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

namespace {
// Hands the wizard functions instead of values, so each call sees the session's profile, gateway,
// fiscal year and user as they are at that moment. The session must outlive the returned services.
MigrationWizardState::Services migrationWizardServicesOf(CompanySession& session) {
    MigrationWizardState::Services services;
    services.loadProfiles = [] { return deviceProfileStore().loadDatabaseProfiles(); };
    services.currentProfile = [&session] { return session.profile(); };
    services.gateway = [&session] { return session.settingsStore().gateway(); };
    services.fiscalYear = [&session] { return currentFiscalYear(session.settingsStore()); };
    services.mayMigrate = [&session] {
        // Held in a named variable so that the raw pointer passed on stays valid during the
        // permission check.
        const auto user = session.user();
        return hasPermission(user.get(), "data.migrate");
    };
    services.reloadSettings = [&session] { loadSettings(session.settingsStore()); };
    return services;
}

// Looks the link up at print time, so a link filled in after the screen was registered, or even
// opened, still takes effect.
void printLedgerJournal(QWidget* screen, std::int64_t journalId) {
    if (const auto& print = accountingScreenLinks().printJournal) print(screen, journalId);
}

void printLedgerSheet(QWidget* screen, const JournalEntrySheet& sheet) {
    if (const auto& print = accountingScreenLinks().printVoucherSheet) print(screen, sheet);
}

// The migration's and the integrity check's reports print through the printing area's report frame.
PrintReport ledgerReportPrinter() {
    // The closure holds no link of its own but looks it up on each call. The pages thus get a
    // printer they can call at any time, even while the link is still empty.
    return [](QWidget* context, const ReportPrintout& printout) {
        if (const auto& print = accountingScreenLinks().printReport) print(context, printout);
    };
}
}  // namespace

// The static is created on first use, so there is one set of links for the whole program and no
// dependence on the order in which other globals start. The reference is mutable because other
// areas assign their functions through it.
AccountingScreenLinks& accountingScreenLinks() {
    static AccountingScreenLinks links;
    return links;
}

// exec() blocks until the wizard closes, so the wizard can live on the stack and its services can
// refer to the caller's session.
void openMigrationWizardDialog(CompanySession& session, QWidget* parent, bool newDatabaseMode) {
    MigrationWizard wizard(migrationWizardServicesOf(session), newDatabaseMode, parent);
    wizard.exec();
}

// Call this with a session that lives as long as the registry's entries. Nothing is read from a
// gateway here; each factory asks the session for it when its screen is opened.
void registerAccountingScreens(ScreenRegistry& registry, CompanySession& session) {
    // Each settings load (a company opened, settings saved) refreshes what the ledger keeps beside the map.
    SettingsLoadHooks hooks = session.settingsStore().loadHooks();
    hooks.reloadPaymentMethodLabels = [&session] {
        // Without a gateway the labels are left as they are. The local variable keeps the gateway
        // at hand for the whole load.
        if (const auto gateway = session.settingsStore().gateway()) loadPaymentMethodLabels(*gateway);
    };
    hooks.refreshDisplayCurrency = [&session] {
        const auto gateway = session.settingsStore().gateway();
        // Kept in a variable because the two iterators below must come from the same map; two
        // separate snapshot() calls need not return the same one.
        const auto snapshot = session.settingsStore().snapshot();
        if (gateway) refreshDisplayCurrency(*gateway, LedgerSettings(snapshot->begin(), snapshot->end()));
    };
    // The set began as a copy of the hooks already installed, so writing it back whole replaces
    // these two and keeps the others.
    session.settingsStore().setLoadHooks(std::move(hooks));

    registry.add("ChartOfAccountsScreen", [&session](const ScreenRef&) -> QWidget* {
        auto* screen = new AccountsTreeScreen(session.settingsStore().gateway().get(), ledgerContextFor(session));
        // Tests the link when the user exports, not when the screen is built. With no exporter
        // assigned, nothing happens.
        screen->exportSheet = [screen] {
            if (accountingScreenLinks().exportChart) accountingScreenLinks().exportChart(screen);
        };
        // An account's "دفتر الأستاذ" opens its statement as the tab "ledger-<id>", once the statements offer it.
        screen->openTab = [screen](const std::string& key, const std::string& title) {
            constexpr std::string_view prefix = "ledger-";
            // rfind() with position 0 looks only at the start of the key, which makes it a prefix
            // test. For "ledger-42" the prefix is 7 characters long and the id becomes "42". Other
            // keys are ignored.
            if (key.rfind(prefix, 0) != 0 || !screenRegistry().has("AccountStatementScreen")) return;
            const std::string id = key.substr(prefix.size());
            // Stops a key whose rest is not a positive number, such as "ledger-0", before a tab is
            // opened for it.
            if (toIntOrZero(id) <= 0) return;
            openScreenTab(screen, key, title, moduleColorText(AppModule::accounting),
                          ScreenRef{"AccountStatementScreen", {{"account_id", id}}});
        };
        // "سند قبض" / "سند دفع" of a node: the voucher screen with that account as its counter account.
        screen->openVoucher = [screen](const std::string& key, const std::string& title, std::int64_t accountId) {
            if (!screenRegistry().has("CashVoucherScreen")) return;
            // Arguments travel as strings and are read back by the CashVoucherScreen factory. The
            // key "voucher-in" with account 42 gives receipt "1" and account_id "42", hence a
            // receipt voucher; any other key gives receipt "0", hence a payment.
            openScreenTab(screen, key, title, moduleColorText(AppModule::accounting),
                          ScreenRef{"CashVoucherScreen",
                                    {{"receipt", key == "voucher-in" ? "1" : "0"}, {"account_id", std::to_string(accountId)}}});
        };
        return screen;
    });
    registry.add("CostCentresScreen", [&session](const ScreenRef&) -> QWidget* {
        return new CostCentersScreen(session.settingsStore().gateway().get(), ledgerContextFor(session));
    });
    registry.add("CashVoucherScreen", [&session](const ScreenRef& ref) -> QWidget* {
        const bool expense = ref.arg("expense") == "1";
        // Expense wins over receipt when both are "1". When neither is, the voucher is a payment.
        const VoucherKind kind = expense ? VoucherKind::expense : ref.arg("receipt") == "1" ? VoucherKind::receipt : VoucherKind::payment;
        const auto user = session.user();
        // The user may be null, in which case the voucher carries an empty name.
        VoucherSession voucherSession{.userId = signedInUserId(session),
                                      .userFullName = user ? user->fullName : std::string(),
                                      .deviceCode = session.settingsStore().deviceCode()};
        const QColor accent(QString::fromStdString(moduleColorText(expense ? AppModule::expenses : AppModule::accounting)));
        auto* screen = new CashVoucherScreen(session.settingsStore().gateway().get(), ledgerContextFor(session), kind,
                                             voucherSession, accent);
        // Opened from an account of the chart: that account is the counter account from the start.
        if (const auto accountId = toIntOrZero(ref.arg("account_id")); accountId > 0 && !expense) {
            // A failed lookup must not keep the voucher from opening: the error appears as a toast
            // and the counter account stays unset. An account that is not found is passed over
            // without a message. Expense vouchers skip this step altogether.
            try {
                if (auto account = AccountService(session.settingsStore().gateway().get(), ledgerContextFor(session))
                                       .findAccountById(accountId))
                    screen->useCounterAccount(*account);
            } catch (const std::exception& e) {
                showToast(screen, e.what(), true);
            }
        }
        // After a save the voucher prints as it was posted; before, the form prints as a draft.
        screen->setPrinter([](QWidget* view, std::optional<std::int64_t> saved, const CashVoucherPrintData& form) {
            if (saved) printLedgerJournal(view, *saved);
            else if (const auto& print = accountingScreenLinks().printCashVoucher) print(view, form);
        });
        // The counter account's statement, for a user who may read statements, once the statements offer it.
        if (screenRegistry().has("AccountStatementScreen") && hasPermission(session.user().get(), "rpt.ledger"))
            screen->setStatementOpener([](QWidget* view, std::int64_t accountId, const std::string& name) {
                // Shown as a dialog, unlike the chart's statement, which opens as a tab. The
                // condition above is checked once, when the voucher screen is built; if it fails,
                // no opener is set on that screen.
                openScreenDialog(view, tr("كشف حساب — ") + name,
                                 ScreenRef{"AccountStatementScreen", {{"account_id", std::to_string(accountId)}}});
            });
        return screen;
    });
    registry.add("JournalEntryScreen", [&session](const ScreenRef& ref) -> QWidget* {
        JournalEditorState::Options options;
        // An entry opened without a kind counts as "manual".
        options.sourceType = ref.arg("kind").empty() ? "manual" : ref.arg("kind");
        // Only a positive id is passed on: "15" sets journalId to 15, while "0" leaves it unset.
        if (auto id = toIntOrZero(ref.arg("journalId")); id > 0) options.journalId = id;
        options.userId = signedInUserId(session);
        auto* editor = new JournalEntryScreen(session.settingsStore().gateway().get(), ledgerContextFor(session), options);
        // A QPointer turns null when the editor is destroyed, so a print callback that runs later
        // finds nothing to print on and returns.
        QPointer<QWidget> view(editor);
        editor->setSheetPrinter([view](const JournalEntrySheet& sheet) {
            if (view) printLedgerSheet(view, sheet);
        });
        return editor;
    });
    registry.add("CurrenciesScreen", [&session](const ScreenRef&) -> QWidget* {
        return new CurrenciesScreen(session.settingsStore().gateway().get(), ledgerContextFor(session),
                                    signedInUserId(session));
    });
    registry.add("BranchesScreen", [&session](const ScreenRef&) -> QWidget* {
        return new BranchesScreen(session.settingsStore(), ledgerContextFor(session));
    });
    registry.add("NumberingSettingsScreen", [&session](const ScreenRef&) -> QWidget* {
        return new NumberingSettingsScreen(session.settingsStore(), ledgerContextFor(session), signedInUserId(session));
    });
    registry.add("TaxRatesScreen", [&session](const ScreenRef&) -> QWidget* {
        return new TaxRatesScreen(session.settingsStore(), ledgerContextFor(session));
    });
    registry.add("PaymentMethodsScreen", [&session](const ScreenRef&) -> QWidget* {
        return new PaymentMethodsScreen(session.settingsStore().gateway().get(), ledgerContextFor(session),
                                        signedInUserId(session));
    });
    registry.add("JournalBookScreen", [&session](const ScreenRef&) -> QWidget* {
        // Editing opens the journal entry editor as a tab of the shell the book sits in.
        auto book = std::make_shared<QPointer<QWidget>>();
        // The constructor needs the edit callback before the screen's own pointer exists. The
        // callback therefore shares a slot that is filled right after construction, and reads it
        // only when an edit is requested.
        auto* screen = new JournalBookScreen(
            session.settingsStore().gateway().get(), ledgerContextFor(session), [book](const JournalEditorRequest& r) {
                // The slot is null before it is filled and again once the book is destroyed; in
                // both cases the request is dropped.
                if (!*book || !screenRegistry().has("JournalEntryScreen")) return;
                // The source type under both names the editor's openers use ("kind" in the menu).
                const ScreenRef editor{"JournalEntryScreen",
                                       {{"kind", r.sourceType},
                                        {"sourceType", r.sourceType},
                                        {"journalId", std::to_string(r.journalId)}}};
                // The journalId sent here reaches the JournalEntryScreen factory above, which
                // turns a positive one back into the entry to open.
                openScreenTab(book->data(), r.tabKey, r.title, moduleColorText(AppModule::accounting), editor);
            });
        *book = screen;
        screen->setPrinter([](QWidget* view, std::int64_t journalId) { printLedgerJournal(view, journalId); });
        return screen;
    });
    registry.add("GroupedVoucherScreen", [&session](const ScreenRef& ref) -> QWidget* {
        // Anything but "0" selects receipts, so a missing argument does too. The cash voucher
        // works the other way round: it needs an explicit "1" and otherwise falls back to payment.
        auto* screen = new GroupedVoucherScreen(session.settingsStore().gateway().get(), ledgerContextFor(session),
                                                ref.arg("receipt") != "0", signedInUserId(session));
        // After a save the stored journal prints; before, the form prints without a number ("—").
        screen->setPrinter([](QWidget* view, std::optional<std::int64_t> saved, const JournalEntrySheet& form) {
            if (saved) printLedgerJournal(view, *saved);
            else printLedgerSheet(view, form);
        });
        return screen;
    });
    // The data integrity check and the migration wizard (as a tab of the tools; the first-run wizard opens
    // the same page in a dialog).
    registry.add("IntegrityCheckScreen", [&session](const ScreenRef&) -> QWidget* {
        // The gateway is passed as a function, so the screen can ask the session for the current
        // one whenever it needs it.
        return new IntegrityCheckScreen({.gateway = [&session] { return session.settingsStore().gateway(); }},
                                        ledgerReportPrinter());
    });
    registry.add("MigrationWizardScreen", [&session](const ScreenRef&) -> QWidget* {
        // The false turns newDatabaseMode off. The services are the same ones
        // openMigrationWizardDialog() uses, so both ways in act on the same session.
        return new MigrationWizardPage(migrationWizardServicesOf(session), false, ledgerReportPrinter());
    });
}

}  // namespace tesvar
