// A sale saved with a document discount into a real company file, then printed: every printed line is the
// line its e-invoice declares (amount, VAT and total from the stored rows), and the discount prints once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "accounting/posting/document_figures.h"

#include "printing/blocks/closing_blocks.h"
#include "core/format/numbers.h"
#include "einvoice/generation/invoice_rows.h"
#include "trade/documents/invoice_figures.h"
#include "trade/documents/return_source.h"
#include "printing/blocks/line_table.h"
#include "printing/blocks/totals_block.h"
#include "printing/data/document_print_data.h"
#include "printing/layout/layout_primitives.h"
#include "printing/render/pdf_output.h"
#include "printing/tests/gui_environment.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

// The print data of a document saved in the book, as the print dialog loads it.
std::optional<DocumentPrintData> savedPrintData(testing::TradeBook& book, std::int64_t id) {
    PrintContext context;
    context.gateway = &book.db();
    context.ledger = book.context().ledger;
    return loadDocumentPrintData(context, id);
}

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

    const std::optional<DocumentPrintData> data = savedPrintData(book, id);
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


// Dollar sales at 3.7499 saved into a real file and printed: the riyal total and VAT the printout states are
// those the journal posts (the customer's debit and the VAT account's credit), and so is the QR text printed
// before any e-invoice exists. Sales with 15 %, 5 % and 0 % lines, line and document discounts.
TEST(SavedDocumentPrint, ADollarSalesPrintedRiyalsAreItsJournals) {
    testing::ensureGuiApplication();
    testing::TradeBook book(testing::TradeSettings{{"sales.allow_oversell", "1"}});
    book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('SAR', 'ريال سعودي', 1, 1)");
    const std::int64_t usd = book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.7499, 0)");
    std::vector<std::int64_t> items;
    for (const char* code : {"A", "B", "C"}) items.push_back(book.addItem(code));
    struct Sale {
        std::vector<DocumentLine> lines;
        double discount;
    };
    const auto line = [&](int item, double qty, double price, double vat, double off = 0) {
        DocumentLine l = testing::itemLine(items[static_cast<std::size_t>(item)], qty, price, vat);
        l.discount_value = off;
        return l;
    };
    const std::vector<Sale> sales{{{line(0, 1, 99.61, 0)}, 0},
                                  {{line(0, 3, 6.95, 5), line(1, 1, 12.37, 15)}, 0.83},
                                  {{line(0, 7, 3.33, 15), line(1, 2, 24.87, 0), line(2, 1, 45.71, 5, 0.5)}, 2.00},
                                  {{line(0, 12, 3.32, 5), line(1, 1, 966.18, 0, 38.65)}, 24.19},
                                  {{line(0, 2, 200.15, 15), line(2, 3, 14.38, 15, 1.87)}, 11.08}};
    const std::int64_t vatAccount = queryInt(book.db(), "SELECT id FROM accounts WHERE code = '224'");
    const std::int64_t customerAccount = queryInt(book.db(), "SELECT account_id FROM partners WHERE id = ?", {book.customer()});
    PrintContext context;
    context.gateway = &book.db();
    context.ledger = book.context().ledger;
    const PrintTemplate t = makePrintTemplate("t", "invoice", PaperSize::a4, false, {{"show_tax_row", true}});
    for (std::size_t n = 0; n < sales.size(); ++n) {
        SCOPED_TRACE("sale " + std::to_string(n + 1));
        TradeDocument d = testing::doc("sale", sales[n].lines);
        d.discount_value = sales[n].discount;
        d.currency_id = usd;
        d.rate = 3.7499;
        d.payment_method = "credit";
        d.partner_id = book.customer();
        const std::int64_t id = book.service()->saveTradeDocument(d, std::nullopt);
        const auto posted = [&](std::int64_t account) {
            return toHalalas(queryDouble(book.db(),
                                         "SELECT COALESCE(SUM(l.debit - l.credit), 0) FROM journal_lines l JOIN journals j ON "
                                         "j.id = l.journal_id WHERE j.source_id = ? AND j.source_type = 'sale' AND l.account_id = ?",
                                         {id, account}));
        };
        const std::optional<DocumentPrintData> data = loadDocumentPrintData(context, id);
        ASSERT_TRUE(data);
        ASSERT_EQ(data->documentCurrencyCode, "USD");
        const RiyalTotals riyals = documentRiyalTotals(*data);
        EXPECT_EQ(riyals.withVat, posted(customerAccount));
        EXPECT_EQ(riyals.vat, -posted(vatAccount));
        std::map<std::string, double> rows;
        for (const TotalsLine& r : totalsRows(DocumentLayout{*data, t})) rows[r.label] = r.amount;
        EXPECT_EQ(toHalalas(rows.at("الإجمالي شامل الضريبة بالريال (SAR)")), posted(customerAccount));
    }
}


