/*
 * Builds the trading screens and connects them to the session, to permissions and to functions
 * lent by other areas. registerTradeScreens() stores one builder per screen key; a builder runs
 * when its screen is opened and reads the user, settings and gateway at that moment. Builders and
 * several hooks hold the session by reference, so it has to outlive them. Lent functions sit in
 * the shared tradeScreenLinks() and are tested before each call, so an unset one means the action
 * does nothing or is not offered. Helpers that a screen holds by raw pointer are kept alive by a
 * connection to its destroyed signal.
 */
#include "trade/screens/trade_screens.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include "access/auth/session_view.h"
#include "access/modules/module_catalogue.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "accounting/currencies/currencies.h"
#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "inventory/catalogue/inventory_session.h"
#include "inventory/screens/item_movement_screen.h"
#include "trade/bnpl/bnpl_providers.h"
#include "trade/bnpl/bnpl_settings.h"
#include "trade/bnpl/screens/bnpl_payment_dialog.h"
#include "trade/bnpl/screens/bnpl_settings_screen.h"
#include "trade/bnpl/screens/bnpl_transactions_screen.h"
#include "trade/doclist/screens/documents_list_screen.h"
#include "trade/documents/einvoice_handover.h"
#include "trade/editor/bnpl_save_step.h"
#include "trade/editor/editor_kinds.h"
#include "trade/editor/screens/document_editor_screen.h"
#include "trade/screens/instalment_screens.h"
#include "trade/screens/partners_screen.h"
#include "trade/screens/payment_terms_screen.h"
#include "trade/screens/warranty_policies_screen.h"
#include "ui/shell/screen_registry.h"
#include "ui/shell/tab_host.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

