// Loading a saved document's print data from a real company file: the party block, the partner's balance,
// the e-invoice hand-over and row, warranties, returns, branches and the request the print dialog opens with.
#include <gtest/gtest.h>

#include "accounting/vouchers/invoice_settlement.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "printing/data/document_print_data.h"
#include "printing/data/print_request.h"
#include "printing/layout/page_geometry.h"
#include "printing/templates/template_store.h"
#include "trade/documents/einvoice_handover.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

using testing::TradeBook;

// Saves documents through the trade service into a test company's database, then loads them as the
// print dialog would and compares what comes back. Several tests change rows or settings directly
// between two loads, which shows what is read at load time rather than fixed when the document was
// saved. context() ties the loader to the book's database and ledger, and can add a queue that
// records e-invoice hand-overs. The constructor receives stock first, so the sales have goods to
// move. The demonstration sale at the end uses neither the fixture nor a database.
class PrintDataTest : public ::testing::Test {
protected:
    PrintDataTest() {
        item_ = book_.addItem("I1");
        book_.receive(item_, 100, 10);
    }

    // The ledger is taken from the book at each call, so tests ask for a new context after
    // changing a setting. Without a queue argument the context carries none.
    PrintContext context(EInvoiceQueue* queue = nullptr) {
        PrintContext c;
        c.gateway = &book_.db();
        c.ledger = book_.context().ledger;
        c.einvoiceQueue = queue;
        return c;
    }

    // The document is taken by value because saving writes the new id into the object it is given.
    // The caller's document stays without an id and can be saved again as a new one.
    std::int64_t save(TradeDocument d, bool draft = false) {
        return book_.service()->saveTradeDocument(d, std::nullopt, draft);
    }

    // On credit with nothing paid, the whole total stays owed by the customer, which is what the
    // balance and receipt tests build on.
    TradeDocument creditSale(double price = 100) {
        TradeDocument d = testing::doc("sale", {testing::itemLine(item_, 1, price)});
        d.partner_id = book_.customer();
        d.payment_method = "credit";
        d.paid_amount = 0;
        return d;
    }

    // Journal lines are posted to an account, not to a partner, so entries written by hand need
    // the customer's account id.
    std::int64_t customerAccount() {
        return queryInt(book_.db(), "SELECT account_id FROM partners WHERE id = ?", {book_.customer()});
    }

    TradeBook book_;
    std::int64_t item_ = 0;
};

TEST_F(PrintDataTest, ASavedSaleWithItsPartyAndNames) {
    book_.db().execute("INSERT INTO branches (code, name) VALUES ('1', 'الفرع الرئيسي')");
    const auto id = save(creditSale());
    const auto data = loadDocumentPrintData(context(), id);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->document.kind, "sale");
    ASSERT_EQ(data->document.lines.size(), 1u);
    EXPECT_EQ(data->party.at("name"), "زبون أول");
    EXPECT_EQ(data->party.at("mobile"), "0501");
    EXPECT_EQ(data->warehouseName, "مستودع 1");
    EXPECT_EQ(data->branchName, "الفرع الرئيسي");  // the only branch, for a document saved without one
    EXPECT_EQ(data->userName, "");
    // Nothing was stored for the e-invoice and no display currency was asked for; absent values
    // come back as empty text and a zero rate, not as errors.
    EXPECT_EQ(data->zatcaQr, "");
    EXPECT_EQ(data->displayCurrencyCode, "");
    EXPECT_EQ(data->displayCurrencyRate, 0);
    EXPECT_EQ(partnerNameOrRetail(*data), "زبون أول");
    EXPECT_DOUBLE_EQ(data->partnerBalance, 0);  // its own journal does not count

    // With two branches there is no single one to fall back on, so a document saved without a
    // branch prints no branch name.
    book_.db().execute("INSERT INTO branches (code, name) VALUES ('2', 'فرع جدة')");
    EXPECT_EQ(loadDocumentPrintData(context(), id)->branchName, "");
}

