// The entry attached to the cashier screen's state: scans land in the screen's own cart and announce
// themselves with their unit costs, and the packs go with their lines when the screen removes a line or empties the cart.
#include <gtest/gtest.h>

#include "pos/cart/cashier_screen_state.h"
#include "pos/entry/cashier_hookup.h"
#include "pos/entry/tests/entry_fixture.h"

namespace tesvar {
namespace {

const std::string kCashierHookupGtin = "06281234567895";

TEST(CashierHookup, ScansGoIntoTheScreensCartAndPacksFollowItsLines) {
    testing::EntryFixture f(LedgerSettings{{"tax.enabled", "1"}});
    const auto drug = f.item("D1", "بنادول", 12);
    const auto water = f.item("W1", "ماء", 1, {{"barcode1", "6281000000017"}, {"avg_cost", 0.6}});
    f.file.db().execute("INSERT INTO drug_codes (item_id, gtin) VALUES (?, ?)", {drug, kCashierHookupGtin});
    CashierSetup setup;
    setup.gateway = &f.file.db();
    setup.context = f.context;
    setup.terminal = "A1B2";
    CashierScreenState screen(setup);
    int announced = 0;
    QObject::connect(&screen, &CashierScreenState::cartChanged, [&] { ++announced; });
    const auto changed = attachEntryToCashier(f.cart, screen);

    f.additions->addItemToLines(*f.lookups->getItemById(water));
    changed();
    // The screen's profit figures read the unit cost the entry found for the added item.
    ASSERT_TRUE(screen.itemCostCache().count(water));
    EXPECT_DOUBLE_EQ(screen.itemCostCache().at(water), 0.6);
    // ... and its grid the item itself (the code and barcode columns).
    ASSERT_TRUE(screen.itemCache().count(water));
    EXPECT_EQ(screen.itemCache().at(water).barcode1.value_or(""), "6281000000017");
    const auto pack = f.lookups->resolveSpecialScan("01" + kCashierHookupGtin + "21SER1", f.additions->settings().scale);
    ASSERT_TRUE(pack);
    f.additions->applySpecialScan(*pack);
    changed();
    ASSERT_EQ(screen.lines().size(), 2u);
    EXPECT_EQ(screen.lines()[1].item_id, drug);
    EXPECT_GE(announced, 2);
    EXPECT_EQ(f.cart.scannedPacks.size(), 1u);

    screen.removeLine(1);  // the screen's own delete
    EXPECT_TRUE(f.cart.scannedPacks.empty());
    f.additions->applySpecialScan(*pack);  // the same pack may come back now
    EXPECT_EQ(f.cart.scannedPacks.size(), 1u);
    screen.clearCart();  // hold, quotation or a finished sale
    EXPECT_TRUE(f.cart.scannedPacks.empty());
}

}  // namespace
}  // namespace tesvar
