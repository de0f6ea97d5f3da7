// A till sale rounded up to the whole riyal and given back whole, in one return or in two: the rounding goes
// back with the last of the goods, so the refunds are what the buyer paid and the sale leaves nothing in the
// drawer, on the revenue, on the other revenue the rounding went to, or on 224; a charge the return adds of
// its own stays its expense. Each return's footer is what its save stores, refunds and posts.

#include <gtest/gtest.h>

#include "accounting/posting/document_figures.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "pos/cart/cashier_screen_state.h"
#include "pos/checkout/cashier_checkout.h"
#include "pos/checkout/checkout_figures.h"
#include "trade/editor/return_pick_state.h"
#include "trade/editor/tests/editor_fixture.h"

namespace tesvar::testing {
namespace {

Halalas accountOf(TradeBook& book, const std::string& code, std::optional<std::int64_t> doc = std::nullopt) {
    std::string sql = "SELECT COALESCE(SUM(jl.debit - jl.credit), 0) FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id "
                      "JOIN journals j ON j.id = jl.journal_id WHERE a.code = ?";
    Args args{code};
    if (doc) {
        sql += " AND j.source_id = ?";
        args.push_back(*doc);
    }
    return toHalalas(queryDouble(book.db(), sql, args));
}

// 2 × 9.94 at 15 % (22.86) sold for cash at the till with its rounding up to 23.00 on.
std::int64_t roundedTillSale(EditorBook& book, std::int64_t item, const Item& card) {
    CashierSetup s;
    s.gateway = &book.db();
    s.context = book.context();
    s.terminal = "T1";
    s.rights.may = [](std::string_view) { return true; };
    s.rights.signedIn = true;
    CashierScreenState state(s);
    state.setSaleWarehouse(1);
    DocumentLine line = itemLine(item, 2, 9.94, 15, card.name);
    line.item_code = card.code;
    state.addLine(line);
    state.setRoundingAdjustment(toggledRounding(state.lines(), state.discountIsAmount(), state.discountValue(), 0));
    const CartFigures f = computeCartFigures(state.lines(), state.discountIsAmount(), state.discountValue(), state.roundingAdjustment());
    EXPECT_EQ(f.netDueHalalas, 2300);
    state.setPaidText(formatHalalas(f.netDueHalalas));
    CashierCheckout checkout(state);
    const auto sold = checkout.pay("cash");
    EXPECT_TRUE(sold && sold->saved);
    return sold && sold->saved ? sold->invoiceId : 0;
}

TEST(TillRoundingReturned, GoesBackWithTheLastOfTheGoods) {
    struct Case {
        const char* name;
        std::vector<const char*> pieces;  // the quantity picked at each return
        std::vector<Halalas> refunds;     // what each return refunds
        const char* ownCharge = "";       // an added charge of its own typed on the last return
    };
    for (const Case& c : {Case{"in one piece", {"2"}, {2300}}, Case{"in two pieces", {"1", "1"}, {1143, 1157}},
                          Case{"with a charge of its own", {"2"}, {2400}, "1.00"}}) {
        SCOPED_TRACE(c.name);
        EditorBook book({{"tax.enabled", "1"}});
        const auto item = book.item("R", "771", 10, 15);
        book.receive(item, 10, 5);
        const Item card = *ItemService(&book.db(), book.context()).getItemById(item);
        const Halalas opening = accountOf(book, "1311");
        const std::int64_t saleId = roundedTillSale(book, item, card);
        ASSERT_NE(saleId, 0);
        ASSERT_EQ(accountOf(book, "1311") - opening, 2300);
        ASSERT_EQ(accountOf(book, "44", saleId), -14) << "the rounding is the sale's other revenue";
        Halalas refunded = 0;
        for (std::size_t k = 0; k < c.pieces.size(); ++k) {
            SCOPED_TRACE(k);
            ReturnPickState pick(book.db(), "sale_return", std::nullopt);
            pick.openSource(saleId);
            pick.setQuantityText(0, c.pieces[k]);
            auto e = book.editor("sale_return");
            e->copyLinesFromSelection(pick.choice());
            const bool last = k + 1 == c.pieces.size();
            const Halalas own = last && *c.ownCharge ? toHalalas(std::stod(c.ownCharge)) : 0;
            if (own != 0) e->setExtrasText(c.ownCharge);
            const EditorTotals shown = e->totals();
            const auto id = e->saveDocumentFromEditor();
            ASSERT_TRUE(id) << book.host.lastToast();
            const Row row = book.rows("SELECT net_total, paid_amount, extra_value, rounding_value FROM invoices WHERE id = ?", {*id}).front();
            const auto stored = loadDocumentFigures(book.db(), *id);
            ASSERT_TRUE(stored);
            EXPECT_EQ(toHalalas(row.number("rounding_value")), last ? 14 : 0) << "the rounding goes back with the last goods";
            EXPECT_EQ(toHalalas(row.number("extra_value")), (last ? 14 : 0) + own);
            EXPECT_EQ(toHalalas(shown.net), c.refunds[k]) << "the footer";
            EXPECT_EQ(toHalalas(shown.paid), c.refunds[k]) << "the refund shown";
            EXPECT_EQ(toHalalas(shown.remaining), 0);
            EXPECT_EQ(stored->payable(), c.refunds[k]);
            EXPECT_EQ(toHalalas(row.number("net_total")), c.refunds[k]);
            EXPECT_EQ(toHalalas(row.number("paid_amount")), c.refunds[k]) << "the refund saved";
            EXPECT_EQ(-accountOf(book, "1311", *id), c.refunds[k]) << "the refund posted";
            EXPECT_EQ(accountOf(book, "44", *id), last ? 14 : 0) << "the rounding given back off the other revenue";
            EXPECT_EQ(accountOf(book, "63", *id), own) << "the return's own charge is its expense";
            refunded += toHalalas(row.number("paid_amount"));
        }
        const Halalas own = *c.ownCharge ? toHalalas(std::stod(c.ownCharge)) : 0;
        EXPECT_EQ(refunded, 2300 + own) << "what the buyer paid, and the return's own charge";
        EXPECT_EQ(accountOf(book, "1311"), opening - own);
        EXPECT_EQ(accountOf(book, "224"), 0);
        EXPECT_EQ(accountOf(book, "411") + accountOf(book, "42") + accountOf(book, "508"), 0);
        EXPECT_EQ(accountOf(book, "44"), 0);
    }
}

}  // namespace
}  // namespace tesvar::testing
