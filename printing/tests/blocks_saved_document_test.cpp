// A sale saved with a document discount into a real company file, then printed: every line's VAT column is
// the VAT the save stored for that line, and the columns add up to the totals rows.
#include <gtest/gtest.h>

#include "core/format/numbers.h"
#include "printing/blocks/line_table.h"
#include "printing/blocks/totals_block.h"
#include "printing/data/document_print_data.h"
#include "printing/tests/gui_environment.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

TEST(SavedDocumentPrint, TheVatColumnIsTheVatTheSaveStored) {
    testing::ensureGuiApplication();
    testing::TradeBook book;
    const std::int64_t first = book.addItem("I1");
    const std::int64_t second = book.addItem("I2");
    book.receive(first, 100, 10);
    book.receive(second, 100, 5);
    DocumentLine a = testing::itemLine(first, 2, 50, 15);
    a.discount_value = 10;
    TradeDocument d = testing::doc("sale", {a, testing::itemLine(second, 1, 10, 15)});
    d.partner_id = book.customer();
    d.discount_value = 10;
    d.paid_amount = documentNetTotal(d);
    const std::int64_t id = book.service()->saveTradeDocument(d, std::nullopt, false);

    PrintContext context;
    context.gateway = &book.db();
    context.ledger = book.context().ledger;
    const std::optional<DocumentPrintData> data = loadDocumentPrintData(context, id);
    ASSERT_TRUE(data);
    const PrintTemplate t = makePrintTemplate("t", "invoice", PaperSize::a4, false,
                                              {{"show_tax_col", true}, {"show_net_col", true}, {"show_line_total", true}});
    const Element table = *buildLayoutBlock(DocumentLayout{*data, t}, "table");
    double taxable = 0, vat = 0;
    for (int line = 1; line <= 2; ++line) {
        const double stored = queryDouble(book.db(), "SELECT tax_value FROM invoice_lines WHERE invoice_id = ? AND line_no = ?", {id, line});
        const std::string row = std::to_string(line - 1);
        EXPECT_EQ(findElement(table, "tax:" + row)->element->text, formatAmount(stored)) << line;
        taxable += readNumberCell(Value(findElement(table, "net:" + row)->element->text));
        vat += readNumberCell(Value(findElement(table, "tax:" + row)->element->text));
    }
    EXPECT_EQ(findElement(table, "tax:0")->element->text, "12.15");
    EXPECT_EQ(findElement(table, "tax:1")->element->text, "1.35");
    EXPECT_EQ(findElement(table, "total:0")->element->text, "93.15");
    std::map<std::string, double> totals;
    for (const TotalsLine& r : totalsRows(DocumentLayout{*data, t})) totals[r.label] = r.amount;
    EXPECT_EQ(formatAmount(taxable), formatAmount(totals.at("المبلغ الخاضع للضريبة")));
    EXPECT_EQ(formatAmount(vat), formatAmount(totals.at("ضريبة القيمة المضافة")));
    EXPECT_EQ(formatAmount(totals.at("الإجمالي المستحق")), "103.50");
}

}  // namespace
}  // namespace tesvar
