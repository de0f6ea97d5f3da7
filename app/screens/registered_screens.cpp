#include "app/screens/registered_screens.h"

#include <QLabel>
#include <QTimer>
#include <QPointer>
#include <QTime>
#include <algorithm>
#include <functional>
#include <map>


#include "access/audit/audit_log.h"
#include "access/auth/signed_in_user.h"
#include "access/permissions/permission_check.h"
#include "app/screens/settings/settings_screen.h"
#include "access/screens/users_roles_screen.h"
#include "accounting/common/ledger_context.h"
#include "accounting/currencies/currencies.h"
#include "accounting/payments/payment_methods.h"
#include "accounting/screens/accounts_tree_screen.h"
#include "accounting/screens/branches_screen.h"
#include "accounting/screens/cash_voucher_screen.h"
#include "accounting/screens/journal_entry_screen.h"
#include "accounting/screens/ledger_dialogs.h"
#include "accounting/screens/numbering_settings_screen.h"
#include "accounting/screens/payment_methods_screen.h"
#include "accounting/screens/tax_rates_screen.h"
#include "accounting/screens/grouped_voucher_screen.h"
#include "accounting/screens/journal_book_screen.h"
#include "app/modules/module_catalogue.h"
#include "app/screens/shell/home_shell.h"
#include "app/shell/main_menu.h"
#include "app/shell/shell_context.h"
#include "app/shell/screen_registry.h"
#include "inventory/catalogue/inventory_context.h"
#include "printing/labels/screens/label_print_screen.h"
#include "inventory/screens/item_movement_screen.h"
#include "inventory/screens/bom_screen.h"
#include "inventory/screens/items_list_screen.h"
#include "inventory/screens/items_screen.h"
#include "inventory/screens/production_screen.h"
#include "inventory/screens/stock_take_screens.h"
#include "inventory/screens/units_screen.h"
#include "inventory/screens/warehouses_screen.h"
#include "pos/entry/screens/shortcuts_editor_screen.h"
#include "trade/editor/editor_kinds.h"
#include "trade/editor/screens/document_editor_screen.h"
#include "trade/doclist/screens/documents_list_screen.h"
#include "trade/bnpl/bnpl_payment_service.h"
#include "trade/bnpl/bnpl_providers.h"
#include "trade/bnpl/bnpl_settings.h"
#include "trade/bnpl/screens/bnpl_payment_dialog.h"
#include "trade/bnpl/screens/bnpl_settings_screen.h"
#include "trade/bnpl/screens/bnpl_transactions_screen.h"
#include "trade/editor/bnpl_save_step.h"
#include "app/start/boot.h"
#include "trade/screens/instalment_screens.h"
#include "trade/screens/partners_screen.h"
#include "trade/screens/payment_terms_screen.h"
#include "trade/screens/warranty_policies_screen.h"
#include "app/state/app_state.h"
#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "ui/widgets/feedback.h"

