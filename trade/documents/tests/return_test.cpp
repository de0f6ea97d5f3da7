#include <gtest/gtest.h>

#include "trade/documents/return_source.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

std::string returnMessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const PostingError& e) {
        return e.message();
    }
    return "";
}

struct ReturnBook {
    TradeBook book{TradeSettings{{"sales.allow_oversell", "1"}, {"sales.allow_edit_posted", "1"}}};
    std::int64_t item = book.addItem("A");
    std::int64_t other = book.addItem("B");
    std::unique_ptr<DocumentService> service = book.service();
    // A sale of 2 cartons of 12.
    std::int64_t sale() {
        DocumentLine carton = itemLine(item, 2, 120);
        carton.unit_name = "كرتونة";
        carton.unit_factor = 12;
        TradeDocument d = doc("sale", {carton, itemLine(other, 1, 5)});
        return service->saveTradeDocument(d, std::nullopt);
    }
    TradeDocument returnOf(std::int64_t source, double pieces, std::int64_t what = 0) {
        TradeDocument r = doc("sale_return", {itemLine(what ? what : item, pieces, 10)});
        r.source_doc_id = source;
        return r;
    }
};

TEST(ReturnCheck, BaseUnitsDraftsAndItsOwnLines) {
    ReturnBook b;
    const auto source = b.sale();
    TradeDocument r1 = b.returnOf(source, 20);
    b.service->saveTradeDocument(r1, std::nullopt);
    TradeDocument draft = b.returnOf(source, 4);
    b.service->saveTradeDocument(draft, std::nullopt, true);  // a draft takes nothing
    TradeDocument r2 = b.returnOf(source, 4.00005);           // within the tolerance
    b.service->saveTradeDocument(r2, std::nullopt);
    TradeDocument r3 = b.returnOf(source, 1);
    EXPECT_EQ(returnMessageOf([&] { b.service->saveTradeDocument(r3, std::nullopt); }),
              "الصنف «مادة»: الباقي للإرجاع 0 والمطلوب 1");
    r1.lines[0].qty = 19;  // re-saving a return does not count its own earlier lines
    EXPECT_NO_THROW(b.service->saveTradeDocument(r1, std::nullopt));
    const auto stranger = b.book.addItem("C");
    TradeDocument r4 = b.returnOf(source, 0.001, stranger);
    r4.lines[0].item_name = "غريب";
    EXPECT_EQ(returnMessageOf([&] { b.service->saveTradeDocument(r4, std::nullopt); }),
              "الصنف «غريب» ليس في المستند الأصلي — لا يُرجَع منه");
}

// Purchase 10 at 40; a cash sale of 2 at 100 with a 10 % document discount and 15 % VAT (207.00 paid). A
// return against either is valued at most at what its source charged per unit after every discount.
struct ReturnValueCase {
    const char* name;
    const char* kind;
    double price;
    double documentDiscount;  // the return's own document discount
    double taxRate;
    bool accepted;
    double paid;  // what the accepted return pays out
};

class ReturnValueTest : public ::testing::TestWithParam<ReturnValueCase> {};

TEST_P(ReturnValueTest, AReturnIsValuedAtMostAtWhatItsSourceCharged) {
    const ReturnValueCase& c = GetParam();
    TradeBook book;
    const auto item = book.addItem("A");
    auto service = book.service();
    TradeDocument purchase = doc("purchase", {itemLine(item, 10, 40)});
    service->saveTradeDocument(purchase, std::nullopt);
    TradeDocument sale = doc("sale", {itemLine(item, 2, 100, 15)});
    sale.discount_rate = 10;
    service->saveTradeDocument(sale, std::nullopt);
    ASSERT_NEAR(sale.paid_amount, 207, 1e-9);
    const bool sales = std::string(c.kind) == "sale_return";
    TradeDocument r = doc(c.kind, {itemLine(item, 1, c.price, c.taxRate)});
    r.source_doc_id = sales ? sale.id : purchase.id;
    r.discount_value = c.documentDiscount;
    const std::int64_t before = book.count("SELECT COUNT(*) FROM invoices");
    const std::string refusal = refusalMessage([&] { service->saveTradeDocument(r, std::nullopt); });
    if (c.accepted) {
        EXPECT_EQ(refusal, "");
        EXPECT_NEAR(r.paid_amount, c.paid, 1e-9);
        return;
    }
    EXPECT_NE(refusal.find("وأعلى ما يُرجَع بحسب المستند الأصلي"), std::string::npos) << refusal;
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoices"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Returns, ReturnValueTest,
    ::testing::Values(ReturnValueCase{"SaleReturnAboveTheSourcesPrice", "sale_return", 300, 0, 15, false, 0},
                      ReturnValueCase{"SaleReturnAtTheSourcesPriceTakesItsDocumentDiscount", "sale_return", 100, 0, 15, true, 103.5},
                      ReturnValueCase{"SaleReturnCarryingTheDiscount", "sale_return", 100, 10, 15, true, 103.5},
                      ReturnValueCase{"SaleReturnBelowTheSource", "sale_return", 80, 0, 15, true, 92},
                      ReturnValueCase{"SaleReturnReversingMoreVat", "sale_return", 90, 0, 20, false, 0},
                      ReturnValueCase{"PurchaseReturnAboveTheSourcesPrice", "purchase_return", 400, 0, 0, false, 0},
                      ReturnValueCase{"PurchaseReturnAtTheSourcesPrice", "purchase_return", 40, 0, 0, true, 40}),
    [](const ::testing::TestParamInfo<ReturnValueCase>& i) { return std::string(i.param.name); });

