// The order screen's rules: the grid's geometry, the pay buttons and the pay keys against the switches and
// the right, the captions that follow the order, and a price change through the cashier's gate (switch,
// right, the user's ceiling, its audit row).
#include <gtest/gtest.h>

#include "core/text/translation.h"
#include "pos/keys/pos_key_bindings.h"
#include "pos/services/sale_screen_defaults.h"
#include "restaurant/order/order_screen_state.h"

namespace tesvar {
namespace {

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

std::vector<std::string> buttonsOf(const RestaurantOrderScreenState& s) {
    std::vector<std::string> out;
    for (const auto& b : s.payButtons()) out.push_back(b.method + ":" + b.label + (b.enabled ? "" : " (off)"));
    return out;
}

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
    RestaurantOrderScreenState s({{"pos.pay.cash", "1"}}, [&] { return mayUse; });
    EXPECT_EQ(s.payKey("cash", true).payWith, "cash");
    // Card is switched off: the key says so and charges nothing, as at the cashier.
    EXPECT_FALSE(s.payKey("card", true).payWith);
    EXPECT_EQ(s.payKey("card", true).refusal, paymentMethodOffMessage("card"));
    // An empty cart or a running checkout: the keys do nothing at all.
    EXPECT_FALSE(s.payKey("cash", false).payWith || s.payKey("cash", false).refusal);
    s.setBusy(true);
    EXPECT_FALSE(s.payKey("cash", true).payWith || s.payKey("cash", true).refusal);
    EXPECT_EQ(buttonsOf(s), (std::vector<std::string>{"cash:دفع نقداً (off)"}));
    s.setBusy(false);
    mayUse = false;
    EXPECT_FALSE(s.payKey("cash", true).payWith);
    EXPECT_TRUE(s.payKey("cash", true).refusal);
    EXPECT_EQ(buttonsOf(s), (std::vector<std::string>{"cash:دفع نقداً (off)"}));
}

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
    EXPECT_EQ(RestaurantOrderScreenState::heldButtonText(3), "الطلبات المعلّقة (3)");
    RestaurantCart cart;
    EXPECT_EQ(RestaurantOrderScreenState::noteButtonText(cart), "ملاحظة الطلب");
    cart.setNote("بدون ملح");
    EXPECT_EQ(RestaurantOrderScreenState::noteButtonText(cart), "ملاحظة ✓");
}

struct PriceRig {
    std::vector<std::string> audits, toasts;
    LineChangeGate gate(bool mayPrice, double cap, bool admin = false) {
        LineEditRights rights;
        rights.may = [mayPrice](std::string_view p) { return p == "pos.price_edit" && mayPrice; };
        rights.signedIn = true;
        rights.isAdmin = admin;
        rights.maxDiscount = cap;
        return LineChangeGate(
            rights, [this](std::string_view action, std::optional<std::int64_t>, std::string) { audits.emplace_back(action); },
            [this](const std::string& text, bool) { toasts.push_back(text); });
    }
};

TEST(OrderScreenPrice, EveryChangeGoesThroughTheGate) {
    struct Case {
        const char* what;
        bool switchOn, mayPrice, admin;
        double cap, typed;
        bool changed;
        const char* toastStart;
    } cases[] = {
        {"within the ceiling", true, true, false, 10, 103.5, true, ""},
        {"switch off", false, true, false, 0, 50, false, "تعديل الأسعار معطّل"},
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
        EXPECT_NEAR(cart.findLine(key)->line.price, c.changed ? c.typed / 1.15 : 100, 1e-9) << c.what;
        EXPECT_EQ(rig.audits, c.changed ? std::vector<std::string>{"pos_price"} : std::vector<std::string>{}) << c.what;
        if (*c.toastStart) {
            ASSERT_EQ(rig.toasts.size(), 1u) << c.what;
            EXPECT_TRUE(rig.toasts[0].starts_with(c.toastStart)) << c.what << ": " << rig.toasts[0];
        }
    }
}

}  // namespace
}  // namespace tesvar
