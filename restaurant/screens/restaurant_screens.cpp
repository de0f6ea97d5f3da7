/*
 * Wires the restaurant and kitchen screens to a company session: factories are registered under
 * screen names and build their widget when they are called. Factories and rights callbacks hold
 * the session by reference, so it must outlive the registry and the widgets made from it. Rights
 * are handed over as callbacks that look up the session's current user at the time of the
 * question. The order screen is put together in a fixed order: its setup, then the hooks that open
 * dialogs from other areas, then the screen itself, whose pointer goes into a holder the hooks
 * already share.
 */
#include "restaurant/screens/restaurant_screens.h"

#include "access/modules/module_catalogue.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"
#include "inventory/catalogue/inventory_session.h"
#include "restaurant/screens/addons_screen.h"
#include "restaurant/screens/kitchen_display_window.h"
#include "restaurant/screens/restaurant_order_screen.h"
#include "restaurant/screens/restaurant_tables_screen.h"
#include "restaurant/screens/section_printers_screen.h"
#include "core/device/device_code.h"
#include "core/dates/dates.h"
#include "einvoice/queue/zatca_queue.h"
#include "trade/editor/screens/return_source_picker.h"
#include "trade/screens/partner_dialogs.h"
#include "trade/partners/partner_service.h"
#include "ui/widgets/pickers.h"
#include "accounting/common/ledger_session.h"
#include "core/text/translation.h"
#include "pos/recent/screens/recent_invoices_dialog.h"
#include "pos/shifts/screens/shift_dialogs.h"
#include "pos/shifts/shift_clock.h"
#include "pos/shifts/shift_service.h"
#include "printing/print/print_service.h"
#include "printing/screens/document_print_dialog.h"
#include "printing/screens/printing_screens.h"
#include "trade/editor/screens/document_editor_screen.h"
#include "ui/shell/tab_host.h"
#include "trade/grid/line_audit.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/feedback.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/files/preferences.h"

