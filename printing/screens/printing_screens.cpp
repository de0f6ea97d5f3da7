/*
 * Joins printing to the rest of the program. Registration first hands the ledger and trade screens
 * functions that print or send through the signed-in session, then adds the two printing screens
 * to the registry. Each print job starts from a set-up built here out of the settings snapshot of
 * that moment and the database gateway. The stored functions keep a reference to the session, so
 * it must outlive the screens and the links.
 */
#include "printing/screens/printing_screens.h"

#include <QColor>

#include <filesystem>
#include <map>

#include "access/auth/session_view.h"
#include "access/modules/module_catalogue.h"
#include "access/settings/settings_store.h"
#include "accounting/journals/journal_book_state.h"
#include "accounting/migration/report_printout.h"
#include "accounting/screens/accounting_screens.h"
#include "company/messaging/whatsapp_outbox.h"
#include "core/format/numbers.h"
#include "database/media/media_store.h"
#include "inventory/catalogue/inventory_session.h"
#include "printing/labels/screens/label_print_screen.h"
#include "printing/screens/document_print_dialog.h"
#include "printing/screens/print_preview_dialog.h"
#include "printing/templates_manager/screens/print_templates_screen.h"
#include "printing/vouchers/journal_print.h"
#include "trade/editor/editor_lookups.h"
#include "trade/screens/trade_screens.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

namespace {
// The migration's and the integrity check's reports through the report page frame, so they print and export
// to PDF like every other report; the free lines after the table and the note print as the report's note.
void printFramedReport(SessionView& session, QWidget* context, const ReportPrintout& printout) {
    // The subtitle and the note are assigned only when there is text, so an empty one stays unset
    // in the report.
    PrintableReport report;
    report.title = printout.title;
    if (!printout.subtitle.empty()) report.subtitle = printout.subtitle;
    report.facts = printout.facts;
    report.columns = printout.columns;
    report.rows = printout.rows;
    std::string note;
    // The newline goes in only once the note holds text, so nothing starts with a blank line:
    // lines "a" and "b" with note "c" give "a", "b" and "c" on three lines.
    for (const std::string& line : printout.lines) note += (note.empty() ? "" : "\n") + line;
    if (!printout.note.empty()) note += (note.empty() ? "" : "\n") + printout.note;
    if (!note.empty()) report.note = note;
    printReport(context, report, reportPrintEnvFor(session));
}

// A journal read back from the file by its id: a simple receipt or payment as its voucher, any other as a
// voucher sheet.
void printStoredJournal(SessionView& session, QWidget* screen, std::int64_t journalId) {
    // Held in a local for the whole load and print. Without a gateway the call ends silently, as
    // it does when the id yields no printout.
    const auto gateway = session.settingsStore().gateway();
    if (!gateway) return;
    // Loading and printing share one handler, so a failure in either is shown on the calling
    // screen as a toast and does not reach the ledger screen that asked.
    try {
        const auto printout = loadJournalPrintout(*gateway, journalId);
        if (!printout) return;
        if (printout->voucher) printCashVoucher(screen, *printout->voucher, reportPrintEnvFor(session));
        else printVoucherSheet(screen, printout->sheet, reportPrintEnvFor(session));
    } catch (const std::exception& e) {
        showToast(screen, e.what(), true);
    }
}

// The functions are set at registration, so the ledger and trade screens can print before any
// printing screen has been opened. They build the print set-up anew at each call and thus follow
// later changes of the settings.
void lendPrintingToLowerScreens(SessionView& session) {
    AccountingScreenLinks& ledger = accountingScreenLinks();
    ledger.printJournal = [&session](QWidget* screen, std::int64_t journalId) {
        printStoredJournal(session, screen, journalId);
    };
    ledger.printVoucherSheet = [&session](QWidget* screen, const JournalEntrySheet& sheet) {
        printVoucherSheet(screen, sheet, reportPrintEnvFor(session));
    };
    ledger.printCashVoucher = [&session](QWidget* screen, const CashVoucherPrintData& form) {
        printCashVoucher(screen, cashVoucherPrintOf(form), reportPrintEnvFor(session));
    };
    ledger.printReport = [&session](QWidget* context, const ReportPrintout& printout) {
        printFramedReport(session, context, printout);
    };
    tradeScreenLinks().afterSaleSend = [&session](std::int64_t documentId, const std::string& method) {
        autoSendInvoiceWhatsApp(session, documentId, method);
    };
}
}  // namespace

// One instance for the whole program, created at the first call. The link is an empty function
// until another area fills it, so test it before calling.
PrintingScreenLinks& printingScreenLinks() {
    static PrintingScreenLinks links;
    return links;
}

