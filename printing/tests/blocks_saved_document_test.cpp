// A sale saved with a document discount into a real company file, then printed: every printed line is the
// line its e-invoice declares (amount, VAT and total from the stored rows), and the discount prints once.
#include <gtest/gtest.h>

#include "accounting/posting/document_figures.h"

#include "core/format/numbers.h"
#include "einvoice/generation/invoice_rows.h"
#include "trade/documents/invoice_figures.h"
#include "printing/blocks/line_table.h"
#include "printing/blocks/totals_block.h"
#include "printing/data/document_print_data.h"
#include "printing/tests/gui_environment.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

TEST(SavedDocumentPrint, ThePrintedLinesAreTheLinesItsEInvoiceDeclares) {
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
    std::vector<EInvoiceLine> stored;
    for (const Row& r : book.rows("SELECT * FROM invoice_lines WHERE invoice_id = ? ORDER BY line_no", {id}))
        stored.push_back(lineFromRow(r));
    // What its e-invoice declares: the figures its save stored.
    const std::optional<DocumentFigures> figures = loadDocumentFigures(book.db(), id);
    ASSERT_TRUE(figures);
    const InvoiceFigures declared = storedInvoiceFigures(*figures, stored, 0, true);
    ASSERT_EQ(declared.lines.size(), 2u);
    for (std::size_t line = 0; line < 2; ++line) {
        const std::string row = std::to_string(line);
        EXPECT_EQ(findElement(table, "net:" + row)->element->text, formatAmount(fromHalalas(declared.lines[line].amount)));
        EXPECT_EQ(findElement(table, "tax:" + row)->element->text, formatAmount(fromHalalas(declared.lines[line].vat)));
        EXPECT_EQ(findElement(table, "total:" + row)->element->text, formatAmount(fromHalalas(declared.lines[line].withVat)));
    }
    EXPECT_EQ(findElement(table, "tax:0")->element->text, "12.15");
    EXPECT_EQ(findElement(table, "tax:1")->element->text, "1.35");
    EXPECT_EQ(findElement(table, "total:0")->element->text, "102.15");
    std::map<std::string, double> totals;
    for (const TotalsLine& r : totalsRows(DocumentLayout{*data, t})) totals[r.label] = r.amount;
    EXPECT_EQ(formatAmount(totals.at("الخصم")), "20.00");  // the line's 10.00 and the document's 10.00, once
    EXPECT_EQ(formatAmount(totals.at("ضريبة القيمة المضافة")), formatAmount(fromHalalas(declared.vatTotal)));
    EXPECT_EQ(formatAmount(totals.at("الإجمالي المستحق")), formatAmount(fromHalalas(declared.payable)));
    EXPECT_EQ(formatAmount(totals.at("الإجمالي المستحق")), "103.50");
}

}  // namespace
}  // namespace tesvar
