// The VAT return of invoices V1, saved through the trading documents' own save: without the draft it is the
// table of the rest, and its output less input tax is the tax report's for the same quarter.

#include <gtest/gtest.h>

#include "reports/engine/generic_report.h"
#include "reports/general/general_reports.h"
#include "reports/tests/invoices_v1_fixture.h"
#include "reports/vat/vat_return.h"

namespace tesvar {
namespace {

TEST(VatReturnOfV1, TheDraftIsLeftOutAndTheNetIsTheTaxReports) {
    testing::InvoicesV1 v1;
    auto gateway = std::shared_ptr<DataGateway>(&v1.db(), [](DataGateway*) {});
    VatReturnService service(gateway, std::make_shared<LedgerSettings>());
    const VatReturn r = service.computeVatReturn("2025-01-01", "2025-03-31", "الربع الأول 2025");
    EXPECT_EQ(r.salesTotal, 25000);
    EXPECT_EQ(r.salesCount, 1);
    EXPECT_EQ(r.saleReturnCount, 1);
    EXPECT_EQ(r.outputTax(), 1500);
    EXPECT_EQ(r.purchasesTotal, 38000);
    EXPECT_EQ(r.purchasesCount, 1);
    EXPECT_EQ(r.inputTax(), 5130);
    const std::vector<VatRateRow> taxed{{"مبيعات", 15, 20000, 3000, 1},
                                        {"مرتجع مبيعات", 15, 10000, 1500, 1},
                                        {"مشتريات", 15, 38000, 5700, 1},
                                        {"مرتجع مشتريات", 15, 3800, 570, 1}};
    EXPECT_EQ(r.taxedRows, taxed);
    EXPECT_EQ(r.zeroRateRows, (std::vector<VatRateRow>{{"مبيعات", 0, 5000, 0, 1}}));

    ReportFilter filter;
    filter.from = "2025-01-01";
    filter.to = "2025-03-31";
    const ReportDefinition tax = taxReport();
    const ReportRows rows = tax.loader(v1.db(), filter);
    const auto totals = reportTotalsRow(tax, visibleReportColumns(tax, true), reportTotals(tax, visibleReportColumns(tax, true), rows));
    EXPECT_EQ(totals[5], "-36.30");
    EXPECT_EQ(formatHalalas(r.outputTax() - r.inputTax()), totals[5]);
    EXPECT_EQ(formatHalalas(r.salesTotal - r.saleReturnsTotal), totals[1]);
}

}  // namespace
}  // namespace tesvar
