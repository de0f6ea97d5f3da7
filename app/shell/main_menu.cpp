/*
 * Builds the main menu as a list of sections, each with its entries, for the modules and rights
 * found in a ShellContext. The section builders first lay out their entries, leaving rights
 * untested; buildMainMenu picks the sections, then filters the entries by right, drops sections
 * left empty and gives repeated pages one tab key. onlyBuildableEntries is a later pass over a
 * finished menu, which keeps the entries whose screen is registered. Nothing is stored between
 * calls, so a change of rights or modules shows once the menu is built again.
 */
#include "app/shell/main_menu.h"

#include <initializer_list>

#include "database/schema/permission_catalogue.h"
#include "access/modules/module_catalogue.h"
#include "ui/shell/screen_registry.h"
#include "app/shell/shell_context.h"

namespace tesvar {
namespace {

using MainMenuArgs = std::vector<std::pair<std::string, std::string>>;

// The permission is stored here and tested later, in the filter of buildMainMenu. The shortcut
// fields and the shared tab key keep their defaults; withShortcut and the ntmp entries fill them
// afterwards.
MenuEntry entry(std::string title, std::string permission, std::string screen, MainMenuArgs args = {},
                std::string icon = "description") {
    MenuEntry e;
    e.title = std::move(title);
    e.permission = std::move(permission);
    e.screen = ScreenRef{std::move(screen), std::move(args)};
    e.icon = std::move(icon);
    return e;
}

// Takes the entry by value and returns it, so it can wrap entry() or document() inside a braced
// list. The six pairs used in this menu, such as "key.sale" with "ctrl+2", also stand in
// quickShortcutCatalogue; a default changed in one place must be changed in the other, or menu and
// dashboard name different keys.
MenuEntry withShortcut(MenuEntry e, std::string key, std::string defaultText) {
    e.shortcutKey = std::move(key);
    e.defaultShortcut = std::move(defaultText);
    return e;
}

// The module given here sets the label and the colour and does not test whether the module is on;
// buildMainMenu does that before it calls a builder. Two sections may carry the same module, as
// the products and the warehouses do with inventory.
MenuSection section(std::string title, std::optional<AppModule> module, std::vector<MenuEntry> entries) {
    MenuSection s;
    s.title = std::move(title);
    s.module = module;
    // A section without a module gets the same grey as the home tab.
    s.color = module ? moduleColorText(*module) : std::string("#4A4A4A");
    s.entries = std::move(entries);
    return s;
}

// The list names the statements to show, separated by commas, as in "pl,income". The entry's title
// and the title argument are separate because they can differ, and the flag travels as "1" or "0"
// since screen arguments are texts.
MenuEntry statements(std::string title, std::string permission, std::string list, std::string reportTitle,
                     bool flag) {
    return entry(std::move(title), std::move(permission), "FinancialStatementsScreen",
                 {{"statements", std::move(list)}, {"title", std::move(reportTitle)}, {"flag", flag ? "1" : "0"}},
                 "balance");
}

// The definition names the report and is passed as the report argument, apart from the title on
// the menu: the entry "الموردون والعملاء" asks for "تقرير الموردين والعملاء". A title can be
// reworded freely as far as the report argument goes, but the definition must keep its exact text.
MenuEntry generalReport(std::string title, std::string permission, std::string definition) {
    return entry(std::move(title), std::move(permission), "GenericReportScreen",
                 {{"report", std::move(definition)}, {"search", ""}}, "analytics");
}

// The key serves twice: it is the right that guards the entry and the report argument handed to
// the screen. Changing one key therefore changes both.
struct ReportKey {
    const char* title;
    const char* key;
};

// The hotel reports in the order of their groups (occupancy and revenue, bookings and guests, finance,
// analysis, rooms and housekeeping, official bodies); the groups themselves are not shown.
constexpr ReportKey kHotelReports[] = {
    {"الإشغال والإيراد اليومي", "hotel.rpt.occupancy"}, {"الملخص الشهري", "hotel.rpt.monthly"},
    {"الإيراد حسب الكود", "hotel.rpt.revenue_codes"},    {"الإيراد حسب الغرفة", "hotel.rpt.room_revenue"},
    {"توقع الإشغال", "hotel.rpt.forecast"},              {"تقرير نهاية اليوم", "hotel.rpt.audit"},
    {"الواصلون", "hotel.rpt.arrivals"},                  {"المغادرون", "hotel.rpt.departures"},
    {"المقيمون", "hotel.rpt.in_house"},                  {"لم يحضر", "hotel.rpt.no_show"},
    {"الإلغاءات", "hotel.rpt.cancelled"},                {"الحجوزات المنشأة", "hotel.rpt.bookings"},
    {"المجموعات والتسكين", "hotel.rpt.groups"},          {"النزلاء حسب الجنسية", "hotel.rpt.nationality"},
    {"دفتر النزلاء", "hotel.rpt.guest_ledger"},          {"العرابين المقدمة", "hotel.rpt.deposits"},
    {"ذمم الشركات والوكلاء", "hotel.rpt.companies"},     {"تقرير الكاشير", "hotel.rpt.cashier"},
    {"فواتير الفندق", "hotel.rpt.invoices"},             {"التصحيحات والخصومات", "hotel.rpt.voids"},
    {"حسب المصدر", "hotel.rpt.by_source"},               {"حسب السوق", "hotel.rpt.by_market"},
    {"حسب الشركة والوكيل", "hotel.rpt.by_company"},      {"حسب نوع الغرفة", "hotel.rpt.by_type"},
    {"حالة الغرف", "hotel.rpt.room_status"},             {"خارج الخدمة", "hotel.rpt.out_of_order"},
    {"مهام التدبير", "hotel.rpt.housekeeping"},          {"المفقودات", "hotel.rpt.lost_found"},
    {"نقل الغرف", "hotel.rpt.moves"},                    {"حالة شموس والرصد", "hotel.rpt.shomoos"},
    {"إحصاء الرصد السياحي", "hotel.rpt.tourism"},
};

// These keys start with "property.", so reportPermissionKeys, which looks for "rpt." at the very
// start, does not return them. Whether their section appears is decided by holdsAny over this
// table.
constexpr ReportKey kPropertyReports[] = {
    {"سجل الإيجارات", "property.rpt.rent_roll"},       {"إشغال الوحدات", "property.rpt.occupancy"},
    {"العقود المنتهية قريباً", "property.rpt.expiring"}, {"التأمينات", "property.rpt.deposits"},
    {"المتأخرات وأعمارها", "property.rpt.arrears"},    {"الدفعات القادمة", "property.rpt.due"},
    {"التحصيل حسب الفترة", "property.rpt.collections"}, {"ملخص الملاك", "property.rpt.owners"},
    {"رسوم الجمعية", "property.rpt.association"},      {"فواتير المرافق", "property.rpt.utilities"},
    {"تكلفة الصيانة", "property.rpt.maint_cost"},      {"وقت الإغلاق", "property.rpt.maint_time"},
};

// The table is taken by reference to an array, so its length N is deduced and the two tables of
// different size need no count beside them. The loop ends at the first right held.
template <std::size_t N>
bool holdsAny(const ShellContext& c, const ReportKey (&reports)[N]) {
    for (const ReportKey& r : reports)
        if (c.may(r.key)) return true;
    return false;
}

// The owner, "hotel" or "property", goes into the definitions argument to tell the screen which
// set the report key belongs to. generalReport passes no such argument. Rights are not tested
// here, so the result has one entry per table row.
template <std::size_t N>
std::vector<MenuEntry> reportEntries(const ReportKey (&reports)[N], const char* owner) {
    std::vector<MenuEntry> out;
    for (const ReportKey& r : reports)
        out.push_back(entry(r.title, r.key, "GenericReportScreen",
                            {{"definitions", owner}, {"report", r.key}, {"search", ""}}, "analytics"));
    return out;
}

// The entry is built by the caller before the condition is looked at. The condition decides
// whether it is kept, so it cannot protect code placed in the entry's own arguments.
void addIf(std::vector<MenuEntry>& entries, bool condition, MenuEntry e) {
    if (condition) entries.push_back(std::move(e));
}

// The uploaded days open in one tab whichever menu, dialog or screen opens them.
MenuEntry ntmpUploadEntry() {
    MenuEntry e = entry("رفع القيود لوزارة السياحة", "ntmp.send", "NtmpUploadScreen");
    e.sharedTabKey = "الحسابات/رفع القيود لوزارة السياحة";
    return e;
}

// The ministry's financial reports open in one tab from the hotel reports, the accounts and the link settings.
MenuEntry ntmpReportsEntry() {
    MenuEntry e = entry("تقارير وزارة السياحة", "ntmp.send", "TourismReportsScreen");
    e.sharedTabKey = "الحسابات/تقارير وزارة السياحة";
    return e;
}

// Built in pieces because a braced list cannot leave out an element, and the upload entry in the
// middle depends on the tourism module.
MenuSection hotelSection(const ShellContext& c) {
    std::vector<MenuEntry> e = {
        entry("لوحة الغرف", "hotel.view", "RoomRackScreen", {}, "grid_view"),
        entry("مكتب الاستقبال", "hotel.view", "FrontDeskScreen", {}, "concierge"),
        entry("التدبير الفندقي", "hotel.housekeeping", "HousekeepingBoard", {}, "cleaning"),
        entry("نهاية اليوم", "hotel.night_audit", "NightAuditScreen", {}, "nightlight"),
        entry("الموظفون", "hotel.housekeeping", "HotelStaffScreen", {}, "badge"),
        entry("شموس والرصد", "hotel.frontdesk", "GovReportingQueueScreen", {}, "shield"),
    };
    // The module is tested here and the right "ntmp.send" later, by the filter in buildMainMenu. A
    // user with the module on but without the right does not see the entry.
    addIf(e, c.moduleOn(AppModule::tourism), ntmpUploadEntry());
    e.push_back(entry("إعدادات الربط", "hotel.setup", "GovLinkSettingsScreen", {}, "link"));
    e.push_back(entry("إعداد الفندق", "hotel.setup", "HotelSetupScreen", {}, "settings"));
    return section("الفندق", AppModule::hotel, std::move(e));
}

// A user who holds none of the hotel report rights can still reach this section through
// "ntmp.send" with tourism on. The filter then removes the table's entries and leaves the
// ministry's reports alone in it.
MenuSection hotelReportsSection(const ShellContext& c) {
    auto e = reportEntries(kHotelReports, "hotel");
    addIf(e, c.moduleOn(AppModule::tourism), ntmpReportsEntry());
    return section("تقارير الفندق", AppModule::hotel, std::move(e));
}

MenuSection propertySection(const ShellContext& c) {
    std::vector<MenuEntry> e = {
        entry("لوحة الوحدات", "property.view", "UnitsBoardScreen", {}, "grid_view"),
        entry("العقود", "property.view", "LeasesScreen", {}, "contract"),
        entry("التحصيل", "property.collect", "RentCollectionScreen", {}, "payments"),
        entry("الصيانة", "property.maintenance", "PropertyMaintenanceScreen", {}, "build"),
        entry("الملاك والجمعية", "property.owners", "OwnersAssociationScreen", {}, "groups"),
    };
    // With the hotel on, the staff entry stands in the hotel section.
    addIf(e, !c.moduleOn(AppModule::hotel),
          entry("الموظفون", "property.maintenance", "HotelStaffScreen", {}, "badge"));
    // Added after the conditional staff entry so that the setup stays at the bottom, as in the
    // hotel section.
    e.push_back(entry("إعداد الأبنية", "property.setup", "BuildingsSetupScreen", {}, "settings"));
    return section("الأبنية", AppModule::property, std::move(e));
}

// The two instalment entries and the registrants entry return in other sections with the same
// title, screen and arguments: the former in sales, the latter in customer relations. There they
// take over this section's tab keys when both sections are shown. Changing a title or an argument
// in one place alone splits the page into two tabs.
MenuSection clinicSection() {
    return section("العيادات", AppModule::clinic,
                   {
                       entry("الاستقبال", "clinic.reception", "ClinicReceptionScreen"),
                       entry("المواعيد", "clinic.appointments", "AppointmentsScreen"),
                       entry("شاشة الطبيب", "clinic.doctor", "DoctorScreen"),
                       entry("طلبات البوابة", "clinic.portal", "PortalRequestsScreen"),
                       entry("المسجلون", "clinic.leads", "WebLeadsScreen", {{"status", "received"}}),
                       entry("شاشة الانتظار", "clinic.reception", "WaitingRoomDisplay", {{"poll_seconds", "4"}}),
                       entry("التقسيط (تابي وتمارا)", "clinic.bnpl", "BnplPaymentsScreen"),
                       entry("إعداد التقسيط (تابي وتمارا)", "clinic.setup", "BnplSettingsScreen"),
                       entry("المختبر", "clinic.lab", "LaboratoryScreen"),
                       entry("الأشعة", "clinic.radiology", "RadiologyScreen"),
                       entry("الصيدلية", "clinic.pharmacy", "PharmacyScreen"),
                       entry("ملفات المرضى", "clinic.patients.view", "PatientFilesScreen"),
                       entry("تقارير العيادات", "clinic.reports", "DatasetReportViewer",
                             {{"title", "تقارير العيادات"}, {"reports", "clinic"},
                              {"color", moduleColorText(AppModule::clinic)}}),
                       entry("إعداد العيادات", "clinic.setup", "ClinicSetupScreen"),
                   });
}

// The five entries open one screen, and the view argument picks the part it shows. The short local
// function keeps the screen name and icon in a single place, so a new part needs a title, a right
// and a view name.
MenuSection hospitalSection() {
    auto view = [](const char* title, const char* key, const char* v) {
        return entry(title, key, "HospitalScreen", {{"view", v}}, "local_hospital");
    };
    return section("المستشفى", AppModule::hospital,
                   {view("لوحة الأسرّة", "hosp.view", "beds"), view("المنوَّمون", "hosp.view", "admissions"),
                    view("الطوارئ", "hosp.er", "er"), view("العمليات", "hosp.surgery", "surgery"),
                    view("الأقسام والأسرّة", "hosp.setup", "setup")});
}

// The registrants entry is guarded by "clinic.leads" although it stands in this section, so a user
// without that right does not see it here either. Its status argument must stay equal to the one
// in clinicSection for the two to share a tab.
MenuSection crmSection() {
    return section("علاقات العملاء", AppModule::crm,
                   {
                       entry("لوحة علاقات العملاء", "crm.view", "CrmDashboardScreen"),
                       entry("مهام المتابعة", "crm.tasks", "FollowUpTasksScreen", {{"flag", "0"}}),
                       entry("مسار المبيعات", "crm.pipeline", "LeadsPipelineScreen"),
                       entry("المسجلون", "clinic.leads", "WebLeadsScreen", {{"status", "received"}}),
                       entry("الحملات والشرائح", "crm.campaigns", "CampaignsHubScreen", {{"tab", "0"}}),
                       entry("الرضا والشكاوى والولاء", "crm.feedback", "CustomerCareScreen", {{"tab", "0"}}),
                       entry("تقارير علاقات العملاء", "crm.reports", "DatasetReportViewer",
                             {{"title", "تقارير علاقات العملاء"}, {"reports", "crm"}, {"color", "#6A4C93"}}),
                       entry("إعداد علاقات العملاء", "crm.setup", "CrmSetupScreen"),
                   });
}

// Five entries share "umrah.view"; visas, requests and setup have rights of their own. A user who
// holds just "umrah.visa" still gets the section, with the visas as its one entry.
MenuSection umrahSection() {
    return section("العمرة والحج", AppModule::umrah,
                   {
                       entry("قائمة العمل", "umrah.view", "UmrahWorkListScreen"),
                       entry("الحجوزات", "umrah.view", "UmrahBookingsScreen"),
                       entry("المعتمرون", "umrah.view", "PilgrimsScreen"),
                       entry("التأشيرات", "umrah.visa", "UmrahVisasScreen"),
                       entry("رحلة المعتمر", "umrah.view", "PilgrimJourneyScreen"),
                       entry("طلبات الخدمة", "umrah.requests", "UmrahServiceRequestsScreen"),
                       entry("تقارير العمرة", "umrah.view", "UmrahReportsScreen"),
                       entry("الباقات والرحلات", "umrah.setup", "UmrahSetupScreen"),
                   });
}

// The journal entry screen stands here twice, with kind "manual" and "opening", and each voucher
// screen twice, with receipt "1" and "0". The arguments are part of the page's identity, so these
// count as different pages even though the screen name is the same.
MenuSection accountingSection(const ShellContext& c) {
    std::vector<MenuEntry> e = {
        entry("دليل الحسابات", "accounts.view", "ChartOfAccountsScreen", {}, "account_tree"),
        withShortcut(entry("قيد يومية", "journals.edit", "JournalEntryScreen", {{"kind", "manual"}}), "key.journal",
                     "ctrl+6"),
        entry("قيد افتتاحي", "journals.edit", "JournalEntryScreen", {{"kind", "opening"}}),
        withShortcut(entry("سند قبض", "vouchers.edit", "CashVoucherScreen", {{"receipt", "1"}}), "key.receipt",
                     "ctrl+4"),
        withShortcut(entry("سند دفع", "vouchers.edit", "CashVoucherScreen", {{"receipt", "0"}}), "key.payment",
                     "ctrl+5"),
        entry("سند قبض مجمع", "vouchers.edit", "GroupedVoucherScreen", {{"receipt", "1"}}),
        entry("سند صرف مجمع", "vouchers.edit", "GroupedVoucherScreen", {{"receipt", "0"}}),
        entry("دفتر اليومية", "journals.view", "JournalBookScreen"),
        entry("دفتر الأستاذ", "rpt.ledger", "AccountStatementScreen"),
        entry("ميزان المراجعة", "rpt.trial", "TrialBalanceScreen"),
        statements("الحسابات الختامية", "rpt.pnl", "trading,pl,income,balance", "الحسابات الختامية", true),
        statements("الأرباح والخسائر", "rpt.pnl", "pl,income", "قائمة الأرباح والخسائر", false),
        entry("مراكز الكلفة — إجمالي", "rpt.cc_summary", "CostCentreSummaryScreen"),
        entry("مراكز الكلفة — تفصيلي", "rpt.cc_detail", "CostCentreDetailScreen"),
        statements("الميزانية العمومية", "rpt.balance_sheet", "balance", "الميزانية العمومية", false),
        entry("إرسال الفواتير للهيئة", "zatca.send", "EinvoiceQueueScreen"),
        entry("الفوترة الإلكترونية والضرائب", "zatca.manage", "SettingsScreen", {{"section", "الفوترة الإلكترونية"}}),
    };
    // The two ministry entries carry fixed tab keys that begin with this section's title,
    // whichever section shows them. A page opened from the hotel section is therefore the same tab
    // as one opened here.
    addIf(e, c.moduleOn(AppModule::tourism), ntmpUploadEntry());
    addIf(e, c.moduleOn(AppModule::tourism), ntmpReportsEntry());
    // The remaining entries sit in a temporary vector so that they can be moved out through a
    // plain reference. Elements of a bare braced list are const and would have to be copied. The
    // temporary lives until the loop ends.
    for (MenuEntry& x : std::vector<MenuEntry>{
             entry("سياسات الضمان", "settings.edit", "WarrantyPoliciesScreen"),
             entry("إقرار ضريبة القيمة المضافة", "rpt.zakat", "VatReturnScreen"),
             entry("الأصول الثابتة", "assets.manage", "FixedAssetsScreen"),
             entry("التدفق النقدي", "rpt.cash_flow", "CashFlowScreen"),
             entry("العملات وأسعار الصرف", "settings.edit", "CurrenciesScreen"),
         })
        e.push_back(std::move(x));
    return section("الحسابات", AppModule::accounting, std::move(e));
}

// Opens the editor for a document of the given kind, while documents() opens the list of that
// kind. The pair "sale" and "sale" thus leads to two different screens.
MenuEntry document(const char* title, const char* permission, const char* kind) {
    return entry(title, permission, "DocumentEditorScreen", {{"kind", kind}}, "receipt");
}
// Several kinds share one list screen, so the kind argument is what keeps sales, returns and
// quotes apart. The right belongs to viewing and is usually not the one given to document().
MenuEntry documents(const char* title, const char* permission, const char* kind) {
    return entry(title, permission, "DocumentsList", {{"kind", kind}}, "list");
}

// Takes no context because none of its entries depends on another module; rights alone thin it
// out. A user with "inv.sale.view" but not "inv.sale.edit" keeps the registers and loses the
// editors for invoices, quotes and orders.
MenuSection salesSection() {
    return section(
        "المبيعات", AppModule::sales,
        {
            withShortcut(document("فاتورة مبيعات", "inv.sale.edit", "sale"), "key.sale", "ctrl+2"),
            document("مرتجع مبيعات", "inv.sale_return", "sale_return"),
            documents("فواتير المبيعات", "inv.sale.view", "sale"),
            entry("فواتير الآجل", "vouchers.edit", "CreditInvoicesScreen", {{"purchases", "0"}}),
            entry("التقسيط (تابي وتمارا)", "inv.sale.edit", "BnplPaymentsScreen"),
            entry("إعداد التقسيط (تابي وتمارا)", "inv.sale.edit", "BnplSettingsScreen"),
            entry("التقرير العام للفواتير", "inv.sale.view", "InvoicesReportScreen"),
            documents("مرتجعات المبيعات", "inv.sale.view", "sale_return"),
            documents("سجل عروض الأسعار", "inv.sale.view", "quote"),
            document("عرض سعر", "inv.sale.edit", "quote"),
            document("طلب بيع", "inv.sale.edit", "sale_order"),
            entry("سجل العروض والطلبات", "inv.sale.view", "QuotesOrdersRegisterScreen"),
            entry("الزبائن", "partners.view", "PartnersScreen", {{"kind", "customer"}}, "people"),
            entry("أعلى المواد مبيعاً", "rpt.top_items", "TopItemsReportScreen"),
            entry("تحليل الربحية", "rpt.profitability", "ProfitabilityAnalysisScreen"),
            entry("أعمار الذمم", "rpt.aging_customers", "AgeingReportScreen", {{"kind", "customer"}}),
            withShortcut(entry("نقطة البيع", "pos.use", "PosScreen", {}, "point_of_sale"), "key.pos", "ctrl+1"),
        });
}

// Adding an item and the item guide are the same screen, with new_item "1" and "0". The guide and
// the label printing come again in the warehouses section, which then reuses the tabs of this one.
MenuSection productsSection() {
    return section("المنتجات", AppModule::inventory,
                   {
                       entry("اختصارات المنتجات", "items.edit", "PosShortcutsEditorScreen"),
                       entry("إضافة مادة", "items.edit", "ItemsListScreen", {{"new_item", "1"}}),
                       entry("حركة المادة", "items.view", "ItemMovementScreen"),
                       entry("دليل المواد", "items.view", "ItemsListScreen", {{"new_item", "0"}}),
                       entry("وحدات القياس", "items.edit", "UnitsScreen"),
                       entry("إضافات الأصناف", "items.edit", "AddonsScreen"),
                       entry("استيراد المنتجات", "data.import", "ExcelImportScreen", {{"data_kind", "items"}}),
                       entry("طباعة ملصقات", "items.view", "LabelPrintScreen"),
                   });
}

// The general invoices report has the same title and screen as in the sales section but is guarded
// by the purchase right. A user with both rights gets two entries that lead to one tab; with the
// purchase right alone the tab is named after this section.
MenuSection purchasesSection(const ShellContext& c) {
    std::vector<MenuEntry> e = {
        entry("فواتير المشتريات الآجلة", "vouchers.edit", "CreditInvoicesScreen", {{"purchases", "1"}}),
        withShortcut(document("فاتورة مشتريات", "inv.purchase.edit", "purchase"), "key.purchase", "ctrl+3"),
        document("مرتجع مشتريات", "inv.return", "purchase_return"),
        documents("فواتير المشتريات", "inv.purchase.view", "purchase"),
        entry("التقرير العام للفواتير", "inv.purchase.view", "InvoicesReportScreen"),
        documents("مرتجعات المشتريات", "inv.purchase.view", "purchase_return"),
        document("طلب شراء", "inv.purchase.edit", "purchase_order"),
        documents("سجل طلبات الشراء", "inv.purchase.view", "purchase_order"),
    };
    // Whether the user sees the vendor side is answered by the context and comes on top of the
    // entry's own right. Both must hold for the vendors to appear.
    addIf(e, c.purchaseSideVisible(), entry("الموردون", "partners.view", "PartnersScreen", {{"kind", "vendor"}}, "people"));
    // The title is the same as that of the customers' ageing in the sales section, but the kind
    // argument differs. The two are therefore not merged, and their tab keys differ by the section
    // title.
    addIf(e, c.purchaseSideVisible(),
          entry("أعمار الذمم", "rpt.aging_vendors", "AgeingReportScreen", {{"kind", "vendor"}}));
    return section("المشتريات", AppModule::purchase, std::move(e));
}

// Transfers and the two stock notes go through the common document editor under one right,
// "inv.transfer", while their registers have report rights. A user may thus read the transfers log
// without being able to write a transfer.
MenuSection warehousesSection() {
    return section("المستودعات", AppModule::inventory,
                   {
                       entry("دليل المواد", "items.view", "ItemsListScreen", {{"new_item", "0"}}),
                       entry("دليل المستودعات", "warehouses.view", "WarehousesScreen"),
                       entry("مراكز الكلفة", "costcenters.view", "CostCentresScreen"),
                       document("تحويل مخزون", "inv.transfer", "transfer"),
                       document("مذكرة إدخال", "inv.transfer", "stock_in"),
                       document("مذكرة إخراج", "inv.transfer", "stock_out"),
                       documents("سجل التحويلات", "rpt.transfers_log", "transfer"),
                       entry("سجل المذكرات", "rpt.memos_log", "StockNotesRegisterScreen"),
                       entry("الجرد الفعلي", "stock.take", "StockTakesScreen"),
                       entry("جرد المستودع", "rpt.stock_count", "StockBalanceReportScreen"),
                       entry("المواد تحت الحد", "rpt.below_min", "StockAlertsScreen"),
                       entry("طباعة ملصقات", "items.view", "LabelPrintScreen"),
                   });
}

// The rights alone decide what remains of this list, since no module is tested for its entries.
// The item movement here is a general report, whereas the entry of the same title in the products
// section opens another screen, so each keeps its own tab.
MenuSection reportsSection() {
    std::vector<MenuEntry> e = {
        entry("أعمار ذمم العملاء", "rpt.aging_customers", "AgeingReportScreen", {{"kind", "customer"}}),
        entry("أعمار ذمم الموردين", "rpt.aging_vendors", "AgeingReportScreen", {{"kind", "vendor"}}),
        entry("إقرار ضريبة القيمة المضافة", "rpt.zakat", "VatReturnScreen"),
        generalReport("يومية المبيعات", "rpt.sales_daily", "يومية المبيعات"),
        entry("تقرير الربح / الخسارة", "rpt.profit_loss", "ProfitLossReportScreen"),
        generalReport("تقرير مندوب المبيعات", "rpt.salesman", "تقرير مندوب المبيعات"),
        generalReport("تقرير مشتريات المنتجات", "rpt.product_purchases", "تقرير مشتريات المنتجات"),
        generalReport("مشتريات ومبيعات", "rpt.buy_sell", "مشتريات ومبيعات"),
        generalReport("تقرير المبيعات", "rpt.sales", "تقرير المبيعات"),
        generalReport("تقرير المشتريات", "rpt.purchases", "تقرير المشتريات"),
        generalReport("تقرير المرتجعات", "rpt.returns", "تقرير المرتجعات"),
        generalReport("تقرير الضرائب", "rpt.tax", "تقرير الضرائب"),
        generalReport("تقرير المخزون التالف", "rpt.damaged", "تقرير المخزون التالف"),
        statements("حساب المتاجرة", "rpt.trading", "trading", "حساب المتاجرة", false),
        entry("تقرير المخزون", "rpt.stock", "StockBalanceReportScreen"),
        generalReport("الموردون والعملاء", "rpt.partners", "تقرير الموردين والعملاء"),
        generalReport("تقرير المنتجات", "rpt.products", "تقرير المنتجات"),
        generalReport("تقرير المصاريف", "rpt.expenses", "تقرير المصاريف"),
        generalReport("سندات القبض والصرف", "rpt.vouchers", "تقرير سندات القبض والصرف"),
        generalReport("تقرير الورديات", "rpt.shifts", "تقرير الورديات"),
        generalReport("حركة المادة", "rpt.item_moves", "حركة المادة"),
        generalReport("سجل العمل بالبرنامج", "audit.view", "سجل العمل بالبرنامج"),
    };
    // No module stands behind the reports, so section() gives them the grey colour, which
    // buildMainMenu replaces.
    return section("التقارير", std::nullopt, std::move(e));
}

// The value "employees" of data_kind is what the filter in buildMainMenu looks for when it asks
// for the salary right as well. If it were changed here alone, the import would be offered on
// "hr.employees" by itself.
MenuSection hrSection() {
    return section("الموارد البشرية", AppModule::hr,
                   {
                       entry("الموظفون", "hr.view", "EmployeesScreen", {}, "badge"),
                       entry("الهيكل التنظيمي", "hr.view", "HrSettingsScreen"),
                       entry("وثائق المنشأة", "hr.view", "EstablishmentDocumentsScreen"),
                       entry("التنبيهات والامتثال", "hr.view", "HrComplianceScreen"),
                       entry("الدوام", "hr.attendance", "ShiftsScreen"),
                       entry("الحضور والانصراف", "hr.attendance", "AttendanceScreen"),
                       entry("أجهزة البصمة", "hr.devices", "AttendanceDevicesScreen"),
                       entry("الإجازات والسلف", "hr.leaves", "LeavesLoansScreen"),
                       entry("مسيرات الرواتب", "hr.payroll", "PayrollScreen"),
                       entry("نهاية الخدمة والمخالصات", "hr.settlement", "SettlementsScreen"),
                       entry("الأداء والمهام", "hr.view", "PerformanceScreen", {{"tab", "0"}}),
                       entry("تقارير الموارد البشرية", "hr.view", "HrReportsScreen"),
                       entry("الجهات الحكومية", "hr.employees", "GovReconciliationScreen"),
                       entry("استيراد الموظفين", "hr.employees", "ExcelImportScreen", {{"data_kind", "employees"}}),
                   });
}

// Belongs to no module and is added for every user. It disappears through the filter when the user
// holds none of its rights.
MenuSection systemSection(const ShellContext& c) {
    std::vector<MenuEntry> e = {entry("إعدادات الشركة", "settings.edit", "SettingsScreen", {}, "settings")};
    addIf(e, c.moduleOn(AppModule::whatsapp), entry("واتساب", "messaging.whatsapp", "WhatsAppSettingsScreen"));
    e.push_back(entry("المستخدمون والصلاحيات", "users.manage", "UsersRolesScreen", {}, "group"));
    e.push_back(entry("الفروع", "settings.edit", "BranchesScreen"));
    e.push_back(entry("طرق الدفع والحسابات", "settings.edit", "PaymentMethodsScreen"));
    e.push_back(entry("معدلات الضرائب", "zatca.manage", "TaxRatesScreen"));
    // Setting up the ministry link has its own right, "ntmp.manage", apart from the "ntmp.send" of
    // the upload and the reports. Someone who sends the figures does not see this entry by that
    // right.
    addIf(e, c.moduleOn(AppModule::tourism), entry("الرفع المالي لوزارة السياحة", "ntmp.manage", "NtmpSetupScreen"));
    for (MenuEntry& x : std::vector<MenuEntry>{
             entry("قائمة الملفات", "files.manage", "CompanyFilesScreen"),
             entry("استيراد من Excel", "data.import", "ExcelImportScreen"),
             entry("أرقام المستندات", "settings.edit", "NumberingSettingsScreen"),
             entry("أدوات الصيانة", "tools.maintenance", "MaintenanceToolsScreen"),
             entry("فحص سلامة البيانات", "tools.maintenance", "IntegrityCheckScreen"),
             entry("مصمّم قوالب الطباعة", "settings.edit", "PrintTemplatesScreen"),
             entry("شروط الدفع والحسم", "settings.edit", "PaymentTermsScreen"),
             entry("المزامنة", "tools.maintenance", "SyncStatusScreen"),
             entry("تضارب المزامنة", "tools.maintenance", "SyncConflictsScreen"),
             entry("نسخ احتياطي", "backup.manage", "BackupScreen"),
         })
        e.push_back(std::move(x));
    return section("النظام", std::nullopt, std::move(e));
}

// The same two entries, with equal titles and screens, stand in the restaurant section. When both
// modules are on, the restaurant section comes first and its tabs are used for these entries too.
MenuSection kitchenEntries(const char* title, AppModule module) {
    return section(title, module,
                   {entry("شاشة المطبخ", "pos.use", "KitchenDisplayScreen"),
                    entry("طابعات الأقسام", "settings.edit", "KitchenPrintersScreen")});
}

}  // namespace

// rfind with position 0 matches at the start of the key and nowhere else: "rpt.sales" is taken,
// "hotel.rpt.occupancy" is not. Taking the keys from the permission catalogue means that a new
// "rpt." right counts towards showing the reports section without a change here.
std::vector<std::string> reportPermissionKeys() {
    std::vector<std::string> out;
    for (const std::string& key : allPermissionKeys())
        if (key.rfind("rpt.", 0) == 0) out.push_back(key);
    return out;
}

// The customers entry of the sales section gives "المبيعات/الزبائن". Titles are therefore part of
// a tab's identity: renaming a section or an entry changes its key, and the keys written out in
// quickShortcutCatalogue and in the ntmp entries have to follow.
std::string menuTabKey(const MenuSection& section, const MenuEntry& entry) {
    if (!entry.sharedTabKey.empty()) return entry.sharedTabKey;
    return section.title + "/" + entry.title;
}

// The order of the additions is the order on screen, and it also decides which of two equal pages
// gives the tab its key. Moving a section therefore changes tab keys as well as the look of the
// menu.
std::vector<MenuSection> buildMainMenu(const ShellContext& c) {
    using M = AppModule;
    std::vector<MenuSection> all;
    // Kept apart because the ministry's reports entry needs none of the hotel report rights, and
    // holdsAny would miss a user who has just this one.
    const bool tourismSender = c.moduleOn(M::tourism) && c.may("ntmp.send");
    if (c.moduleOn(M::hotel)) all.push_back(hotelSection(c));
    // Without this test the section would still vanish in the filter when nothing is left; here it
    // is not built in the first place.
    if (c.moduleOn(M::hotel) && (holdsAny(c, kHotelReports) || tourismSender)) all.push_back(hotelReportsSection(c));
    if (c.moduleOn(M::property)) all.push_back(propertySection(c));
    if (c.moduleOn(M::property) && holdsAny(c, kPropertyReports))
        all.push_back(section("تقارير الأبنية", M::property, reportEntries(kPropertyReports, "property")));
    if (c.moduleOn(M::clinic)) all.push_back(clinicSection());
    if (c.moduleOn(M::hospital)) all.push_back(hospitalSection());
    if (c.moduleOn(M::physio))
        all.push_back(section("العلاج الطبيعي", M::physio, {entry("الجلسات والخطط", "physio.sessions", "PhysioScreen")}));
    if (c.moduleOn(M::crm)) all.push_back(crmSection());
    if (c.moduleOn(M::umrah)) all.push_back(umrahSection());
    if (c.moduleOn(M::insurance))
        all.push_back(section("التأمين الطبي", M::insurance,
                              {entry("المطالبات والموافقات", "ins.claims", "InsuranceClaimsScreen"),
                               entry("إعداد شركات التأمين", "ins.setup", "InsuranceSetupScreen")}));
    // The section hangs on "accounts.view" as well as on the module, whereas sales and purchases
    // ask for the module alone. The rights of the single entries are tested later, on top of this.
    if (c.canUse(M::accounting, "accounts.view")) all.push_back(accountingSection(c));
    if (c.moduleOn(M::sales)) all.push_back(salesSection());
    // Products and warehouses both belong to inventory, but the products also ask for the right to
    // view items. The warehouses can thus appear without them, for example for a user who just
    // makes transfers.
    if (c.canUse(M::inventory, "items.view")) all.push_back(productsSection());
    if (c.moduleOn(M::purchase)) all.push_back(purchasesSection(c));
    if (c.moduleOn(M::inventory)) all.push_back(warehousesSection());
    if (c.moduleOn(M::manufacturing))
        all.push_back(section("التصنيع", M::manufacturing,
                              {entry("نماذج التصنيع", "items.view", "BillsOfMaterialsScreen"),
                               entry("أوامر التشغيل", "inv.transfer", "ProductionOrdersScreen")}));
    // The expense voucher is the payment voucher's screen with an extra expense argument, so it is
    // a page of its own. The journal book equals the one in the accounts and shares its tab when
    // that section is shown.
    if (c.moduleOn(M::expenses))
        all.push_back(section("المصاريف", M::expenses,
                              {entry("سند مصروف", "vouchers.edit", "CashVoucherScreen",
                                     {{"receipt", "0"}, {"expense", "1"}}),
                               entry("دفتر اليومية", "journals.view", "JournalBookScreen")}));
    // The activity log is an entry of the reports section, but its right does not start with
    // "rpt.", so the loop below would not find it.
    bool anyReport = c.may("audit.view");
    // Once one right is found, the || stops calling the check for the remaining keys.
    for (const std::string& key : reportPermissionKeys()) anyReport = anyReport || c.may(key);
    if (anyReport) {
        MenuSection reports = reportsSection();
        // Changes the colour and leaves the module unset, so the section looks like the accounts
        // without depending on that module.
        reports.color = moduleColorText(M::accounting);
        all.push_back(std::move(reports));
    }
    // Comes before the kitchen section on purpose of the tab rule below: the kitchen display and
    // the department printers take their keys from the first section that shows them.
    if (c.moduleOn(M::restaurant))
        all.push_back(section("المطاعم", M::restaurant,
                              {entry("نقطة بيع المطاعم", "pos.use", "RestaurantOrderScreen"),
                               entry("إعدادات الطاولات", "restaurant.manage", "RestaurantTablesScreen"),
                               entry("شاشة المطبخ", "pos.use", "KitchenDisplayScreen"),
                               entry("طابعات الأقسام", "settings.edit", "KitchenPrintersScreen")}));
    if (c.moduleOn(M::installments))
        all.push_back(section("الأقساط", M::installments,
                              {entry("خطط الأقساط", "installments.view", "InstalmentPlansScreen"),
                               entry("الأقساط المستحقة", "installments.collect", "DueInstalmentsScreen")}));
    if (c.moduleOn(M::hr)) all.push_back(hrSection());
    if (c.moduleOn(M::kitchen)) all.push_back(kitchenEntries("المطبخ", M::kitchen));
    // Added last and without a condition, which puts it at the end of the menu.
    all.push_back(systemSection(c));

    // Rights are applied in one place for the entries of all sections, so a builder that adds an
    // entry has to give the proper right and nothing more. Entries are moved, not copied, and keep
    // their order.
    std::vector<MenuSection> out;
    for (MenuSection& s : all) {
        std::vector<MenuEntry> kept;
        for (MenuEntry& e : s.entries)
            // The employees import brings pay in as well: it needs the salary right beside its own.
            if (c.may(e.permission) && (e.screen.arg("data_kind") != "employees" || c.may("hr.salary"))) kept.push_back(std::move(e));
        // A heading without entries is not shown, for instance when the hotel module is on for a
        // user who holds none of its rights.
        if (kept.empty()) continue;
        s.entries = std::move(kept);
        out.push_back(std::move(s));
    }
    // One page, one tab: the same page under the same title in a later section opens the earlier one's tab.
    for (std::size_t a = 0; a < out.size(); ++a)
        for (MenuEntry& e : out[a].entries)
            for (std::size_t b = 0; b < a && e.sharedTabKey.empty(); ++b)
                for (const MenuEntry& earlier : out[b].entries)
                    if (earlier.title == e.title && earlier.screen == e.screen) {
                        // This runs after the filter, so the key comes from a section the user
                        // really has; done earlier, it could name a hidden one. menuTabKey returns
                        // the earlier entry's own shared key if it has one, so a third copy of a
                        // page still ends at the first. Entries within one section are not
                        // compared with each other.
                        e.sharedTabKey = menuTabKey(out[b], earlier);
                        // Leaves the innermost loop; the loop over the earlier sections then ends
                        // by itself, as the shared key is no longer empty. The earliest match
                        // therefore wins.
                        break;
                    }
    return out;
}

// Takes the menu by value so that its parts can be moved into the result. It expects the output of
// buildMainMenu and leaves the shared tab keys as they were set there. Copies of one page refer to
// the same screen, so the registry gives them the same answer.
std::vector<MenuSection> onlyBuildableEntries(std::vector<MenuSection> menu, const ScreenRegistry& registry) {
    std::vector<MenuSection> out;
    for (MenuSection& s : menu) {
        std::vector<MenuEntry> kept;
        for (MenuEntry& e : s.entries)
            if (registry.has(e.screen)) kept.push_back(std::move(e));
        // The same rule as in buildMainMenu, needed again because this pass can empty a section
        // that still had permitted entries.
        if (kept.empty()) continue;
        s.entries = std::move(kept);
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace tesvar