TEST(ReturnCheck, AReturnTakesItsSourcesCurrencyAndRate) {
    TradeBook book(TradeSettings{{"sales.allow_oversell", "1"}});
    const auto item = book.addItem("A");
    const auto usd = book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.75, 0)");
    auto service = book.service();
    TradeDocument sale = doc("sale", {itemLine(item, 2, 10)});
    sale.currency_id = usd;
    sale.rate = 3.7502;
    service->saveTradeDocument(sale, std::nullopt);
    TradeDocument r = doc("sale_return", {itemLine(item, 1, 10)});  // typed in riyals
    r.source_doc_id = sale.id;
    service->saveTradeDocument(r, std::nullopt);
    const Row row = book.rows("SELECT currency_id, rate FROM invoices WHERE id = ?", {*r.id}).front();
    EXPECT_EQ(row.integer("currency_id"), usd);
    EXPECT_DOUBLE_EQ(readNumberCell(row["rate"]), 3.7502);
}

// A return of a dollar sale is in dollars: a price typed in riyals is refused with both figures in dollars,
// said so, and the same price in dollars is saved.
TEST(ReturnCheck, ARiyalPriceOnAReturnOfADollarSaleIsRefusedInDollars) {
    TradeBook book(TradeSettings{{"sales.allow_oversell", "1"}});
    const auto item = book.addItem("A");
    const auto usd = book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.75, 0)");
    auto service = book.service();
    TradeDocument sale = doc("sale", {itemLine(item, 1, 20)});
    sale.currency_id = usd;
    sale.rate = 3.75;
    service->saveTradeDocument(sale, std::nullopt);
    TradeDocument r = doc("sale_return", {itemLine(item, 1, 76)});  // 20 dollars in riyals
    r.source_doc_id = sale.id;
    EXPECT_EQ(refusalMessage([&] { service->saveTradeDocument(r, std::nullopt); }),
              "الصنف «مادة»: قيمته في المرتجع 76.00 دولار وأعلى ما يُرجَع بحسب المستند الأصلي 20.00 دولار — خفّض "
              "السعر أو الكمية (المبالغ بعملة المستند الأصلي: دولار)");
    r.lines[0].price = 20;
    EXPECT_EQ(refusalMessage([&] { service->saveTradeDocument(r, std::nullopt); }), "");
}

