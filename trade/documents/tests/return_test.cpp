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