namespace {

// The partner's statement "كشف حساب — <name>" in a dialog over the screen.
void showPartnerStatementDialog(QWidget* from, std::int64_t accountId, const std::string& name) {
    openScreenDialog(from, tr("كشف حساب — ") + name,
                     ScreenRef{"AccountStatementScreen", {{"account_id", std::to_string(accountId)}}});
}

QColor tradeModuleColour(AppModule module) { return QColor(QString::fromStdString(moduleColorText(module))); }

// The store is passed as a pointer into the session, so the session has to outlive the views. The
// edit right is worked out once here, and either of the two permissions is enough.
BnplSettingsViews bnplSettingsViewsOf(SessionView& session) {
    const std::shared_ptr<const SignedInUser> user = session.user();
    BnplSettingsViews views;
    views.store = &session.settingsStore();
    views.loadSecrets = [] {
        // The link is looked up on each call, so one that is set after the views were made is
        // still found.
        if (const auto& load = tradeScreenLinks().loadBnplSecrets) load();
    };
    views.mayEdit = hasPermission(user.get(), "settings.edit") || hasPermission(user.get(), "clinic.setup");
    return views;
}

// The date is handed over as a function, not a value, so a screen left open past midnight gets the
// new day the next time it asks.
InstalmentViews instalmentViewsOf(SessionView& session) {
    return InstalmentViews{session.settingsStore().gateway(), ledgerContextFor(session), signedInUserId(session),
                           tradeModuleColour(AppModule::sales), [] { return todayIsoDate(); }};
}

// The company's e-invoice queue for one screen, or none while e-invoicing has not lent it.
std::shared_ptr<EInvoiceQueue> tradeEInvoiceQueue() {
    const auto& make = tradeScreenLinks().einvoiceQueue;
    return make ? make() : nullptr;
}

void printTradeDocument(QWidget* from, std::int64_t documentId) {
    if (const auto& print = tradeScreenLinks().printDocument) print(from, documentId);
}

// The document editor of every trading kind: "kind", and "document_id" to open a stored document,
// "return_of_id" for a return against an invoice, "convert_from_id" to take over an order's lines.
QWidget* newDocumentEditor(SessionView& session, const ScreenRef& ref) {
    EditorOpening opening;
    // An unknown or absent kind opens a sale instead of failing, so a wrong key in a caller shows
    // up as a sales editor.
    opening.kind = isEditorDocumentKind(ref.arg("kind")) ? ref.arg("kind") : "sale";
    // Turns an argument into an id: "42" gives 42, while "0", "-3" or text that is not a number
    // gives none, as if the argument had not been passed.
    auto id = [&ref](const char* key) -> std::optional<std::int64_t> {
        const auto n = parseIntOrNull(ref.arg(key));
        return n && *n > 0 ? n : std::nullopt;
    };
    opening.documentId = id("document_id");
    opening.returnOfId = id("return_of_id");
    opening.convertFromId = id("convert_from_id");
    EditorSession editorSession;
    const auto user = session.user();
    editorSession.userId = signedInUserId(session);
    // With nobody signed in, the editor gets no admin right and a maximum discount of 0.
    editorSession.isAdmin = user && user->isAdmin;
    editorSession.maxDiscount = user ? user->maxDiscount : 0;
    const auto snapshot = session.settingsStore().snapshot();
    editorSession.installmentsModuleOn = isModuleOn(*snapshot, AppModule::installments);
    if (const auto display = currentDisplayCurrency()) {
        editorSession.displayCurrencyCode = display->code;
        editorSession.displayCurrencyRate = display->rate;
    }
    const std::string module = documentAccentModule(opening.kind);
    // Any module text other than "sales" and "purchase" falls to the inventory colour.
    const AppModule accent = module == "sales" ? AppModule::sales : module == "purchase" ? AppModule::purchase : AppModule::inventory;
    EditorScreenHooks hooks;
    hooks.openReturn = [](QWidget* screen, std::string kind, std::int64_t sourceId, std::string title) {
        // The return opens through the registry and comes back to newDocumentEditor. For invoice
        // 57 the tab key is "ret-57" and return_of_id is "57", which the id reader above turns
        // into returnOfId.
        const ScreenRef ret{kDocumentEditorScreenKey, {{"kind", kind}, {"return_of_id", std::to_string(sourceId)}}};
        openScreenTab(screen, "ret-" + std::to_string(sourceId), title,
                      moduleColorText(kind == "purchase_return" ? AppModule::purchase : AppModule::sales), ret);
    };
    hooks.openInstalments = [&session](QWidget* screen, std::int64_t invoiceId, std::optional<std::int64_t> partnerId,
                                       std::string partnerName, double amount) {
        // The views are made when the dialog opens, so they carry the user and date of that
        // moment. The dialog lives on the stack and exec() blocks until it closes; its result is
        // not used here.
        NewInstalmentPlanDialog dialog(instalmentViewsOf(session), invoiceId, partnerId, partnerName, amount, screen);
        dialog.exec();
    };
    // The hook stays empty unless the statement screen is registered and the user may read
    // ledgers. Both are tested while the editor is being built, so a later change of permission
    // does not affect an editor already open.
    if (screenRegistry().has("AccountStatementScreen") && hasPermission(session.user().get(), "rpt.ledger"))
        hooks.openStatement = [](QWidget* screen, std::int64_t accountId, std::string name) {
            showPartnerStatementDialog(screen, accountId, name);
        };
    hooks.printDocument = printTradeDocument;
    // accent is copied because it is a local of this function and the hook runs after the function
    // has returned.
    hooks.showItemMovement = [&session, accent](QWidget* at, std::int64_t itemId) {
        showItemMovementDialog(at, tradeModuleColour(accent), itemId, session.settingsStore().gateway(),
                               inventoryContextFor(session));
    };
    // The automatic send after a sale, once the WhatsApp service can send.
    hooks.afterSaleSend = [](QWidget*, std::int64_t documentId, std::string method) {
        if (const auto& send = tradeScreenLinks().afterSaleSend) send(documentId, method);
    };
    // Every posted sale and sales return goes to the e-invoice queue after its commit; the queue lives as
    // long as the screen that hands documents to it.
    auto queue = tradeEInvoiceQueue();
    editorSession.einvoiceQueue = queue;
    // A sale paid by Tabby or Tamara: the payment dialog runs before the save, over this device's settings.
    auto bnplParent = std::make_shared<QPointer<QWidget>>();
    std::shared_ptr<BnplEditorStep> bnplStep;
    // Without a gateway no step is made, and editorSession.bnpl keeps its default.
    if (const auto gateway = session.settingsStore().gateway()) {
        bnplStep = std::make_shared<BnplEditorStep>(
            gateway.get(), ledgerContextFor(session),
            [&session](const std::string& key) { return bnplProviderClient(key, bnplSettingsNow(session)); },
            [&session, bnplParent](const BnplPaymentRequest& request) {
                return runBnplPaymentDialog(session, bnplParent->data(), request);
            });
        // The session copy given to the editor holds a raw pointer, which does not keep the step
        // alive; the connection made after construction does that.
        editorSession.bnpl = bnplStep.get();
    }
    auto* screen = new DocumentEditorScreen(session.settingsStore().gateway().get(), inventoryContextFor(session),
                                            editorSession, opening, tradeModuleColour(accent), hooks);
    *bnplParent = screen;
    // The empty body is deliberate: the captures are the point. The connection owns a copy of the
    // queue and of the step, and Qt drops it while destroying the QObject base, after the editor's
    // own destructor has run. Removing this line would leave the step's raw pointer dangling as
    // soon as this function returns.
    QObject::connect(screen, &QObject::destroyed, [queue, bnplStep] {});
    return screen;
}

// The documents list of one kind with its row actions.
QWidget* newDocumentsList(SessionView& session, const std::string& kind) {
    const auto snapshot = session.settingsStore().snapshot();
    DocumentsListHooks hooks;
    hooks.userId = signedInUserId(session);
    hooks.installmentsModuleOn = isModuleOn(*snapshot, AppModule::installments);
    hooks.printDocument = printTradeDocument;
    // Tested when the list is built, so the label screen has to be registered before a list is
    // opened, though not before registerTradeScreens() runs.
    hooks.labelScreen = screenRegistry().has("LabelPrintScreen");
    hooks.openTab = [](QWidget* from, const ListTabRequest& r) {
        ScreenRef target{r.screen, {}};
        for (const auto& [k, v] : r.args) target.args.emplace_back(k, v);
        // Only "purchase" gives the purchase colour; every other module text gives that of sales.
        openScreenTab(from, r.key, r.title, moduleColorText(r.module == "purchase" ? AppModule::purchase : AppModule::sales),
                      target);
    };
    // A quotation goes to the cashier: the "pos" tab opens (or is selected) and, once it is built, the
    // hand-over asks it to load the quotation into its cart.
    hooks.sendQuotationToCashier = [](QWidget* from, std::int64_t quoteId) {
        if (!openScreenTab(from, "pos", "نقطة البيع", moduleColorText(AppModule::sales), ScreenRef{"PosScreen", {}}))
            return;
        // A delay of 0 queues the call for the event loop, after the current handler. The id is
        // captured by value because the hook's arguments are gone by then, and the link is read
        // inside, so one set while the tab was opening is seen.
        QTimer::singleShot(0, [quoteId] {
            if (const auto& handOver = tradeScreenLinks().handQuotationToCashier) handOver(quoteId);
        });
    };
    hooks.openInstalments = [&session](QWidget* from, std::int64_t invoiceId, std::optional<std::int64_t> partnerId,
                                       const std::string& partnerName, double amount) {
        NewInstalmentPlanDialog dialog(instalmentViewsOf(session), invoiceId, partnerId, partnerName, amount, from);
        // The list is told whether the plan was accepted, unlike the editor's hook, which returns
        // nothing.
        return dialog.exec() == QDialog::Accepted;
    };
    // An approved sale or sales return goes to the e-invoice queue after its commit, as from the editor.
    auto queue = tradeEInvoiceQueue();
    // The hooks take a raw pointer here, so the local shared pointer has to be kept by the
    // connection below for as long as the list lives.
    hooks.einvoiceQueue = queue.get();
    // This runs before the hooks are moved into the screen, since anything added afterwards would
    // not reach the list.
    if (const auto& addEInvoice = tradeScreenLinks().addEInvoiceActions) addEInvoice(hooks);
    const AppModule accent = kind == "purchase" || kind == "purchase_return" ? AppModule::purchase : AppModule::sales;
    auto* screen = new DocumentsListScreen(session.settingsStore().gateway().get(), inventoryContextFor(session), kind,
                                           todayIsoDate(), std::move(hooks), tradeModuleColour(accent));
    // Keeps the queue alive until the list is destroyed, in the same way as in the editor.
    QObject::connect(screen, &QObject::destroyed, [queue] {});
    return screen;
}
}  // namespace