// A credit invoice paid afterwards by receipts linked to it (a receipt voucher, a hotel folio, a rent or a
// booking payment) prints what was paid and what is left, where it printed paid 0.00.
TEST_F(PrintDataTest, ReceiptsLinkedToACreditInvoicePrintAsPaid) {
    const auto id = save(creditSale());
    EXPECT_EQ(loadDocumentPrintData(context(), id)->document.paid_amount, 0);
    // The total is read from the stored row, so the test does not depend on how tax is added to
    // the price.
    const double total = queryDouble(book_.db(), "SELECT net_total FROM invoices WHERE id = ?", {id});
    const std::int64_t receipt =
        book_.db().execute("INSERT INTO journals (doc_no, doc_date, description) VALUES ('RV-1', '2025-01-02', 'قبض')");
    // The call returns the amount it linked. Comparing in halalas turns 40.00 into the integer
    // 4000 and keeps floating-point noise out.
    EXPECT_EQ(toHalalas(linkReceiptToInvoice(book_.db(), receipt, id, 40, "2025-01-02")), 4000);
    EXPECT_EQ(toHalalas(loadDocumentPrintData(context(), id)->document.paid_amount), 4000);
    // 40 is already linked, so of these 1000 only the total less 40 can still be applied, and
    // paid_amount ends exactly at the total.
    linkReceiptToInvoice(book_.db(), receipt, id, 1000, "2025-01-02");  // never above what it owes
    EXPECT_EQ(toHalalas(loadDocumentPrintData(context(), id)->document.paid_amount), toHalalas(total));
}

// The payment method and the invoice type follow the receipts too: a stay settled at the desk by card and
// cash reads «بطاقة + نقداً» and «فورية», not «آجل» and «آجلة» above a paid footer; while part is owed it
// names what paid and «آجل».
TEST_F(PrintDataTest, ReceiptsLinkedToACreditInvoiceNameTheirMethods) {
    // The price must keep the total above 1000, so that the card receipt leaves a part owed.
    const auto id = save(creditSale(1115));
    const double total = queryDouble(book_.db(), "SELECT net_total FROM invoices WHERE id = ?", {id});
    // Writes a receipt journal with one debit line on the given account and returns its id, which
    // is what the folio line and the invoice link refer to.
    const auto receipt = [&](const char* accountCode, double amount) {
        const std::int64_t journal = book_.db().execute(
            "INSERT INTO journals (doc_no, doc_date, source_type, total_debit, total_credit) VALUES ('RV', '2025-01-02', 'receipt', ?, ?)",
            {amount, amount});
        book_.db().execute("INSERT INTO journal_lines (journal_id, account_id, debit) VALUES (?, (SELECT id FROM accounts WHERE code = ?), ?)",
                           {journal, std::string(accountCode), amount});
        return journal;
    };
    const std::int64_t card = receipt("1321", 1000);
    // This folio line names the method "card" for the journal. The cash receipt further down has
    // no such line, so only its journal and the account it debits can tell how it was paid.
    book_.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, total, method, journal_id) "
                       "VALUES (1, 1, '2025-01-02', 'payment', 1000, 'card', ?)", {card});
    linkReceiptToInvoice(book_.db(), card, id, 1000, "2025-01-02");
    auto data = loadDocumentPrintData(context(), id);
    EXPECT_EQ(documentPaymentTitle(data->document), "بطاقة + آجل");
    // One receipt is not enough to change the type: the sale counts as a credit sale while some of
    // it is owed.
    EXPECT_EQ(saleTypeText(data->document), "آجلة");
    // The card receipt of 1000 is 100000 halalas, taken off the total in the same unit.
    EXPECT_EQ(toHalalas(documentRemainingAmount(data->document)), toHalalas(total) - 100000);

    // The amount is exactly what the card left owing, so the remainder reaches zero and the credit
    // part drops out of the title.
    const std::int64_t cash = receipt("1311", total - 1000);  // a receipt voucher into the cash box
    linkReceiptToInvoice(book_.db(), cash, id, total - 1000, "2025-01-02");
    data = loadDocumentPrintData(context(), id);
    EXPECT_EQ(documentPaymentTitle(data->document), "بطاقة + نقداً");
    EXPECT_EQ(saleTypeText(data->document), "فورية");
    EXPECT_EQ(toHalalas(data->document.paid_amount), toHalalas(total));
    EXPECT_EQ(toHalalas(documentRemainingAmount(data->document)), 0);
}