TEST(ReturnPicker, CountsByTheSaveRuleAndListsNoDrafts) {
    ReturnBook b;
    const auto source = b.sale();
    TradeDocument draftSale = doc("sale", {itemLine(b.item, 1, 1)});
    b.service->saveTradeDocument(draftSale, std::nullopt, true);
    TradeDocument r1 = b.returnOf(source, 12);
    b.service->saveTradeDocument(r1, std::nullopt);
    TradeDocument draft = b.returnOf(source, 3);
    b.service->saveTradeDocument(draft, std::nullopt, true);
    ReturnSourcePicker picker(b.book.db(), {"sale"});
    picker.loadSourceInvoices();
    ASSERT_EQ(picker.invoices().size(), 1u);
    picker.findSourceInvoiceByNumber(draftSale.doc_no);  // a draft is not found: the list is filtered instead
    EXPECT_FALSE(picker.chosen());
    picker.findSourceInvoiceByNumber("1");
    ASSERT_TRUE(picker.chosen());
    EXPECT_DOUBLE_EQ(picker.takenQty().at(b.item), 12);
    // 24 pieces sold as 2 cartons, 12 pieces returned: one carton left, what the save would accept.
    ASSERT_EQ(picker.returnableQty().size(), 2u);
    EXPECT_DOUBLE_EQ(picker.returnableQty()[0], 1);
    EXPECT_DOUBLE_EQ(picker.returnableQty()[1], 1);
    // Searching by the buyer's phone finds the document although it has a partner.
    TradeDocument walkIn = doc("sale", {itemLine(b.item, 1, 1)});
    walkIn.partner_id = b.book.customer();
    walkIn.buyer_phone = "0599";
    b.service->saveTradeDocument(walkIn, std::nullopt);
    picker.searchText = "0599";
    picker.loadSourceInvoices();
    ASSERT_EQ(picker.invoices().size(), 1u);
    EXPECT_EQ(picker.invoices().front().text("partner_name"), "0599");
}

TEST(ReturnPicker, ReturnedLinesKeepTheirDiscountsSoTheRefundNeverExceedsThePayment) {
    ReturnBook b;
    DocumentLine discounted = itemLine(b.item, 1, 100, 15);
    discounted.discount_value = 10;
    TradeDocument sale = doc("sale", {discounted, itemLine(b.other, 1, 100, 15)});
    sale.discount_rate = 10;
    const auto id = b.service->saveTradeDocument(sale, std::nullopt);
    ReturnSourcePicker picker(b.book.db(), {"sale"});
    picker.openSourceInvoice(id);
    const auto choice = picker.choose({1, 1});
    TradeDocument ret = returnDocumentFromChoice(b.book.db(), choice, "sale_return");
    EXPECT_NEAR(documentNetTotal(ret), documentNetTotal(sale), 1e-9);
    b.service->saveTradeDocument(ret, std::nullopt);
    EXPECT_LE(ret.paid_amount, sale.paid_amount + 1e-9);
    // Half of the first line returns half its discount.
    const auto half = picker.choose({0.5, 0});
    EXPECT_NEAR(half.lines[0].discount_value, 5, 1e-9);
}

// The refund of a sale paid in several ways (stored "cash" with a row per way) follows its ways: cash while
// the cash it took covers what comes back, else the way that took the most; a one-way sale keeps its own.
TEST(ReturnPicker, TheRefundGoesBackTheWayTheSaleWasPaid) {
    ReturnBook b;
    TradeDocument sale = doc("sale", {itemLine(b.item, 10, 10)});
    sale.payments = {{"cash", 20, std::nullopt, std::nullopt}, {"card", 80, std::nullopt, std::nullopt}};
    sale.paid_amount = 100;
    const auto id = b.service->saveTradeDocument(sale, std::nullopt);
    ASSERT_EQ(b.book.rows("SELECT payment_method FROM invoices WHERE id = ?", {id}).front().text("payment_method"), "cash");
    ReturnSourcePicker picker(b.book.db(), {"sale"});
    picker.openSourceInvoice(id);
    EXPECT_EQ(picker.choose({1}).payment_method, "cash") << "10 of the 20 in cash";
    EXPECT_EQ(picker.choose({5}).payment_method, "card") << "50 is more than the cash took";
}

// A line that carried the VAT it was charged elsewhere (two nights of a stay, 130.44) gives back its share of
// that VAT: one night returns 65.22, and the return is accepted at what the invoice charged.
TEST(ReturnPicker, ALineWithItsOwnVatReturnsItsShareOfIt) {
    ReturnBook b;
    DocumentLine nights = itemLine(b.item, 2, 434.78, 15);
    nights.declared_vat = 130.44;
    TradeDocument sale = doc("sale", {nights});
    const auto id = b.service->saveTradeDocument(sale, std::nullopt);
    EXPECT_EQ(toHalalas(sale.paid_amount), 100000);
    ReturnSourcePicker picker(b.book.db(), {"sale"});
    picker.openSourceInvoice(id);
    TradeDocument ret = returnDocumentFromChoice(b.book.db(), picker.choose({1}), "sale_return");
    ASSERT_EQ(ret.lines.size(), 1u);
    EXPECT_EQ(ret.lines[0].declared_vat, 65.22);
    b.service->saveTradeDocument(ret, std::nullopt);
    EXPECT_EQ(toHalalas(ret.paid_amount), 50000);
}