// One instance for the whole program, created on the first call. It is returned by mutable
// reference so that other areas can set their functions in it.
TradeScreenLinks& tradeScreenLinks() {
    static TradeScreenLinks links;
    return links;
}

// Builds a new map from the current snapshot on every call. A caller therefore holds a copy that
// does not follow later changes and has to call again to see them.
std::map<std::string, std::string> bnplSettingsNow(SessionView& session) {
    const auto snapshot = session.settingsStore().snapshot();
    return bnplSettingsForDevice(BnplTextMap(snapshot->begin(), snapshot->end()));
}

// Gathers gateway, settings and user afresh for each payment and copies the request into the
// dialog's inputs. The result is the id of the payment, or none when startBnplPayment() gives no
// payment back, so callers have to handle both.
std::optional<std::int64_t> runBnplPaymentDialog(SessionView& session, QWidget* parent,
                                                 const BnplPaymentRequest& request) {
    BnplPaymentContext context;
    context.gateway = session.settingsStore().gateway();
    context.settings = bnplSettingsNow(session);
    context.ledger = ledgerContextFor(session);
    context.userId = signedInUserId(session);
    BnplDialogInputs inputs;
    inputs.buyerName = request.buyerName;
    inputs.phone = request.phone;
    inputs.email = request.email;
    inputs.items = request.items;
    inputs.amount = request.amount;
    inputs.source = request.source;
    const auto payment = startBnplPayment(parent, context, request.provider, inputs);
    if (!payment) return std::nullopt;
    return payment->id();
}

