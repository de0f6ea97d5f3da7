#include "hr/screens/hr_screens.h"

#include "access/auth/session_view.h"
#include "hr/common/hr_session.h"
#include "hr/screens/attendance_devices_screen.h"
#include "hr/screens/attendance_screen.h"
#include "hr/screens/compliance_screens.h"
#include "hr/screens/employees_screen.h"
#include "hr/screens/shifts_screen.h"
#include "hr/screens/performance_screen.h"
#include "hr/screens/leaves_loans_screen.h"
#include "hr/screens/payroll_screen.h"
#include "hr/screens/settlements_screen.h"
#include "hr/screens/hr_reports_screen.h"
#include "access/permissions/permission_check.h"
#include "printing/screens/print_preview_dialog.h"
#include "printing/screens/printing_screens.h"
#include "hr/organisation/employee_exchange.h"
#include "hr/screens/hr_accounts_setup_dialog.h"
#include "reports/exchange/import_kind_savers.h"
#include "hr/screens/hr_settings_screen.h"
#include "access/settings/settings_store.h"
#include "ui/shell/screen_registry.h"

namespace tesvar {

void registerHrScreens(ScreenRegistry& registry, SessionView& session) {
    // «الموظفون», offered to holders of hr.view; its buttons and every save and delete test their rights again.
    registry.add("EmployeesScreen", [&session](const ScreenRef&) -> QWidget* {
        return new EmployeesScreen(hrContextFor(session));
    });
    // «الدوام», offered to holders of hr.attendance; every save and delete tests the right again.
    registry.add("ShiftsScreen", [&session](const ScreenRef&) -> QWidget* {
        return new ShiftsScreen(hrContextFor(session));
    });
    // «الأداء والمهام», offered to holders of hr.view; its `tab` argument picks the tab it opens on.
    registry.add("PerformanceScreen", [&session](const ScreenRef& ref) -> QWidget* {
        const std::string tab = ref.arg("tab");
        return new PerformanceScreen(hrContextFor(session), tab == "1" ? 1 : tab == "2" ? 2 : 0);
    });
    // The employees list's set-up prompt and button open the HR accounts set-up; the keys it stores are merged
    // into the session's settings at once, so every screen reads the new accounts.
    setHrAccountsSetupDialog([&session](QWidget* context, const HrContext& hr) {
        return showHrAccountsSetupDialog(context, hr, [&session](const std::map<std::string, std::string>& keys) {
            SettingsStore& store = session.settingsStore();
            store.updateMap([&keys](SettingsMap& map) {
                for (const auto& [key, code] : keys) map.insert_or_assign(key, code);
            });
            store.notifyListeners();
        });
    });
    // The employees kind of the Excel exchange («استيراد الموظفين»): rows saved and exported by HR, which
    // re-tests the HR module, hr.employees and hr.salary at every run.
    setImportKindSaver(ImportKind::employees,
                       {.refusal = [&session] { return employeesImportRefusal(hrContextFor(session)); },
                        .rowSaver = [&session] { return employeesRowSaver(hrContextFor(session)); },
                        .keyColumn = 2,
                        .labelColumn = 2,
                        .exportRows = [&session] { return employeesExportRows(hrContextFor(session)); }});
    // «الهيكل التنظيمي», offered to holders of hr.view; editing needs hr.settings, tested again by every save.
    registry.add("HrSettingsScreen", [&session](const ScreenRef&) -> QWidget* {
        return new HrSettingsScreen(hrContextFor(session));
    });
    // «الإجازات والسلف», offered to holders of hr.leaves; loans and adjustments are read only with hr.salary, and
    // their saves and deletes test hr.leaves and hr.salary again.
    registry.add("LeavesLoansScreen", [&session](const ScreenRef&) -> QWidget* {
        return new LeavesLoansScreen(hrContextFor(session));
    });
    // «مسيرات الرواتب», offered to holders of hr.payroll; without hr.salary it shows only its notice, and every
    // run action tests hr.payroll or hr.payroll_post again in the payroll service.
    registry.add("PayrollScreen", [&session](const ScreenRef&) -> QWidget* {
        return new PayrollScreen(hrContextFor(session));
    });
    // «نهاية الخدمة والمخالصات», offered to holders of hr.settlement; without hr.salary it shows only its notice.
    // Every settlement and provision write tests hr.settlement, and posting, paying and undoing hr.payroll_post,
    // again in the services. «إعداد الحسابات» opens the HR accounts set-up and merges its keys as the list does.
    registry.add("SettlementsScreen", [&session](const ScreenRef& ref) -> QWidget* {
        SettlementAccountsSetup setup = [&session](QWidget* context, const HrContext& hr) {
            return showHrAccountsSetupDialog(context, hr, [&session](const std::map<std::string, std::string>& keys) {
                SettingsStore& store = session.settingsStore();
                store.updateMap([&keys](SettingsMap& map) {
                    for (const auto& [key, code] : keys) map.insert_or_assign(key, code);
                });
                store.notifyListeners();
            });
        };
        return new SettlementsScreen(hrContextFor(session), std::move(setup), ref.arg("tab") == "1" ? 1 : 0);
    });
    // «أجهزة البصمة», offered to holders of hr.devices; every save, delete, pull and clock setting tests it again.
    registry.add("AttendanceDevicesScreen", [&session](const ScreenRef&) -> QWidget* {
        return new AttendanceDevicesScreen(hrContextFor(session));
    });
    // «الحضور والانصراف», offered to holders of hr.attendance; every correction tests its right again.
    registry.add("AttendanceScreen", [&session](const ScreenRef&) -> QWidget* {
        return new AttendanceScreen(hrContextFor(session));
    });
    // «وثائق المنشأة» and «التنبيهات والامتثال» (also opened by the daily HR notice), offered to holders of
    // hr.view; «الجهات الحكومية», offered to holders of hr.employees. Every write tests hr.employees again.
    registry.add("EstablishmentDocumentsScreen", [&session](const ScreenRef&) -> QWidget* {
        return new EstablishmentDocumentsScreen(hrContextFor(session));
    });
    registry.add("HrComplianceScreen", [&session](const ScreenRef&) -> QWidget* {
        return new HrComplianceScreen(hrContextFor(session));
    });
    registry.add("GovReconciliationScreen", [&session](const ScreenRef&) -> QWidget* {
        return new GovReconciliationScreen(hrContextFor(session));
    });
    // «تقارير الموارد البشرية», offered to holders of hr.view: the groups the user's rights allow, decided when it
    // opens; every loader of pay, loan or settlement figures tests hr.salary again.
    registry.add("HrReportsScreen", [&session](const ScreenRef&) -> QWidget* {
        const HrContext context = hrContextFor(session);
        GenericReportServices services;
        services.gateway = [&session] { return session.settingsStore().gateway(); };
        services.hasPermission = [&session](std::string_view key) { return hasPermission(session.user().get(), key); };
        services.scopes = [&session] {
            const auto user = session.user();
            return user ? user->scopes : DataScopes{};
        };
        services.print = [&session](QWidget* page, const PrintableReport& report) {
            printReport(page, report, reportPrintEnvFor(session));
        };
        return new HrReportsScreen(HrReportAccess{.hasPermission = context.hasPermission, .clock = context.clock},
                                   std::move(services));
    });
}

}  // namespace tesvar
