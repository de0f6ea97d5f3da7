#include "app/screens/registered_screens.h"

#include "app/screens/area_shell_duties.h"

#include <QPointer>
#include <QThread>
#include <QTime>

#include <set>

#include "access/modules/module_catalogue.h"
#include "access/permissions/permission_check.h"
#include "core/errors/errors.h"
#include "access/screens/access_screens.h"
#include "accounting/screens/accounting_screens.h"
#include "app/screens/backup/backup_screen_entry.h"
#include "app/screens/home/sales_dashboard.h"
#include "app/screens/settings/settings_screen.h"
#include "app/screens/shell/home_shell.h"
#include "app/shell/main_menu.h"
#include "app/shell/shell_context.h"
#include "app/start/boot.h"
#include "app/start/crm_automation_duty.h"
#include "app/start/whatsapp_duties.h"
#include "app/start/hotel_reporting.h"
#include "app/start/hotel_room_repairs.h"
#include "app/start/session_flow.h"
#include "app/state/app_state.h"
#include "ui/shell/shell_duties.h"
#include "company/screens/company_screens.h"
#include "core/dates/dates.h"
#include "crm/contacts/screens/patient_form_opener.h"
#include "crm/screens/crm_file_button.h"
#include "crm/screens/crm_screens.h"
#include "crm/screens/crm_shell_duties.h"
#include "einvoice/queue/queue_screen_state.h"
#include "einvoice/screens/backlog_banner.h"
#include "einvoice/screens/einvoice_screens.h"
#include "einvoice/screens/einvoice_shell_duties.h"
#include "health/clinic/patient_store.h"
#include "health/clinic/screens/patient_screens.h"
#include "health/screens/health_screens.h"
#include "hotel/screens/hotel_screens.h"
#include "hotel/screens/hotel_shell_duties.h"
#include "hotel/screens/housekeeping_dialogs.h"
#include "hotel/screens/reservation_folio_screen.h"
#include "hr/screens/hr_screens.h"
#include "hr/screens/hr_shell_duties.h"
#include "ui/widgets/value_tiles.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"
#include "core/text/translation.h"
#include "tourism/screens/tourism_screens.h"
#include "tourism/screens/tourism_shell_duties.h"
#include "inventory/screens/inventory_screens.h"
#include "pos/cart/pos_hand_over.h"
#include "pos/screens/pos_screens.h"
#include "pos/shifts/screens/daily_sales_journal_pdf.h"
#include "printing/screens/printing_screens.h"
#include "reports/screens/company_files_screen.h"
#include "property/common/property_context.h"
#include "property/reports/property_dashboard.h"
#include "property/screens/property_screens.h"
#include "property/screens/property_shell_duties.h"
#include "property/screens/rent_screens.h"
#include "trade/screens/partner_dialogs.h"
#include "reports/screens/reports_screens.h"
#include "restaurant/screens/restaurant_screens.h"
#include "trade/screens/trade_screens.h"
#include "ui/shell/screen_registry.h"
#include "umrah/screens/pilgrims_screen.h"
#include "umrah/screens/umrah_screens.h"