TEST(ReturnPicker, AtMostThreeHundredNewestSources) {
    TradeBook book;
    auto& db = book.db();
    db.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 310) "
        "INSERT INTO invoices (doc_no, kind, doc_date, status) SELECT i, 'sale', printf('2026-01-%02d', 1 + i % 28), 'open' FROM n");
    ReturnSourcePicker picker(db, {"sale"});
    picker.loadSourceInvoices();
    EXPECT_EQ(picker.invoices().size(), 300u);
    EXPECT_EQ(picker.invoices().front().text("doc_date"), "2026-01-28");
}

// A credit sale of one line and returns of it in the sale's own proportion: each return gives back what the
// returns up to it come to less what those before it came to, each rounded once (2 of 6 × 200.15 at 15 %
// carries a VAT of 60.045, 60.05, where the sale's 180.135 read in doubles gave a cap of 60.0449… and refused
// it; the second 120.09 − 60.05), typed or through the picker, and the last return of the line gives back what
// the earlier ones left, so all of them add up to what the sale charged.
struct ProportionCase {
    const char* name;
    double qty, price, taxRate;
    double step;                          // each return takes this much of the line
    std::vector<Halalas> net, vat;        // what each return gives back, in order, through the picker
};

class ReturnInProportionTest : public ::testing::TestWithParam<ProportionCase> {};

std::int64_t creditSale(ReturnBook& b, std::vector<DocumentLine> lines) {
    TradeDocument sale = doc("sale", std::move(lines));
    sale.payment_method = "credit";
    sale.partner_id = b.book.customer();
    return b.service->saveTradeDocument(sale, std::nullopt);
}

TEST_P(ReturnInProportionTest, IsSavedAndTheReturnsAddUpToTheSale) {
    const ProportionCase& c = GetParam();
    ReturnBook b;
    const std::int64_t source = creditSale(b, {itemLine(b.item, c.qty, c.price, c.taxRate)});
    // Typed at the sale's price, naming no line, and saved: then taken off again, the picker's run starts afresh.
    TradeDocument typed = doc("sale_return", {itemLine(b.item, c.step, c.price, c.taxRate)});
    typed.source_doc_id = source;
    typed.payment_method = "credit";
    typed.partner_id = b.book.customer();
    EXPECT_EQ(refusalMessage([&] { b.service->saveTradeDocument(typed, std::nullopt); }), "");
    EXPECT_EQ(toHalalas(documentVatTotal(typed)), c.vat.front());
    b.service->saveTradeDocument(typed, std::nullopt, true);  // back to a draft: it takes nothing
    Halalas net = 0, vat = 0;
    for (std::size_t k = 0; k < c.net.size(); ++k) {
        ReturnSourcePicker picker(b.book.db(), {"sale"});
        picker.openSourceInvoice(source);
        TradeDocument ret = returnDocumentFromChoice(b.book.db(), picker.choose({c.step}), "sale_return");
        ASSERT_EQ(refusalMessage([&] { b.service->saveTradeDocument(ret, std::nullopt); }), "") << "return " << k + 1;
        const Row row = b.book.rows("SELECT total_before, discount_value, tax_value FROM invoices WHERE id = ?", {*ret.id}).front();
        EXPECT_EQ(toHalalas(readNumberCell(row["total_before"])) - toHalalas(readNumberCell(row["discount_value"])), c.net[k])
            << "return " << k + 1;
        EXPECT_EQ(toHalalas(readNumberCell(row["tax_value"])), c.vat[k]) << "return " << k + 1;
        net += c.net[k];
        vat += c.vat[k];
    }
    const Row sale = b.book.rows("SELECT total_before, tax_value FROM invoices WHERE id = ?", {source}).front();
    EXPECT_EQ(net, toHalalas(readNumberCell(sale["total_before"])));
    EXPECT_EQ(vat, toHalalas(readNumberCell(sale["tax_value"])));
    TradeDocument more = doc("sale_return", {itemLine(b.item, c.step, c.price, c.taxRate)});
    more.source_doc_id = source;
    EXPECT_EQ(refusalMessage([&] { b.service->saveTradeDocument(more, std::nullopt); }),
              "الصنف «مادة»: الباقي للإرجاع 0 والمطلوب " + formatNumberTrimmed(c.step));
}