// A document of services alone (a stay, a rent) names no store; one that moved goods names the one it moved
// them through.
TEST_F(PrintDataTest, OnlyADocumentOfGoodsNamesItsStore) {
    const auto goods = save(creditSale());
    EXPECT_FALSE(loadDocumentPrintData(context(), goods)->warehouseName.empty());
    // The item becomes a service after the invoice was saved. The second load gives no store name,
    // so the decision rests on the item's present type and not on anything kept with the document.
    book_.db().execute("UPDATE items SET item_type = 'service' WHERE id = ?", {item_});
    EXPECT_EQ(loadDocumentPrintData(context(), goods)->warehouseName, "");
}

TEST_F(PrintDataTest, AWalkInBuyerWithOnlyAPhoneReplacesThePartnersIdentity) {
    // The partner gets a tax number and a city so that there is real identity data which must not
    // appear beside the walk-in buyer's phone.
    book_.db().execute("UPDATE partners SET tax_number = '300000000000003', city = 'الرياض' WHERE id = ?", {book_.customer()});
    save(creditSale());  // a balance that must not print for a walk-in buyer
    TradeDocument d = creditSale();
    // The spaces around the number are trimmed on loading, and with no buyer name given the phone
    // serves as both name and mobile.
    d.buyer_phone = " 0555 ";
    const auto id = save(d);
    const auto data = loadDocumentPrintData(context(), id);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->partyText("name"), "0555");
    EXPECT_EQ(data->partyText("mobile"), "0555");
    // These keys must be missing from the map altogether; an empty value under one of them would
    // still fail the check.
    for (const char* gone : {"tax_number", "commercial_reg", "building_no", "street", "district", "city", "postal_code",
                             "address", "phone"})
        EXPECT_FALSE(data->party.count(gone)) << gone;
    EXPECT_DOUBLE_EQ(data->partnerBalance, 0);
}

TEST_F(PrintDataTest, TheBalanceLeavesOutOnlyTheDocumentsOwnJournals) {
    save(creditSale(40));  // an earlier credit sale: 40 owed
    const auto id = save(creditSale(100));
    // A receipt voucher journal that happens to carry the same integer as the document.
    const auto j = book_.db().execute(
        "INSERT INTO journals (doc_no, doc_date, source_type, source_id, is_auto) VALUES ('R1', '2026-01-11', 'receipt', ?, 1)",
        {id});
    // A credit on the customer's account lowers what is owed. The journal's source_id equals the
    // document's id but its source_type is 'receipt', so a match on the id alone would wrongly
    // leave it out.
    book_.db().execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (?, ?, 0, 15)",
                       {j, customerAccount()});
    const auto data = loadDocumentPrintData(context(), id);
    ASSERT_TRUE(data);
    // 40 from the earlier sale less the receipt of 15 gives 25; the document's own 100 is not in
    // it.
    EXPECT_DOUBLE_EQ(data->partnerBalance, 40 - 15);
    // A journal without a source counts as well.
    const auto manual = book_.db().execute("INSERT INTO journals (doc_no, doc_date) VALUES ('M1', '2026-01-12')");
    // This journal's source columns are not filled in. In SQL a comparison with NULL is neither
    // true nor false, so a plain "not this document" condition would drop the row. Its debit of 5
    // brings the balance to 30.
    book_.db().execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (?, ?, 5, 0)",
                       {manual, customerAccount()});
    EXPECT_DOUBLE_EQ(loadDocumentPrintData(context(), id)->partnerBalance, 40 - 15 + 5);
}

TEST_F(PrintDataTest, TheBalanceIsTheSameBeforeAndAfterPosting) {
    save(creditSale(40));
    TradeDocument d = creditSale(100);
    // Calls the service directly instead of save(), because the id has to be written into this
    // very object. The second save then finds it and posts the same document instead of creating
    // another.
    book_.service()->saveTradeDocument(d, std::nullopt, true);
    const auto id = *d.id;
    const double asDraft = loadDocumentPrintData(context(), id)->partnerBalance;
    book_.service()->saveTradeDocument(d, std::nullopt);
    EXPECT_DOUBLE_EQ(loadDocumentPrintData(context(), id)->partnerBalance, asDraft);
    // The draft and the posted document both show the 40 owed from before: the document's own 100
    // is left out in either state.
    EXPECT_DOUBLE_EQ(asDraft, 40);
}

