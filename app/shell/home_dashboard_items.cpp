/*
 * Keeps two fixed tables, the shortcuts of the sales dashboard and the actions of the operations
 * dashboard, and copies out the rows a user may have. The settings decide which modules are on and
 * the permission check decides the rights; quickShortcutsFor and dashboardActionsFor put both
 * questions to canUseModuleFeature row by row and keep the table order. The small text helpers for
 * the key chip, the greeting and the user name work from their arguments alone, so nothing here
 * depends on an earlier call.
 */
#include "app/shell/home_dashboard_items.h"

#include "core/state/shortcuts.h"

namespace tesvar {

// A setting that was never stored is passed on as an empty text beside defaultKeys, so the choice
// between the two is left to shortcutDisplayText. The view points into the settings map and is
// used within this call.
std::string QuickShortcut::keysText(const SettingsMap& settings) const {
    if (settingKey.empty()) return {};
    const auto it = settings.find(settingKey);
    return shortcutDisplayText(it == settings.end() ? std::string_view() : std::string_view(it->second), defaultKeys);
}

const std::vector<QuickShortcut>& quickShortcutCatalogue() {
    using M = AppModule;
    // The last row must stay last, because quickShortcutsFor treats it apart by position; new rows
    // go before it. Tab keys such as "العيادات/الاستقبال" have the section/title form of
    // menuTabKey, which lets openHomeTab find the tab the menu opened for the same page.
    static const std::vector<QuickShortcut> entries = {
        {"", "", "user-check", "العيادات/الاستقبال", "الاستقبال", M::clinic, "ClinicReceptionScreen", {}, "clinic.reception"},
        {"", "", "calendar-event", "العيادات/المواعيد", "المواعيد", M::clinic, "AppointmentsScreen", {}, "clinic.appointments"},
        {"", "", "stethoscope", "العيادات/شاشة الطبيب", "شاشة الطبيب", M::clinic, "DoctorScreen", {}, "clinic.doctor"},
        {"", "", "folder-heart", "العيادات/ملفات المرضى", "ملفات المرضى", M::clinic, "PatientFilesScreen", {},
         "clinic.patients.view"},
        {"", "", "tools-kitchen-2", "المطاعم/نقطة بيع المطاعم", "نقطة بيع المطاعم", M::restaurant, "RestaurantOrderScreen", {},
         "pos.use"},
        {"key.pos", "ctrl+1", "cash-register", "sc-pos", "فاتورة نقاط بيع", M::sales, "PosScreen", {}, "pos.use"},
        {"key.sale", "ctrl+2", "file-invoice", "sc-sale", "فاتورة مبيعات", M::sales, "DocumentEditorScreen", {{"kind", "sale"}},
         "inv.sale.edit"},
        {"key.purchase", "ctrl+3", "shopping-cart", "sc-purchase", "فاتورة مشتريات", M::purchase, "DocumentEditorScreen",
         {{"kind", "purchase"}}, "inv.purchase.edit"},
        {"", "", "book", "sc-ledger", "كشف حساب", M::accounting, "AccountStatementScreen", {}, "rpt.ledger"},
        {"key.receipt", "ctrl+4", "cash", "sc-receipt", "سند قبض", M::accounting, "CashVoucherScreen", {{"receipt", "1"}},
         "vouchers.edit"},
        {"key.payment", "ctrl+5", "cash-banknote", "sc-payment", "سند صرف", M::accounting, "CashVoucherScreen",
         {{"receipt", "0"}}, "vouchers.edit"},
        {"key.journal", "ctrl+6", "notebook", "sc-journal", "قيد محاسبي", M::accounting, "JournalEntryScreen", {{"kind", "manual"}},
         "journals.edit"},
        {"key.recent", "ctrl+7", "list-details", "sc-recent", "الفواتير الأخيرة", M::sales, "DocumentsList", {{"kind", "sale"}},
         "inv.sale.view"},
        {"", "", "receipt-tax", "التقارير/إقرار الزكاة والدخل", "إقرار الزكاة والدخل", M::accounting, "VatReturnScreen", {},
         "rpt.zakat"},
    };
    return entries;
}

std::vector<QuickShortcut> quickShortcutsFor(const SettingsMap& settings, const PermissionCheck& may) {
    const auto& all = quickShortcutCatalogue();
    std::vector<QuickShortcut> out;
    // Written as i + 1 < size so that an empty table would not wrap the unsigned size below zero.
    // With fourteen rows i runs from 0 to 12.
    for (std::size_t i = 0; i + 1 < all.size(); ++i)
        if (canUseModuleFeature(settings, may, all[i].module, all[i].permission)) out.push_back(all[i]);
    // The check may be unset, so it is tested before it is called; without one this row is left
    // out. The row's module is not consulted here.
    if (may && may(all.back().permission)) out.push_back(all.back());
    return out;
}

const std::vector<DashboardAction>& dashboardActionCatalogue() {
    using M = AppModule;
    // A row fills either the page fields or the dialog, and the other stays empty. The first two
    // rows open the same reservation dialog, told apart by the walk_in argument.
    static const std::vector<DashboardAction> actions = {
        {"حجز جديد", "calendar-event", M::hotel, "hotel.reserve", "", "", "", "reservation", {}},
        {"حضور مباشر", "user-plus", M::hotel, "hotel.reserve", "", "", "", "reservation", {{"walk_in", "1"}}},
        {"حجز جماعي", "users-group", M::hotel, "hotel.reserve", "", "", "", "group_booking", {}},
        {"لوحة الغرف", "layout-grid", M::hotel, "hotel.view", "الفندق", "لوحة الغرف", "RoomRackScreen", "", {}},
        {"مكتب الاستقبال", "headset", M::hotel, "hotel.view", "الفندق", "مكتب الاستقبال", "FrontDeskScreen", "", {}},
        {"التدبير والمهام", "bucket", M::hotel, "hotel.housekeeping", "الفندق", "التدبير الفندقي", "HousekeepingBoard", "", {}},
        {"طلب خدمة", "bell-ringing", M::hotel, "hotel.housekeeping", "", "", "", "service_request", {}},
        {"الموظفون", "id-badge-2", M::hotel, "hotel.housekeeping", "الفندق", "الموظفون", "HotelStaffScreen", "", {}},
        {"نهاية اليوم", "moon-stars", M::hotel, "hotel.night_audit", "الفندق", "نهاية اليوم", "NightAuditScreen", "", {}},
        {"لوحة الوحدات", "building", M::property, "property.view", "الأبنية", "لوحة الوحدات", "UnitsBoardScreen", "", {}},
        {"عقد إيجار", "file-text", M::property, "property.leases", "", "", "", "new_lease", {}},
        {"التحصيل", "coins", M::property, "property.collect", "الأبنية", "التحصيل", "RentCollectionScreen", "", {}},
        {"طلب صيانة", "tool", M::property, "property.maintenance", "", "", "", "maintenance_request", {}},
    };
    return actions;
}

std::vector<DashboardAction> dashboardActionsFor(const SettingsMap& settings, const PermissionCheck& may) {
    std::vector<DashboardAction> out;
    for (const DashboardAction& a : dashboardActionCatalogue())
        if (canUseModuleFeature(settings, may, a.module, a.permission)) out.push_back(a);
    return out;
}

// Expects a 24-hour value: 13 gives the evening text, while 1 gives the morning one.
std::string dashboardGreeting(int hour) { return hour >= 12 ? "مساء الخير" : "صباح الخير"; }

std::string dashboardUserName(const std::string& fullName, const std::string& userName) {
    return fullName.empty() ? userName : fullName;
}

}  // namespace tesvar