// A credit note of one 0 % line that carries a halala of its sale's document discount prints its stored
// figures: the line's amount, the discount it carries and the taxable amount they leave, which is its amount due.
TEST(SavedDocumentPrint, ACreditNoteOfAZeroRatedLineWithAHalalaOfDiscountPrintsItsStoredFigures) {
    testing::ensureGuiApplication();
    testing::TradeBook book(testing::TradeSettings{{"sales.allow_oversell", "1"}});
    const std::int64_t zero = book.addItem("Z"), taxed = book.addItem("T");
    TradeDocument sale = testing::doc("sale", {testing::itemLine(zero, 1, 1.10, 0), testing::itemLine(taxed, 1, 10, 15)});
    sale.discount_value = 0.11;
    sale.payment_method = "credit";
    sale.partner_id = book.customer();
    const std::int64_t saleId = book.service()->saveTradeDocument(sale, std::nullopt);
    ReturnSourcePicker picker(book.db(), {"sale"});
    picker.openSourceInvoice(saleId);
    TradeDocument note = returnDocumentFromChoice(book.db(), picker.choose({1, 0}), "sale_return");
    const std::int64_t id = book.service()->saveTradeDocument(note, std::nullopt);
    const std::optional<DocumentFigures> stored = loadDocumentFigures(book.db(), id);
    ASSERT_TRUE(stored);
    const std::optional<DocumentPrintData> data = savedPrintData(book, id);
    ASSERT_TRUE(data);
    const PrintTemplate t = makePrintTemplate("t", "invoice", PaperSize::a4, false, {{"show_tax_row", true}});
    std::map<std::string, Halalas> rows;
    for (const TotalsLine& r : totalsRows(DocumentLayout{*data, t}))
        if (!r.rule) rows[r.label] = toHalalas(r.amount);
    ASSERT_EQ(stored->lines.size(), 1u);
    const FigureSet& line = stored->lines.front().own;
    EXPECT_EQ(rows.at("المجموع قبل الضريبة"), line.net);
    EXPECT_EQ(rows.at("الخصم"), stored->own.discount);
    EXPECT_EQ(rows.at("المبلغ الخاضع للضريبة"), stored->own.taxable());
    EXPECT_EQ(rows.at("ضريبة القيمة المضافة"), 0);
    EXPECT_EQ(rows.at("الإجمالي المستحق"), stored->payable());
    EXPECT_EQ(toHalalas(printedLineColumns(*data).at(0).taxable), line.net);
    // Its rate group prints under the totals: the taxable amount its save stored and the group's 0 % VAT.
    ASSERT_EQ(stored->groups.size(), 1u);
    const std::vector<std::string> group = zeroRateGroupTexts(DocumentLayout{*data, t});
    ASSERT_FALSE(group.empty());
    EXPECT_NE(group.front().find("المبلغ الخاضع للضريبة " + formatAmount(fromHalalas(stored->groups.front().own.taxable()))),
              std::string::npos)
        << group.front();
    EXPECT_NE(group.front().find("الضريبة 0% 0.00"), std::string::npos) << group.front();
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR"))
        rasterPreviewPage(layOutDocument(DocumentLayout{*data, t}), t, 1.5).save(QString::fromUtf8(dir) + "/credit-note-zero-rated.png");
}