namespace tesvar {

namespace {
// The application's own screens: the home tab, the settings and the backup, and the settings screen's
// sections that other areas draw.
void registerAppScreens(ScreenRegistry& registry, AppState& state) {
    SettingsScreen::setSpecialPanel("zatca", [](AppState& app) -> QWidget* { return newEinvoicingLinkScreen(app); });
    SettingsScreen::setSpecialPanel("bnpl", [](AppState& app) -> QWidget* { return newBnplSettingsScreen(app); });
    tradeScreenLinks().loadBnplSecrets = [] { loadBnplSecrets(); };
    lendHotelGuestReporting();
    lendHotelRoomRepairs();
    // The CRM file button of the guest card (white on the hotel colour), the customer card, the lease card's
    // tenant, the pilgrims list and the Umrah booking; a session that has gone leaves the screens without it.
    const CrmContextSource crmContext = [alive = QPointer<AppState>(&state)] {
        return alive ? CrmContext::forSession(*alive) : CrmContext{};
    };
    setHotelCrmFileButton([crmContext](QWidget* parent, const std::string& kind, std::int64_t id) -> QWidget* {
        return crmFileButton(parent, crmContext, kind, id, QColor(Qt::white));
    });
    // A departed stay's page prints its invoice through the documents' print dialog.
    setFolioInvoicePrinter([](QWidget* from, std::int64_t invoiceId) {
        if (const auto& print = tradeScreenLinks().printDocument) print(from, invoiceId);
    });
    umrahCrmFileButton() = [crmContext](const std::string& kind, std::int64_t id) -> QWidget* {
        return crmFileButton(nullptr, crmContext, kind, id);
    };
    propertyCrmFileButton() = [crmContext](const std::string& kind, std::int64_t id) -> QWidget* {
        return crmFileButton(nullptr, crmContext, kind, id);
    };
    partnerCrmFileButton() = [crmContext](const std::string& kind, std::int64_t id) -> QWidget* {
        return crmFileButton(nullptr, crmContext, kind, id);
    };
    // A patient row of the clinic's register opens the patient's 360 file.
    clinicPatientFileButton() = [crmContext](std::int64_t id) -> QWidget* {
        return crmFileButton(nullptr, crmContext, "patient", id);
    };
    // The 360 file's "تعديل الملف" opens the clinic's patient form on the patient as stored now.
    crmPatientFormOpener() = [](QWidget* parent, const CrmContext& context, std::int64_t id) {
        try {
            const HealthContext health = context.healthContext();
            std::optional<Patient> patient = PatientStore(health).getPatientById(id);
            if (!patient) {
                showToast(parent, tesvar::tr("المريض غير موجود"), true);
                return false;
            }
            return openPatientForm(parent, health, std::move(patient)).has_value();
        } catch (...) {
            showToast(parent, currentActionFailure().text, true);
            return false;
        }
    };
    // The shell's held-orders key reaches an open cashier screen through the point of sale's notifier.
    setHeldOrdersListener([](int) { PosHandOver::instance().raiseHeldOrdersRequest(); });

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
        // The figures, the top items and the overdue instalments, on a worker, for the local date of the load.
        const std::shared_ptr<const SignedInUser> signedIn = state.user();
        const DataScopes scopes = signedIn ? signedIn->scopes : DataScopes{};
        const bool installmentsOn = isModuleOn(*snapshot, AppModule::installments);
        sources.loadFigures = [gateway, scopes, installmentsOn] {
            if (!gateway) throw DbException(std::string(kNoDatabaseMessage));
            return loadSalesDashboardData(gateway, scopes, todayIsoDate(), installmentsOn);
        };
        sources.settings = SettingsMap(snapshot->begin(), snapshot->end());
        sources.may = [signedIn](std::string_view key) { return hasPermission(signedIn.get(), key); };
        sources.canBuild = [](const ScreenRef& ref) { return screenRegistry().has(ref); };
        sources.openTab = [](QWidget* from, const std::string& key, const std::string& title, const std::string& colour,
                             const ScreenRef& ref) {
            if (HomeShell* shell = findHomeShell(from))
                shell->openHomeTab(key, title, colour, [ref] { return screenRegistry().build(ref); });
        };
        // The operations dashboard's dialog actions: the hotel's bookings and service request, the property's
        // lease and maintenance request. Each tests its key again; the figures load again once one saved.
        sources.hasDialog = [](const std::string& dialog) {
            static const std::set<std::string> offered = {"reservation", "group_booking", "service_request", "new_lease",
                                                          "maintenance_request"};
            return offered.count(dialog) > 0;
        };
        sources.runDialog = [alive](QWidget* from, const DashboardAction& action) {
            if (!alive) return false;
            QPointer<QWidget> dashboard(from);
            auto reload = [dashboard] {
                if (auto* home = dynamic_cast<HomeOperationsDashboard*>(dashboard.data())) home->refreshDashboard();
            };
            if (action.module == AppModule::hotel)
                runHotelQuickAction(from, [alive] { return alive ? hotelContextFor(*alive) : HotelContext{}; }, action.label,
                                    reload);
            else
                runPropertyQuickAction(from, [alive] { return alive ? propertyContextFor(*alive) : PropertyContext{}; },
                                       action.label, reload);
            // The dialogs are windows of their own: the reload comes when one of them saves.
            return false;
        };
        // The property panel of the operations dashboard: its figures for the local day, and the lease card.
        sources.loadPropertyFigures = [gateway] {
            if (!gateway) throw DbException(std::string(kNoDatabaseMessage));
            return propertyDashboardData(*gateway, todayIsoDate());
        };
        sources.openLease = [&state](QWidget* from, std::int64_t leaseId, std::function<void()> closed) {
            showLeaseCard(from, [&state] { return propertyContextFor(state); }, leaseId, {}, std::move(closed));
        };
        // The hotel panel's figures are read on the worker over a context of this load; a tap on a guest opens
        // the stay's page, and the dashboard loads again when it closes.
        const HotelContext hotelContext = hotelContextFor(state);
        sources.loadHotelToday = [hotelContext] { return hotelDashboardData(hotelContext); };
        sources.openHotelStay = [alive](QWidget* from, std::int64_t reservationId, std::function<void()> closed) {
            if (!alive) return;
            openReservationFolio(from, [alive] { return alive ? hotelContextFor(*alive) : HotelContext{}; },
                                 reservationId, std::move(closed));
        };
        // The clinic panel: a tile opens the menu's entry of its page as a home tab, when the user's menu has it.
        sources.clinicPanel = [alive, signedIn, snapshot, openTab = sources.openTab]() -> QWidget* {
            if (!alive) return nullptr;
            return clinicDashboardPanel(*alive, [signedIn, snapshot, openTab](QWidget* from, const std::string& section,
                                                                              const std::string& page) {
                const ShellContext shell(ShellContext::Settings(snapshot->begin(), snapshot->end()), signedIn);
                for (const MenuSection& s : buildMainMenu(shell)) {
                    if (s.title != section) continue;
                    for (const MenuEntry& e : s.entries)
                        if (e.title == page && openTab) return openTab(from, menuTabKey(s, e), e.title, s.color, e.screen);
                }
            });
        };
        // The hotel or the property module turns the home into the operations dashboard.
        if (hotelOrPropertyEnabled(*snapshot)) return new HomeOperationsDashboard(std::move(sources));
        return new SalesDashboard(std::move(sources));
    });
    // The company files screen opens another company: the open tabs are asked about their work first, and
    // the company closes as the session flow closes it.
    companyFilesLinks().closeCompany = [&state] { closeCompany(state); };
    companyFilesLinks().leaveOpenWork = [](QWidget* from) {
        HomeShell* shell = from ? findHomeShell(from) : nullptr;
        return !shell || shell->confirmLeaveEveryTab();
    };
    registry.add("BackupScreen", [&state](const ScreenRef&) -> QWidget* { return makeBackupScreen(state); });
    registry.add("SettingsScreen", [&state](const ScreenRef& ref) -> QWidget* {
        const std::string section = ref.arg("section");
        return new SettingsScreen(state, section.empty() ? std::nullopt : std::optional<std::string>(section));
    });
}
}  // namespace

