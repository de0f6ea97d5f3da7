// The restaurant order cart over a real company file (its tax rates, its saved order lines): the figures the
// waiter shows against the invoice's net total, adding and splitting lines, the kitchen's bookkeeping and
// the order's state changes, as tables of cases.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "access/auth/signed_in_user.h"
#include "accounting/tests/company_fixture.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "pos/dialogs/pos_dialog_rules.h"
#include "restaurant/cart/restaurant_cart.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// Drives the restaurant cart through its public calls and compares each result with a figure
// worked out by hand. The helpers build items and lines in memory. Two tests also open a company
// file, one for the excise look-up and one for the rows of a saved order. Adding an item returns a
// line key, and the later calls use that key to find, change or split the line, so a test has to
// hold on to it. Each test builds its own carts, and tables of cases mostly use a fresh cart per
// case, so no discount or sent quantity carries over.
Item menuItem(std::int64_t id, double price, double vat = 15, std::vector<std::int64_t> taxIds = {}) {
    Item item;
    item.id = id;
    item.code = "M" + std::to_string(id);
    item.name = "صنف " + std::to_string(id);
    item.unit1 = "طبق";
    item.levelPrices = {{1, price}};
    item.tax_rate = vat;
    item.tax_ids = std::move(taxIds);
    return item;
}

// Makes a document line without going through a cart, so the price is taken as already before tax
// and no look-up or tax stripping happens. The excise percentage goes in tax2_rate.
DocumentLine cartLine(double price, double qty, double vat, double excise = 0) {
    DocumentLine l;
    l.item_id = 1;
    l.price = price;
    l.qty = qty;
    l.tax_rate = vat;
    l.tax2_rate = excise;
    return l;
}

// Stands in for the excise look-up that adding an item calls; it answers a percentage, here none.
const auto kNoExcise = [](const Item&) { return 0.0; };
// The first flag turns tax on, the second says whether listed prices already contain it. With
// these values a listed 100 stays 100 on the line and tax is added on top.
const CartTaxes kTaxOnPricesExclusive{true, false};

// In a cart: price 100, qty 2, VAT 15.
RestaurantCart cartOfC1() {
    RestaurantCart cart;
    // The choice holds the add-on names, the extra price and the quantity, so this is two portions
    // without add-ons: 2 × 100 before tax, 230 with 15 % VAT.
    cart.addMenuItemLine(menuItem(1, 100), AddonChoice{{}, 0, 2}, kTaxOnPricesExclusive, kNoExcise);
    return cart;
}