#include "company/screens/sync_conflicts_screen.h"
#include "company/screens/sync_page.h"
#include "app/screens/backup/backup_screen_entry.h"
#include "einvoice/screens/link_screen.h"
#include "einvoice/screens/queue_screen.h"
#include "einvoice/queue/zatca_queue.h"
#include "einvoice/queue/vat_correction.h"
#include "einvoice/screens/document_einvoice_actions.h"
#include "einvoice/screens/backlog_banner.h"
#include "einvoice/queue/queue_screen_state.h"
#include "app/screens/home/sales_dashboard.h"
#include "accounting/migration/report_printout.h"
#include "accounting/migration/screens/migration_screens.h"
#include "company/profiles/profile_store.h"
#include "access/settings/settings_store.h"
#include "database/media/media_store.h"
#include "printing/screens/print_preview_dialog.h"
#include "printing/templates_manager/screens/print_templates_screen.h"
#include "printing/screens/document_print_dialog.h"
#include "printing/screens/print_service_outputs.h"
#include "printing/print/print_service.h"
#include "company/messaging/whatsapp_outbox.h"
#include "einvoice/generation/zatca_response.h"
#include "trade/editor/editor_lookups.h"
#include "printing/vouchers/journal_print.h"
#include "ui/widgets/report_viewer.h"
#include "core/device/device_code.h"
#include "core/text/translation.h"
#include "pos/cart/cashier_screen_state.h"
#include "trade/grid/line_audit.h"
#include "pos/cart/pos_hand_over.h"
#include "pos/entry/screens/pos_entry_hookup.h"
#include "pos/recent/screens/pos_documents_hookup.h"
#include "pos/recent/screens/recent_invoices_dialog.h"
#include "pos/shifts/screens/pos_shift_hookup.h"
#include "pos/screens/pos_screen.h"
namespace tesvar {

namespace {
std::optional<std::int64_t> signedInUserId(const AppState& state) {
    const auto user = state.user();
    return user ? std::optional<std::int64_t>(user->id) : std::nullopt;
}

// What the report printouts read from the open company: its settings and its logo for printing.
ReportPrintEnv reportPrintEnvFor(AppState& state) {
    ReportPrintEnv env;
    const auto snapshot = state.settingsStore().snapshot();
    auto settings = std::make_shared<LedgerSettings>(snapshot->begin(), snapshot->end());
    env.settings = settings;
    env.logoPath = [gateway = state.settingsStore().gateway(), settings]() -> std::optional<std::string> {
        if (!gateway) return std::nullopt;
        const auto get = [&settings](std::string_view key) {
            const auto it = settings->find(key);
            return it == settings->end() ? std::string() : it->second;
        };
        const std::string show = get("print.show_logo");
        const bool showLogo = show.empty() || (show != "0" && show != "false");
        const auto path = loadPrintLogoPath(gateway.get(), DatabaseLocation{}, showLogo, get("company.logo"));
        return path ? std::optional<std::string>(path->string()) : std::nullopt;
    };
    return env;
}

// The migration's and the integrity check's reports through the report page frame, so they print and export
// to PDF like every other report; the free lines after the table and the note print as the report's note.
PrintReport framedReportPrinter(AppState& state) {
    return [&state](QWidget* context, const ReportPrintout& printout) {
        PrintableReport report;
        report.title = printout.title;
        if (!printout.subtitle.empty()) report.subtitle = printout.subtitle;
        report.facts = printout.facts;
        report.columns = printout.columns;
        report.rows = printout.rows;
        std::string note;
        for (const std::string& line : printout.lines) note += (note.empty() ? "" : "\n") + line;
        if (!printout.note.empty()) note += (note.empty() ? "" : "\n") + printout.note;
        if (!note.empty()) report.note = note;
        printReport(context, report, reportPrintEnvFor(state));
    };
}

// The report definitions of a dataset report set, by the name its menu entry gives ("clinic", "crm"). The
// modules that own the sets add theirs here as they are built; a set not built yet lists no reports.
std::vector<DatasetReport> datasetReportSet(const std::string& set) {
    static const std::map<std::string, std::function<std::vector<DatasetReport>()>> sets;
    const auto found = sets.find(set);
    return found == sets.end() ? std::vector<DatasetReport>{} : found->second();
}

// A journal read back from the file by its id: a simple receipt or payment as its voucher, any other as a
// voucher sheet.
void printStoredJournal(AppState& state, QWidget* screen, std::int64_t journalId) {
    const auto gateway = state.settingsStore().gateway();
    if (!gateway) return;
    try {
        const auto printout = loadJournalPrintout(*gateway, journalId);
        if (!printout) return;
        if (printout->voucher) printCashVoucher(screen, *printout->voucher, reportPrintEnvFor(state));
        else printVoucherSheet(screen, printout->sheet, reportPrintEnvFor(state));
    } catch (const std::exception& e) {
        showToast(screen, e.what(), true);
    }
}
}  // namespace

// What the document print dialog opens with: the company's print data context (the e-invoice queue gets a
// posted sale before its QR is read; a cleared invoice prints the authority's QR), this device's code and
// the WhatsApp module switch.
DocumentPrintOpening documentPrintOpeningFor(AppState& state) {
    DocumentPrintOpening opening;
    const auto gateway = state.settingsStore().gateway();
    const auto snapshot = state.settingsStore().snapshot();
    opening.context.gateway = gateway.get();
    opening.context.ledger = ledgerContextFor(state);
    opening.context.clearedQr = [](std::string_view xml) { return clearedQrText(xml); };
    if (const auto user = state.user()) opening.context.signedInFullName = user->fullName;
    opening.env.gateway = gateway.get();
    opening.env.hasPermission = opening.context.ledger.hasPermission;
    opening.env.settingsStore = &state.settingsStore();
    opening.env.deviceCode = state.settingsStore().deviceCode();
    opening.env.whatsappModuleOn = isModuleOn(*snapshot, AppModule::whatsapp);
    return opening;
}

// Opens the print dialog of a saved document over the screen; the queue that receives a posted sale lives
// as long as the dialog.
void openDocumentPrint(AppState& state, QWidget* screen, std::int64_t documentId) {
    try {
        DocumentPrintOpening opening = documentPrintOpeningFor(state);
        auto queue = std::make_shared<ZatcaQueue>(state.settingsStore().gateway(), *state.settingsStore().snapshot());
        opening.context.einvoiceQueue = queue.get();
        if (auto* dialog = openDocumentPrintDialog(screen, documentId, opening))
            QObject::connect(dialog, &QObject::destroyed, [queue] {});
    } catch (const std::exception& e) {
        showToast(screen, e.what(), true);
    }
}

// The program's print outputs for every preview: the system print dialog's printer through CUPS, the outbox
// when the WhatsApp module is on.
void installPrintOutputs(AppState& state) {
    PrintServiceHooks hooks;
    hooks.whatsappOn = [&state] { return isModuleOn(*state.settingsStore().snapshot(), AppModule::whatsapp); };
    hooks.countryCode = [&state] {
        const auto snapshot = state.settingsStore().snapshot();
        const auto it = snapshot->find("company.phone_country");
        return it == snapshot->end() || it->second.empty() ? std::string("966") : it->second;
    };
    // The numbers of a WhatsApp send are asked in the one recipients dialog (with its note while WhatsApp is
    // not linked).
    class Outputs : public PrintServiceOutputs {
    public:
        using PrintServiceOutputs::PrintServiceOutputs;
        std::optional<std::vector<std::string>> askWhatsAppRecipients(QWidget* parent, const std::string& title,
                                                                      const std::string& prefilled) override {
            return tesvar::askWhatsAppRecipients(parent, title, prefilled);
        }
    };
    setPrintOutputs(std::make_shared<Outputs>(sharedDirectPrinter(), std::move(hooks)));
}

LedgerContext ledgerContextFor(const AppState& state) {
    LedgerContext context;
    const auto snapshot = const_cast<AppState&>(state).settingsStore().snapshot();
    context.settings = std::make_shared<LedgerSettings>(snapshot->begin(), snapshot->end());
    const std::shared_ptr<const SignedInUser> user = state.user();
    context.hasPermission = [user](std::string_view key) { return hasPermission(user.get(), key); };
    context.audit = [userId = signedInUserId(state)](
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

InventoryContext inventoryContextFor(const AppState& state) {
    InventoryContext context;
    context.ledger = ledgerContextFor(state);
    if (const auto user = state.user()) context.warehouses = user->scopes.warehouses;
    return context;
}

namespace {
MigrationWizardState::Services migrationWizardServices(AppState& state) {
    MigrationWizardState::Services services;
    services.loadProfiles = [] { return deviceProfileStore().loadDatabaseProfiles(); };
    services.currentProfile = [&state] { return state.profile(); };
    services.gateway = [&state] { return state.settingsStore().gateway(); };
    services.fiscalYear = [&state] { return currentFiscalYear(state.settingsStore()); };
    services.mayMigrate = [&state] {
        const auto user = state.user();
        return hasPermission(user.get(), "data.migrate");
    };
    services.reloadSettings = [&state] { loadSettings(state.settingsStore()); };
    return services;
}
}  // namespace

void openMigrationWizardDialog(AppState& state, QWidget* parent, bool newDatabaseMode) {
    MigrationWizard wizard(migrationWizardServices(state), newDatabaseMode, parent);
    wizard.exec();
}

namespace {
// The company settings with this device's demo switch over them: what every provider client is made from.
BnplTextMap bnplSettingsNow(AppState& state) {
    const auto snapshot = state.settingsStore().snapshot();
    return bnplSettingsForDevice(BnplTextMap(snapshot->begin(), snapshot->end()));
}

BnplPaymentContext bnplPaymentContextFor(AppState& state) {
    BnplPaymentContext context;
    context.gateway = state.settingsStore().gateway();
    context.settings = bnplSettingsNow(state);
    context.ledger = ledgerContextFor(state);
    context.userId = signedInUserId(state);
    return context;
}

// The provider's payment dialog of a sale, the editor's and the cashier's: the approved payment's id, or none.
std::optional<std::int64_t> runBnplPaymentDialog(AppState& state, QWidget* parent, const BnplPaymentRequest& request) {
    BnplDialogInputs inputs;
    inputs.buyerName = request.buyerName;
    inputs.phone = request.phone;
    inputs.email = request.email;
    inputs.items = request.items;
    inputs.amount = request.amount;
    inputs.source = request.source;
    const auto payment = startBnplPayment(parent, bnplPaymentContextFor(state), request.provider, inputs);
    if (!payment) return std::nullopt;
    return payment->id();
}

BnplSettingsViews bnplSettingsViewsFor(AppState& state) {
    const std::shared_ptr<const SignedInUser> user = state.user();
    BnplSettingsViews views;
    views.store = &state.settingsStore();
    views.loadSecrets = [] { loadBnplSecrets(); };
    views.mayEdit = hasPermission(user.get(), "settings.edit") || hasPermission(user.get(), "clinic.setup");
    return views;
}
}  // namespace

void registerScreens(AppState& state) {
    installPrintOutputs(state);
    // Each settings load (a company opened, settings saved) refreshes what the ledger keeps beside the map.
    SettingsLoadHooks hooks = state.settingsStore().loadHooks();
    hooks.reloadPaymentMethodLabels = [&state] {
        if (const auto gateway = state.settingsStore().gateway()) loadPaymentMethodLabels(*gateway);
    };
    hooks.refreshDisplayCurrency = [&state] {
        const auto gateway = state.settingsStore().gateway();
        const auto snapshot = state.settingsStore().snapshot();
        if (gateway) refreshDisplayCurrency(*gateway, LedgerSettings(snapshot->begin(), snapshot->end()));
    };
    state.settingsStore().setLoadHooks(std::move(hooks));

    // The e-invoicing link at the top of the settings screen's e-invoicing section.
    SettingsScreen::setSpecialPanel("zatca", [](AppState& app) -> QWidget* {
        LinkScreenContext context;
        context.gateway = app.settingsStore().gateway();
        context.settings = &app.settingsStore();
        const std::shared_ptr<const SignedInUser> user = app.user();
        context.serviceOptions.hasPermission = [user](std::string_view key) { return hasPermission(user.get(), key); };
        // The link screen's send buttons work through the queue, on the settings of the moment they are pressed.
        auto queueNow = [&app] { return ZatcaQueue(app.settingsStore().gateway(), *app.settingsStore().snapshot()); };
        context.queue.countWaiting = [queueNow] { return static_cast<int>(queueNow().countWaitingZatcaDocuments()); };
        context.queue.sendWaiting = [queueNow](bool includeRejected, const std::optional<std::string>& from,
                                               const std::optional<std::string>& to) {
            const BulkSendResult r = queueNow().sendWaitingZatcaDocuments(includeRejected, from, to);
            return EInvoiceSendSummary{r.message, r.sent, r.failed, r.regenerated, r.stoppedByNetwork};
        };
        context.queue.repairRejections = [queueNow] { queueNow().repairDuplicateZatcaRejections(); };
        return new EInvoicingLinkScreen(std::move(context));
    });

    ScreenRegistry& registry = screenRegistry();
    // The home tab's dashboard: the e-invoice backlog opens the queue screen as the home tab "zatca-send"
    // (no right is tested for the banner; the queue screen's sends test zatca.send).
    // The home tab is built by every shell, also by one made over a registry whose state has gone (the
    // builders outlive a test's state): then the tab holds an empty page.
    registry.add("SalesDashboard", [alive = QPointer<AppState>(&state)](const ScreenRef&) -> QWidget* {
        if (!alive) return new QWidget;
        AppState& state = *alive;
        SalesDashboardSources sources;
        const auto gateway = state.settingsStore().gateway();
        const auto snapshot = state.settingsStore().snapshot();
        sources.countPending = [gateway, snapshot]() -> std::int64_t {
            return gateway ? countPendingZatcaInvoices(*gateway, *snapshot) : 0;
        };
        sources.openQueue = [](QWidget* from) {
            if (HomeShell* shell = findHomeShell(from))
                shell->openHomeTab(kZatcaSendTabKey, kZatcaSendTabTitle, kZatcaSendTabColour,
                                   [] { return screenRegistry().build(ScreenRef{"EinvoiceQueueScreen", {}}); });
        };
        if (const std::shared_ptr<const SignedInUser> user = state.user())
            sources.userName = user->fullName.empty() ? user->username : user->fullName;
        sources.companyName = getSetting(state.settingsStore(), "company.name", "");
        sources.today = [] { return todayIsoDate(); };
        sources.hour = [] { return QTime::currentTime().hour(); };
        sources.hotelColour = moduleColorText(AppModule::hotel);
        sources.propertyColour = moduleColorText(AppModule::property);
        // The hotel or the property module turns the home into the operations dashboard.
        if (hotelOrPropertyEnabled(*snapshot)) return new HomeOperationsDashboard(std::move(sources));
        return new SalesDashboard(std::move(sources));
    });
    // E-invoicing: the queue screen (its sends re-test zatca.send themselves).
    registry.add("EinvoiceQueueScreen", [&state](const ScreenRef&) -> QWidget* {
        const std::shared_ptr<const SignedInUser> user = state.user();
        return new EinvoiceQueueScreen(state.settingsStore().gateway(), *state.settingsStore().snapshot(), {},
                                       [user](std::string_view key) { return hasPermission(user.get(), key); });
    });
    registry.add("SyncStatusScreen", [&state](const ScreenRef&) -> QWidget* {
        return new SyncPage(state.settingsStore().gateway(), state.profile(), [&state](QWidget* page) {
            LinkContext context;
            context.host = &state;
            const std::shared_ptr<const SignedInUser> user = state.user();
            // Kept alive by the context for the length of the link.
            auto held = std::make_shared<std::shared_ptr<const SignedInUser>>(user);
            context.user = held->get();
            QPointer<QWidget> shown(page);
            context.screenShown = [shown, held] { return !shown.isNull() && shown->isVisible(); };
            context.confirm = [shown](const std::string& title, const std::string& message, const std::string& ok) {
                return !shown.isNull() && confirmDialog(shown, message, title, ok);
            };
            context.toast = [shown](const std::string& text, bool error) {
                if (!shown.isNull()) showToast(shown, text, error);
            };
            return context;
        });
    });
    registry.add("BackupScreen", [&state](const ScreenRef&) -> QWidget* { return makeBackupScreen(state); });
    registry.add("SyncConflictsScreen", [&state](const ScreenRef&) -> QWidget* {
        const std::shared_ptr<const SignedInUser> user = state.user();
        return new SyncConflictsScreen([&state] { return state.settingsStore().gateway(); }, [user] { return user.get(); });
    });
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
    registry.add("CashVoucherScreen", [&state](const ScreenRef& ref) -> QWidget* {
        const bool expense = ref.arg("expense") == "1";
        const VoucherKind kind = expense ? VoucherKind::expense : ref.arg("receipt") == "1" ? VoucherKind::receipt : VoucherKind::payment;
        const auto user = state.user();
        VoucherSession session{.userId = signedInUserId(state),
                               .userFullName = user ? user->fullName : std::string(),
                               .deviceCode = state.settingsStore().deviceCode()};
        const QColor accent(QString::fromStdString(moduleColorText(expense ? AppModule::expenses : AppModule::accounting)));
        auto* screen = new CashVoucherScreen(state.settingsStore().gateway().get(), ledgerContextFor(state), kind, session, accent);
        // After a save the voucher prints as it was posted; before, the form prints as a draft.
        screen->setPrinter([&state](QWidget* view, std::optional<std::int64_t> saved, const CashVoucherPrintData& form) {
            if (saved) printStoredJournal(state, view, *saved);
            else printCashVoucher(view, cashVoucherPrintOf(form), reportPrintEnvFor(state));
        });
        return screen;
    });
    registry.add("JournalEntryScreen", [&state](const ScreenRef& ref) -> QWidget* {
        JournalEditorState::Options options;
        options.sourceType = ref.arg("kind").empty() ? "manual" : ref.arg("kind");
        if (auto id = toIntOrZero(ref.arg("journalId")); id > 0) options.journalId = id;
        options.userId = signedInUserId(state);
        auto* editor = new JournalEntryScreen(state.settingsStore().gateway().get(), ledgerContextFor(state), options);
        QPointer<QWidget> view(editor);
        editor->setSheetPrinter([&state, view](const JournalEntrySheet& sheet) {
            if (view) printVoucherSheet(view, sheet, reportPrintEnvFor(state));
        });
        return editor;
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
        return new CurrenciesScreen(state.settingsStore().gateway().get(), ledgerContextFor(state),
                                    signedInUserId(state));
    });
    registry.add("BranchesScreen", [&state](const ScreenRef&) -> QWidget* {
        return new BranchesScreen(state.settingsStore(), ledgerContextFor(state));
    });
    registry.add("NumberingSettingsScreen", [&state](const ScreenRef&) -> QWidget* {
        return new NumberingSettingsScreen(state.settingsStore(), ledgerContextFor(state),
                                           signedInUserId(state));
    });
    registry.add("TaxRatesScreen", [&state](const ScreenRef&) -> QWidget* {
        return new TaxRatesScreen(state.settingsStore(), ledgerContextFor(state));
    });
    registry.add("PaymentMethodsScreen", [&state](const ScreenRef&) -> QWidget* {
        return new PaymentMethodsScreen(state.settingsStore().gateway().get(), ledgerContextFor(state),
                                        signedInUserId(state));
    });
    registry.add("JournalBookScreen", [&state](const ScreenRef&) -> QWidget* {
        // Editing opens the journal entry editor as a tab of the shell the book sits in.
        auto book = std::make_shared<QPointer<QWidget>>();
        auto* screen = new JournalBookScreen(
            state.settingsStore().gateway().get(), ledgerContextFor(state), [book](const JournalEditorRequest& r) {
                HomeShell* shell = *book ? findHomeShell(book->data()) : nullptr;
                if (!shell || !screenRegistry().has("JournalEntryScreen")) return;
                // The source type under both names the editor's openers use ("kind" in the menu).
                const ScreenRef editor{"JournalEntryScreen",
                                       {{"kind", r.sourceType},
                                        {"sourceType", r.sourceType},
                                        {"journalId", std::to_string(r.journalId)}}};
                shell->openHomeTab(r.tabKey, r.title, moduleColorText(AppModule::accounting),
                                   [editor] { return screenRegistry().build(editor); });
            });
        *book = screen;
        screen->setPrinter([&state](QWidget* view, std::int64_t journalId) { printStoredJournal(state, view, journalId); });
        return screen;
    });
    registry.add("UnitsScreen", [&state](const ScreenRef&) -> QWidget* {
        return new UnitsScreen(state.settingsStore().gateway(), inventoryContextFor(state),
                               QColor(QString::fromStdString(moduleColorText(AppModule::inventory))));
    });
    // The first directory of groups and items; the menu opens the items list below, which holds the item card.
    registry.add("ItemsScreen", [&state](const ScreenRef&) -> QWidget* {
        return new ItemsScreen(state.settingsStore().gateway(), inventoryContextFor(state),
                               QColor(QString::fromStdString(moduleColorText(AppModule::inventory))));
    });
    // The items list with its pages, balances and move counts; "new_item" opens the card of a new item right
    // after it is shown, "item" the card of that item.
    registry.add("ItemsListScreen", [&state](const ScreenRef& ref) -> QWidget* {
        std::optional<std::int64_t> itemId;
        if (const auto id = parseIntOrNull(ref.arg("item"))) itemId = *id;
        ItemsListHooks hooks;
        auto screen = std::make_shared<QPointer<QWidget>>();
        // The label page of one item opens as a tab of the shell, once the label screen is there.
        if (screenRegistry().has("LabelPrintScreen"))
            hooks.openLabel = [screen](std::int64_t id) {
                HomeShell* shell = *screen ? findHomeShell(screen->data()) : nullptr;
                if (!shell) return;
                const ScreenRef label{"LabelPrintScreen", {{"item_id", std::to_string(id)}}};
                shell->openHomeTab("label-item-" + std::to_string(id), "ملصق مادة", moduleColorText(AppModule::inventory),
                                   [label] { return screenRegistry().build(label); });
            };
        auto* list = new ItemsListScreen(state.settingsStore().gateway(), inventoryContextFor(state),
                                         QColor(QString::fromStdString(moduleColorText(AppModule::inventory))),
                                         ref.arg("new_item") == "1", itemId, std::move(hooks));
        *screen = list;
        return list;
    });
    // The cashier's item tiles: which items they show, in which order and with which picture.
    registry.add("PosShortcutsEditorScreen", [&state](const ScreenRef&) -> QWidget* {
        return new ShortcutsEditorScreen(state.settingsStore().gateway(), inventoryContextFor(state),
                                         QColor(QString::fromStdString(moduleColorText(AppModule::sales))));
    });
    registry.add("WarehousesScreen", [&state](const ScreenRef&) -> QWidget* {
        return new WarehousesScreen(state.settingsStore().gateway(), inventoryContextFor(state),
                                    QColor(QString::fromStdString(moduleColorText(AppModule::inventory))));
    });
    registry.add("ItemMovementScreen", [&state](const ScreenRef&) -> QWidget* {
        return new ItemMovementScreen(state.settingsStore().gateway(), inventoryContextFor(state),
                                      QColor(QString::fromStdString(moduleColorText(AppModule::inventory))));
    });
    registry.add("BillsOfMaterialsScreen", [&state](const ScreenRef&) -> QWidget* {
        return new BillsOfMaterialsScreen(state.settingsStore().gateway(), inventoryContextFor(state),
                                          QColor(QString::fromStdString(moduleColorText(AppModule::manufacturing))));
    });
    registry.add("ProductionOrdersScreen", [&state](const ScreenRef&) -> QWidget* {
        return new ProductionOrdersScreen(state.settingsStore().gateway(), inventoryContextFor(state), signedInUserId(state),
                                          QColor(QString::fromStdString(moduleColorText(AppModule::manufacturing))));
    });
    // The document editor of every trading kind: "kind", and "document_id" to open a stored document,
    // "return_of_id" for a return against an invoice, "convert_from_id" to take over an order's lines.
    registry.add(kDocumentEditorScreenKey, [&state](const ScreenRef& ref) -> QWidget* {
        EditorOpening opening;
        opening.kind = isEditorDocumentKind(ref.arg("kind")) ? ref.arg("kind") : "sale";
        auto id = [&ref](const char* key) -> std::optional<std::int64_t> {
            const auto n = parseIntOrNull(ref.arg(key));
            return n && *n > 0 ? n : std::nullopt;
        };
        opening.documentId = id("document_id");
        opening.returnOfId = id("return_of_id");
        opening.convertFromId = id("convert_from_id");
        EditorSession session;
        const auto user = state.user();
        session.userId = signedInUserId(state);
        session.isAdmin = user && user->isAdmin;
        session.maxDiscount = user ? user->maxDiscount : 0;
        const auto snapshot = state.settingsStore().snapshot();
        session.installmentsModuleOn = isModuleOn(*snapshot, AppModule::installments);
        if (const auto display = currentDisplayCurrency()) {
            session.displayCurrencyCode = display->code;
            session.displayCurrencyRate = display->rate;
        }
        const std::string module = documentAccentModule(opening.kind);
        const AppModule accent = module == "sales" ? AppModule::sales : module == "purchase" ? AppModule::purchase : AppModule::inventory;
        EditorScreenHooks hooks;
        hooks.openReturn = [](QWidget* screen, std::string kind, std::int64_t sourceId, std::string title) {
            HomeShell* shell = findHomeShell(screen);
            if (!shell) return;
            const ScreenRef ret{kDocumentEditorScreenKey, {{"kind", kind}, {"return_of_id", std::to_string(sourceId)}}};
            shell->openHomeTab("ret-" + std::to_string(sourceId), title,
                               moduleColorText(kind == "purchase_return" ? AppModule::purchase : AppModule::sales),
                               [ret] { return screenRegistry().build(ret); });
        };
        hooks.openInstalments = [&state](QWidget* screen, std::int64_t invoiceId, std::optional<std::int64_t> partnerId,
                                         std::string partnerName, double amount) {
            InstalmentViews views{state.settingsStore().gateway(), ledgerContextFor(state), signedInUserId(state),
                                  QColor(QString::fromStdString(moduleColorText(AppModule::sales))), [] { return todayIsoDate(); }};
            NewInstalmentPlanDialog dialog(views, invoiceId, partnerId, partnerName, amount, screen);
            dialog.exec();
        };
        hooks.printDocument = [&state](QWidget* screen, std::int64_t documentId) { openDocumentPrint(state, screen, documentId); };
        hooks.showItemMovement = [&state, accent](QWidget* at, std::int64_t itemId) {
            showItemMovementDialog(at, QColor(QString::fromStdString(moduleColorText(accent))), itemId,
                                   state.settingsStore().gateway(), inventoryContextFor(state));
        };
        // The automatic send after a sale, once the WhatsApp service can send: the module on, the service
        // ready, and sending asked for this payment method.
        hooks.afterSaleSend = [&state](QWidget*, std::int64_t documentId, std::string method) {
            const auto settings = state.settingsStore().snapshot();
            if (!isModuleOn(*settings, AppModule::whatsapp) || !isWhatsAppReady() ||
                !shouldAutoSendInvoiceWhatsApp(*settings, method))
                return;
            sendInvoiceAfterSale(documentId, documentPrintOpeningFor(state));
        };
        // Every posted sale and sales return goes to the e-invoice queue after its commit; the queue lives as
        // long as the screen that hands documents to it.
        auto queue = std::make_shared<ZatcaQueue>(state.settingsStore().gateway(), *snapshot);
        session.einvoiceQueue = queue.get();
        // A sale paid by Tabby or Tamara: the payment dialog runs before the save, over this device's settings.
        auto bnplParent = std::make_shared<QPointer<QWidget>>();
        std::shared_ptr<BnplEditorStep> bnplStep;
        if (const auto gateway = state.settingsStore().gateway()) {
            bnplStep = std::make_shared<BnplEditorStep>(
                gateway.get(), ledgerContextFor(state),
                [&state](const std::string& key) { return bnplProviderClient(key, bnplSettingsNow(state)); },
                [&state, bnplParent](const BnplPaymentRequest& request) {
                    return runBnplPaymentDialog(state, bnplParent->data(), request);
                });
            session.bnpl = bnplStep.get();
        }
        auto* screen = new DocumentEditorScreen(state.settingsStore().gateway().get(), inventoryContextFor(state), session,
                                                opening, QColor(QString::fromStdString(moduleColorText(accent))), hooks);
        *bnplParent = screen;
        QObject::connect(screen, &QObject::destroyed, [queue, bnplStep] {});
        return screen;
    });
    // The customers or the vendors; from the top bar's search with the partner whose card opens at once.
    registry.add("PartnersScreen", [&state](const ScreenRef& ref) -> QWidget* {
        const bool vendor = ref.arg("kind") == "vendor";
        std::optional<std::int64_t> partnerId;
        if (const auto id = parseIntOrNull(ref.arg("partner_id"))) partnerId = *id;
        return new PartnersScreen(state.settingsStore().gateway(), ledgerContextFor(state), vendor ? "vendor" : "customer",
                                  QColor(QString::fromStdString(moduleColorText(vendor ? AppModule::purchase : AppModule::sales))),
                                  partnerId);
    });
    // The documents list of one kind ("kind") with its row actions, and the credit invoices of sales or
    // purchases ("purchases" = "1") with their collection.
    const auto documentsList = [&state](const std::string& kind) -> QWidget* {
        const auto snapshot = state.settingsStore().snapshot();
        DocumentsListHooks hooks;
        hooks.userId = signedInUserId(state);
        hooks.installmentsModuleOn = isModuleOn(*snapshot, AppModule::installments);
        hooks.printDocument = [&state](QWidget* from, std::int64_t documentId) { openDocumentPrint(state, from, documentId); };
        hooks.labelScreen = screenRegistry().has("LabelPrintScreen");
        hooks.openTab = [](QWidget* from, const ListTabRequest& r) {
            HomeShell* shell = findHomeShell(from);
            if (!shell) return;
            ScreenRef target{r.screen, {}};
            for (const auto& [k, v] : r.args) target.args.emplace_back(k, v);
            shell->openHomeTab(r.key, r.title, moduleColorText(r.module == "purchase" ? AppModule::purchase : AppModule::sales),
                               [target] { return screenRegistry().build(target); });
        };
        // A quotation goes to the cashier: the "pos" tab opens (or is selected) and, once it is built, the
        // hand-over asks it to load the quotation into its cart.
        hooks.sendQuotationToCashier = [](QWidget* from, std::int64_t quoteId) {
            HomeShell* shell = findHomeShell(from);
            if (!shell) return;
            shell->openHomeTab("pos", "نقطة البيع", moduleColorText(AppModule::sales),
                               [] { return screenRegistry().build(ScreenRef{"PosScreen", {}}); });
            QTimer::singleShot(0, [quoteId] { PosHandOver::instance().setQuoteHandOver(quoteId); });
        };
        hooks.openInstalments = [&state](QWidget* from, std::int64_t invoiceId, std::optional<std::int64_t> partnerId,
                                         const std::string& partnerName, double amount) {
            InstalmentViews views{state.settingsStore().gateway(), ledgerContextFor(state), signedInUserId(state),
                                  QColor(QString::fromStdString(moduleColorText(AppModule::sales))), [] { return todayIsoDate(); }};
            NewInstalmentPlanDialog dialog(views, invoiceId, partnerId, partnerName, amount, from);
            return dialog.exec() == QDialog::Accepted;
        };
        // An approved sale or sales return goes to the e-invoice queue after its commit, as from the editor.
        auto queue = std::make_shared<ZatcaQueue>(state.settingsStore().gateway(), *snapshot);
        hooks.einvoiceQueue = queue.get();
        // The e-invoice column's send and answer: a queue on the settings of the moment, the signed-in user's
        // rights (zatca.send, inv.sale.edit) tested again by the services themselves.
        DocumentEInvoiceServices einvoice;
        einvoice.gateway = state.settingsStore().gateway();
        einvoice.queue = [&state] {
            return std::make_shared<ZatcaQueue>(state.settingsStore().gateway(), *state.settingsStore().snapshot());
        };
        const std::shared_ptr<const SignedInUser> user = state.user();
        einvoice.may = [user](std::string_view key) { return hasPermission(user.get(), key); };
        einvoice.correctRates = [&state](std::int64_t invoiceId) {
            const auto gateway = state.settingsStore().gateway();
            if (!gateway) throw DbException("لا يوجد اتصال بقاعدة البيانات");
            return correctDocumentVatRates(*gateway, inventoryContextFor(state), invoiceId, signedInUserId(state));
        };
        hooks.resendEInvoice = [einvoice](QWidget* from, const Row& row, std::function<void()> done) {
            sendDocumentEInvoice(from, einvoice, toIntOrZero(row["id"]), row.text("doc_no"), std::move(done));
        };
        hooks.showEInvoiceAnswer = [einvoice](QWidget* from, const Row& row, std::function<void(bool)> done) {
            showDocumentEInvoiceAnswer(from, einvoice, toIntOrZero(row["id"]), row.text("doc_no"), std::move(done));
        };
        const AppModule accent = kind == "purchase" || kind == "purchase_return" ? AppModule::purchase : AppModule::sales;
        auto* screen = new DocumentsListScreen(state.settingsStore().gateway().get(), inventoryContextFor(state), kind,
                                               todayIsoDate(), std::move(hooks),
                                               QColor(QString::fromStdString(moduleColorText(accent))));
        QObject::connect(screen, &QObject::destroyed, [queue] {});
        return screen;
    };
    registry.add("DocumentsList", [documentsList](const ScreenRef& ref) -> QWidget* {
        return documentsList(isEditorDocumentKind(ref.arg("kind")) ? ref.arg("kind") : "sale");
    });
    registry.add("StockNotesRegisterScreen", [documentsList](const ScreenRef&) -> QWidget* {
        return new DocumentKindsLogScreen({{"stock_in", "مذكرات الإدخال", "notes-in"}, {"stock_out", "مذكرات الإخراج", "notes-out"}},
                                          "", documentsList, QColor(QString::fromStdString(moduleColorText(AppModule::sales))));
    });
    registry.add("QuotesOrdersRegisterScreen", [documentsList](const ScreenRef&) -> QWidget* {
        return new DocumentKindsLogScreen({{"quote", "عروض الأسعار", "log-quotes"}, {"sale_order", "طلبات البيع", "log-orders"}},
                                          "المستند المستورَد إلى فاتورة يُقفل تلقائياً", documentsList,
                                          QColor(QString::fromStdString(moduleColorText(AppModule::sales))));
    });
    registry.add("CreditInvoicesScreen", [&state](const ScreenRef& ref) -> QWidget* {
        const bool purchases = ref.arg("purchases") == "1";
        return new CreditInvoicesScreen(state.settingsStore().gateway().get(), ledgerContextFor(state), purchases,
                                        QColor(0x8D, 0x5B, 0x2A), signedInUserId(state));
    });
    // Buy now, pay later: the payments of the clinic, the sales invoices and the point of sale.
    registry.add("BnplPaymentsScreen", [&state](const ScreenRef&) -> QWidget* {
        const std::shared_ptr<const SignedInUser> user = state.user();
        BnplScreenViews views;
        views.gateway = state.settingsStore().gateway();
        views.context = ledgerContextFor(state);
        views.settings = [&state] { return bnplSettingsNow(state); };
        views.mayAct = hasPermission(user.get(), "clinic.bnpl") || hasPermission(user.get(), "inv.sale.edit");
        views.userId = signedInUserId(state);
        views.maySetUp = hasPermission(user.get(), "clinic.setup");
        views.setup = bnplSettingsViewsFor(state);
        return new BnplTransactionsScreen(std::move(views));
    });
    // The providers' set-up, secrets and exclusions: a screen of the menu and the settings screen's section.
    registry.add("BnplSettingsScreen", [&state](const ScreenRef&) -> QWidget* {
        return new BnplSettingsScreen(bnplSettingsViewsFor(state));
    });
    SettingsScreen::setSpecialPanel("bnpl", [](AppState& app) -> QWidget* {
        return new BnplSettingsScreen(bnplSettingsViewsFor(app));
    });
    registry.add("PaymentTermsScreen", [&state](const ScreenRef&) -> QWidget* {
        return new PaymentTermsScreen(state.settingsStore().gateway(), ledgerContextFor(state),
                                      QColor(QString::fromStdString(moduleColorText(AppModule::sales))));
    });
    registry.add("WarrantyPoliciesScreen", [&state](const ScreenRef&) -> QWidget* {
        return new WarrantyPoliciesScreen(state.settingsStore().gateway(), ledgerContextFor(state),
                                          QColor(QString::fromStdString(moduleColorText(AppModule::sales))));
    });
    const auto instalmentViews = [&state] {
        return InstalmentViews{state.settingsStore().gateway(), ledgerContextFor(state), signedInUserId(state),
                               QColor(QString::fromStdString(moduleColorText(AppModule::sales))), [] { return todayIsoDate(); }};
    };
    registry.add("InstalmentPlansScreen", [instalmentViews](const ScreenRef&) -> QWidget* {
        return new InstalmentPlansScreen(instalmentViews());
    });
    registry.add("DueInstalmentsScreen", [instalmentViews](const ScreenRef&) -> QWidget* {
        return new DueInstalmentsScreen(instalmentViews());
    });
    registry.add("StockTakesScreen", [&state](const ScreenRef&) -> QWidget* {
        const std::string color = moduleColorText(AppModule::inventory);
        auto* screen = new StockTakeSessionsScreen(state.settingsStore().gateway(), inventoryContextFor(state), signedInUserId(state),
                                                  QColor(QString::fromStdString(color)));
        // A session opens as a tab of the shell the list sits in.
        QPointer<QWidget> list = screen;
        screen->openSession = [list, color](std::int64_t takeId) {
            HomeShell* shell = list ? findHomeShell(list.data()) : nullptr;
            if (!shell) return;
            const ScreenRef session{"StockTakeSessionScreen", {{"takeId", std::to_string(takeId)}}};
            shell->openHomeTab("stock_take:" + std::to_string(takeId), "جرد", color,
                               [session] { return screenRegistry().build(session); });
        };
        return screen;
    });
    registry.add("StockTakeSessionScreen", [&state](const ScreenRef& ref) -> QWidget* {
        return new StockTakeSessionScreen(state.settingsStore().gateway(), inventoryContextFor(state), signedInUserId(state),
                                          parseIntOrNull(ref.arg("takeId")).value_or(0),
                                          QColor(QString::fromStdString(moduleColorText(AppModule::inventory))));
    });
    // The data integrity check and the migration wizard (as a tab of the tools; the first-run wizard opens
    // the same page in a dialog).
    registry.add("IntegrityCheckScreen", [&state](const ScreenRef&) -> QWidget* {
        return new IntegrityCheckScreen({.gateway = [&state] { return state.settingsStore().gateway(); }},
                                        framedReportPrinter(state));
    });
    registry.add("MigrationWizardScreen", [&state](const ScreenRef&) -> QWidget* {
        return new MigrationWizardPage(migrationWizardServices(state), false, framedReportPrinter(state));
    });
    registry.add("GroupedVoucherScreen", [&state](const ScreenRef& ref) -> QWidget* {
        auto* screen = new GroupedVoucherScreen(state.settingsStore().gateway().get(), ledgerContextFor(state),
                                                ref.arg("receipt") != "0", signedInUserId(state));
        // After a save the stored journal prints; before, the form prints without a number ("—").
        screen->setPrinter([&state](QWidget* view, std::optional<std::int64_t> saved, const JournalEntrySheet& form) {
            if (saved) printStoredJournal(state, view, *saved);
            else printVoucherSheet(view, form, reportPrintEnvFor(state));
        });
        return screen;
    });
    // The small period reports of a module: the menu entry names its set of report definitions ("reports"),
    // its title and colour; a report prints through the report frame.
    registry.add("DatasetReportViewer", [&state](const ScreenRef& ref) -> QWidget* {
        ReportViewerServices services;
        services.gateway = [&state] { return state.settingsStore().gateway(); };
        services.printReport = [&state](QWidget* context, const TabularReportPrintout& printout) {
            printTabularReport(context, printout, reportPrintEnvFor(state));
        };
        const QColor color(QString::fromStdString(ref.arg("color")));
        return new DatasetReportViewer(datasetReportSet(ref.arg("reports")), ref.arg("title"),
                                       color.isValid() ? color : QColor(0x1F, 0x3A, 0x5F), std::move(services));
    });

    // The cashier screen (tab "pos"): the right is tested again here, whatever opened it. The cart's recovery
    // file belongs to this company and this terminal.
    // The shell's held-orders key reaches an open cashier screen through the point of sale's notifier.
    setHeldOrdersListener([](int) { PosHandOver::instance().raiseHeldOrdersRequest(); });
    registry.add("PosScreen", [&state](const ScreenRef&) -> QWidget* {
        const auto user = state.user();
        if (!hasPermission(user.get(), "pos.use")) {
            auto* refused = new QLabel(QString::fromStdString(tr("لا تملك صلاحية استخدام نقطة البيع")));
            refused->setAlignment(Qt::AlignCenter);
            return refused;
        }
        const auto gateway = state.settingsStore().gateway();
        CashierSetup setup;
        setup.gateway = gateway.get();
        setup.context = inventoryContextFor(state);
        setup.terminal = normalizeDeviceCode(state.settingsStore().deviceCode());
        setup.rights.may = [&state](std::string_view key) { return hasPermission(state.user().get(), key); };
        setup.rights.signedIn = user != nullptr;
        setup.userId = signedInUserId(state);
        setup.rights.isAdmin = user && user->isAdmin;
        setup.rights.maxDiscount = user ? user->maxDiscount : 0;
        setup.audit = offThreadLineAudit();
        const auto profile = state.profile();
        setup.recoveryFile = cartRecoveryFile(profile ? profile->identity() : std::string("none"), setup.terminal);
        const QColor accent(QString::fromStdString(moduleColorText(AppModule::sales)));
        // The item's movement opens from the line dialog and the grid's key.
        PosScreenHooks hooks;
        hooks.showItemMovement = [gateway, movements = setup.context, accent](QWidget* at, std::int64_t itemId) {
            showItemMovementDialog(at, accent, itemId, gateway, movements);
        };
        // A Tabby or Tamara pay button runs the same payment dialog as the document editor.
        hooks.runBnplPayment = [&state](QWidget* at, const BnplPaymentRequest& request) {
            return runBnplPaymentDialog(state, at, request);
        };
        auto* screen = new PosScreen(std::move(setup), accent, std::move(hooks));
        plugEntryIntoPosScreen(*screen, gateway, accent);
        // The company's e-invoice queue, which lives as long as the screen: the cashier's sales, quotes and
        // reprints hand their documents to it.
        std::shared_ptr<ZatcaQueue> queue;
        if (gateway) queue = std::make_shared<ZatcaQueue>(gateway, *state.settingsStore().snapshot());
        // Held orders, recent documents, quote, preview and profit: printing and the e-invoice queue of the
        // program, the return against a sale in the document editor, the profit switch saved company-wide.
        PosDocumentsHooks documents;
        documents.printOpening = [&state, queue] {
            DocumentPrintOpening opening = documentPrintOpeningFor(state);
            opening.context.einvoiceQueue = queue.get();
            return opening;
        };
        documents.returnFromInvoice = [](QWidget* opener, const RecentInvoiceRow& row, bool) {
            HomeShell* shell = findHomeShell(opener);
            if (!shell) return;
            const ScreenRef ret{kDocumentEditorScreenKey, {{"kind", "sale_return"}, {"return_of_id", std::to_string(row.id)}}};
            shell->openHomeTab("ret-" + std::to_string(row.id), tr("مرتجع مبيعات") + " — " + row.docNo,
                               moduleColorText(AppModule::sales), [ret] { return screenRegistry().build(ret); });
        };
        documents.saveSetting = [&state](const std::string& key, const std::string& value) {
            saveSetting(state.settingsStore(), key, value);
        };
        if (user) documents.userFullName = user->fullName;
        plugDocumentsIntoPosScreen(*screen, std::move(documents), accent);
        // What follows a cashier's sale once it is committed: the BNPL capture, the e-invoice hand-over to
        // the company's queue (which lives as long as the screen), the WhatsApp copy and the print, whose
        // after-sale mode goes straight to this terminal's receipt printer on thermal paper.
        PosCheckoutServices services;
        services.einvoiceQueue = queue.get();
        services.captureBnpl = [&state](std::int64_t paymentId, std::int64_t invoiceId) {
            const auto g = state.settingsStore().gateway();
            if (!g) throw DbException(kNoDatabaseMessage);
            const auto payment = loadBnplPayment(*g, paymentId);
            if (!payment) throw ValidationError("الدفعة غير موجودة");
            BnplPaymentService service(g.get(), bnplProviderClient(payment->provider(), bnplSettingsNow(state)),
                                       ledgerContextFor(state));
            attachBnplToInvoice(service, *g, paymentId, invoiceId);
        };
        services.sendWhatsApp = [&state](std::int64_t invoiceId, const std::string& method) {
            const auto settings = state.settingsStore().snapshot();
            if (!isModuleOn(*settings, AppModule::whatsapp) || !isWhatsAppReady() ||
                !shouldAutoSendInvoiceWhatsApp(*settings, method))
                return;
            sendInvoiceAfterSale(invoiceId, documentPrintOpeningFor(state));
        };
        auto printInvoice = [&state, queue](QWidget* context, std::int64_t invoiceId, bool afterSale) {
            DocumentPrintOpening opening = documentPrintOpeningFor(state);
            opening.context.einvoiceQueue = queue.get();
            opening.afterSale = afterSale;
            opening.thermal = getSetting(state.settingsStore(), "print.pos_layout", "thermal") != "a4";
            if (auto* dialog = openDocumentPrintDialog(context, invoiceId, opening))
                QObject::connect(dialog, &QObject::destroyed, [queue] {});
        };
        screen->setCheckoutServices(std::move(services), std::move(printInvoice));
        // Shifts: the open-shift prompt, the clock of the shift button, the close and day reports.
        PosShiftHookup shifts;
        shifts.gateway = gateway;
        shifts.userName = user ? user->fullName : std::string();
        shifts.hasPermission = [&state](std::string_view key) { return hasPermission(state.user().get(), key); };
        shifts.whatsappOn = [&state] { return isModuleOn(*state.settingsStore().snapshot(), AppModule::whatsapp); };
        plugShiftsIntoPosScreen(*screen, std::move(shifts), accent);
        QObject::connect(screen, &QObject::destroyed, [gateway, queue] {});
        return screen;
    });

    // Label printing: from the menu with no items, from the items list with one item ("item_id"), from a
    // purchase or sale document with its items ("document_id").
    registry.add("LabelPrintScreen", [&state](const ScreenRef& ref) -> QWidget* {
        LabelScreenSetup setup;
        setup.gateway = state.settingsStore().gateway().get();
        setup.settings = &state.settingsStore();
        setup.directPrinting = getSetting(state.settingsStore(), "pos.print_legacy") != "1" &&
                               getSetting(state.settingsStore(), "pos.print_legacy") != "true";
        setup.inventory = inventoryContextFor(state);
        setup.hasPermission = ledgerContextFor(state).hasPermission;
        setup.context.companyName = getSetting(state.settingsStore(), "company.name", "منشأتي");
        setup.context.currency = getSetting(state.settingsStore(), "company.currency", "SAR");
        const auto id = [&](const char* name) -> std::optional<std::int64_t> {
            const std::string text = ref.arg(name);
            if (text.empty()) return std::nullopt;
            return toIntOrZero(text);
        };
        setup.documentId = id("document_id");
        setup.itemId = id("item_id");
        setup.accent = QColor(QString::fromStdString(moduleColorText(AppModule::inventory)));
        return new LabelPrintScreen(std::move(setup));
    });

    // The print templates manager: every template of the company beside a preview of how it prints. Storing
    // needs settings.edit (the store re-tests it); the layout settings of a new default invoice template go
    // through the settings store like every other setting.
    registry.add("PrintTemplatesScreen", [&state](const ScreenRef&) -> QWidget* {
        TemplatesManagerEnv env;
        const auto gateway = state.settingsStore().gateway();
        env.gateway = gateway.get();
        env.hasPermission = ledgerContextFor(state).hasPermission;
        env.printContext = documentPrintOpeningFor(state).context;
        const auto logo = reportPrintEnvFor(state).logoPath;
        env.companyLogoPath = [logo] { return logo().value_or(std::string()); };
        env.saveLayoutSettings = [&state](const std::map<std::string, std::string, std::less<>>& values) {
            saveSettings(state.settingsStore(), SettingsMap(values.begin(), values.end()));
        };
        env.importLogo = [gateway](const std::filesystem::path& picked) {
            const std::string name = storeImageFile(gateway.get(), picked, 1200, "logo_");
            MediaStore media(*gateway);
            if (!cachedMediaPath(media, name)) throw DbException("لا يوجد اتصال بقاعدة البيانات");
            return name;
        };
        env.mediaPath = [gateway](std::string_view name) -> std::optional<std::string> {
            if (!gateway) return std::nullopt;
            MediaStore media(*gateway);
            if (auto path = cachedMediaPath(media, name)) return path->string();
            return std::nullopt;
        };
        env.keepAlive = gateway;  // the gateway outlives the page and any load it started
        return new PrintTemplatesScreen(std::move(env));
    });
}

}  // namespace tesvar