// A restaurant's credit note of 1.5 of 3 juices at 13.76 + 15 % less 9.11 % (3.76 off the line): its row holds
// 18.76 after its 1.88 of the discount, the 2.82 of the sale's VAT it gives back, and 21.58. The receipt's
// stacked line prints that row: the discount 1.88 (not 1.87 worked again from the line), and the price the
// juice was charged at, never one worked back from the total (14.3867); without the discount's own line the
// price is the juice's with its VAT, 15.82, and the discount is said with the VAT it saved, so the line adds
// up to what it states.
TEST(SavedDocumentPrint, ACreditNotesReceiptLinePrintsTheRowItsSaveStored) {
    testing::ensureGuiApplication();
    testing::TradeBook book(testing::TradeSettings{{"sales.allow_oversell", "1"}});
    const std::int64_t juice = book.addItem("J");
    DocumentLine line = testing::itemLine(juice, 3, 13.76, 15);
    line.discount_rate = 9.11;
    TradeDocument sale = testing::doc("sale", {line});
    sale.payment_method = "cash";
    sale.paid_amount = documentNetTotal(sale);
    const std::int64_t saleId = book.service()->saveTradeDocument(sale, std::nullopt);
    ReturnSourcePicker picker(book.db(), {"sale"});
    picker.openSourceInvoice(saleId);
    TradeDocument note = returnDocumentFromChoice(book.db(), picker.choose({1}), "sale_return");
    ASSERT_EQ(note.lines.size(), 1u);
    note.lines[0].qty = 1.5;
    note.paid_amount = documentNetTotal(note);
    const std::int64_t id = book.service()->saveTradeDocument(note, std::nullopt);
    const std::optional<DocumentFigures> stored = loadDocumentFigures(book.db(), id);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->lines.size(), 1u);
    const FigureSet& row = stored->lines.front().own;
    const std::optional<DocumentPrintData> data = savedPrintData(book, id);
    ASSERT_TRUE(data);
    const std::vector<PrintedLineFigures> columns = printedLineColumns(*data);
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(row.net, 1876);
    EXPECT_EQ(row.vat, 282);
    EXPECT_EQ(toHalalas(columns[0].taxable), row.net);
    EXPECT_EQ(toHalalas(columns[0].vat), row.vat);
    EXPECT_EQ(toHalalas(columns[0].total), row.net + row.excise + row.vat);
    const DocumentLine& printed = data->document.lines.front();
    EXPECT_EQ(toHalalas(columns[0].discount), amountTimes(printed.qty, printed.price) - row.net);
    for (const bool discountShown : {true, false}) {
        SCOPED_TRACE(discountShown);
        const PrintTemplate t = makePrintTemplate("r", "invoice", PaperSize::thermal80, false,
                                                  {{"show_discount", discountShown}, {"show_line_total", true}, {"show_unit", false},
                                                   {"show_qty", true}, {"show_price", true}, {"show_tax_col", false}});
        const DocumentLayout layout{*data, t};
        const std::vector<std::string> details = stackedLineDetails(layout, printed, columns[0]);
        const std::string qtyPrice = stackedQtyPriceText(layout, printed, details.empty() ? std::optional(columns[0].total) : std::nullopt);
        if (discountShown) {
            EXPECT_EQ(details, (std::vector<std::string>{"الخصم 1.88"}));
            EXPECT_EQ(qtyPrice, "1.5 × 13.76");
        } else {
            // 1.5 × 15.82 = 23.73, less 2.15, is 21.58.
            EXPECT_TRUE(details.empty());
            EXPECT_EQ(qtyPrice, "1.5 × 15.82");
            ASSERT_TRUE(stackedChargedDiscount(printed, columns[0]));
            EXPECT_EQ(toHalalas(*stackedChargedDiscount(printed, columns[0])), 215);
        }
        const std::optional<Element> table = buildLayoutBlock(layout, "table");
        ASSERT_TRUE(table);
        const std::vector<std::string> texts = elementTexts(*table);
        EXPECT_NE(std::find(texts.begin(), texts.end(), "21.58"), texts.end());
        EXPECT_NE(std::find(texts.begin(), texts.end(), qtyPrice), texts.end());
        EXPECT_NE(std::find(texts.begin(), texts.end(), discountShown ? "الخصم 1.88" : "الخصم 2.15"), texts.end());
        if (const char* dir = std::getenv("TESVAR_SHOT_DIR"))
            rasterPreviewPage(layOutDocument(layout), t, 1.5)
                .save(QString::fromUtf8(dir) + (discountShown ? "/credit-note-receipt-discount-shown.png" : "/credit-note-receipt.png"));
    }
}