TEST_F(PrintDataTest, OnlyAPostedSaleIsHandedToTheEInvoiceQueue) {
    // The hand-over is a side effect of loading print data, so the test looks at the ids this
    // queue has recorded after each load.
    RecordingEInvoiceQueue queue;
    const auto draft = save(creditSale(), true);
    ASSERT_TRUE(loadDocumentPrintData(context(&queue), draft));
    EXPECT_TRUE(queue.calls().empty());

    // Saved without the draft flag, so what keeps it out of the queue is its kind and not its
    // state.
    const auto purchase = save(testing::doc("purchase", {testing::itemLine(item_, 1, 5)}));
    ASSERT_TRUE(loadDocumentPrintData(context(&queue), purchase));
    EXPECT_TRUE(queue.calls().empty());

    const auto posted = save(creditSale());
    ASSERT_TRUE(loadDocumentPrintData(context(&queue), posted));
    // The braces make a list with one element, the id, not a vector of that length. Comparing
    // whole lists also shows that the sale was queued just once and nothing came from the two
    // loads before.
    EXPECT_EQ(queue.calls(), std::vector<std::int64_t>{posted});
}

TEST_F(PrintDataTest, TheStoredEInvoiceRowAndTheClearedQr) {
    const auto id = save(creditSale());
    // The row is written by hand, as it would stand after an accepted submission, with the
    // device's QR and the cleared XML side by side.
    book_.db().execute(
        "INSERT INTO zatca_docs (invoice_id, uuid, invoice_type, qr, status, cleared_xml) VALUES (?, 'u', 'standard', 'QRDEV', 'accepted', ?)",
        {id, "<Invoice/>"});
    // The context is kept in a variable so that only the QR reader changes between the loads; at
    // first none is set and the stored QR is used.
    auto c = context();
    auto data = loadDocumentPrintData(c, id);
    EXPECT_EQ(data->zatcaQr, "QRDEV");
    EXPECT_EQ(data->zatcaStatus, "accepted");
    EXPECT_EQ(data->zatcaInvoiceType, "standard");
    // The reader answers only for the exact XML stored above, so getting QRAUTH proves that
    // cleared_xml was passed to it.
    c.clearedQr = [](std::string_view xml) { return xml == "<Invoice/>" ? std::string("QRAUTH") : std::string(); };
    EXPECT_EQ(loadDocumentPrintData(c, id)->zatcaQr, "QRAUTH");
    c.clearedQr = [](std::string_view) { return std::string(); };  // no QR in the answer: the device's own
    EXPECT_EQ(loadDocumentPrintData(c, id)->zatcaQr, "QRDEV");
}

TEST_F(PrintDataTest, WarrantiesInOrderOfFirstAppearance) {
    const auto a = book_.db().execute("INSERT INTO warranty_policies (name, months, terms) VALUES ('ضمان أ', 6, 'لا يشمل الكسر')");
    const auto b = book_.db().execute("INSERT INTO warranty_policies (name, months, terms) VALUES ('ضمان ب', 24, '')");
    TradeDocument d = creditSale();
    d.lines = {testing::itemLine(item_, 1, 10), testing::itemLine(item_, 1, 10), testing::itemLine(item_, 1, 10)};
    // The second policy appears on the first and third lines, so a repeated policy is covered as
    // well as a line order that differs from the order of the ids.
    d.lines[0].warranty_policy_id = b;
    d.lines[1].warranty_policy_id = a;
    d.lines[2].warranty_policy_id = b;
    const auto id = save(d);
    const auto data = loadDocumentPrintData(context(), id);
    ASSERT_TRUE(data);
    // Titles are keyed by policy id, so three lines with two policies give two titles.
    EXPECT_EQ(data->warrantyTitles.size(), 2u);
    EXPECT_EQ(data->warrantyTitles.at(a), "ضمان أ (6 شهراً)");
    // 24 months divide evenly into years and read as 2 years, while the 6 months above stay in
    // months.
    EXPECT_EQ(data->warrantyTitles.at(b), "ضمان ب (2 سنوات)");
    // The second policy has empty terms and adds no entry here, although it does have a title.
    EXPECT_EQ(data->warrantyTerms, std::vector<std::string>{"ضمان أ (6 شهراً): لا يشمل الكسر"});
}

