#include "pos/screens/pos_screens.h"

#include <QColor>
#include <QLabel>

#include "access/modules/module_catalogue.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"
#include "core/device/device_code.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "einvoice/queue/zatca_queue.h"
#include "inventory/catalogue/inventory_session.h"
#include "inventory/screens/item_movement_screen.h"
#include "pos/cart/cashier_screen_state.h"
#include "pos/cart/pos_hand_over.h"
#include "pos/checkout/screens/after_sale_runner.h"
#include "pos/entry/screens/pos_entry_hookup.h"
#include "pos/entry/screens/shortcuts_editor_screen.h"
#include "pos/recent/screens/pos_documents_hookup.h"
#include "pos/recent/screens/recent_invoices_dialog.h"
#include "pos/screens/pos_screen.h"
#include "pos/shifts/screens/pos_shift_hookup.h"
#include "printing/print/print_service.h"
#include "printing/screens/document_print_dialog.h"
#include "printing/screens/print_service_outputs.h"
#include "printing/screens/printing_screens.h"
#include "trade/bnpl/bnpl_payment_service.h"
#include "trade/bnpl/bnpl_providers.h"
#include "trade/editor/screens/document_editor_screen.h"
#include "trade/grid/line_audit.h"
#include "trade/screens/trade_screens.h"
#include "ui/shell/screen_registry.h"
#include "ui/shell/tab_host.h"