// A sale with an exempt line prints, under its totals, the category and the exemption reason its e-invoice
// declares for each 0 % group (the line's own code, else the document's, else the company's), with the
// group's stored taxable amount; a rated group prints none.
TEST(SavedDocumentPrint, AZeroRatedGroupPrintsItsCategoryAndExemptionReason) {
    testing::ensureGuiApplication();
    struct Case {
        const char* name;
        const char* lineCode;
        const char* documentCode;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"the line's financial services", "VATEX-SA-29", "",
         {"فئة الضريبة: معفى من الضريبة (E) · سبب الإعفاء: VATEX-SA-29 — الخدمات المالية · المبلغ الخاضع للضريبة 180.00 · الضريبة 0% 0.00",
          "VATEX-SA-29: Financial services mentioned in Article 29 of the VAT Regulations"}},
        {"the document's real estate", "", "VATEX-SA-30",
         {"فئة الضريبة: معفى من الضريبة (E) · سبب الإعفاء: VATEX-SA-30 — توريد العقار السكني · المبلغ الخاضع للضريبة 180.00 · الضريبة 0% 0.00",
          "VATEX-SA-30: Real estate transactions mentioned in Article 30 of the VAT Regulations"}},
        {"the company's zero rate", "", "",
         {"فئة الضريبة: خاضع لنسبة الصفر (Z) · سبب الإعفاء: VATEX-SA-32 — تصدير السلع · المبلغ الخاضع للضريبة 180.00 · الضريبة 0% 0.00",
          "VATEX-SA-32: توريد خاضع لنسبة الصفر"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TradeBook book(testing::TradeSettings{{"sales.allow_oversell", "1"}});
        const std::int64_t zero = book.addItem("Z"), taxed = book.addItem("T");
        DocumentLine exempt = testing::itemLine(zero, 2, 100, 0);
        if (*c.lineCode) exempt.vat_exempt_code = c.lineCode;
        TradeDocument sale = testing::doc("sale", {exempt, testing::itemLine(taxed, 1, 100, 15)});
        if (*c.documentCode) sale.vat_exempt_code = c.documentCode;
        sale.discount_value = 30;
        sale.payment_method = "credit";
        sale.partner_id = book.customer();
        const std::int64_t id = book.service()->saveTradeDocument(sale, std::nullopt);
        const std::optional<DocumentPrintData> data = savedPrintData(book, id);
        ASSERT_TRUE(data);
        const PrintTemplate t = makePrintTemplate("t", "invoice", PaperSize::a4, false, {{"show_tax_row", true}});
        const std::vector<std::string> texts = zeroRateGroupTexts(DocumentLayout{*data, t});
        EXPECT_EQ(texts, c.parts) << "the 15 % group prints none";
        // The block carries them, the width of the page under the summary.
        const std::optional<Element> block = buildLayoutBlock(DocumentLayout{*data, t}, "totals");
        ASSERT_TRUE(block);
        const std::vector<std::string> printed = elementTexts(*block);
        for (const std::string& text : texts) EXPECT_NE(std::find(printed.begin(), printed.end(), text), printed.end()) << text;
        if (const char* dir = std::getenv("TESVAR_SHOT_DIR"))
            rasterPreviewPage(layOutDocument(DocumentLayout{*data, t}), t, 1.5)
                .save(QString::fromUtf8(dir) + "/exempt-sale-" + QString::number(&c - cases) + ".png");
    }
}

}  // namespace
}  // namespace tesvar