TEST_F(PrintDataTest, AReturnNamesItsSourceUntilTheSourceIsGone) {
    const auto sale = save(creditSale());
    TradeDocument r = testing::doc("sale_return", {testing::itemLine(item_, 1, 100)});
    r.partner_id = book_.customer();
    r.source_doc_id = sale;
    const auto ret = save(r);
    auto data = loadDocumentPrintData(context(), ret);
    EXPECT_FALSE(data->sourceDocNo.empty());
    EXPECT_EQ(data->sourceDocDate, "2026-01-10");
    // Points the return at an id that no invoice has, as if its source had been deleted. Loading
    // must still succeed, with the source's number and date left blank.
    book_.db().execute("UPDATE invoices SET source_doc_id = 999999 WHERE id = ?", {ret});
    data = loadDocumentPrintData(context(), ret);
    EXPECT_EQ(data->sourceDocNo, "");
    EXPECT_EQ(data->sourceDocDate, "");
}

TEST_F(PrintDataTest, NoDocumentNoDataAndNoGatewayFails) {
    // An unknown id on a working database is an ordinary empty result; only the missing connection
    // below is an error.
    EXPECT_FALSE(loadDocumentPrintData(context(), 424242));
    PrintContext none;
    try {
        loadDocumentPrintData(none, 1);
        // Reached only if nothing was thrown; without it the test would pass even if the call
        // returned normally.
        FAIL();
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), "لا يوجد اتصال بقاعدة البيانات");
    }
}

TEST_F(PrintDataTest, ThePhaseIsTheOneReadingOfTheSettings) {
    const auto id = save(creditSale());
    // Only the switch is stored at this point, so the phase has to be derived from it.
    book_.setSetting("zatca.enabled", "1");  // the older switch alone means phase 2
    EXPECT_EQ(loadDocumentPrintData(context(), id)->einvoicingPhase, ZatcaPhase::phase2);
    // The switch is still "1" here, so the result shows that a phase named explicitly wins over
    // it.
    book_.setSetting("zatca.phase", "phase1");
    EXPECT_EQ(loadDocumentPrintData(context(), id)->einvoicingPhase, ZatcaPhase::phase1);
}

TEST_F(PrintDataTest, TheRequestChoosesTheTemplateOfTheKindAndPaper) {
    // Thermal paper is made the default before either document is loaded, so the quotation has a
    // default to resist and the sale one to follow.
    book_.setSetting("print.default_layout", "thermal");
    const auto sale = save(creditSale());
    TradeDocument q = testing::doc("quote", {testing::itemLine(item_, 1, 10)});
    q.partner_id = book_.customer();
    const auto quote = save(q, true);

    auto request = loadDocumentPrintRequest(context(), quote);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->templateKind, "quote");
    EXPECT_EQ(request->printTemplate.name, "عرض سعر A4");  // quotations always print on page paper
    // The test adds no templates itself, yet the table holds seven once the first request has been
    // loaded.
    EXPECT_EQ(queryInt(book_.db(), "SELECT COUNT(*) FROM print_templates"), 7);

    request = loadDocumentPrintRequest(context(), sale);
    EXPECT_EQ(request->templateKind, "invoice");
    EXPECT_EQ(request->printTemplate.paper, PaperSize::thermal80);  // print.default_layout
    // The third argument chooses the paper for this request, false for a page and true for a roll,
    // and overrides the thermal default. The fourth asks for printing at once.
    request = loadDocumentPrintRequest(context(), sale, false, true);
    EXPECT_EQ(request->printTemplate.name, "فاتورة A4 — قياسي");
    EXPECT_TRUE(request->printAtOnce);
    EXPECT_FALSE(request->receiptPrinter);
    EXPECT_FALSE(loadDocumentPrintRequest(context(), 424242));

    // Printing at once on a roll goes to this device's receipt printer.
    book_.setSetting("device.code", "kv-ab12");
    book_.setSetting("pos.receipt_printer.kv-ab12", "TM-T20");
    // The receipt printer is given only when both flags are set. Each of the two calls after this
    // one clears one of them and must get no printer.
    EXPECT_EQ(loadDocumentPrintRequest(context(), sale, true, true)->receiptPrinter, "TM-T20");
    EXPECT_FALSE(loadDocumentPrintRequest(context(), sale, true, false)->receiptPrinter);
    EXPECT_FALSE(loadDocumentPrintRequest(context(), sale, false, true)->receiptPrinter);
}

