/*
 * Turns a screen name or a whole menu entry into the name of an icon, by looking it up in constant
 * tables. A menu entry is first judged by its arguments, since one screen can serve several
 * purposes: the document screens by their kind, the cash voucher by its receipt flag. Whatever
 * that step leaves undecided goes to the plain lookup by screen name, which ends in a general
 * fallback, so a caller gets a non-empty name for every input. The tables are fixed at compile
 * time and the functions keep no state, so calls may come in any order.
 */
#include "app/shell/menu_icons.h"

#include <map>

#include "app/shell/main_menu.h"

namespace tesvar {
namespace {

// One row of either table below. The views point at string literals, which live as long as the
// program, so the rows own nothing; a row built from a temporary string would be left dangling.
struct ScreenIcon {
    // The lookup key, compared exactly and with case. In the table of document kinds it holds the
    // kind, such as "sale_order", not a screen name.
    std::string_view screen;
    std::string_view icon;
};

// Rows are nearly alphabetical but not strictly: "ItemsScreen" stands before "ItemsListScreen".
// The lookup scans from the top and does not rely on the order; a binary search would need the
// rows sorted first. If a key were entered twice, the upper row would win.
constexpr ScreenIcon kScreenIcons[] = {
    {"AccountStatementScreen", "file-description"},
    {"AddonsScreen", "puzzle"},
    {"AgeingReportScreen", "hourglass"},
    {"AppointmentsScreen", "calendar-event"},
    {"AttendanceDevicesScreen", "fingerprint"},
    {"AttendanceScreen", "clock-check"},
    {"BackupScreen", "database-export"},
    {"BillsOfMaterialsScreen", "list-tree"},
    {"BnplPaymentsScreen", "credit-card-pay"},
    {"BnplSettingsScreen", "settings-2"},
    {"BranchesScreen", "building-store"},
    {"BuildingsSetupScreen", "building"},
    {"CampaignsHubScreen", "speakerphone"},
    {"CashFlowScreen", "chart-line"},
    {"CashVoucherScreen", "cash"},
    {"ChartOfAccountsScreen", "sitemap"},
    {"ClinicReceptionScreen", "stethoscope"},
    {"ClinicSetupScreen", "settings-2"},
    {"CompanyFilesScreen", "files"},
    {"CostCentreDetailScreen", "chart-dots"},
    {"CostCentreSummaryScreen", "chart-pie"},
    {"CostCentresScreen", "target"},
    {"CreditInvoicesScreen", "file-dollar"},
    {"CrmDashboardScreen", "layout-dashboard"},
    {"CrmSetupScreen", "settings-2"},
    {"CurrenciesScreen", "coins"},
    {"CustomerCareScreen", "headset"},
    {"DatasetReportViewer", "report-analytics"},
    {"DoctorScreen", "stethoscope"},
    {"DocumentEditorScreen", "file-invoice"},
    {"DocumentsList", "list-details"},
    {"DueInstalmentsScreen", "calendar-due"},
    {"EinvoiceQueueScreen", "file-certificate"},
    {"EmployeesScreen", "id-badge-2"},
    {"EstablishmentDocumentsScreen", "certificate"},
    {"ExcelImportScreen", "file-import"},
    {"FinancialStatementsScreen", "scale"},
    {"FixedAssetsScreen", "building-factory-2"},
    {"FollowUpTasksScreen", "checklist"},
    {"FrontDeskScreen", "bell-ringing"},
    {"GenericReportScreen", "report-analytics"},
    {"GovLinkSettingsScreen", "plug-connected"},
    {"GovReconciliationScreen", "arrows-diff"},
    {"GovReportingQueueScreen", "send"},
    {"GroupedVoucherScreen", "stack-2"},
    {"HospitalScreen", "building-hospital"},
    {"HotelSetupScreen", "settings-2"},
    {"HotelStaffScreen", "users-group"},
    {"HousekeepingBoard", "bucket"},
    {"HrComplianceScreen", "shield-check"},
    {"HrReportsScreen", "report"},
    {"HrSettingsScreen", "settings-2"},
    {"InstalmentPlansScreen", "calendar-dollar"},
    {"InsuranceClaimsScreen", "file-check"},
    {"InsuranceSetupScreen", "umbrella"},
    {"IntegrityCheckScreen", "shield-search"},
    {"InvoicesReportScreen", "receipt"},
    {"ItemMovementScreen", "arrows-left-right"},
    {"ItemsScreen", "package"},
    {"ItemsListScreen", "package"},
    {"JournalBookScreen", "book"},
    {"JournalEntryScreen", "notebook"},
    {"KitchenDisplayScreen", "device-desktop"},
    {"KitchenPrintersScreen", "printer"},
    {"LabelPrintScreen", "tag"},
    {"LaboratoryScreen", "microscope"},
    {"LeadsPipelineScreen", "filter"},
    {"LeasesScreen", "file-text"},
    {"LeavesLoansScreen", "beach"},
    {"MaintenanceToolsScreen", "tool"},
    {"NightAuditScreen", "moon-stars"},
    {"NtmpSetupScreen", "settings-2"},
    {"NtmpUploadScreen", "cloud-upload"},
    {"NumberingSettingsScreen", "numbers"},
    {"OwnersAssociationScreen", "users"},
    {"PartnersScreen", "address-book"},
    {"PatientFilesScreen", "folder-heart"},
    {"PaymentMethodsScreen", "credit-card"},
    {"PaymentTermsScreen", "calendar-time"},
    {"PayrollScreen", "report-money"},
    {"PerformanceScreen", "chart-arrows-vertical"},
    {"PharmacyScreen", "pill"},
    {"PhysioScreen", "stretching"},
    {"PilgrimJourneyScreen", "route"},
    {"PilgrimsScreen", "users"},
    {"PortalRequestsScreen", "world-www"},
    {"PosScreen", "cash-register"},
    {"PosShortcutsEditorScreen", "keyboard"},
    {"PrintTemplatesScreen", "template"},
    {"ProductionOrdersScreen", "building-factory"},
    {"ProfitLossReportScreen", "trending-up"},
    {"ProfitabilityAnalysisScreen", "chart-histogram"},
    {"PropertyMaintenanceScreen", "tool"},
    {"QuotesOrdersRegisterScreen", "clipboard-list"},
    {"RadiologyScreen", "radioactive"},
    {"RentCollectionScreen", "home-dollar"},
    {"RestaurantOrderScreen", "tools-kitchen-2"},
    {"RestaurantTablesScreen", "armchair"},
    {"RoomRackScreen", "bed"},
    {"SettingsScreen", "settings"},
    {"SettlementsScreen", "receipt-refund"},
    {"ShiftsScreen", "clock-hour-4"},
    {"StockAlertsScreen", "alert-triangle"},
    {"StockBalanceReportScreen", "building-warehouse"},
    {"StockNotesRegisterScreen", "truck-delivery"},
    {"StockTakesScreen", "clipboard-check"},
    {"SyncConflictsScreen", "git-merge"},
    {"SyncStatusScreen", "refresh-dot"},
    {"TaxRatesScreen", "percentage"},
    {"TopItemsReportScreen", "trophy"},
    {"TourismReportsScreen", "map-2"},
    {"TrialBalanceScreen", "scale"},
    {"UmrahBookingsScreen", "ticket"},
    {"UmrahReportsScreen", "report"},
    {"UmrahServiceRequestsScreen", "clipboard-text"},
    {"UmrahSetupScreen", "settings-2"},
    {"UmrahVisasScreen", "e-passport"},
    {"UmrahWorkListScreen", "list-check"},
    {"UnitsBoardScreen", "layout-grid"},
    {"UnitsScreen", "ruler-2"},
    {"UsersRolesScreen", "user-shield"},
    {"VatReturnScreen", "receipt-tax"},
    {"WaitingRoomDisplay", "armchair-2"},
    {"WarehousesScreen", "building-warehouse"},
    {"WarrantyPoliciesScreen", "shield"},
    {"WebLeadsScreen", "world"},
    {"WhatsAppSettingsScreen", "brand-whatsapp"},
};

// The documents share one editor and one list; their kinds tell them apart.
constexpr ScreenIcon kDocumentKindIcons[] = {
    {"sale", "receipt"},           {"purchase", "shopping-cart"},   {"sale_return", "receipt-refund"},
    {"purchase_return", "truck-return"}, {"transfer", "transfer"},  {"stock_in", "package-import"},
    {"stock_out", "package-export"},     {"quote", "file-text"}, {"sale_order", "clipboard-list"},
    {"purchase_order", "clipboard-list"},
};

}  // namespace

// Returns a copy of the icon name, so the caller owns the result.
std::string screenIconName(std::string_view screen) {
    for (const ScreenIcon& s : kScreenIcons)
        if (s.screen == screen) return std::string(s.icon);
    // An unlisted or empty screen name ends here. "LeasesScreen" has the same icon in its row, so
    // this result alone does not tell a caller that the screen is unknown.
    return "file-text";
}

// The entry's own icon field is not read; the result rests only on the screen name and its
// arguments.
std::string menuEntryIconName(const MenuEntry& entry) {
    // With kind "sale_return" the editor gives "receipt-refund" while the list gives
    // "list-details", so lists look alike whatever they hold.
    if (entry.screen.screen == "DocumentEditorScreen" || entry.screen.screen == "DocumentsList") {
        for (const auto& [key, value] : entry.screen.args) {
            if (key != "kind") continue;
            // A kind without a row returns nothing here, and the lookup by screen name decides:
            // the editor then gets "file-invoice", the list "list-details".
            for (const ScreenIcon& k : kDocumentKindIcons)
                if (k.screen == value) return entry.screen.screen == "DocumentsList" ? "list-details" : std::string(k.icon);
        }
    }
    // The first "receipt" argument decides: exactly "1" gives "cash-banknote", while any other
    // value, "true" included, gives "cash". Without that argument the screen's own row applies,
    // which is "cash" too.
    if (entry.screen.screen == "CashVoucherScreen") {
        for (const auto& [key, value] : entry.screen.args)
            if (key == "receipt") return value == "1" ? "cash-banknote" : "cash";
    }
    // Reached by all other screens, and by the special ones above when their arguments settled
    // nothing.
    return screenIconName(entry.screen.screen);
}

}  // namespace tesvar