void registerScreens(AppState& state) {
    ScreenRegistry& registry = screenRegistry();
    // The kit's value tiles take the instalments colour from the module catalogue, which the kit cannot see.
    setInstallmentsAccentSource([] { return QColor(QString::fromStdString(moduleColorText(AppModule::installments))); });
    // Lowest area first: an area lends the areas below it what they borrow when it registers.
    registerAccessScreens(registry, state);
    registerCompanyScreens(registry, state);
    registerAccountingScreens(registry, state);
    registerInventoryScreens(registry, state);
    registerTradeScreens(registry, state);
    registerPrintingScreens(registry, state);
    registerEinvoiceScreens(registry, state);
    registerPosScreens(registry, state);
    registerRestaurantScreens(registry, state);
    registerReportsScreens(registry, state);
    registerHotelScreens(registry, state);
    registerTourismScreens(registry, state);
    registerHealthScreens(registry, state);
    registerHrScreens(registry, state);
    registerPropertyScreens(registry, state);
    registerUmrahScreens(registry, state);
    registerCrmScreens(registry, state);
    registerAppScreens(registry, state);
}

namespace {

// The duties of the company's messaging, the CRM's hourly run and the cashier's daily journal, whose areas
// have no shell file of their own.
void addMessagingAndTillShellDuties(ShellDuties& duties, AppState& state, const ShellDutyHost& host) {
    duties.runCrmAutomations = crmAutomationDuty(state, state.settingsStore());
    duties.ensureWhatsAppConnected = whatsAppConnectDuty();
    duties.whatsAppWatchdogTick = whatsAppWatchdogDuty(state, [shown = host.shell](const std::string& text) {
        const std::string toast = "واتساب: " + text;
        QMetaObject::invokeMethod(
            qApp, [shown, toast] {
                if (shown) showToast(shown, toast, /*error=*/true);
            },
            Qt::QueuedConnection);
    });

    // The journal is drawn by widgets: from the worker's thread the drawing waits for the UI thread.
    setDailyJournalPdfBuilder([&state](const std::string& day) -> std::optional<std::string> {
        const auto gateway = state.settingsStore().gateway();
        if (!gateway) return std::nullopt;
        const auto snapshot = state.settingsStore().snapshot();
        const LedgerSettings settings(snapshot->begin(), snapshot->end());
        std::optional<std::string> pdf;
        const auto draw = [&] {
            try {
                pdf = renderDailySalesJournalPdf(*gateway, settings, day);
            } catch (...) {
                pdf.reset();
            }
        };
        if (QThread::currentThread() == qApp->thread())
            draw();
        else
            QMetaObject::invokeMethod(qApp, draw, Qt::BlockingQueuedConnection);
        return pdf;
    });
}

}  // namespace

void addAreaShellDuties(ShellDuties& duties, AppState& state, const ShellDutyHost& host) {
    addMessagingAndTillShellDuties(duties, state, host);
    addEinvoiceShellDuties(duties, state, host);
    addHotelShellDuties(duties, state, host);
    addTourismShellDuties(duties, state, host);
    addHrShellDuties(duties, state, host);
    addPropertyShellDuties(duties, state, host);
    addCrmShellDuties(duties, state, host);
}

}  // namespace tesvar