TEST_F(PrintDataTest, TheRateLineOnlyWhenAskedFor) {
    const auto usd = book_.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.75, 0)");
    // The dated rate differs from the 3.75 on the currency itself, so the final check can tell
    // which of the two was used.
    book_.db().execute("INSERT INTO currency_rates (currency_id, on_date, rate) VALUES (?, '2026-01-01', 3.76)", {usd});
    // The setting holds the currency's row id as text. Choosing a currency alone does not print
    // it; print.show_rate must be on as well.
    book_.setSetting("currency.display_id", std::to_string(usd));
    const auto id = save(creditSale());
    auto data = loadDocumentPrintData(context(), id);
    EXPECT_EQ(data->displayCurrencyCode, "");
    EXPECT_EQ(data->displayCurrencyRate, 0);
    book_.setSetting("print.show_rate", "1");
    data = loadDocumentPrintData(context(), id);
    EXPECT_EQ(data->displayCurrencyCode, "USD");
    EXPECT_DOUBLE_EQ(data->displayCurrencyRate, 3.76);  // the rate on the document's date
}

// A document written in another currency than the company's prints in it: its code is read with the
// document; one in the company's currency, or at the rate 1, has none.
TEST_F(PrintDataTest, TheDocumentsOwnCurrency) {
    const auto usd = book_.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.75, 0)");
    const auto sar = book_.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('SAR', 'ريال', 1, 1)");
    book_.setSetting("company.currency", "SAR");
    // Each case saves a fresh sale with its own currency and rate. The three cover a foreign
    // currency, the company's own currency, and a document that names none.
    struct Case {
        const char* what;
        std::optional<std::int64_t> currency;
        double rate;
        const char* code;
    } cases[] = {
        {"in dollars at 3.75", usd, 3.75, "USD"},
        {"in riyals", sar, 1, ""},
        {"no currency named", std::nullopt, 1, ""},
    };
    for (const Case& c : cases) {
        TradeDocument d = creditSale();
        d.currency_id = c.currency;
        d.rate = c.rate;
        const auto data = loadDocumentPrintData(context(), save(d));
        ASSERT_TRUE(data) << c.what;
        EXPECT_EQ(data->documentCurrencyCode, c.code) << c.what;
    }
}

// The context has no gateway, only a settings map filled by hand, so the sample must be built
// without a database.
TEST(SamplePrintData, TheDemonstrationSale) {
    PrintContext c;
    auto settings = std::make_shared<LedgerSettings>();
    (*settings)["company.name"] = "شركة";
    c.ledger.settings = settings;
    DocumentPrintData data = samplePrintData(c, "");
    // With nobody signed in, a general word for the user stands in for the name.
    EXPECT_EQ(data.userName, "المستخدم");
    EXPECT_EQ(data.document.kind, "sale");
    EXPECT_EQ(data.document.doc_no, "1001");
    ASSERT_EQ(data.document.lines.size(), 2u);
    EXPECT_EQ(data.document.lines[0].note, "تغليف هدية");
    EXPECT_DOUBLE_EQ(data.document.lines[1].discount_rate, 5);
    EXPECT_DOUBLE_EQ(data.document.paid_amount, documentNetTotal(data.document));
    // The two lines come to 360 and 427.5, the second already reduced by its 5% discount (450 ×
    // 0.95). With 15% tax, 787.5 × 1.15 = 905.625, and the sample counts as paid in full.
    EXPECT_NEAR(data.document.paid_amount, (360 + 427.5) * 1.15, 1e-9);
    EXPECT_EQ(data.setting("company.name"), "شركة");
    EXPECT_EQ(data.warehouseName, "المستودع الرئيسي");
    EXPECT_EQ(data.itemDescriptions.at(-1), "عبوة 1 كغ · صناعة محلية");
    // The address is one line joined with Arabic commas, in the order building number, street,
    // district, city and postal code.
    EXPECT_EQ(partnerAddressLine(data), "1234، شارع الملك فهد، حي العليا، الرياض، 12345");
    EXPECT_TRUE(partnerIsTaxable(data));
    c.signedInUserName = "ali";
    EXPECT_EQ(samplePrintData(c, "").userName, "ali");
    // The user name is still set, so this shows that the full name comes first, then the user
    // name, then the general word.
    c.signedInFullName = "علي";
    EXPECT_EQ(samplePrintData(c, "/tmp/logo.png").userName, "علي");
}

}  // namespace
}  // namespace tesvar
