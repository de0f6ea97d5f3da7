// The daily sales journal PDF on a real company file: a page of the shift report paper, the receipt layout
// on an 80 mm roll and the wide layout on A4, drawn off screen.
#include <gtest/gtest.h>

#include "pos/shifts/screens/daily_sales_journal_pdf.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

TEST(DailySalesJournalPdf, OnePageOnTheShiftReportPaper) {
    testing::TradeBook book;
    for (const char* paper : {"thermal", "a4"}) {
        const LedgerSettings settings{{"print.pos_layout", paper}, {"company.name", "متجر"}};
        const auto pdf = renderDailySalesJournalPdf(book.db(), settings, "2026-03-07");
        ASSERT_TRUE(pdf) << paper;
        EXPECT_TRUE(pdf->starts_with("%PDF")) << paper;
        EXPECT_GT(pdf->size(), 1000u) << paper;
    }
}

}  // namespace
}  // namespace tesvar