ReportPrintEnv reportPrintEnvFor(SessionView& session) {
    ReportPrintEnv env;
    const auto snapshot = session.settingsStore().snapshot();
    // A copy of the snapshot, shared by the environment and the logo function below. A setting
    // changed later does not reach an environment that already exists.
    auto settings = std::make_shared<LedgerSettings>(snapshot->begin(), snapshot->end());
    env.settings = settings;
    // The logo is looked up when this function is called, not when the environment is built. It
    // captures the gateway and the settings by value and so stays usable after this function has
    // returned.
    env.logoPath = [gateway = session.settingsStore().gateway(), settings]() -> std::optional<std::string> {
        if (!gateway) return std::nullopt;
        const auto get = [&settings](std::string_view key) {
            const auto it = settings->find(key);
            return it == settings->end() ? std::string() : it->second;
        };
        const std::string show = get("print.show_logo");
        // An unset or empty value shows the logo; only the exact texts "0" and "false" hide it.
        const bool showLogo = show.empty() || (show != "0" && show != "false");
        const auto path = loadPrintLogoPath(gateway.get(), DatabaseLocation{}, showLogo, get("company.logo"));
        return path ? std::optional<std::string>(path->string()) : std::nullopt;
    };
    return env;
}

DocumentPrintOpening documentPrintOpeningFor(SessionView& session) {
    DocumentPrintOpening opening;
    // The opening receives plain pointers to the gateway and the settings store and owns neither.
    // Whoever keeps it must keep both alive, as the templates manager does through keepAlive.
    const auto gateway = session.settingsStore().gateway();
    const auto snapshot = session.settingsStore().snapshot();
    opening.context.gateway = gateway.get();
    opening.context.ledger = ledgerContextFor(session);
    // Copied as it stands now: a link filled later is missing from an opening built earlier.
    opening.context.clearedQr = printingScreenLinks().clearedQr;
    if (const auto user = session.user()) opening.context.signedInFullName = user->fullName;
    opening.env.gateway = gateway.get();
    // Taken from the ledger context, which must therefore be filled first.
    opening.env.hasPermission = opening.context.ledger.hasPermission;
    opening.env.settingsStore = &session.settingsStore();
    opening.env.deviceCode = session.settingsStore().deviceCode();
    opening.env.whatsappModuleOn = isModuleOn(*snapshot, AppModule::whatsapp);
    return opening;
}

void autoSendInvoiceWhatsApp(SessionView& session, std::int64_t invoiceId, const std::string& method) {
    const auto settings = session.settingsStore().snapshot();
    // The tests stop at the first that fails: with the module off, neither the service nor the
    // payment method is looked at, and no opening is built.
    if (!isModuleOn(*settings, AppModule::whatsapp) || !isWhatsAppReady() ||
        !shouldAutoSendInvoiceWhatsApp(*settings, method))
        return;
    sendInvoiceAfterSale(invoiceId, documentPrintOpeningFor(session));
}

void registerPrintingScreens(ScreenRegistry& registry, SessionView& session) {
    lendPrintingToLowerScreens(session);
    // Label printing: from the menu with no items, from the items list with one item ("item_id"), from a
    // purchase or sale document with its items ("document_id").
    registry.add("LabelPrintScreen", [&session](const ScreenRef& ref) -> QWidget* {
        SettingsStore& store = session.settingsStore();
        LabelScreenSetup setup;
        setup.gateway = store.gateway().get();
        setup.settings = &store;
        // Either spelling, "1" or "true", turns direct printing off; any other value leaves it on.
        setup.directPrinting = getSetting(store, "pos.print_legacy") != "1" && getSetting(store, "pos.print_legacy") != "true";
        setup.inventory = inventoryContextFor(session);
        setup.hasPermission = ledgerContextFor(session).hasPermission;
        setup.context.companyName = getSetting(store, "company.name", "منشأتي");
        setup.context.currency = getSetting(store, "company.currency", "SAR");
        // An empty argument gives no id, which keeps "not given" apart from a given one: "42"
        // gives 42, while text that is no number gives 0 and still counts as given.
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
    registry.add("PrintTemplatesScreen", [&session](const ScreenRef&) -> QWidget* {
        TemplatesManagerEnv env;
        const auto gateway = session.settingsStore().gateway();
        env.gateway = gateway.get();
        env.hasPermission = ledgerContextFor(session).hasPermission;
        // Only the print data context is used here; its gateway pointer stays valid through
        // keepAlive below.
        env.printContext = documentPrintOpeningFor(session).context;
        // Only the logo function is kept from the environment. It carries its own settings copy,
        // so the page goes on using the logo settings from when it was opened.
        const auto logo = reportPrintEnvFor(session).logoPath;
        env.companyLogoPath = [logo] { return logo().value_or(std::string()); };
        env.saveLayoutSettings = [&session](const std::map<std::string, std::string, std::less<>>& values) {
            saveSettings(session.settingsStore(), SettingsMap(values.begin(), values.end()));
        };
        env.importLogo = [gateway](const std::filesystem::path& picked) {
            const std::string name = storeImageFile(gateway.get(), picked, 1200, "logo_");
            MediaStore media(*gateway);
            // The name is handed back only once a file for it can be reached; otherwise the import
            // ends with this exception and the caller gets no name to store in a template.
            if (!cachedMediaPath(media, name)) throw DbException("لا يوجد اتصال بقاعدة البيانات");
            return name;
        };
        // A missing gateway and an image that cannot be found give the same answer, no path.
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