namespace tesvar {
namespace {

// The kitchen display lives in a window of its own; its menu entry opens it (or raises the open one) and
// leaves in the tab only the way back to it.
QWidget* kitchenDisplayLauncherFor(CompanySession& session) {
    // Reads the session's user at each call instead of keeping the one present when the tab
    // opened, so the window that receives this callback can ask again later and get the current
    // answer.
    auto mayUse = [&session] {
        const auto user = session.user();
        return hasPermission(user.get(), "pos.use");
    };
    const QColor accent(QString::fromStdString(moduleColorText(AppModule::kitchen)));
    auto open = [&session, mayUse, accent] {
        KitchenDisplayWindow::openOrRaise(session.settingsStore().gateway(), mayUse, accent,
                                          std::make_shared<DevicePreferences>(devicePreferences()));
    };
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* text = new QLabel(trq("شاشة المطبخ تعمل في نافذتها — اسحبها إلى شاشة المطبخ واضغط F11 لملء الشاشة"));
    text->setWordWrap(true);
    v->addWidget(text);
    auto* show = new QPushButton(trq("إظهار شاشة المطبخ"));
    show->setObjectName("kitchenDisplayShow");
    // The page is the connection's context object, so the connection ends with the page; the
    // lambda carries its own copies of the accent and the rights callback.
    QObject::connect(show, &QPushButton::clicked, page, open);
    v->addWidget(show, 0, Qt::AlignLeading);
    v->addStretch(1);
    // Runs once while the page is being built, so choosing the menu entry brings up the window
    // without a press of the button; the button repeats the same call later.
    open();
    return page;
}

// The restaurant's cashier screen: the right is tested again here, whatever opened it; the price changes
// are the user's own (ceiling, right, audit) as at the cashier.
QWidget* newRestaurantOrderScreen(CompanySession& session) {
    const auto user = session.user();
    // A refusal is still a widget, so the tab has something to show. Returning here also means
    // that no queue, service or hook is created for a user without the right.
    if (!hasPermission(user.get(), "pos.use")) {
        auto* refused = new QLabel(trq("لا تملك صلاحية استخدام نقطة البيع"));
        refused->setAlignment(Qt::AlignCenter);
        return refused;
    }
    const auto gateway = session.settingsStore().gateway();
    RestaurantOrderSetup setup;
    setup.gateway = gateway;
    setup.context = inventoryContextFor(session);
    // Replaces the context's rights callback before the context is used below, so the ledger's
    // questions go to whoever is signed in when they are asked.
    setup.context.ledger.hasPermission = [&session](std::string_view key) { return hasPermission(session.user().get(), key); };
    setup.terminal = normalizeDeviceCode(session.settingsStore().deviceCode());
    setup.rights.may = [&session](std::string_view key) { return hasPermission(session.user().get(), key); };
    // The sign-in flag, the admin flag, the discount ceiling and the name are copied once as the
    // screen opens, unlike the callback above. A change to the user's ceiling reaches this screen
    // when it is opened again. Without a user they become false, false, 0 and an empty name.
    setup.rights.signedIn = user != nullptr;
    setup.rights.isAdmin = user && user->isAdmin;
    setup.rights.maxDiscount = user ? user->maxDiscount : 0;
    setup.audit = offThreadLineAudit();
    setup.userId = signedInUserId(session);
    setup.userName = user ? user->fullName : std::string();
    // The company's e-invoice queue, which lives as long as the screen: a sale is handed to it once committed.
    std::shared_ptr<ZatcaQueue> queue;
    // Without a gateway no queue is made and the setup carries a null pointer. The setup's pointer
    // does not own the queue; the shared pointers captured below do.
    if (gateway) queue = std::make_shared<ZatcaQueue>(gateway, *session.settingsStore().snapshot());
    setup.einvoiceQueue = queue.get();
    const QColor accent(QString::fromStdString(moduleColorText(AppModule::restaurant)));
    RestaurantOrderHooks hooks;
    // The dialogs of the order operations that live in other areas open over the screen, once it exists.
    auto over = std::make_shared<QPointer<QWidget>>();
    hooks.sendWhatsApp = [&session](std::int64_t invoiceId, const std::string& method) {
        autoSendInvoiceWhatsApp(session, invoiceId, method);
    };
    hooks.dialogs.printDocument = [&session, queue, over](std::int64_t invoiceId, bool afterSale) {
        if (!*over) return;
        DocumentPrintOpening opening = documentPrintOpeningFor(session);
        opening.context.einvoiceQueue = queue.get();
        opening.afterSale = afterSale;
        // A missing setting counts as thermal: only the exact value "a4" selects the other layout,
        // so "thermal" or an unknown word gives true.
        opening.thermal = getSetting(session.settingsStore(), "print.pos_layout", "thermal") != "a4";
        try {
            openDocumentPrintDialog(*over, invoiceId, opening);
        } catch (const std::exception& e) {
            showToast(*over, e.what(), true);
        }
    };
    auto partnerService = std::make_shared<PartnerService>(gateway.get(), ledgerContextFor(session));
    // The callback owns a share of the service, so the reference it returns stays valid for as
    // long as some copy of the callback lives.
    auto partners = [partnerService]() -> PartnerService& { return *partnerService; };
    hooks.dialogs.quickAddCustomer = [over, accent, partners]() -> std::optional<Partner> {
        if (!*over) return std::nullopt;
        return showQuickAddCustomerDialog(*over, accent, partners);
    };
    // The security level is read once, here, while setup is still intact; it is not asked again
    // per search. The text passed by the caller is ignored, so the picker opens without it.
    hooks.dialogs.pickCustomer = [over, accent, gateway, level = setup.context.securityLevel()](const std::string&) -> std::optional<Partner> {
        if (!*over) return std::nullopt;
        SearchPickerOptions<Partner> o;
        o.title = "اختيار عميل";
        // Each search builds its own short-lived service and is limited to 200 customers.
        // Capturing the shared gateway by value keeps it alive for as long as the picker holds
        // this function.
        o.load = [gateway, level](const std::string& text) { return PartnerService(gateway.get()).searchPartners("customer", text, level, 200); };
        // A customer with code C01 and name Sami is listed as "C01 - Sami"; one without a mobile
        // number gets an empty second line.
        o.labelOf = [](const Partner& p) { return p.code + " - " + p.name; };
        o.subtitleOf = [](const Partner& p) { return p.mobile.value_or(""); };
        o.accent = accent;
        return showSearchPicker(*over, std::move(o));
    };
    hooks.dialogs.editCustomer = [over, accent, partners](std::int64_t id) -> std::optional<Partner> {
        if (!*over) return std::nullopt;
        return editPartnerFromDocument(*over, partners(), id, accent);
    };
    // The day report and the shift's details read through the shifts' service of this screen's file.
    auto shifts = std::make_shared<ShiftService>(gateway.get(), ShiftClock::instance().time(),
                                                 [&session](std::string_view key) { return hasPermission(session.user().get(), key); });
    // Called anew for each dialog, so a report opens with the settings of that moment, while the
    // WhatsApp switch is looked up again at each question. The terminal is copied now because
    // setup is moved away further down.
    const auto frame = [&session, accent, terminal = setup.terminal] {
        ReportFrameSetup s;
        s.accent = accent;
        s.settings = *session.settingsStore().snapshot();
        s.terminal = terminal;
        s.whatsappOn = [&session] { return isModuleOn(*session.settingsStore().snapshot(), AppModule::whatsapp); };
        return s;
    };
    // The parameter hides the shared holder of the same name: here the parent is the widget the
    // caller passes. The dialog lives on the stack and exec() returns when it closes, so the
    // references it takes outlast it.
    hooks.dailyReport = [shifts, frame](QWidget* over) {
        DailySalesReportDialog dialog(*shifts, frame(), todayIsoDate(), over);
        dialog.exec();
    };
    hooks.shiftDetails = [shifts, frame](QWidget* over, const PosShift& shift) {
        ShiftDetailsDialog dialog(*shifts, shift, frame(), over);
        dialog.exec();
    };
    hooks.dialogs.returnPicker = [over, accent, gateway](std::int64_t invoiceId) -> std::optional<ReturnSourceChoice> {
        // The gateway is tested as well as the screen because the picker takes it by reference.
        // Nullopt stands for no choice made.
        if (!*over || !gateway) return std::nullopt;
        return showReturnSourcePicker(*over, *gateway, "sale_return", std::nullopt, invoiceId, accent);
    };
    hooks.dialogs.closeShift = [shifts, frame, over](const PosShift& shift) {
        // False covers both a screen that is gone and a dialog left without closing the shift, so
        // the caller must not read it as an error.
        if (!*over) return false;
        ShiftCloseDialog dialog(*shifts, shift, frame(), *over);
        dialog.exec();
        return dialog.closedShift();
    };
    hooks.recentInvoices = [&session, gateway, accent](QWidget* over, std::optional<std::int64_t> shiftId) {
        RecentInvoicesHooks h;
        h.may = [&session](std::string_view key) { return hasPermission(session.user().get(), key); };
        const auto snapshot = session.settingsStore().snapshot();
        // A switch is on for "1" or "true" exactly; a missing key or any other text means off. The
        // lambda borrows the local snapshot, so it must not be kept beyond this call.
        const auto flag = [&snapshot](const char* key) {
            const auto it = snapshot->find(key);
            return it != snapshot->end() && (it->second == "1" || it->second == "true");
        };
        h.whatsappDisabled = flag("pos.whatsapp_disabled");
        const auto layout = snapshot->find("print.pos_layout");
        h.thermal = layout == snapshot->end() || layout->second != "a4";
        // A reprint opens the print dialog over the list; a return opens the document editor's own return
        // against the sale, with its right and its checks, as at the cashier.
        h.reprint = [&session](QWidget* at, std::int64_t id, bool thermal) {
            DocumentPrintOpening opening = documentPrintOpeningFor(session);
            opening.thermal = thermal;
            try {
                openDocumentPrintDialog(at, id, opening);
            } catch (const std::exception& e) {
                showToast(at, e.what(), true);
            }
        };
        // A return takes back what the cashier chooses of the sale, through the order screen's own return:
        // the same right, the sale's commit rules, the stock back and the e-invoice hand-over.
        QPointer<QWidget> opener(over);
        h.returnFromInvoice = [opener](const RecentInvoiceRow& row, bool) {
            if (auto* screen = qobject_cast<RestaurantOrderScreen*>(opener.data()))
                screen->operations().returnFromInvoice(row.docNo, row.id);
        };
        RecentInvoicesDialog dialog(gateway.get(), inventoryContextFor(session).dataScopes(), shiftId, accent, std::move(h), over);
        dialog.exec();
    };
    // Setup and hooks are moved from here on, so anything needed from them has to be read above
    // this line.
    auto* screen = new RestaurantOrderScreen(std::move(setup), accent, std::move(hooks));
    *over = screen;
    // The empty handler exists for its captures. The destroyed signal comes from QObject's own
    // destructor, after the screen's members are gone, so the gateway and the queue outlive the
    // raw pointers to them that the screen and its services hold.
    QObject::connect(screen, &QObject::destroyed, [gateway, queue] {});
    return screen;
}

}  // namespace

// Nothing is built here: each entry stores a function that runs when its screen is asked for by
// name. The names are lookup keys and need not match the class, as "KitchenPrintersScreen" builds
// a SectionPrintersScreen, so renaming a class must leave its key alone.
void registerRestaurantScreens(ScreenRegistry& registry, CompanySession& session) {
    // The menu gives these entries to users with their rights; each screen asks again before every change,
    // so a right taken away while the tab is open holds at once.
    registry.add("RestaurantTablesScreen", [&session](const ScreenRef&) -> QWidget* {
        auto mayManage = [&session] {
            const auto user = session.user();
            return hasPermission(user.get(), "restaurant.manage");
        };
        return new RestaurantTablesScreen(session.settingsStore().gateway(), mayManage,
                                          QColor(QString::fromStdString(moduleColorText(AppModule::restaurant))));
    });
    registry.add("AddonsScreen", [&session](const ScreenRef&) -> QWidget* {
        InventoryContext context = inventoryContextFor(session);
        context.ledger.hasPermission = [&session](std::string_view key) {
            const auto user = session.user();
            return hasPermission(user.get(), key);
        };
        return new AddonsScreen(session.settingsStore().gateway(), std::move(context),
                                QColor(QString::fromStdString(moduleColorText(AppModule::restaurant))));
    });
    registry.add("KitchenPrintersScreen", [&session](const ScreenRef&) -> QWidget* {
        auto mayEdit = [&session] {
            const auto user = session.user();
            return hasPermission(user.get(), "settings.edit");
        };
        // The printer list is passed as a function rather than a value, so the screen can ask for
        // the installed printers when it needs them instead of receiving a list fixed at opening.
        return new SectionPrintersScreen(session.settingsStore(), [] { return directPrinter().listInstalledPrinters(); },
                                         mayEdit, QColor(QString::fromStdString(moduleColorText(AppModule::kitchen))));
    });
    registry.add("RestaurantOrderScreen", [&session](const ScreenRef&) -> QWidget* { return newRestaurantOrderScreen(session); });
    registry.add("KitchenDisplayScreen", [&session](const ScreenRef&) -> QWidget* { return kitchenDisplayLauncherFor(session); });
}

}  // namespace tesvar
