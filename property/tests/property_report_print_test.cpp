// One property report printed through the report frame and read back from the PDF: the owners' summary
// with its title and an owner's remaining figure.

#include <gtest/gtest.h>

#include <QWidget>

#include "core/testing/temp_folder.h"
#include "printing/screens/print_preview_dialog.h"
#include "printing/tests/pdf_reader.h"
#include "property/charges/property_charges.h"
#include "property/leases/lease_service.h"
#include "property/reports/property_reports.h"
#include "property/testing/property_fixture.h"
#include "reports/engine/generic_report.h"

namespace tesvar {
namespace {

// Follows one owner's figures from the seeded company file to printed text: the definition's
// loader fills a GenericReportState, the state makes the print request, and the preview's PDF is
// read back. A fault in loading, formatting or drawing would therefore show up in one of the text
// checks at the end.
TEST(PropertyReportPrint, TheOwnersSummaryReadsBackFromItsPdf) {
    testing::PropertyFixture property;
    property.addWarehouse();
    const std::int64_t building = property.addBuilding("برج النخيل", "B001");
    const std::int64_t unit = property.addUnit(building, "201");
    PropertyChargesService charges(property.context());
    const std::int64_t owner = charges.saveOwner({.name = "عبدالله الشمري", .mgmtFeeRate = 5});
    property.addShare(unit, owner, 100);
    const std::int64_t lease = property.addLease({.unitId = unit, .tenantId = property.addTenant("سالم"), .startDate = "2025-01-01",
                                                  .endDate = "2025-12-31", .annualRent = 12000});
    // The printed 1,900.00 starts here: 2000 is collected for a unit this owner holds in full, the
    // 5% management fee takes 100, and nothing has been paid out to the owner.
    LeaseService(property.context()).collectRent(lease, "cash", "", 2000);

    const ReportDefinitionPtr definition = propertyReportDefinition("property.rpt.owners");
    GenericReportState state(definition, "", property.today, true);
    // The ticket from beginLoad has to be handed back to finishLoad together with the loaded rows.
    const unsigned ticket = state.beginLoad();
    state.finishLoad(ticket, definition->loader(property.db(), state.filter({})));
    ASSERT_EQ(state.rows().size(), 1u);

    QWidget host;
    host.show();
    PrintPreviewDialog* preview = printReport(&host, state.printRequest(property.today), ReportPrintEnv{});
    // The pointer is used below, so a null preview has to stop the test here.
    ASSERT_TRUE(preview);
    testing::TempFolder folder;
    const QString text = testing::pdfRawText(testing::writePdf(folder, preview->buildPreviewPdf(), "owners.pdf"));
    EXPECT_TRUE(testing::pdfTextHas(text, "ملخص الملاك"));
    EXPECT_TRUE(testing::pdfTextHas(text, "عبدالله الشمري"));
    EXPECT_TRUE(testing::pdfTextHas(text, "1,900.00"));
    // Deleted by hand while host still exists, since host is a local and goes away only when the
    // test returns.
    delete preview;
}

}  // namespace
}  // namespace tesvar
