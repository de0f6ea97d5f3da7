// «أسعار البيع شاملة الضريبة» read one way from the item card to the saved sale: a price typed on the card,
// either with its tax or before it, is stored the way the setting says and sold by the cashier and by the
// sales editor at the same total, with its VAT inside it and a balanced journal.

#include <gtest/gtest.h>

#include <string>

#include "inventory/catalogue/item_card_state.h"
#include "inventory/catalogue/item_service.h"
#include "pos/cart/cashier_screen_state.h"
#include "pos/checkout/cashier_checkout.h"
#include "trade/editor/tests/editor_fixture.h"

namespace tesvar {
namespace {

using namespace tesvar::testing;

enum class Box { withTax, beforeTax };
enum class Road { cashier, salesEditor };

struct Case {
    const char* name;
    const char* taxEnabled;
    const char* pricesInclude;
    Box box;
    const char* typed;
    Road road;
    std::int64_t storedHalalas;  // the item's level-1 price as the card stores it
    std::int64_t netHalalas, vatHalalas, totalHalalas;
};

CashierSetup cashierOn(EditorBook& book) {
    CashierSetup s;
    s.gateway = &book.db();
    s.context = book.context();
    s.terminal = "T1";
    s.rights.may = [](std::string_view) { return true; };
    s.rights.signedIn = true;
    return s;
}

// The item as the card saves it after the price was typed in the given box.
Item itemFromCard(EditorBook& book, const Case& c) {
    ItemCardState card(book.db(), book.context(), std::nullopt, std::nullopt);
    card.loadItemCard();
    card.setBox("name", "عصير");
    if (c.box == Box::withTax) card.setWithTaxText("price1", c.typed);
    else card.setBox("price1", c.typed);
    const auto refused = card.saveItemCard();
    EXPECT_FALSE(refused) << c.name;
    return *ItemService(&book.db(), book.context()).getItemById(*card.item().id);
}

// Sells one of the item on the case's road; the saved invoice's id.
std::optional<std::int64_t> sellOne(EditorBook& book, const Item& item, Road road) {
    if (road == Road::cashier) {
        CashierScreenState state(cashierOn(book));
        state.addItemLine(item, 1);
        state.setSaleWarehouse(1);
        const auto sold = CashierCheckout(state).pay("cash");
        if (!sold || !sold->saved) {
            ADD_FAILURE() << (sold ? sold->error.value_or("") : "no answer");
            return std::nullopt;
        }
        return sold->invoiceId;
    }
    auto sale = book.editor("sale");
    sale->addItem(item);
    const auto id = sale->saveDocumentFromEditor();
    if (!id) ADD_FAILURE() << book.host.lastToast();
    return id;
}

TEST(TaxInclusivePrices, APriceTypedOnTheItemCardSellsAtOneTotalOnEveryRoad) {
    const std::vector<Case> cases = {
        // Prices include VAT: the card stores the price with its tax; a sale takes the tax out again.
        {"on, with tax, cashier", "1", "1", Box::withTax, "115", Road::cashier, 11500, 10000, 1500, 11500},
        {"on, with tax, editor", "1", "1", Box::withTax, "115", Road::salesEditor, 11500, 10000, 1500, 11500},
        {"on, before tax, cashier", "1", "1", Box::beforeTax, "100", Road::cashier, 11500, 10000, 1500, 11500},
        {"on, before tax, editor", "1", "1", Box::beforeTax, "100", Road::salesEditor, 11500, 10000, 1500, 11500},
        // Prices exclude VAT: the card stores the price before tax; a sale adds the tax.
        {"off, with tax, cashier", "1", "0", Box::withTax, "115", Road::cashier, 10000, 10000, 1500, 11500},
        {"off, with tax, editor", "1", "0", Box::withTax, "115", Road::salesEditor, 10000, 10000, 1500, 11500},
        {"off, before tax, cashier", "1", "0", Box::beforeTax, "100", Road::cashier, 10000, 10000, 1500, 11500},
        {"off, before tax, editor", "1", "0", Box::beforeTax, "100", Road::salesEditor, 10000, 10000, 1500, 11500},
        // No tax charged at all: the setting has nothing to take out, 115 sells at 115 without VAT.
        {"tax off, cashier", "0", "1", Box::withTax, "115", Road::cashier, 11500, 11500, 0, 11500},
        {"tax off, editor", "0", "1", Box::withTax, "115", Road::salesEditor, 11500, 11500, 0, 11500},
        // A price whose tax does not come out whole still sells at the price typed with its tax.
        {"on, 10 with tax, cashier", "1", "1", Box::withTax, "10", Road::cashier, 1000, 870, 130, 1000},
        {"on, 10 with tax, editor", "1", "1", Box::withTax, "10", Road::salesEditor, 1000, 870, 130, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorBook book(TradeSettings{{"tax.enabled", c.taxEnabled},
                                      {"tax.price_includes", c.pricesInclude},
                                      {"tax.rate", "15"},
                                      {"sales.allow_oversell", "1"}});
        book.db().execute("DELETE FROM tax_rates");
        book.db().execute(
            "INSERT INTO tax_rates (code, name, rate, kind, is_default, is_active) VALUES ('V', 'ضريبة', 15, 'vat', 1, 1)");
        const Item item = itemFromCard(book, c);
        ASSERT_TRUE(item.levelPrices.count(1));
        EXPECT_EQ(toHalalas(item.levelPrices.at(1)), c.storedHalalas);

        const auto invoice = sellOne(book, item, c.road);
        ASSERT_TRUE(invoice);
        const Row row = book.rows("SELECT total_before, discount_value, extra_value, tax_value, net_total FROM invoices "
                                  "WHERE id = ?",
                                  {*invoice})
                            .front();
        const std::int64_t net = toHalalas(toDoubleOrZero(row["total_before"])) -
                                 toHalalas(toDoubleOrZero(row["discount_value"])) +
                                 toHalalas(toDoubleOrZero(row["extra_value"]));
        EXPECT_EQ(net, c.netHalalas);
        EXPECT_EQ(toHalalas(toDoubleOrZero(row["tax_value"])), c.vatHalalas);
        EXPECT_EQ(toHalalas(toDoubleOrZero(row["net_total"])), c.totalHalalas);

        const Rows journal = book.rows(
            "SELECT COALESCE(SUM(l.debit), 0) AS d, COALESCE(SUM(l.credit), 0) AS c, COUNT(*) AS n FROM journal_lines l "
            "JOIN journals j ON j.id = l.journal_id WHERE j.id = (SELECT journal_id FROM invoices WHERE id = ?)",
            {*invoice});
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_GT(toIntOrZero(journal.front()["n"]), 0);
        EXPECT_EQ(toHalalas(toDoubleOrZero(journal.front()["d"])), c.totalHalalas);
        EXPECT_EQ(toHalalas(toDoubleOrZero(journal.front()["c"])), c.totalHalalas);
    }
}

// Figures no one can mean are refused on both roads with the Arabic text of the largest amount, no statement
// in the message and nothing written.
TEST(TaxInclusivePrices, AmountsBeyondTheLargestAreRefusedOnBothRoadsWithNothingWritten) {
    struct Refusal {
        const char* name;
        double price, qty;
        Road road;
        const char* message;
    };
    const std::string amount = "المبلغ في السطر «عصير» يتجاوز أكبر مبلغ يقبله النظام (999,999,999,999.99)";
    const std::string quantity = "الكمية في السطر «عصير» تتجاوز أكبر كمية يقبلها النظام (999,999,999,999.99)";
    const Refusal cases[] = {
        {"a price of 1e17 at the cashier", 1e17, 1, Road::cashier, amount.c_str()},
        {"a price of 1e17 in the editor", 1e17, 1, Road::salesEditor, amount.c_str()},
        {"a quantity of 1e308 at the cashier", 10, 1e308, Road::cashier, quantity.c_str()},
        {"a quantity of 1e308 in the editor", 10, 1e308, Road::salesEditor, quantity.c_str()},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        EditorBook book(TradeSettings{{"tax.enabled", "1"}, {"sales.allow_oversell", "1"}});
        const auto id = book.item("J", "222", c.price, 15);
        book.db().execute("UPDATE items SET name = 'عصير' WHERE id = ?", {id});
        const Item item = *ItemService(&book.db(), book.context()).getItemById(id);
        const std::int64_t journalLines = book.count("SELECT COUNT(*) FROM journal_lines");
        std::string message;
        if (c.road == Road::cashier) {
            CashierScreenState state(cashierOn(book));
            state.addItemLine(item, c.qty);
            state.setSaleWarehouse(1);
            const auto sold = CashierCheckout(state).pay("cash");
            ASSERT_TRUE(sold);
            EXPECT_FALSE(sold->saved);
            message = sold->error.value_or("");
        } else {
            auto sale = book.editor("sale");
            sale->addItem(item, std::nullopt, c.qty);
            EXPECT_FALSE(sale->saveDocumentFromEditor());
            EXPECT_TRUE(book.host.lastWasError());
            message = book.host.lastToast();
        }
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        for (const char* sql : {"INSERT", "UPDATE", "SELECT"}) EXPECT_EQ(message.find(sql), std::string::npos) << message;
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoices"), 0);
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM journal_lines"), journalLines);
    }
}

}  // namespace
}  // namespace tesvar
