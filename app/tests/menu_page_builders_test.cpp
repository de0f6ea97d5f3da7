// The pages the main menu's entries open, as one table: title, permission, screen and preset arguments for
// the system, HR, instalment, restaurant, kitchen and report entries, with "استيراد المنتجات" beside the other
// two imports. Equal titles open equal pages, the section filter drops what a user may not open and the
// sections that leaves empty, and the entries whose screen is not built yet stay hidden (listed here).
#include <gtest/gtest.h>

#include <iostream>
#include <map>

#include "app/screens/registered_screens.h"
#include "app/shell/main_menu.h"
#include "app/state/app_state.h"
#include "app/tests/company_fixture.h"
#include "app/tests/shell_test_support.h"
#include "ui/shell/screen_registry.h"
#include "ui/testing/qt_application.h"

namespace tesvar {
namespace {

using namespace shelltest;
using Args = std::vector<std::pair<std::string, std::string>>;

struct PageRow {
    const char* title;
    const char* permission;
    const char* screen;
    Args args;
};

const std::vector<PageRow>& pageRows() {
    static const std::vector<PageRow> rows = {
        {"نسخ احتياطي", "backup.manage", "BackupScreen", {}},
        {"تضارب المزامنة", "tools.maintenance", "SyncConflictsScreen", {}},
        {"المزامنة", "tools.maintenance", "SyncStatusScreen", {}},
        {"شروط الدفع والحسم", "settings.edit", "PaymentTermsScreen", {}},
        {"مصمّم قوالب الطباعة", "settings.edit", "PrintTemplatesScreen", {}},
        {"فحص سلامة البيانات", "tools.maintenance", "IntegrityCheckScreen", {}},
        {"أدوات الصيانة", "tools.maintenance", "MaintenanceToolsScreen", {}},
        {"أرقام المستندات", "settings.edit", "NumberingSettingsScreen", {}},
        {"استيراد من Excel", "data.import", "ExcelImportScreen", {}},
        {"استيراد المنتجات", "data.import", "ExcelImportScreen", {{"data_kind", "items"}}},
        {"قائمة الملفات", "files.manage", "CompanyFilesScreen", {}},
        {"الرفع المالي لوزارة السياحة", "ntmp.manage", "NtmpSetupScreen", {}},
        {"معدلات الضرائب", "zatca.manage", "TaxRatesScreen", {}},
        {"طرق الدفع والحسابات", "settings.edit", "PaymentMethodsScreen", {}},
        {"الفروع", "settings.edit", "BranchesScreen", {}},
        {"المستخدمون والصلاحيات", "users.manage", "UsersRolesScreen", {}},
        {"واتساب", "messaging.whatsapp", "WhatsAppSettingsScreen", {}},
        {"إعدادات الشركة", "settings.edit", "SettingsScreen", {}},
        {"طابعات الأقسام", "settings.edit", "KitchenPrintersScreen", {}},
        {"شاشة المطبخ", "pos.use", "KitchenDisplayScreen", {}},
        {"استيراد الموظفين", "hr.employees", "ExcelImportScreen", {{"data_kind", "employees"}}},
        {"الجهات الحكومية", "hr.employees", "GovReconciliationScreen", {}},
        {"تقارير الموارد البشرية", "hr.view", "HrReportsScreen", {}},
        {"الأداء والمهام", "hr.view", "PerformanceScreen", {{"tab", "0"}}},
        {"نهاية الخدمة والمخالصات", "hr.settlement", "SettlementsScreen", {}},
        {"مسيرات الرواتب", "hr.payroll", "PayrollScreen", {}},
        {"الإجازات والسلف", "hr.leaves", "LeavesLoansScreen", {}},
        {"أجهزة البصمة", "hr.devices", "AttendanceDevicesScreen", {}},
        {"الحضور والانصراف", "hr.attendance", "AttendanceScreen", {}},
        {"الدوام", "hr.attendance", "ShiftsScreen", {}},
        {"التنبيهات والامتثال", "hr.view", "HrComplianceScreen", {}},
        {"وثائق المنشأة", "hr.view", "EstablishmentDocumentsScreen", {}},
        {"الهيكل التنظيمي", "hr.view", "HrSettingsScreen", {}},
        {"الموظفون", "hr.view", "EmployeesScreen", {}},
        {"الأقساط المستحقة", "installments.collect", "DueInstalmentsScreen", {}},
        {"خطط الأقساط", "installments.view", "InstalmentPlansScreen", {}},
        {"إعدادات الطاولات", "restaurant.manage", "RestaurantTablesScreen", {}},
        {"نقطة بيع المطاعم", "pos.use", "RestaurantOrderScreen", {}},
        {"تقرير المخزون", "rpt.stock", "StockBalanceReportScreen", {}},
        {"جرد المستودع", "rpt.stock_count", "StockBalanceReportScreen", {}},
        {"المواد تحت الحد", "rpt.below_min", "StockAlertsScreen", {}},
        {"أعلى المواد مبيعاً", "rpt.top_items", "TopItemsReportScreen", {}},
        {"تحليل الربحية", "rpt.profitability", "ProfitabilityAnalysisScreen", {}},
        {"حساب المتاجرة", "rpt.trading", "FinancialStatementsScreen",
         {{"statements", "trading"}, {"title", "حساب المتاجرة"}, {"flag", "0"}}},
        {"تقرير الربح / الخسارة", "rpt.profit_loss", "ProfitLossReportScreen", {}},
    };
    return rows;
}

// Every entry of the menu under a title, in menu order.
std::vector<const MenuEntry*> entriesTitled(const std::vector<MenuSection>& menu, const std::string& title) {
    std::vector<const MenuEntry*> out;
    for (const auto& s : menu)
        for (const auto& e : s.entries)
            if (e.title == title) out.push_back(&e);
    return out;
}

TEST(MenuPageBuilders, EachTitleOpensItsScreenUnderItsPermission) {
    const auto menu = buildMainMenu(contextFor(adminUser()));
    for (const PageRow& row : pageRows()) {
        const auto found = entriesTitled(menu, row.title);
        ASSERT_FALSE(found.empty()) << row.title;
        // "الموظفون" of the hotel (or the buildings) is the staff board, a page of its own under the same word;
        // the HR entry is the one of this table.
        const MenuEntry* e = found.back();
        EXPECT_EQ(e->permission, row.permission) << row.title;
        EXPECT_EQ(e->screen, (ScreenRef{row.screen, row.args})) << row.title;
    }
}

TEST(MenuPageBuilders, EqualTitlesOpenEqualPages) {
    const auto menu = buildMainMenu(contextFor(adminUser()));
    std::size_t twins = 0;
    for (const PageRow& row : pageRows()) {
        if (std::string(row.title) == "الموظفون") continue;
        const auto found = entriesTitled(menu, row.title);
        for (const MenuEntry* e : found) EXPECT_EQ(e->screen, found.front()->screen) << row.title;
        if (found.size() > 1) {
            ++twins;
            // The later one opens the earlier one's tab.
            EXPECT_FALSE(found.back()->sharedTabKey.empty()) << row.title;
        }
    }
    EXPECT_GE(twins, 2u);  // the kitchen display and the section printers, in the restaurant and the kitchen
}

TEST(MenuPageBuilders, TheFilterDropsWhatTheUserMayNotOpenAndEmptySections) {
    const struct {
        std::initializer_list<const char*> rights;
        const char* section;
        std::vector<std::string> entries;  // empty: no such section
    } cases[] = {
        {{"hr.view", "hr.leaves", "hr.attendance"},
         "الموارد البشرية",
         {"الموظفون", "الهيكل التنظيمي", "وثائق المنشأة", "التنبيهات والامتثال", "الدوام", "الحضور والانصراف",
          "الإجازات والسلف", "الأداء والمهام", "تقارير الموارد البشرية"}},
        {{"installments.view"}, "الأقساط", {"خطط الأقساط"}},
        {{"rpt.stock_count", "rpt.below_min"}, "المستودعات", {"جرد المستودع", "المواد تحت الحد"}},
        {{"rpt.stock"}, "المستودعات", {}},
        {{"data.import"}, "النظام", {"استيراد من Excel"}},
        {{"pos.use"}, "الأقساط", {}},
    };
    for (const auto& c : cases) {
        const auto menu = buildMainMenu(contextFor(userWith(c.rights)));
        const MenuSection* found = nullptr;
        for (const auto& s : menu)
            if (s.title == c.section) found = &s;
        if (c.entries.empty()) {
            EXPECT_EQ(found, nullptr) << c.section;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.section;
        std::vector<std::string> titles;
        for (const auto& e : found->entries) titles.push_back(e.title);
        EXPECT_EQ(titles, c.entries) << c.section;
    }
    // No payroll right: the HR section without "مسيرات الرواتب".
    for (const auto& s : buildMainMenu(contextFor(userWith({"hr.view"}))))
        for (const auto& e : s.entries) EXPECT_NE(e.title, "مسيرات الرواتب");
}

// In the program: the entries of the table whose screen is not built yet stay out of the menu.
TEST(MenuPageBuilders, EntriesOfScreensNotBuiltYetStayHidden) {
    qtApplication();
    testing::NewCompany company;
    AppState state;
    company.open(state);
    registerScreens(state);
    const auto all = buildMainMenu(contextFor(adminUser()));
    const auto shown = onlyBuildableEntries(all, screenRegistry());
    std::vector<std::string> hidden;
    for (const PageRow& row : pageRows()) {
        const ScreenRef ref{row.screen, row.args};
        const bool built = screenRegistry().has(ref);
        bool offered = false;
        for (const auto& s : shown)
            for (const auto& e : s.entries) offered = offered || (e.title == row.title && e.screen == ref);
        EXPECT_EQ(offered, built) << row.title;
        if (!built) hidden.push_back(std::string(row.title) + " -> " + row.screen);
    }
    for (const auto& h : hidden) std::cout << "hidden until its screen is built: " << h << "\n";
    // The four stock and sales reports are built.
    for (const char* screen : {"StockBalanceReportScreen", "StockAlertsScreen", "TopItemsReportScreen", "ProfitabilityAnalysisScreen"})
        EXPECT_TRUE(screenRegistry().has(ScreenRef{screen, {}})) << screen;
}

}  // namespace
}  // namespace tesvar