namespace tesvar {

namespace {
// The program's print outputs for every preview: the system print dialog's printer through CUPS, the outbox
// when the WhatsApp module is on.
void installPosPrintOutputs(SessionView& session) {
    PrintServiceHooks hooks;
    hooks.whatsappOn = [&session] { return isModuleOn(*session.settingsStore().snapshot(), AppModule::whatsapp); };
    hooks.countryCode = [&session] {
        const auto snapshot = session.settingsStore().snapshot();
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

// The cashier screen (tab "pos"): the right is tested again here, whatever opened it. The cart's recovery
// file belongs to this company and this terminal.
QWidget* newCashierScreen(CompanySession& session) {
    const auto user = session.user();
    if (!hasPermission(user.get(), "pos.use")) {
        auto* refused = new QLabel(QString::fromStdString(tr("لا تملك صلاحية استخدام نقطة البيع")));
        refused->setAlignment(Qt::AlignCenter);
        return refused;
    }
    const auto gateway = session.settingsStore().gateway();
    CashierSetup setup;
    setup.gateway = gateway.get();
    setup.context = inventoryContextFor(session);
    setup.terminal = normalizeDeviceCode(session.settingsStore().deviceCode());
    setup.rights.may = [&session](std::string_view key) { return hasPermission(session.user().get(), key); };
    setup.rights.signedIn = user != nullptr;
    setup.userId = signedInUserId(session);
    setup.rights.isAdmin = user && user->isAdmin;
    setup.rights.maxDiscount = user ? user->maxDiscount : 0;
    setup.audit = offThreadLineAudit();
    const auto profile = session.profile();
    setup.recoveryFile = cartRecoveryFile(profile ? profile->identity() : std::string("none"), setup.terminal);
    const QColor accent(QString::fromStdString(moduleColorText(AppModule::sales)));
    // The item's movement opens from the line dialog and the grid's key.
    PosScreenHooks hooks;
    hooks.showItemMovement = [gateway, movements = setup.context, accent](QWidget* at, std::int64_t itemId) {
        showItemMovementDialog(at, accent, itemId, gateway, movements);
    };
    // A Tabby or Tamara pay button runs the same payment dialog as the document editor.
    hooks.runBnplPayment = [&session](QWidget* at, const BnplPaymentRequest& request) {
        return runBnplPaymentDialog(session, at, request);
    };
    auto* screen = new PosScreen(std::move(setup), accent, std::move(hooks));
    plugEntryIntoPosScreen(*screen, gateway, accent);
    // The company's e-invoice queue, which lives as long as the screen: the cashier's sales, quotes and
    // reprints hand their documents to it.
    std::shared_ptr<ZatcaQueue> queue;
    if (gateway) queue = std::make_shared<ZatcaQueue>(gateway, *session.settingsStore().snapshot());
    // Held orders, recent documents, quote, preview and profit: printing and the e-invoice queue of the
    // program, the return against a sale in the document editor, the profit switch saved company-wide.
    PosDocumentsHooks documents;
    documents.printOpening = [&session, queue] {
        DocumentPrintOpening opening = documentPrintOpeningFor(session);
        opening.context.einvoiceQueue = queue.get();
        return opening;
    };
    documents.returnFromInvoice = [](QWidget* opener, const RecentInvoiceRow& row, bool) {
        const ScreenRef ret{kDocumentEditorScreenKey, {{"kind", "sale_return"}, {"return_of_id", std::to_string(row.id)}}};
        openScreenTab(opener, "ret-" + std::to_string(row.id), tr("مرتجع مبيعات") + " — " + row.docNo,
                      moduleColorText(AppModule::sales), ret);
    };
    documents.saveSetting = [&session](const std::string& key, const std::string& value) {
        saveSetting(session.settingsStore(), key, value);
    };
    if (user) documents.userFullName = user->fullName;
    plugDocumentsIntoPosScreen(*screen, std::move(documents), accent);
    // What follows a cashier's sale once it is committed: the BNPL capture, the e-invoice hand-over to
    // the company's queue (which lives as long as the screen), the WhatsApp copy and the print, whose
    // after-sale mode goes straight to this terminal's receipt printer on thermal paper.
    PosCheckoutServices services;
    services.einvoiceQueue = queue.get();
    services.captureBnpl = [&session](std::int64_t paymentId, std::int64_t invoiceId) {
        const auto g = session.settingsStore().gateway();
        if (!g) throw DbException(kNoDatabaseMessage);
        const auto payment = loadBnplPayment(*g, paymentId);
        if (!payment) throw ValidationError("الدفعة غير موجودة");
        BnplPaymentService service(g.get(), bnplProviderClient(payment->provider(), bnplSettingsNow(session)),
                                   ledgerContextFor(session));
        attachBnplToInvoice(service, *g, paymentId, invoiceId);
    };
    services.runOffUiThread = afterSaleWorkerRunner(screen);
    services.sendWhatsApp = [&session](std::int64_t invoiceId, const std::string& method) {
        autoSendInvoiceWhatsApp(session, invoiceId, method);
    };
    auto printInvoice = [&session, queue](QWidget* context, std::int64_t invoiceId, bool afterSale) {
        DocumentPrintOpening opening = documentPrintOpeningFor(session);
        opening.context.einvoiceQueue = queue.get();
        opening.afterSale = afterSale;
        opening.thermal = getSetting(session.settingsStore(), "print.pos_layout", "thermal") != "a4";
        if (auto* dialog = openDocumentPrintDialog(context, invoiceId, opening))
            QObject::connect(dialog, &QObject::destroyed, [queue] {});
    };
    screen->setCheckoutServices(std::move(services), std::move(printInvoice));
    // Shifts: the open-shift prompt, the clock of the shift button, the close and day reports.
    PosShiftHookup shifts;
    shifts.gateway = gateway;
    shifts.userName = user ? user->fullName : std::string();
    shifts.hasPermission = [&session](std::string_view key) { return hasPermission(session.user().get(), key); };
    shifts.whatsappOn = [&session] { return isModuleOn(*session.settingsStore().snapshot(), AppModule::whatsapp); };
    plugShiftsIntoPosScreen(*screen, std::move(shifts), accent);
    QObject::connect(screen, &QObject::destroyed, [gateway, queue] {});
    return screen;
}
}  // namespace

void registerPosScreens(ScreenRegistry& registry, CompanySession& session) {
    installPosPrintOutputs(session);
    tradeScreenLinks().handQuotationToCashier = [](std::int64_t quoteId) {
        PosHandOver::instance().setQuoteHandOver(quoteId);
    };
    registry.add("PosScreen", [&session](const ScreenRef&) -> QWidget* { return newCashierScreen(session); });
    // The cashier's item tiles: which items they show, in which order and with which picture.
    registry.add("PosShortcutsEditorScreen", [&session](const ScreenRef&) -> QWidget* {
        return new ShortcutsEditorScreen(session.settingsStore().gateway(), inventoryContextFor(session),
                                         QColor(QString::fromStdString(moduleColorText(AppModule::sales))));
    });
}

}  // namespace tesvar