TEST(RestaurantCartFigures, TotalsDiscountsAndTheInvoiceAgree) {
    EXPECT_DOUBLE_EQ(RestaurantCart::lineTotal(cartLine(100, 2, 15)), 230);
    EXPECT_DOUBLE_EQ(RestaurantCart::taxInclusiveUnitPrice(cartLine(100, 2, 15)), 115);
    EXPECT_EQ(RestaurantCart::lineQuantityText(cartLine(100, 2, 15)), "2 × 115.00");
    // VAT is charged on the price with its excise: (10 + 5) × 1.15 = 17.25. VAT on the bare 10
    // would give 16.50.
    EXPECT_NEAR(RestaurantCart::lineTotal(cartLine(10, 1, 15, 50)), 17.25, 1e-9);                // Excise 5, VAT 2.25
    // Discounts come off the total with tax: 10 % of 230 is 23, leaving 207. Both kinds are held
    // between nothing and the whole subtotal, so 150 % acts and reads as 100 %, and 999 takes off
    // 230. The label names a percentage when there is one, even if a value was set too.
    const struct {
        const char* name;
        double percent, value;
        double discount, grand, invoice;
        const char* label;
    } cases[] = {
        {"no discount", 0, 0, 0, 230, 230, "الخصم"},
        {"ten percent", 10, 0, 23, 207, 207, "الخصم 10%"},
        {"a value of 50: the invoice is what was shown", 0, 50, 50, 180, 180, "الخصم"},
        {"percent and value: the percent wins", 10, 50, 23, 207, 207, "الخصم 10%"},
        {"a percent above 100 is kept at 100", 150, 0, 230, 0, 0, "الخصم 100%"},
        {"a value below 0 is none", 0, -5, 0, 230, 230, "الخصم"},
        {"a value above the subtotal is the subtotal", 0, 999, 230, 0, 0, "الخصم"},
    };
    for (const auto& c : cases) {
        RestaurantCart cart = cartOfC1();
        cart.setDiscount(c.percent, c.value);
        EXPECT_NEAR(cart.orderSubtotal(), 230, 1e-9) << c.name;
        EXPECT_NEAR(cart.orderDiscountAmount(), c.discount, 1e-9) << c.name;
        EXPECT_NEAR(cart.orderGrandTotal(), c.grand, 1e-9) << c.name;
        EXPECT_EQ(cart.discountRowLabel(), c.label) << c.name;
        TradeDocument invoice;
        invoice.kind = "sale";
        invoice.lines = cart.documentLines();
        invoice.discount_rate = cart.discountPercent();  // whatever the screen holds, the cart decides
        invoice.discount_value = cart.discountValue();
        cart.applyDiscountToDocument(invoice);
        // The rate must end at 0 even for a percentage discount, while the net total below still
        // has to come out reduced, for example 207.
        EXPECT_EQ(invoice.discount_rate, 0) << c.name;
        // Compared as formatted amounts, since the figures on screen and on the invoice have to
        // match as shown, not to the last binary digit.
        EXPECT_EQ(formatAmount(documentNetTotal(invoice)), formatAmount(c.invoice)) << c.name;
    }
    RestaurantCart empty;
    EXPECT_EQ(empty.orderSubtotal(), 0);
    EXPECT_EQ(empty.orderGrandTotal(), 0);
    EXPECT_EQ(empty.orderProfit(), 0);
    EXPECT_TRUE(empty.unsentOrderLines().empty());
}

// 25 before VAT is 28.75 with it; 10 % off leaves 25.875, shown 25.88: the discount row reads 2.87 so that
// «المجموع − الخصم = الإجمالي» holds on the screen, whatever the unrounded discount (2.875) is.
TEST(RestaurantCartFigures, TheShownRowsAddUp) {
    // The comparison is in whole halalas because rounding each row on its own can break the sum.
    // Take 0.01 at 50 %: 0.0115 with VAT shows as 0.01, and half of that, 0.00575, also shows as
    // 0.01, so the discount row has to read 0.00. Rounding the discount by itself would show 0.01
    // and the rows would no longer add up.
    for (const auto& [price, percent, value] : std::vector<std::tuple<double, double, double>>{
             {25, 10, 0}, {100, 10, 0}, {19.99, 12.5, 0}, {33.33, 0, 7.77}, {0.01, 50, 0}}) {
        RestaurantCart cart;
        cart.addMenuItemLine(menuItem(1, price), AddonChoice{{}, 0, 1}, kTaxOnPricesExclusive, kNoExcise);
        cart.setDiscount(percent, value);
        EXPECT_EQ(toHalalas(cart.orderSubtotal()) - toHalalas(cart.shownDiscount()), toHalalas(cart.orderGrandTotal())) << price;
    }
    RestaurantCart cart;
    cart.addMenuItemLine(menuItem(1, 25), AddonChoice{{}, 0, 1}, kTaxOnPricesExclusive, kNoExcise);
    cart.setDiscount(10, 0);
    EXPECT_EQ(formatAmount(cart.orderSubtotal()), "28.75");
    EXPECT_EQ(formatAmount(cart.shownDiscount()), "2.87");
    EXPECT_EQ(formatAmount(cart.orderGrandTotal()), "25.88");
}

