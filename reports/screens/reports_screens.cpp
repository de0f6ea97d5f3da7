#include "reports/screens/reports_screens.h"

#include <QColor>

#include <algorithm>

#include "access/settings/settings_store.h"
#include "accounting/common/ledger_session.h"
#include "accounting/screens/accounting_screens.h"
#include "company/opening/company_session.h"
#include "inventory/catalogue/inventory_session.h"
#include "access/permissions/permission_check.h"
#include "printing/screens/print_preview_dialog.h"
#include "printing/screens/printing_screens.h"
#include "reports/engine/dataset_report.h"
#include "reports/screens/cash_flow_screen.h"
#include "reports/screens/company_files_screen.h"
#include "reports/screens/cost_centre_screens.h"
#include "reports/screens/fixed_assets_screen.h"
#include "reports/screens/vat_return_screen.h"
#include "reports/screens/data_exchange_screen.h"
#include "reports/screens/financial_statements_screen.h"
#include "reports/screens/generic_report_screen.h"
#include "reports/screens/invoices_report_screen.h"
#include "reports/screens/maintenance_tools_screen.h"
#include "reports/screens/stock_sales_report_screens.h"
#include "trade/screens/trade_screens.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/report_viewer.h"

namespace tesvar {

namespace {

// What the cash flow, cost-centre, VAT return and fixed-asset screens read from the session.
StatementScreenServices ledgerReportServices(CompanySession& session) {
    StatementScreenServices services;
    services.gateway = [&session] { return session.settingsStore().gateway(); };
    services.hasPermission = [&session](std::string_view key) { return hasPermission(session.user().get(), key); };
    services.scopes = [&session] {
        const auto user = session.user();
        return user ? user->scopes : DataScopes{};
    };
    services.printEnv = [&session] { return reportPrintEnvFor(session); };
    services.ledgerContext = [&session] { return ledgerContextFor(session); };
    return services;
}

}  // namespace

void registerReportsScreens(ScreenRegistry& registry, CompanySession& session) {
    // The report engine: every general report of the menu, and the sets other modules add.
    registerGenericReportScreen(registry, session);
    // The small period reports of a module: the menu entry names its set of report definitions ("reports"),
    // its title and colour; a report prints through the report frame.
    registry.add("DatasetReportViewer", [&session](const ScreenRef& ref) -> QWidget* {
        DatasetReports reports = datasetReportSet(ref.arg("reports"));
        std::vector<DatasetView> views = datasetViews(reports);
        ReportViewerServices services;
        services.prepareLoad = datasetLoadPreparer(std::move(reports), [&session] { return session.settingsStore().gateway(); });
        services.printReport = [&session](QWidget* context, const TabularReportPrintout& printout) {
            printTabularReport(context, printout, reportPrintEnvFor(session));
        };
        const QColor color(QString::fromStdString(ref.arg("color")));
        return new DatasetReportViewer(std::move(views), ref.arg("title"), color.isValid() ? color : QColor(0x1F, 0x3A, 0x5F),
                                       std::move(services));
    });
    // The invoices report and the profit analysis tabs.
    registerInvoicesAndProfitScreens(registry, session);
    // The final accounts and the trial balance.
    registerStatementScreens(registry, session);
    // The data exchange: "data_kind" presets the kind ("items", "customers", …); the screen re-tests
    // data.import and each run its kind's write right.
    registry.add("ExcelImportScreen", [&session](const ScreenRef& ref) -> QWidget* {
        DataExchangeServices services;
        services.gateway = session.settingsStore().gateway();
        services.context = inventoryContextFor(session);
        services.userId = signedInUserId(session);
        return new DataExchangeScreen(std::move(services), importKindFromName(ref.arg("data_kind")));
    }, [](const ScreenRef& ref) {
        // No preset, or one of the kinds the screen offers (the employees come with the HR screens).
        const std::string preset = ref.arg("data_kind");
        if (preset.empty()) return true;
        const auto kind = importKindFromName(preset);
        const auto& offered = DataExchangeState::offeredKinds();
        // A kind saved by another area is offered once that area has registered its saver.
        if (kind && hasImportKindSaver(*kind)) return true;
        return kind && std::find(offered.begin(), offered.end(), *kind) != offered.end();
    });
    // The cash flow, the cost-centre summary and detail, the VAT return and the fixed-asset register.
    registry.add("CashFlowScreen", [&session](const ScreenRef&) -> QWidget* {
        return new CashFlowScreen(ledgerReportServices(session));
    });
    registry.add("CostCentreSummaryScreen", [&session](const ScreenRef&) -> QWidget* {
        return new CostCentreSummaryScreen(ledgerReportServices(session));
    });
    registry.add("CostCentreDetailScreen", [&session](const ScreenRef&) -> QWidget* {
        return new CostCentreDetailScreen(ledgerReportServices(session));
    });
    registry.add("VatReturnScreen", [&session](const ScreenRef&) -> QWidget* {
        return new VatReturnScreen(ledgerReportServices(session));
    });
    registry.add("FixedAssetsScreen", [&session](const ScreenRef&) -> QWidget* {
        return new FixedAssetsScreen(ledgerReportServices(session), [&session] { return signedInUserId(session); });
    });
    // The company files: the list of this device's company databases, opening another one, and the year
    // close of a linked company database. The screen re-tests files.manage.
    registerCompanyFilesScreen(registry, session);
    // The data maintenance tools; each tool re-tests tools.maintenance.
    registerMaintenanceToolsScreen(registry, session);
    // The stock balances and alerts, the sales analysis and the top items; each re-tests its right.
    registerStockAndSalesReportScreens(registry, session);
    // The export buttons of the chart and of the customers and vendors lists write the exchange layout, so
    // what they export can be imported again.
    accountingScreenLinks().exportChart = [&session](QWidget* screen) {
        exportMasterDataSheet(screen, session.settingsStore().gateway(), ImportKind::accounts, ledgerContextFor(session));
    };
    tradeScreenLinks().exportPartners = [&session](QWidget* screen, const std::string& kind) {
        exportMasterDataSheet(screen, session.settingsStore().gateway(),
                              kind == "vendor" ? ImportKind::vendors : ImportKind::customers, ledgerContextFor(session));
    };
}

}  // namespace tesvar
