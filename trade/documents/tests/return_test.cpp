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
                      ReturnValueCase{"SaleReturnWithoutTheSourcesDocumentDiscount", "sale_return", 100, 0, 15, false, 0},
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

}  // namespace
}  // namespace tesvar::testing
