// The order screen's rules: the grid's geometry, the pay buttons and the pay keys against the switches and
// the right, the captions that follow the order, and a price change through the cashier's gate (switch,
// right, the user's ceiling, its audit row).
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "pos/keys/pos_key_bindings.h"
#include "pos/services/sale_screen_defaults.h"
#include "restaurant/order/order_screen_state.h"

namespace tesvar {
namespace {

// The column count stays between 2 and 9 for these widths: 100 still gives 2 and 5000 gives no
// more than 1500 does. The font setting has limits as well: "9" yields the same tile height as
// "6", while "-1" and text that is no number yield the height of an empty setting.
TEST(OrderScreenGeometry, ColumnsAndTileHeights) {
    struct Case {
        double width;
        int columns;
    } cases[] = {{200, 2}, {100, 2}, {480, 4}, {1500, 9}, {5000, 9}};
    for (const Case& c : cases) EXPECT_EQ(orderMenuColumns(c.width), c.columns) << c.width;
    EXPECT_NEAR(orderTileHeight(200, 2, parseFontPlus("")), 69.1, 1e-9);
    EXPECT_NEAR(orderTileHeight(200, 2, parseFontPlus("6")), 95.2, 1e-9);
    EXPECT_NEAR(orderTileHeight(200, 2, parseFontPlus("9")), 95.2, 1e-9);
    for (const char* low : {"-1", "x"}) EXPECT_NEAR(orderTileHeight(200, 2, parseFontPlus(low)), 69.1, 1e-9) << low;
    // A wide panel: the width's share wins.
    EXPECT_NEAR(orderTileHeight(1500, 9, 0), (1500 - 64) / 9.0 / 1.4, 1e-9);
}

// Flattens each button into one string of method, label and an "(off)" mark, so a single
// comparison checks the order, the captions and the enabled state together.
std::vector<std::string> buttonsOf(const RestaurantOrderScreenState& s) {
    std::vector<std::string> out;
    for (const auto& b : s.payButtons()) out.push_back(b.method + ":" + b.label + (b.enabled ? "" : " (off)"));
    return out;
}

// The split button comes first and needs more than two methods switched on: cash with credit does
// not bring it, and pos.disable_multi_pay removes it even when cash and card are both on. With no
// settings at all there are no buttons.
TEST(OrderScreenPay, ButtonsAndKeysFollowTheSwitchesAndTheRight) {
    struct Case {
        const char* what;
        LedgerSettings settings;
        std::vector<std::string> buttons;
    } cases[] = {
        {"all three", {{"pos.pay.cash", "1"}, {"pos.pay.card", "1"}, {"pos.pay.credit", "1"}},
         {"split:دفع متعدد", "cash:دفع نقداً", "card:دفع بطاقة", "credit:آجل"}},
        {"cash and credit: no several payments", {{"pos.pay.cash", "1"}, {"pos.pay.credit", "1"}}, {"cash:دفع نقداً", "credit:آجل"}},
        {"multi-pay off", {{"pos.pay.cash", "1"}, {"pos.pay.card", "1"}, {"pos.disable_multi_pay", "1"}},
         {"cash:دفع نقداً", "card:دفع بطاقة"}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        RestaurantOrderScreenState s(c.settings, [] { return true; });
        EXPECT_EQ(buttonsOf(s), c.buttons) << c.what;
    }

    bool mayUse = true;
    // The right is passed as a callback over mayUse, so flipping the variable later changes the
    // answers of this same object. The state must ask again at each use instead of keeping the
    // first answer.
    RestaurantOrderScreenState s({{"pos.pay.cash", "1"}}, [&] { return mayUse; });
    EXPECT_EQ(s.payKey("cash", true).payWith, "cash");
    // Card is switched off: the key says so and charges nothing, as at the cashier.
    EXPECT_FALSE(s.payKey("card", true).payWith);
    EXPECT_EQ(s.payKey("card", true).refusal, paymentMethodOffMessage("card"));
    // An empty cart or a running checkout: the keys do nothing at all.
    EXPECT_FALSE(s.payKey("cash", false).payWith || s.payKey("cash", false).refusal);
    // A running checkout keeps the button on the screen but disabled, and the key stays silent,
    // giving neither a method nor a refusal.
    s.setBusy(true);
    EXPECT_FALSE(s.payKey("cash", true).payWith || s.payKey("cash", true).refusal);
    EXPECT_EQ(buttonsOf(s), (std::vector<std::string>{"cash:دفع نقداً (off)"}));
    s.setBusy(false);
    mayUse = false;
    EXPECT_FALSE(s.payKey("cash", true).payWith);
    // A missing right does produce a refusal text, unlike an empty cart or a running checkout, so
    // the user learns why the key did nothing.
    EXPECT_TRUE(s.payKey("cash", true).refusal);
    EXPECT_EQ(buttonsOf(s), (std::vector<std::string>{"cash:دفع نقداً (off)"}));
}

// The price is set for level 1 and is before tax. At 15 percent, 100 here is 115 as typed or shown
// with tax.
Item orderMenuItem(double price) {
    Item item;
    item.id = 5;
    item.code = "M5";
    item.name = "مندي";
    item.unit1 = "طبق";
    item.levelPrices = {{1, price}};
    item.tax_rate = 15;
    return item;
}

TEST(OrderScreenCaptions, HeldNoteAndDiscount) {
    EXPECT_EQ(RestaurantOrderScreenState::heldButtonText(0), "الطلبات المعلّقة");
    // The count is added to the caption only when orders are held; zero shows the bare text.
    EXPECT_EQ(RestaurantOrderScreenState::heldButtonText(3), "الطلبات المعلّقة (3)");
    RestaurantCart cart;
    EXPECT_EQ(RestaurantOrderScreenState::noteButtonText(cart), "ملاحظة الطلب");
    cart.setNote("بدون ملح");
    // Once a note exists the caption changes to a ticked one and does not show the note's own
    // text.
    EXPECT_EQ(RestaurantOrderScreenState::noteButtonText(cart), "ملاحظة ✓");
}

// Builds a gate whose audit and message callbacks write into this object's vectors. The callbacks
// hold its address, so the rig has to stay in place and outlive every gate it hands out.
struct PriceRig {
    std::vector<std::string> audits, toasts;
    LineChangeGate gate(bool mayPrice, double cap, bool admin = false) {
        LineEditRights rights;
        // Answers yes for this one permission only, so a gate asking for any other name is refused
        // even when mayPrice is true.
        rights.may = [mayPrice](std::string_view p) { return p == "pos.price_edit" && mayPrice; };
        rights.signedIn = true;
        rights.isAdmin = admin;
        rights.maxDiscount = cap;
        return LineChangeGate(
            rights, [this](std::string_view action, std::optional<std::int64_t>, std::string) { audits.emplace_back(action); },
            [this](const std::string& text, bool) { toasts.push_back(text); });
    }
};

// Typed prices include 15 percent tax, while the ceiling applies to the discount on the item's
// price of 100. Typing 103.5 gives 90, exactly 10 percent off and still allowed; 80.5 gives 70,
// which is 30 percent off and refused. The administrator's 11.5 gives 10 and passes despite the
// same ceiling.
TEST(OrderScreenPrice, EveryChangeGoesThroughTheGate) {
    struct Case {
        const char* what;
        bool switchOn, mayPrice, admin;
        double cap, typed;
        bool changed;
        const char* toastStart;
    } cases[] = {
        {"within the ceiling", true, true, false, 10, 103.5, true, ""},
        {"switch off", false, true, false, 0, 50, false, "تعديل السعر معطّل"},
        {"no right", true, false, false, 0, 50, false, "لا تملك صلاحية تعديل السعر"},
        {"under the ceiling", true, true, false, 10, 80.5, false, "سقف الخصم المسموح لك 10٪"},
        {"administrator: no ceiling", true, true, true, 10, 11.5, true, ""},
    };
    for (const Case& c : cases) {
        RestaurantCart cart;
        const auto key = cart.addMenuItemLine(orderMenuItem(100), AddonChoice{{}, 0, 1}, CartTaxes{true, false},
                                              [](const Item&) { return 0.0; });
        RestaurantOrderScreenState s({{"rest.enable_price_edit", c.switchOn ? "1" : "0"}}, [] { return true; });
        PriceRig rig;
        const bool changed = s.changeLinePrice(cart, key, c.typed, 100, rig.gate(c.mayPrice, c.cap, c.admin));
        EXPECT_EQ(changed, c.changed) << c.what;
        // An accepted price is stored without its tax, hence the division by 1.15. A refused one
        // must leave the line at 100.
        EXPECT_NEAR(cart.findLine(key)->line.price, c.changed ? c.typed / 1.15 : 100, 1e-9) << c.what;
        // An accepted change writes exactly one audit entry and a refused attempt writes none.
        EXPECT_EQ(rig.audits, c.changed ? std::vector<std::string>{"pos_price"} : std::vector<std::string>{}) << c.what;
        if (*c.toastStart) {
            // ASSERT stops the test before toasts[0] is read from an empty vector. It also ends
            // the loop, so later cases do not run after such a failure.
            ASSERT_EQ(rig.toasts.size(), 1u) << c.what;
            EXPECT_TRUE(rig.toasts[0].starts_with(c.toastStart)) << c.what << ": " << rig.toasts[0];
        }
    }
}


AddonGroup orderAddonGroup(std::int64_t id, bool required) {
    AddonGroup g;
    g.id = id;
    g.name = required ? "الحجم" : "صلصات";
    g.isRequired = required;
    return g;
}

// A required group opens the picker even with the switch off. Optional groups open it only with
// the switch on, and an item without groups never asks in either of these ways.
TEST(OrderScreenCartSteps, ThePickerOnAddingFollowsTheRequiredGroupOrTheSwitch) {
    struct Case {
        const char* what;
        std::vector<AddonGroup> groups;
        bool switchOn, asks;
    } cases[] = {
        {"no groups, switch on", {}, true, false},
        {"optional only, switch off", {orderAddonGroup(1, false)}, false, false},
        {"optional only, switch on", {orderAddonGroup(1, false)}, true, true},
        {"a required group", {orderAddonGroup(1, false), orderAddonGroup(2, true)}, false, true},
    };
    for (const Case& c : cases) {
        RestaurantOrderScreenState s({{"rest.addons_on_add", c.switchOn ? "1" : "0"}}, [] { return true; });
        EXPECT_EQ(s.asksAddonsOnAdd(c.groups), c.asks) << c.what;
    }
}

// The choices argument has three shapes: nullopt when nothing was asked, an empty list when the
// user chose no add-ons, and a filled list that adds one line for each choice. The first two must
// give the same plain line, so the portions merge into a quantity of 2.
TEST(OrderScreenCartSteps, AddingPlainOrOncePerChoiceAndAFailingExciseAddsNone) {
    RestaurantOrderScreenState s({{"tax.enabled", "1"}}, [] { return true; });
    const auto noExcise = [](const Item&) { return 0.0; };
    RestaurantCart cart;
    s.addMenuItemToOrder(cart, orderMenuItem(100), std::nullopt, noExcise);
    s.addMenuItemToOrder(cart, orderMenuItem(100), std::vector<AddonChoice>{}, noExcise);  // "بدون إضافات"
    ASSERT_EQ(cart.lines().size(), 1u);
    EXPECT_EQ(cart.lines()[0].line.qty, 2) << "the plain portions are one line";
    s.addMenuItemToOrder(cart, orderMenuItem(100), std::vector<AddonChoice>{{{"جبنة"}, 3, 1}, {{"حار"}, 0, 2}}, noExcise);
    ASSERT_EQ(cart.lines().size(), 3u);
    EXPECT_EQ(cart.lines()[1].line.note, "جبنة");
    // The choice's extra of 3 is added to the item's price of 100, before tax.
    EXPECT_NEAR(cart.lines()[1].line.price, 103, 1e-9);
    EXPECT_EQ(cart.lines()[2].line.qty, 2);

    Item other = orderMenuItem(50);
    // A different id makes this a separate item, so a line added by mistake would show up as a
    // fourth one.
    other.id = 6;
    const auto failing = [](const Item&) -> double { throw DbException("قاعدة البيانات مقفلة"); };
    // Two choices are passed so that a partly finished addition would be noticed: the excise
    // lookup throws, and neither line may be in the cart afterwards.
    EXPECT_THROW(s.addMenuItemToOrder(cart, other, std::vector<AddonChoice>{{{"ثلج"}, 0, 1}, {{"سكر"}, 0, 1}}, failing),
                 DbException);
    EXPECT_EQ(cart.lines().size(), 3u) << "the cart keeps what it had";
}

// Follows one line of 3 portions through sending and growing. Add-ons may be applied only to what
// the kitchen does not have yet, so the changed portion splits off into a line of its own.
TEST(OrderScreenCartSteps, ALinesAddOnsTakeOnlyItsUnsentPart) {
    RestaurantOrderScreenState plain({{"tax.enabled", "1"}}, [] { return true; });
    RestaurantCart cart;
    plain.addMenuItemToOrder(cart, orderMenuItem(100), std::vector<AddonChoice>{{{}, 0, 3}}, [](const Item&) { return 0.0; });
    const auto key = cart.lines()[0].key;
    // An empty result means the picker may open; once all portions are sent the same call returns
    // a reason instead.
    EXPECT_FALSE(RestaurantOrderScreenState::lineAddonsRefusal(cart, key));
    const AddonsPickerOptions fresh = plain.lineAddonsOptions(cart, key);
    EXPECT_TRUE(fresh.withNote);
    EXPECT_EQ(fresh.quantity, 3);
    EXPECT_EQ(fresh.totalQuantity, 3.0);
    EXPECT_EQ(fresh.quickNotes.size(), 13u) << "the usual notes while the setting is absent";
    EXPECT_EQ(fresh.quickNotes.front(), "مخلل");

    cart.markOrderLinesSent();
    EXPECT_EQ(RestaurantOrderScreenState::lineAddonsRefusal(cart, key), kLineSentInFull);
    // Raises the line to 4 with 3 already sent, which leaves one portion open to change.
    cart.increaseQuantity(key);
    RestaurantOrderScreenState own({{"rest.quick_notes", "بدون بصل، حار"}}, [] { return true; });
    const AddonsPickerOptions one = own.lineAddonsOptions(cart, key);
    EXPECT_EQ(one.quantity, 1) << "only the portion not yet sent";
    // The setting is split at the Arabic comma and the space after it is dropped. It replaces the
    // usual notes and does not add to them.
    EXPECT_EQ(one.quickNotes, (std::vector<std::string>{"بدون بصل", "حار"}));
    // The choice asks for 5 portions but just one is unsent, so only one moves. The 4 portions end
    // up as 3 on the sent line and 1 on the new line.
    EXPECT_FALSE(own.applyLineAddons(cart, key, {{{"حار"}, 0, 5}}));
    ASSERT_EQ(cart.lines().size(), 2u);
    EXPECT_EQ(cart.lines()[0].line.qty, 3) << "the sent portions stay on their line";
    EXPECT_EQ(cart.lines()[1].line.qty, 1);
    EXPECT_EQ(cart.lines()[1].line.note, "حار");

    // An empty entry still counts as known, so item 5 is not fetched again. From 7, 5, 7, 8 there
    // remain 7 and 8, with the repeat dropped and the order kept.
    cart.addonGroupsByItem[5] = {};
    EXPECT_EQ(RestaurantOrderScreenState::addonItemsToFetch(cart, {7, 5, 7, 8}), (std::vector<std::int64_t>{7, 8}));
}

TEST(OrderScreenCartSteps, PriceAndQuantityDialogsAndKeys) {
    DocumentLine taxed;
    taxed.item_name = "مندي";
    taxed.price = 100;
    taxed.tax_rate = 15;
    const LineNumberDialog price = RestaurantOrderScreenState::priceDialogOf(taxed);
    EXPECT_EQ(price.title, "سعر مندي (شامل الضريبة)");
    // The dialog starts from the price with tax, 100 × 1.15 = 115, and carries the factor 1.15
    // between the shown and the stored price. At a tax rate of 0 the title drops its tax remark.
    EXPECT_NEAR(price.start, 115, 1e-9);
    EXPECT_NEAR(price.factor, 1.15, 1e-12);
    DocumentLine untaxed = taxed;
    untaxed.tax_rate = 0;
    EXPECT_EQ(RestaurantOrderScreenState::priceDialogOf(untaxed).title, "سعر مندي");
    EXPECT_EQ(RestaurantOrderScreenState::quantityDialogOf(taxed).title, "كمية مندي");

    RestaurantCart cart;
    RestaurantOrderScreenState off({}, [] { return true; });
    // Both reasons hold here, since the switch is off and the cart is empty, so this fixes which
    // one is reported.
    EXPECT_EQ(off.lastLinePriceRefusal(cart), kRestPriceEditOff) << "the switch is named before the empty order";
    RestaurantOrderScreenState on({{"rest.enable_price_edit", "1"}}, [] { return true; });
    EXPECT_EQ(on.lastLinePriceRefusal(cart), kOrderEmpty);
    EXPECT_FALSE(RestaurantOrderScreenState::setLastLineQuantity(cart, 2).applied);

    on.addMenuItemToOrder(cart, orderMenuItem(100), std::nullopt, [](const Item&) { return 0.0; });
    EXPECT_FALSE(on.lastLinePriceRefusal(cart));
    // Zero and negative quantities are raised to 1 and still count as applied; typing 0 does not
    // remove the line.
    for (double typed : {0.0, -3.0}) {
        EXPECT_TRUE(RestaurantOrderScreenState::setLastLineQuantity(cart, typed).applied);
        EXPECT_EQ(cart.lines().back().line.qty, 1) << typed;
    }
    EXPECT_TRUE(RestaurantOrderScreenState::setLastLineQuantity(cart, 4).applied);
    cart.markOrderLinesSent();
    // Lowering 4 sent portions to 2 changes nothing in the cart. The caller gets the affected line
    // in cuts, with the 4 that were sent, so it can deal with the reduction separately.
    const CartChange lowered = RestaurantOrderScreenState::setLastLineQuantity(cart, 2);
    EXPECT_FALSE(lowered.applied) << "what the kitchen has is not taken back here";
    EXPECT_EQ(cart.lines().back().line.qty, 4);
    ASSERT_EQ(lowered.cuts.size(), 1u);
    EXPECT_EQ(lowered.cuts[0].sent, 4);

    RestaurantOrderScreenState::editOrderNote(cart, std::string("  بدون ملح "));
    EXPECT_EQ(cart.note(), "بدون ملح");
    RestaurantOrderScreenState::editOrderNote(cart, std::nullopt);
    EXPECT_EQ(cart.note(), "بدون ملح") << "a closed dialog changes nothing";
    // A confirmed blank text clears the note, whereas nullopt, from a closed dialog, keeps it. The
    // two must not be treated alike.
    RestaurantOrderScreenState::editOrderNote(cart, std::string(" "));
    EXPECT_FALSE(cart.note());
}

TEST(OrderScreenCaptions, EinvoicingChip) {
    EXPECT_EQ(invoiceComplianceLabel(ZatcaPhase::phase2), "الفاتورة متوافقة مع المرحلة الثانية");
    EXPECT_EQ(invoiceComplianceLabel(ZatcaPhase::phase1), "الفاتورة متوافقة مع المرحلة الأولى");
    EXPECT_EQ(invoiceComplianceLabel(ZatcaPhase::off), "فاتورة");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// The amount due is held in hundredths, so 1380 is 13.80. The display and the refusal are computed
// by separate calls from the same typed text, and each case checks that they agree.
TEST(RestaurantOrderTender, TheChangeAndTheRefusalFollowTheTillsReckoning) {
    CartFigures due;
    due.netDueHalalas = 1380;
    struct Case {
        const char* paid;
        std::optional<RestaurantOrderScreenState::TenderShown> shown;
        std::optional<std::string> refusal;
    };
    // Blank input gives neither a figure nor a refusal, so leaving the field empty does not block
    // a cash payment. The flag tells whether the sum covers the total: 20 leaves 6.20 in change,
    // while 10 in Arabic digits shows the missing 3.80 as a positive number with false. The comma
    // in "1,000" is read as a thousands separator, giving 986.20.
    const std::vector<Case> cases{
        {"", std::nullopt, std::nullopt},
        {"  ", std::nullopt, std::nullopt},
        {"20", RestaurantOrderScreenState::TenderShown{"6.20", true}, std::nullopt},
        {"13.80", RestaurantOrderScreenState::TenderShown{"0.00", true}, std::nullopt},
        {"١٠", RestaurantOrderScreenState::TenderShown{"3.80", false}, "المدفوع أقل من الإجمالي بـ 3.80"},
        {"1,000", RestaurantOrderScreenState::TenderShown{"986.20", true}, std::nullopt},
        {"abc", std::nullopt, "المدفوع ليس رقماً"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paid);
        EXPECT_EQ(RestaurantOrderScreenState::tenderShown(c.paid, due), c.shown);
        EXPECT_EQ(RestaurantOrderScreenState::cashTenderRefusal(c.paid, due), c.refusal);
    }
}

}  // namespace
}  // namespace tesvar
