// A cash sale with nobody named, returned a unit at a time at the till's return editor: each piece's footer is
// what its save stores, refunds and posts, no halala moved in its journal, and the sale returned whole leaves
// nothing on the revenue, the VAT, the discount or the drawer.

#include <gtest/gtest.h>

#include "core/format/numbers.h"
#include "trade/editor/return_pick_state.h"
#include "trade/editor/tests/editor_fixture.h"

namespace tesvar::testing {
namespace {

// The account's balance as debits less credits, so money in the drawer is positive and sales
// revenue negative. With `doc` only journals whose source_id is that document count; without it,
// the whole book. No matching lines give 0.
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

// The first case takes 33.81 (29.40 + 4.41 VAT), but four refunds of 8.45 make 33.80, so one piece
// has to carry the odd halala. In the second, 14.10 over four pieces is 3.525 each, which no equal
// split in halalas can give.
TEST(ReturnedPiecesPosted, EachPieceShowsStoresRefundsAndPostsOneFigure) {
    struct Case {
        const char* name;
        double price, discount;
    };
    // 4 × 7.35 + 15 % (8.45 each: the second piece's VAT share is 1.11), and 4 × 25.18 + 15 % less 14.10.
    for (const Case c : {Case{"8.45", 7.35, 0}, Case{"25.18 less 14.10", 25.18, 14.10}}) {
        SCOPED_TRACE(c.name);
        EditorBook book;
        // The item's own price and rate (100, 0 %) differ from the sale line's on purpose: a
        // return priced from the item instead of the sale would miss every figure below.
        const auto item = book.item("A", "111", 100, 0);
        book.receive(item, 10, 5);
        const Halalas opening = accountOf(book, "1311");
        TradeDocument sale = doc("sale", {itemLine(item, 4, c.price, 15)});
        sale.discount_value = c.discount;
        sale.payment_method = "cash";
        const auto saleId = book.service()->saveTradeDocument(sale, std::nullopt);
        const Halalas drawer = accountOf(book, "1311") - opening;
        Halalas refunded = 0;
        for (int piece = 1; piece <= 4; ++piece) {
            SCOPED_TRACE("piece " + std::to_string(piece));
            // Picker and editor are made anew after the previous piece is saved, so each round
            // starts from the returns already stored.
            ReturnPickState pick(book.db(), "sale_return", std::nullopt);
            pick.openSource(saleId);
            pick.setQuantityText(0, "1");
            auto e = book.editor("sale_return");
            e->copyLinesFromSelection(pick.choice());
            // Read before the save, so these are the figures on screen, not ones reloaded from the
            // stored document.
            const EditorTotals shown = e->totals();
            const auto id = e->saveDocumentFromEditor();
            ASSERT_TRUE(id) << book.host.lastToast();
            const Row row = book.rows("SELECT net_total, tax_value, discount_value, paid_amount FROM invoices WHERE id = ?", {*id}).front();
            const auto stored = loadDocumentFigures(book.db(), *id);
            ASSERT_TRUE(stored);
            EXPECT_EQ(toHalalas(shown.net), stored->payable());
            EXPECT_EQ(toHalalas(shown.paid), stored->payable()) << "the refund shown";
            EXPECT_EQ(toHalalas(shown.remaining), 0);
            EXPECT_EQ(toHalalas(row.number("paid_amount")), stored->payable()) << "the refund saved";
            EXPECT_EQ(toHalalas(row.number("discount_value")), stored->own.discount);
            // A refund credits the drawer, hence the minus; the revenue and VAT taken back are
            // debits and compare as they are, while the discount taken back is a credit again.
            EXPECT_EQ(-accountOf(book, "1311", *id), stored->payable()) << "the refund posted";
            EXPECT_EQ(accountOf(book, "42", *id), stored->own.net) << "the revenue posted is the stored net";
            EXPECT_EQ(accountOf(book, "224", *id), stored->own.vat);
            EXPECT_EQ(-accountOf(book, "508", *id), stored->own.discount);
            refunded += toHalalas(row.number("paid_amount"));
        }
        EXPECT_EQ(refunded, drawer) << "what the drawer took is what it paid out";
        EXPECT_EQ(accountOf(book, "1311"), opening);
        EXPECT_EQ(accountOf(book, "224"), 0);
        EXPECT_EQ(accountOf(book, "508"), 0);
        // The sale's revenue stays on 411 and the returns' on 42, so neither is zero alone: in the
        // first case -29.40 and 29.40.
        EXPECT_EQ(accountOf(book, "411") + accountOf(book, "42"), 0);
    }
}

}  // namespace
}  // namespace tesvar::testing