QWidget* newBnplSettingsScreen(SessionView& session) { return new BnplSettingsScreen(bnplSettingsViewsOf(session)); }

// Nothing is built here, only builders are stored, so screens of other areas that are looked up
// inside them may be registered later.
void registerTradeScreens(ScreenRegistry& registry, SessionView& session) {
    registry.add(kDocumentEditorScreenKey,
                 [&session](const ScreenRef& ref) -> QWidget* { return newDocumentEditor(session, ref); });
    // The customers or the vendors; from the top bar's search with the partner whose card opens at once.
    registry.add("PartnersScreen", [&session](const ScreenRef& ref) -> QWidget* {
        // Any kind other than "vendor", including none, opens the customers. The choice also
        // decides the accent colour and which ageing permission is tested.
        const bool vendor = ref.arg("kind") == "vendor";
        std::optional<std::int64_t> partnerId;
        if (const auto id = parseIntOrNull(ref.arg("partner_id"))) partnerId = *id;
        // The export button shows only when the data exchange has lent its export.
        PartnersScreenLinks links;
        // The links are moved into the screen's constructor and so have to be complete before the
        // screen exists. They share this holder, which is filled right after construction and
        // turns null when the screen is destroyed.
        auto shown = std::make_shared<QPointer<QWidget>>();
        if (tradeScreenLinks().exportPartners)
            links.exportSheet = [shown](const std::string& kind) {
                // The link was tested when the button was offered and is tested again on use,
                // because it can be changed in between.
                if (*shown && tradeScreenLinks().exportPartners) tradeScreenLinks().exportPartners(*shown, kind);
            };
        // The ageing of the list's kind, for a user who may see it, as a tab of the shell.
        if (hasPermission(session.user().get(), vendor ? "rpt.aging_vendors" : "rpt.aging_customers"))
            links.openAgeing = [shown](const std::string& kind) {
                if (!*shown) return;
                const bool vendors = kind == "vendor";
                // The key depends on the kind, "aging/vendor" or "aging/customer", so the two
                // reports get separate tabs.
                openScreenTab(*shown, "aging/" + std::string(vendors ? "vendor" : "customer"),
                              vendors ? "أعمار ذمم الموردين" : "أعمار ذمم العملاء",
                              moduleColorText(vendors ? AppModule::purchase : AppModule::sales),
                              ScreenRef{"AgeingReportScreen", {{"kind", vendors ? "vendor" : "customer"}}});
            };
        if (screenRegistry().has("AccountStatementScreen") && hasPermission(session.user().get(), "rpt.ledger"))
            links.openStatement = [shown](const Partner& p) {
                // A statement belongs to an account, not to the partner record, so a partner
                // without an account id opens nothing.
                if (*shown && p.account_id) showPartnerStatementDialog(*shown, *p.account_id, p.name);
            };
        auto* screen = new PartnersScreen(session.settingsStore().gateway(), ledgerContextFor(session),
                                          vendor ? "vendor" : "customer",
                                          tradeModuleColour(vendor ? AppModule::purchase : AppModule::sales), partnerId,
                                          std::move(links));
        *shown = screen;
        return screen;
    });
    // The documents list of one kind ("kind") with its row actions, and the credit invoices of sales or
    // purchases ("purchases" = "1") with their collection.
    const auto documentsList = [&session](const std::string& kind) -> QWidget* { return newDocumentsList(session, kind); };
    registry.add("DocumentsList", [documentsList](const ScreenRef& ref) -> QWidget* {
        return documentsList(isEditorDocumentKind(ref.arg("kind")) ? ref.arg("kind") : "sale");
    });
    registry.add("StockNotesRegisterScreen", [documentsList](const ScreenRef&) -> QWidget* {
        // The log screen receives the list builder itself, so the lists for both kinds get the
        // same hooks and queue handling as a list opened on its own.
        return new DocumentKindsLogScreen({{"stock_in", "مذكرات الإدخال", "notes-in"}, {"stock_out", "مذكرات الإخراج", "notes-out"}},
                                          "", documentsList, tradeModuleColour(AppModule::sales));
    });
    registry.add("QuotesOrdersRegisterScreen", [documentsList](const ScreenRef&) -> QWidget* {
        return new DocumentKindsLogScreen({{"quote", "عروض الأسعار", "log-quotes"}, {"sale_order", "طلبات البيع", "log-orders"}},
                                          "المستند المستورَد إلى فاتورة يُقفل تلقائياً", documentsList,
                                          tradeModuleColour(AppModule::sales));
    });
    registry.add("CreditInvoicesScreen", [&session](const ScreenRef& ref) -> QWidget* {
        // Only the exact text "1" selects purchases; "true" or a missing argument gives the sales
        // side.
        const bool purchases = ref.arg("purchases") == "1";
        return new CreditInvoicesScreen(session.settingsStore().gateway().get(), ledgerContextFor(session), purchases,
                                        QColor(0x8D, 0x5B, 0x2A), signedInUserId(session));
    });
    // Buy now, pay later: the payments of the clinic, the sales invoices and the point of sale.
    registry.add("BnplPaymentsScreen", [&session](const ScreenRef&) -> QWidget* {
        const std::shared_ptr<const SignedInUser> user = session.user();
        BnplScreenViews views;
        views.gateway = session.settingsStore().gateway();
        views.context = ledgerContextFor(session);
        // Settings are passed as a function and read on each use, whereas the rights below are
        // fixed when the screen is built.
        views.settings = [&session] { return bnplSettingsNow(session); };
        views.mayAct = hasPermission(user.get(), "clinic.bnpl") || hasPermission(user.get(), "inv.sale.edit");
        views.userId = signedInUserId(session);
        views.maySetUp = hasPermission(user.get(), "clinic.setup");
        // The set-up views are the same as those of the separate settings screen, so the right to
        // edit follows one rule in both places.
        views.setup = bnplSettingsViewsOf(session);
        return new BnplTransactionsScreen(std::move(views));
    });
    // The providers' set-up, secrets and exclusions: a screen of the menu and the settings screen's section.
    registry.add("BnplSettingsScreen", [&session](const ScreenRef&) -> QWidget* { return newBnplSettingsScreen(session); });
    registry.add("PaymentTermsScreen", [&session](const ScreenRef&) -> QWidget* {
        return new PaymentTermsScreen(session.settingsStore().gateway(), ledgerContextFor(session),
                                      tradeModuleColour(AppModule::sales));
    });
    registry.add("WarrantyPoliciesScreen", [&session](const ScreenRef&) -> QWidget* {
        return new WarrantyPoliciesScreen(session.settingsStore().gateway(), ledgerContextFor(session),
                                          tradeModuleColour(AppModule::sales));
    });
    // Both instalment screens take their views from instalmentViewsOf(), as the new-plan dialog
    // does, so gateway, user and source of the date agree among the three.
    registry.add("InstalmentPlansScreen", [&session](const ScreenRef&) -> QWidget* {
        return new InstalmentPlansScreen(instalmentViewsOf(session));
    });
    registry.add("DueInstalmentsScreen", [&session](const ScreenRef&) -> QWidget* {
        return new DueInstalmentsScreen(instalmentViewsOf(session));
    });
}

}  // namespace tesvar
