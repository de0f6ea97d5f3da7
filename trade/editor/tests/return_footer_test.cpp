// The return editor's footer before the save is what the save stores: its discount, VAT and amount due to the
// halala, the discount box and the strip alike, and nothing left to pay when the refund is the amount due.
// Sales returned whole in one pick or in parts through the picker.

#include <gtest/gtest.h>

#include "core/format/numbers.h"
#include "inventory/catalogue/item_service.h"
#include "trade/editor/return_pick_state.h"
#include "trade/editor/tests/editor_fixture.h"

namespace tesvar::testing {
namespace {

struct FooterCase {
    const char* name;
    std::vector<DocumentLine> lines;          // item ids are indexes into the book's items
    double discountValue;                     // the sale's document discount
    std::vector<std::vector<std::string>> picks;  // each return: the quantity typed for each line
};

void PrintTo(const FooterCase& c, std::ostream* os) { *os << c.name; }

class ReturnFooterTest : public ::testing::TestWithParam<FooterCase> {};

TEST_P(ReturnFooterTest, TheFooterIsWhatTheSaveStores) {
    const FooterCase& c = GetParam();
    EditorBook book;
    std::vector<std::int64_t> items;
    for (const char* code : {"A", "B", "C"}) {
        items.push_back(book.item(code, std::string("9") + code, 10, 0));
        book.receive(items.back(), 50, 2);
    }
    std::vector<DocumentLine> lines = c.lines;
    for (DocumentLine& l : lines) l.item_id = items.at(static_cast<std::size_t>(*l.item_id));
    TradeDocument sale = doc("sale", lines);
    sale.discount_value = c.discountValue;
    const auto saleId = book.service()->saveTradeDocument(sale, std::nullopt);
    for (std::size_t k = 0; k < c.picks.size(); ++k) {
        SCOPED_TRACE("return " + std::to_string(k + 1));
        ReturnPickState pick(book.db(), "sale_return", std::nullopt);
        pick.openSource(saleId);
        for (std::size_t i = 0; i < c.picks[k].size(); ++i) pick.setQuantityText(i, c.picks[k][i]);
        auto e = book.editor("sale_return");
        e->copyLinesFromSelection(pick.choice());
        const EditorTotals shown = e->totals();
        const std::string box = e->discountAmountText();
        const auto id = e->saveDocumentFromEditor();
        ASSERT_TRUE(id) << book.host.lastToast();
        const Row row = book.rows("SELECT discount_value, tax_value, net_total, paid_amount FROM invoices WHERE id = ?", {*id}).front();
        EXPECT_EQ(toHalalas(shown.discount), toHalalas(readNumberCell(row["discount_value"])));
        EXPECT_EQ(toHalalas(shown.vat), toHalalas(readNumberCell(row["tax_value"])));
        EXPECT_EQ(toHalalas(shown.net), toHalalas(readNumberCell(row["net_total"])));
        EXPECT_EQ(toHalalas(shown.remaining), 0) << "paid " << shown.paid << " of " << shown.net;
        EXPECT_EQ(toHalalas(toDoubleOrZero(LooseValue(box))), toHalalas(readNumberCell(row["discount_value"])))
            << "the discount box";
    }
}

DocumentLine line(std::int64_t item, double qty, double price, double vat) { return itemLine(item, qty, price, vat); }

INSTANTIATE_TEST_SUITE_P(
    Returns, ReturnFooterTest,
    ::testing::Values(
        FooterCase{"TwoRatesLessADiscountInOnePick", {line(0, 1, 7.40, 15), line(1, 1, 45.71, 5)}, 11.08, {{"1", "1"}}},
        FooterCase{"TwoRatesLessADiscountLineByLine", {line(0, 1, 7.40, 15), line(1, 1, 45.71, 5)}, 11.08, {{"1", "0"}, {"0", "1"}}},
        FooterCase{"SixAt200_15InThirds", {line(0, 6, 200.15, 15)}, 60, {{"2"}, {"2"}, {"2"}}},
        FooterCase{"ThreeRatesInOddParts", {line(0, 3, 24.87, 15), line(1, 7, 3.33, 5), line(2, 2, 9.99, 0)}, 5.55,
                   {{"1", "3", "1"}, {"2", "1", "0"}, {"0", "3", "1"}}}),
    [](const ::testing::TestParamInfo<FooterCase>& i) { return std::string(i.param.name); });

// What the footer shows as paid is what the save stores as paid, whatever was typed: nothing typed on a
// document paid at once is its amount due, a refund typed above the return's amount due is that amount, a
// sale on credit is paid what was typed.
TEST(PaidFooter, ThePaidShownIsThePaidStored) {
    struct Case {
        const char* name;
        const char* kind;
        const char* method;
        const char* typed;  // none: nothing typed
        Halalas paid;       // of a document of 2 × 5.00 at 15 % (11.50)
    };
    const std::vector<Case> cases{{"cash sale, nothing typed", "sale", "cash", nullptr, 1150},
                                  {"cash sale, part typed", "sale", "cash", "5", 500},
                                  {"credit sale, nothing typed", "sale", "credit", nullptr, 0},
                                  {"cash purchase, nothing typed", "purchase", "cash", nullptr, 1150},
                                  {"return typed, nothing typed", "sale_return", "cash", nullptr, 1150},
                                  {"return typed, refund above its due", "sale_return", "cash", "20", 1150},
                                  {"return typed, less refunded", "sale_return", "cash", "4", 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorBook book;
        const auto item = book.item("A", "91", 5, 15);
        book.receive(item, 10, 1);
        auto e = book.editor(c.kind);
        e->choosePaymentMethod(std::string(c.method));
        if (std::string(c.kind) == "purchase" || c.paid < 1150) {
            // The purchase's vendor, or a customer who owes (or is owed) the rest.
            TradeDocument& d = e->mutableDocument();
            d.partner_id = std::string(c.kind) == "purchase" ? book.vendor() : book.customer();
        }
        e->addItem(*ItemService(&book.db(), book.context()).getItemById(item), std::nullopt, 2);
        if (std::string(c.kind) == "purchase") e->setLinePrice(0, "5");
        if (c.typed) e->setPaidText(c.typed);
        const EditorTotals shown = e->totals();
        EXPECT_EQ(toHalalas(shown.net), 1150);
        EXPECT_EQ(toHalalas(shown.paid), c.paid);
        EXPECT_EQ(toHalalas(shown.remaining), 1150 - c.paid);
        const auto id = e->saveDocumentFromEditor();
        ASSERT_TRUE(id) << book.host.lastToast();
        EXPECT_EQ(toHalalas(book.rows("SELECT paid_amount FROM invoices WHERE id = ?", {*id}).front().number("paid_amount")), c.paid);
    }
}

}  // namespace
}  // namespace tesvar::testing