INSTANTIATE_TEST_SUITE_P(
    Returns, ReturnInProportionTest,
    ::testing::Values(ProportionCase{"TwoOfSixAt200_15Taxed", 6, 200.15, 15, 2, {40030, 40030, 40030}, {6005, 6004, 6005}},
                      ProportionCase{"HalfOfThreeAt24_87",
                                     3,
                                     24.87,
                                     0,
                                     0.5,
                                     {1244, 1243, 1244, 1243, 1244, 1243},
                                     {0, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<ProportionCase>& i) { return std::string(i.param.name); });

// One item sold on two lines at different prices (or VAT rates): the picker's return of the dearer line is held
// to that line, not to the average of the two, and the other line is still offered after it. A return typed
// without a line is held to the item's lines together, never above the dearest of them per unit.
struct TwoLinesCase {
    const char* name;
    DocumentLine first, second;
    Halalas firstNet, firstVat;
};

class ReturnOfOneOfTwoLinesTest : public ::testing::TestWithParam<TwoLinesCase> {};

TEST_P(ReturnOfOneOfTwoLinesTest, IsHeldToItsOwnLine) {
    const TwoLinesCase& c = GetParam();
    ReturnBook b;
    DocumentLine first = c.first, second = c.second;
    first.item_id = second.item_id = b.item;
    const std::int64_t source = creditSale(b, {first, second});
    TradeDocument above = doc("sale_return", {itemLine(b.item, 1, 150, first.tax_rate)});
    above.source_doc_id = source;
    EXPECT_EQ(refusalMessage([&] { b.service->saveTradeDocument(above, std::nullopt); }),
              "الصنف «مادة»: قيمته في المرتجع 150.00 وأعلى ما يُرجَع بحسب المستند الأصلي 100.00 — خفّض السعر أو الكمية");

    ReturnSourcePicker picker(b.book.db(), {"sale"});
    picker.openSourceInvoice(source);
    TradeDocument ret = returnDocumentFromChoice(b.book.db(), picker.choose({first.qty, 0}), "sale_return");
    ASSERT_EQ(ret.lines.size(), 1u);
    EXPECT_EQ(ret.lines[0].source_line_no, 1);
    ASSERT_EQ(refusalMessage([&] { b.service->saveTradeDocument(ret, std::nullopt); }), "");
    EXPECT_EQ(toHalalas(documentSubtotal(ret)), c.firstNet);
    EXPECT_EQ(toHalalas(documentVatTotal(ret)), c.firstVat);
    const auto reread = b.service->loadTradeDocument(*ret.id);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->lines.at(0).source_line_no, 1);

    picker.openSourceInvoice(source);
    ASSERT_EQ(picker.returnableQty().size(), 2u);
    EXPECT_EQ(picker.returnableQty()[0], 0);
    EXPECT_EQ(picker.returnableQty()[1], second.qty);
    // The first line again, named by the return: nothing of it is left.
    TradeDocument again = returnDocumentFromChoice(b.book.db(), picker.choose({0, second.qty}), "sale_return");
    again.lines[0] = ret.lines[0];
    again.lines[0].qty = second.qty;
    EXPECT_NE(refusalMessage([&] { b.service->saveTradeDocument(again, std::nullopt); })
                  .find("وأعلى ما يُرجَع بحسب المستند الأصلي 0.00"),
              std::string::npos);
}

DocumentLine pricedLine(double qty, double price, double taxRate = 0) { return itemLine(0, qty, price, taxRate); }

INSTANTIATE_TEST_SUITE_P(
    Returns, ReturnOfOneOfTwoLinesTest,
    ::testing::Values(TwoLinesCase{"AHundredAndTen", pricedLine(1, 100), pricedLine(1, 10), 10000, 0},
                      TwoLinesCase{"AHundredAndOneAtHalfPrice", pricedLine(1, 100), pricedLine(1, 50), 10000, 0},
                      TwoLinesCase{"TwoAtAHundredAndOneFree", pricedLine(2, 100), pricedLine(1, 0), 20000, 0},
                      TwoLinesCase{"OneServiceTaxedAndZeroRated", pricedLine(1, 100, 15), pricedLine(0.5, 100, 0), 10000, 1500}),
    [](const ::testing::TestParamInfo<TwoLinesCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tesvar::testing