// Profit leaves VAT out on both sides: sales are 2 × 100 = 200 and cost is 2 × 60 = 120, which
// leaves 80. The discount of 23.00 contains VAT, so 23 / 1.15 = 20 comes off and 60 remains.
// Taking off the full 23 would understate the profit.
TEST(RestaurantCartFigures, ProfitTakesOffOnlyTheDiscountsShareBeforeTax) {
    RestaurantCart cart = cartOfC1();
    EXPECT_NEAR(cart.orderProfit(), 200, 1e-9) << "cost 0 until its look-up answers";
    // Costs are kept per item id outside the lines, so one entry serves the item's whole quantity
    // and can arrive after the line was added.
    cart.itemCostById[1] = 60;
    EXPECT_NEAR(cart.orderProfit(), 80, 1e-9);
    cart.setDiscount(10, 0);  // 23.00 off a total with VAT: 20.00 of it before tax
    EXPECT_NEAR(cart.orderProfit(), 60, 1e-9);
}

// The profit tile is worked in halalas: each line's sale and cost rounded once on their exact value, the
// tile the sum of those, so it is what the rows of the breakdown it opens add up to. A cost of 3 × 0.145 is
// 0.435 exactly (0.43499… as a binary product) and costs 0.44; two costs of half a halala cost a halala each.
TEST(RestaurantCartFigures, ProfitIsTheSumOfItsRowsInHalalas) {
    struct Portion {
        std::int64_t item;
        double price, qty, cost;
    };
    // The expected profit is in halalas. Two costs of 0.005 become 0.01 each, so 20.00 − 0.02 =
    // 19.98; rounding their sum once would give 19.99. In the third case 3.45 comes off 34.50, of
    // which 3.00 is before tax: 30.00 − 0.44 − 3.00 = 26.56. In the last, 3 × 33.335 = 100.005
    // costs 100.01, leaving 199.99.
    const struct {
        const char* name;
        std::vector<Portion> portions;
        double vat, discountPercent;
        Halalas profit;
    } cases[] = {
        {"3 × 10.00 at a cost of 0.145", {{1, 10, 3, 0.145}}, 0, 0, 2956},
        {"two dishes at a cost of 0.005 each", {{1, 10, 1, 0.005}, {2, 10, 1, 0.005}}, 0, 0, 1998},
        {"3 × 10.00 at 0.145 with VAT and 10 % off", {{1, 10, 3, 0.145}}, 15, 10, 2656},
        {"1 × 2.675 at no cost", {{1, 2.675, 1, 0}}, 0, 0, 268},
        {"3 × 100.00 at 33.335", {{1, 100, 3, 33.335}}, 15, 0, 19999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RestaurantCart cart;
        for (const Portion& p : c.portions) {
            cart.addMenuItemLine(menuItem(p.item, p.price, c.vat), AddonChoice{{}, 0, p.qty}, kTaxOnPricesExclusive, kNoExcise);
            cart.itemCostById[p.item] = p.cost;
        }
        cart.setDiscount(c.discountPercent, 0);
        EXPECT_EQ(toHalalas(cart.orderProfit()), c.profit);
        // Stricter than the check above, which would also pass for a figure that merely rounds to
        // the right halala.
        EXPECT_DOUBLE_EQ(cart.orderProfit(), fromHalalas(c.profit)) << "a whole number of halalas";
        // The breakdown gets the same lines, costs and pre-tax discount share that the cart holds,
        // so a difference between tile and rows can only come from how each is worked.
        const ProfitBreakdown b = profitBreakdown(cart.documentLines(), cart.itemCostById, cart.figures().discountShareBeforeTax);
        Halalas rows = 0;
        for (const ProfitRow& r : b.rows) {
            EXPECT_EQ(toHalalas(r.profit), toHalalas(r.sale) - toHalalas(r.cost));
            rows += toHalalas(r.profit);
        }
        // The document's discount stands apart from the item rows and is taken off once at the
        // end: 2956 − 300 = 2656 in the case with 10 % off.
        EXPECT_EQ(rows - toHalalas(b.documentDiscount), c.profit) << "the rows shown add up to the tile";
        EXPECT_EQ(toHalalas(b.profit), c.profit);
    }
}

TEST(RestaurantCartLines, NewLinesTakeTheirPriceBeforeTaxAndTheirExcise) {
    CompanyFile file;
    const auto vat = file.db().execute("INSERT INTO tax_rates (code, name, rate, kind, is_active) VALUES ('V', 'ق.م', 15, 'vat', 1)");
    const auto excise = file.db().execute("INSERT INTO tax_rates (code, name, rate, kind, is_active) VALUES ('E', 'انتقائية', 50, 'excise', 1)");
    // The look-up reads the company file when it is called, not when it is made. That is why the
    // table renamed further down can make this same object fail.
    const auto lookup = itemExciseLookup(file.db());
    // Taxes inside a listed price are divided out together, because VAT sits on top of excise: 1.5
    // × 1.15 = 1.725, so 115 becomes 66.6667 before tax. With tax off nothing is divided out and
    // both rates are 0, although the item has taxes. An extra joins the unit price: 20 + 3 = 23,
    // or 26.45 with VAT.
    const struct {
        const char* name;
        CartTaxes taxes;
        Item item;
        AddonChoice choice;
        double price, vatRate, exciseRate, inclusive;
    } cases[] = {
        {"listed with VAT", {true, true}, menuItem(1, 115, 15, {vat}), {}, 100, 15, 0, 115},
        {"listed with VAT and excise: sells at 115", {true, true}, menuItem(2, 115, 15, {vat, excise}), {}, 115 / 1.725, 15, 50, 115},
        {"tax off: the listed price plus the extra", {false, true}, menuItem(3, 20, 15, {vat, excise}), {{"جبنة"}, 3, 1}, 23, 0, 0, 23},
        {"an extra on a price before tax", {true, false}, menuItem(4, 20, 15, {vat}), {{"جبنة"}, 3, 1}, 23, 15, 0, 26.45},
    };
    for (const auto& c : cases) {
        RestaurantCart cart;
        const auto key = cart.addMenuItemLine(c.item, c.choice, c.taxes, lookup);
        const DocumentLine& line = cart.findLine(key)->line;
        EXPECT_NEAR(line.price, c.price, 1e-9) << c.name;
        EXPECT_EQ(line.tax_rate, c.vatRate) << c.name;
        EXPECT_EQ(line.tax2_rate, c.exciseRate) << c.name;
        EXPECT_EQ(formatAmount(RestaurantCart::taxInclusiveUnitPrice(line)), formatAmount(c.inclusive)) << c.name;
        EXPECT_EQ(line.unit_name, "طبق") << c.name;
        EXPECT_EQ(line.item_code, c.item.code) << c.name;
    }
    EXPECT_EQ(formatPrice(115 / 1.725), "66.6667");

    // A failing excise look-up refuses the addition: never a line without its excise.
    file.db().execute("ALTER TABLE tax_rates RENAME TO tax_rates_gone");
    RestaurantCart cart;
    // Item 9 has not been looked up before, so the cart has to ask the file, and the database
    // error must reach the caller.
    EXPECT_THROW(cart.addMenuItemLine(menuItem(9, 115, 15, {vat, excise}), {}, {true, true}, lookup), DbException);
    EXPECT_TRUE(cart.lines().empty());
    // An entry left behind by the failure could be taken for the item's real excise on the next
    // attempt.
    EXPECT_FALSE(cart.itemExciseById.count(9)) << "the next try looks again";
}

TEST(RestaurantCartLines, MergesSplitsAndQuantities) {
    RestaurantCart cart;
    const Item x = menuItem(1, 20);
    const auto plain = cart.addMenuItemLine(x, {}, kTaxOnPricesExclusive, kNoExcise);
    // An equal key shows that the second add raised the quantity of the first line. The cheese
    // portion that follows has other choices and an extra price, so it gets a line of its own.
    EXPECT_EQ(cart.addMenuItemLine(x, {}, kTaxOnPricesExclusive, kNoExcise), plain) << "the same item twice is one line";
    cart.addMenuItemLine(x, {{"جبنة"}, 3, 1}, kTaxOnPricesExclusive, kNoExcise);
    ASSERT_EQ(cart.lines().size(), 2u);
    EXPECT_EQ(cart.findLine(plain)->line.qty, 2);

    // Decreasing.
    const struct {
        double qty;
        std::optional<double> left;
    } steps[] = {{1, std::nullopt}, {1.5, 0.5}, {0.5, std::nullopt}, {3, 2}};
    // A decrease takes off one whole portion, and a line with nothing left is removed: 1.5 leaves
    // 0.5, but 0.5 would fall below zero, so the line goes.
    for (const auto& s : steps) {
        RestaurantCart c;
        const auto key = c.addMenuItemLine(x, {{}, 0, s.qty}, kTaxOnPricesExclusive, kNoExcise);
        EXPECT_TRUE(c.decreaseQuantity(key).applied);
        if (s.left) EXPECT_DOUBLE_EQ(c.findLine(key)->line.qty, *s.left) << s.qty;
        else EXPECT_FALSE(c.findLine(key)) << s.qty;
    }

    // A split of qty 3 none sent, and the same split again.
    RestaurantCart split;
    const auto three = split.addMenuItemLine(x, {{}, 0, 3}, kTaxOnPricesExclusive, kNoExcise);
    // The number after the choices is how many portions are open to them, followed by the two tax
    // flags. One portion of three moves to a new line right after the original. The result is
    // false because the original line, and its key, live on with 2.
    EXPECT_FALSE(split.applyAddonChoicesToLine(three, {{{"جبنة"}, 0, 1}}, 3, true, false));
    ASSERT_EQ(split.lines().size(), 2u);
    EXPECT_EQ(split.lines()[0].key, three);
    EXPECT_EQ(split.lines()[0].line.qty, 2);
    EXPECT_EQ(split.lines()[1].line.note, "جبنة");
    EXPECT_EQ(split.lines()[1].line.qty, 1);
    // The same choice again joins the existing cheese line instead of opening a third one, taking
    // it from 1 to 2.
    EXPECT_FALSE(split.applyAddonChoicesToLine(three, {{{"جبنة"}, 0, 1}}, 2, true, false));
    ASSERT_EQ(split.lines().size(), 2u);
    EXPECT_EQ(split.lines()[1].line.qty, 2);

    // Choices asking for more than there is; the whole line goes.
    RestaurantCart over;
    const auto all = over.addMenuItemLine(x, {{}, 0, 3}, kTaxOnPricesExclusive, kNoExcise);
    // Choices are served in their order until the portions run out. They ask for 2 + 2 + 1 out of
    // 3, so the first gets 2, the second 1 and the third nothing. The result is true because no
    // portion is left under the original line.
    EXPECT_TRUE(over.applyAddonChoicesToLine(all, {{{"جبنة"}, 0, 2}, {{"صوص"}, 0, 2}, {{"ثوم"}, 0, 1}}, 3, true, false));
    ASSERT_EQ(over.lines().size(), 2u);
    EXPECT_EQ(over.lines()[0].line.note, "جبنة");
    EXPECT_EQ(over.lines()[0].line.qty, 2);
    EXPECT_EQ(over.lines()[1].line.note, "صوص");
    EXPECT_EQ(over.lines()[1].line.qty, 1);

    // An extra listed with its taxes loses them as the price does.
    RestaurantCart inclusive;
    const Item drink = menuItem(2, 20);
    const auto d = inclusive.addMenuItemLine(drink, {}, {true, false}, [](const Item&) { return 50.0; });
    inclusive.applyAddonChoicesToLine(d, {{{"ثلج"}, 3.45, 1}}, 1, true, true);
    EXPECT_NEAR(inclusive.lines()[0].line.price, 20 + 3.45 / 1.725, 1e-9);

    // The price typed with its tax.
    RestaurantCart priced;
    const auto p = priced.addMenuItemLine(drink, {}, kTaxOnPricesExclusive, [](const Item&) { return 50.0; });
    // Both taxes are taken out of the typed price: 172.5 / 1.725 = 100.
    priced.setPriceFromTaxInclusive(p, 172.5);
    EXPECT_NEAR(priced.findLine(p)->line.price, 100, 1e-9);
    priced.increaseQuantity(p);
    EXPECT_EQ(priced.findLine(p)->line.qty, 2);
}

TEST(RestaurantCartKitchen, SentQuantitiesFollowTheirLinesAndAreNeverTakenBackSilently) {
    RestaurantCart cart;
    const Item x = menuItem(1, 20);
    const auto key = cart.addMenuItemLine(x, {{}, 0, 2}, kTaxOnPricesExclusive, kNoExcise);
    // Gives the cart the open order's number and here also counts its lines as sent, so the 2
    // portions become the floor for later decreases.
    cart.orderSent(7, true);
    EXPECT_EQ(cart.openOrderId(), 7);
    EXPECT_TRUE(cart.unsentOrderLines().empty());
    cart.increaseQuantity(key);
    // Qty 3 of which 2 were sent.
    const auto unsent = cart.unsentOrderLines();
    ASSERT_EQ(unsent.size(), 1u);
    EXPECT_EQ(unsent[0].qty, 1);
    // What goes to the kitchen is the difference, 3 − 2 = 1, at the price before tax and without
    // the VAT rate that the cart's own line has.
    EXPECT_EQ(unsent[0].tax_rate, 0);
    EXPECT_EQ(unsent[0].price, 20);
    // A split inserted before it does not move what was sent onto another line.
    const auto front = cart.addMenuItemLine(menuItem(2, 5), {}, kTaxOnPricesExclusive, kNoExcise);
    // Sent quantities are asked for by line key, so adding another line must not change the answer
    // for this one.
    EXPECT_EQ(cart.sentQty(key), 2);
    EXPECT_EQ(cart.sentQty(front), 0);

    EXPECT_TRUE(cart.decreaseQuantity(key).applied) << "down to what was sent is fine";
    EXPECT_TRUE(cart.unsentOrderLines().size() == 1 && cart.unsentOrderLines()[0].item_id == 2);
    // Going from 2 to 1 would cut into the 2 already sent. The default is to refuse, leave the
    // line as it was and report the cut, so that the caller can ask before repeating the call with
    // SentCuts::allow.
    const CartChange refused = cart.decreaseQuantity(key);
    EXPECT_FALSE(refused.applied);
    EXPECT_EQ(refused.cuts, (std::vector<SentCut>{{key, 1, x.name, 2, 1}}));
    EXPECT_EQ(cart.findLine(key)->line.qty, 2);
    EXPECT_TRUE(cart.decreaseQuantity(key, SentCuts::allow).applied);
    EXPECT_EQ(cart.findLine(key)->line.qty, 1);
    // The line now holds 1 with 2 sent. The difference of −1 must not appear as a negative line,
    // so what remains unsent is the other item alone.
    EXPECT_TRUE(cart.unsentOrderLines().size() == 1) << "a line below what was sent sends nothing";

    // Emptying a cart that holds sent quantities: hold, resume and another table say so first.
    EXPECT_FALSE(cart.holdOrder("dine_in").applied);
    EXPECT_FALSE(cart.resumeHeldOrder({}, std::nullopt).applied);
    EXPECT_FALSE(cart.openTable(3, std::nullopt, {}).applied);
    EXPECT_EQ(cart.lines().size(), 2u);
    // The same kind of call passes once cuts are allowed, and it still reports them. There is one
    // cut for two lines, because the second item was not sent.
    const CartChange held = cart.holdOrder("takeaway", SentCuts::allow);
    EXPECT_TRUE(held.applied);
    EXPECT_EQ(held.cuts.size(), 1u);
    EXPECT_TRUE(cart.lines().empty());
}

TEST(RestaurantCartKitchen, RestoredLinesComeBackFromTheCompanyFile) {
    CompanyFile file;
    const auto item = file.addItem("K1");
    file.db().execute("UPDATE items SET unit1 = 'طبق' WHERE id = ?", {item});
    const auto order = file.db().execute("INSERT INTO rest_orders (order_no, status) VALUES ('R-1', 'open')");
    // The quantity is stored as text with a thousands separator; reading only up to the comma
    // would turn 1250 portions into 1.
    file.db().execute("INSERT INTO rest_order_lines (order_id, item_id, qty, price, tax_rate, note, sent_to_kitchen) VALUES (?, ?, '1,250', 10, 15, 'جبنة', 1)",
                      {order, item});
    file.db().execute("INSERT INTO rest_order_lines (order_id, item_id, qty, price, sent_to_kitchen) VALUES (?, 999, 2, 'x', 0)", {order});
    // The left join keeps the line of item 999, which has no item row, with empty item columns.
    // Ordering by line id lets the checks below rely on the first and second position.
    const Rows rows = file.db().query(
        "SELECT l.item_id, i.code AS item_code, i.name AS item_name, l.qty, i.unit1, l.price, l.tax_rate, l.tax2_rate, l.note, "
        "l.sent_to_kitchen FROM rest_order_lines l LEFT JOIN items i ON i.id = l.item_id WHERE l.order_id = ? ORDER BY l.id",
        {order});
    RestaurantCart cart;
    EXPECT_TRUE(cart.openTable(3, order, rows).applied);
    EXPECT_EQ(cart.orderType(), "dine_in");
    EXPECT_EQ(cart.tableId(), 3);
    ASSERT_EQ(cart.lines().size(), 2u);
    const DocumentLine& first = cart.lines()[0].line;
    EXPECT_EQ(first.qty, 1250) << "thousands separators";
    EXPECT_EQ(first.unit_name, "طبق");
    EXPECT_EQ(first.note, "جبنة");
    // A row flagged as sent counts as sent for its whole quantity, so reopening a table does not
    // send the same food again. The unflagged row starts at 0 and is the one still to send.
    EXPECT_EQ(cart.sentQty(cart.lines()[0].key), 1250);
    EXPECT_EQ(cart.lines()[1].line.price, 0) << "not a number";
    EXPECT_EQ(cart.lines()[1].line.unit_name, "") << "an item the file lacks";
    EXPECT_EQ(cart.sentQty(cart.lines()[1].key), 0);
    EXPECT_EQ(cart.unsentOrderLines().size(), 1u);
}

TEST(RestaurantCartOrder, StateChangesOnePerEvent) {
    RestaurantCart cart("takeaway");
    cart.chooseOrderType("dine_in");
    EXPECT_TRUE(cart.openTable(3, std::nullopt, {}).applied);
    // The title finds the table's name by its id in this list; the cart itself is asked only for
    // the id.
    const std::vector<std::pair<std::int64_t, std::string>> tables{{3, "طاولة 3"}};
    EXPECT_EQ(cart.orderTitle(tables), "صالة — طاولة 3");
    cart.chooseOrderType("takeaway");
    EXPECT_FALSE(cart.tableId()) << "only a dine-in order keeps a table";
    EXPECT_EQ(cart.orderTitle(tables), "سفري");

    cart.addMenuItemLine(menuItem(1, 100), {{}, 0, 2}, kTaxOnPricesExclusive, kNoExcise);
    cart.setNote("بدون ثلج");
    cart.setDiscount(10, 0);
    Partner regular;
    regular.id = 5;
    regular.name = "سالم";
    regular.mobile = "0500000001";
    cart.setOrderCustomer(regular);
    cart.setCostCenterId(2);
    cart.orderSent(8, true);
    // The reset passes although the line was sent: unlike a hold, it takes no permission for cuts.
    // The open order number goes too, so the next order is not tied to order 8.
    cart.resetAfterCheckout("delivery");
    EXPECT_TRUE(cart.lines().empty());
    EXPECT_FALSE(cart.openOrderId());
    EXPECT_FALSE(cart.note());
    EXPECT_EQ(cart.discountPercent(), 0);
    EXPECT_EQ(cart.orderType(), "delivery");
    EXPECT_EQ(cart.customer()->name, "سالم") << "the customer, its texts and the cost centre stay";
    EXPECT_EQ(cart.customerPhoneText, "0500000001");
    EXPECT_EQ(cart.costCenterId(), 2);

    cart.addMenuItemLine(menuItem(1, 100), {}, kTaxOnPricesExclusive, kNoExcise);
    cart.setDiscount(0, 30);
    // No permission is needed here because the line added after the reset has not been sent.
    EXPECT_TRUE(cart.holdOrder("dine_in").applied);
    EXPECT_TRUE(cart.lines().empty());
    EXPECT_EQ(cart.discountValue(), 30) << "a hold keeps the discount";
    EXPECT_TRUE(cart.resumeHeldOrder({cartLine(10, 1, 15)}, std::string("سريع")).applied);
    EXPECT_EQ(cart.lines().size(), 1u);
    EXPECT_EQ(cart.note(), "سريع");
    // Empty text clears the note, so callers can test for a note without also checking for an
    // empty one.
    cart.setNote("");
    EXPECT_FALSE(cart.note()) << "an empty note is none";
}

TEST(RestaurantCartTexts, SettingsNotesAndCustomers) {
    const struct {
        LedgerSettings settings;
        const char* type;
    } types[] = {{{{"rest.default_order_type", "delivery"}}, "delivery"}, {{{"rest.default_order_type", "x"}}, "dine_in"}, {{}, "dine_in"}};
    // A stored type that is not recognised falls back to dine-in, just as a missing setting does.
    for (const auto& t : types) EXPECT_EQ(defaultOrderType(t.settings), t.type);
    EXPECT_EQ(orderTypeCaption("delivery"), "توصيل");
    EXPECT_EQ(orderTypeCaption("x"), "صالة");
    // Arabic and Latin commas and semicolons separate notes, as do line breaks in the next case.
    // Notes are trimmed, a repeated one is dropped, and the empty piece after the last separator
    // adds nothing.
    EXPECT_EQ(parseQuickNotes("ثوم، بصل,ثوم;"), (std::vector<std::string>{"ثوم", "بصل"}));
    EXPECT_EQ(parseQuickNotes(" صوص ؛ثلج\nليمون\r\n"), (std::vector<std::string>{"صوص", "ثلج", "ليمون"}));

    // What was typed for a walk-in sale.
    RestaurantCart cart;
    Partner walkIn;
    walkIn.id = 1;
    walkIn.name = "عميل قطاعي";
    walkIn.is_retail = true;
    cart.setOrderCustomer(walkIn);
    cart.customerNameText = " Ali ";
    cart.customerPhoneText = "";
    // For a walk-in customer the typed texts are handed over trimmed, and a name alone is enough.
    // With a regular customer chosen there is nothing to hand over, and spaces alone count as
    // nothing typed.
    EXPECT_EQ(cart.typedCustomerDetails(), (std::make_pair(std::string("Ali"), std::string())));
    SignedInUser clerk;
    clerk.permissions = {"partners.edit"};
    EXPECT_FALSE(cart.canOpenCustomerCard(&clerk)) << "the walk-in customer has no card to open";
    Partner regular;
    regular.id = 5;
    regular.name = "سالم";
    cart.setOrderCustomer(regular);
    EXPECT_FALSE(cart.typedCustomerDetails());
    EXPECT_TRUE(cart.canOpenCustomerCard(&clerk));
    // Without a signed-in user the answer is no, even for a customer who has a card.
    EXPECT_FALSE(cart.canOpenCustomerCard(nullptr));
    cart.clearCustomer();
    cart.customerNameText = "  ";
    cart.customerPhoneText = "";
    EXPECT_FALSE(cart.typedCustomerDetails());

    // The line's add-on button offers only the groups that are not required.
    const auto key = cart.addMenuItemLine(menuItem(4, 10), {}, kTaxOnPricesExclusive, kNoExcise);
    // Groups are stored per item id but asked for by line key, so the cart goes from the line to
    // its item and then leaves out the required group.
    cart.addonGroupsByItem[4] = {AddonGroup{.id = 1, .name = "الحجم", .isRequired = true}, AddonGroup{.id = 2, .name = "صلصات"}};
    ASSERT_EQ(cart.addonGroupsOfLine(key).size(), 1u);
    EXPECT_EQ(cart.addonGroupsOfLine(key)[0].name, "صلصات");
}

}  // namespace
}  // namespace tesvar
