/*
 * Checks the point of sale's rules that need no window: key bindings, item groups, and the
 * arithmetic behind the dialogs. Most tests run a table of cases through plain functions and name
 * the case when one fails. Settings go in as a map of texts, where a missing key stands for the
 * default. The group tests first fill an ItemGroupTree from database-like rows and then ask it for
 * colours, counts and filtered items. The dialog tests type texts into forms and read back
 * numbers.
 */
#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>

#include <map>
#include <string>
#include <vector>

#include "core/format/numbers.h"
#include "pos/dialogs/pos_dialog_rules.h"
#include "pos/groups/item_group_tree.h"
#include "pos/keys/pos_key_bindings.h"
#include "pos/services/sale_screen_defaults.h"

namespace tesvar {
namespace {

// Text that is not a finite positive number gives 0, spaces around a number are ignored, and
// anything above 6 is held at 6.
TEST(PosDisplay, FontPlusIsBounded) {
    for (const auto& [text, points] : std::vector<std::pair<std::string, double>>{
             {"", 0}, {"abc", 0}, {"inf", 0}, {"-1", 0}, {"0", 0}, {"2", 2}, {"2.5", 2.5}, {"6", 6}, {"9", 6}, {" 3 ", 3}})
        EXPECT_EQ(parseFontPlus(text), points) << text;
}

TEST(PosKeys, EveryCatalogueEntryHasALabelAndADefaultThatParses) {
    std::set<std::string> keys;
    for (const PosKeySetting& s : posKeyCatalogue()) {
        // insert reports false for a key already in the set, so a duplicate is named here and not
        // just missed in the total below.
        EXPECT_TRUE(keys.insert(s.key).second) << s.key;
        EXPECT_EQ(s.key.rfind("pos.key_", 0), 0u) << s.key;
        EXPECT_EQ(s.label.rfind("اختصار: ", 0), 0u) << s.key;
        // An empty setting falls back to the default text, so this parses the default itself.
        EXPECT_TRUE(parseShortcut("", s.defaultText)) << s.key;
    }
    EXPECT_EQ(keys.size(), 24u + 13u);
    // The new keys are all on Alt, so no text field takes them.
    for (const char* k : {"pos.key_note", "pos.key_rounding", "pos.key_quote", "pos.key_preview", "pos.key_profit",
                          "pos.key_customer", "pos.key_add_customer", "pos.key_buyer", "pos.key_discount_total",
                          "pos.key_tendered", "pos.key_day_report", "pos.key_shift_details", "pos.key_end_shift"}) {
        const auto combo = parseShortcut("", posKeySetting(k)->defaultText);
        ASSERT_TRUE(combo) << k;
        EXPECT_TRUE(combo->alt) << k;
        EXPECT_FALSE(combo->control) << k;
    }
}

// The order is checked as well as the contents, because when two actions share a key the earlier
// binding keeps it.
TEST(PosKeys, TheCashierTableWalksEveryBindingInOrder) {
    // Two warehouses are given because the stock inquiry key is left out when there is only one.
    const auto table = buildCashierKeyBindings({}, 2);
    struct Expected {
        CashierKeyAction action;
        int key;
        bool ctrl, shift, alt;
    };
    const std::vector<Expected> expected{
        {CashierKeyAction::lastLineQuantity, Qt::Key_F2, false, false, false},
        {CashierKeyAction::lastLinePrice, Qt::Key_F3, false, false, false},
        {CashierKeyAction::payCash, Qt::Key_F9, false, false, false},
        {CashierKeyAction::payCard, Qt::Key_F10, false, false, false},
        {CashierKeyAction::payCredit, Qt::Key_F6, false, false, false},
        {CashierKeyAction::payCheck, Qt::Key_F7, false, false, false},
        {CashierKeyAction::payTransfer, Qt::Key_F8, false, false, false},
        {CashierKeyAction::hold, Qt::Key_H, true, false, false},
        {CashierKeyAction::pay, Qt::Key_P, false, true, false},
        {CashierKeyAction::quick, Qt::Key_E, false, true, false},
        {CashierKeyAction::draft, Qt::Key_D, false, true, false},
        {CashierKeyAction::cancel, Qt::Key_C, false, true, false},
        {CashierKeyAction::print, Qt::Key_F, false, true, false},
        {CashierKeyAction::newItem, Qt::Key_F4, false, false, false},
        {CashierKeyAction::stockInquiry, Qt::Key_I, true, false, false},
        {CashierKeyAction::note, Qt::Key_N, false, false, true},
        {CashierKeyAction::rounding, Qt::Key_R, false, false, true},
        {CashierKeyAction::quote, Qt::Key_Q, false, false, true},
        {CashierKeyAction::preview, Qt::Key_V, false, false, true},
        {CashierKeyAction::profit, Qt::Key_P, false, false, true},
        {CashierKeyAction::customer, Qt::Key_C, false, false, true},
        {CashierKeyAction::addCustomer, Qt::Key_A, false, false, true},
        {CashierKeyAction::buyer, Qt::Key_B, false, false, true},
        {CashierKeyAction::discountTotal, Qt::Key_D, false, false, true},
        {CashierKeyAction::tendered, Qt::Key_T, false, false, true},
        {CashierKeyAction::dayReport, Qt::Key_Y, false, false, true},
        {CashierKeyAction::shiftDetails, Qt::Key_S, false, false, true},
        {CashierKeyAction::endShift, Qt::Key_E, false, false, true},
    };
    // Must stop the test on a mismatch, since the loop indexes the table by the expected size.
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table[i].second, expected[i].action) << i;
        EXPECT_EQ(table[i].first.key, expected[i].key) << i;
        EXPECT_EQ(table[i].first.control, expected[i].ctrl) << i;
        EXPECT_EQ(table[i].first.shift, expected[i].shift) << i;
        EXPECT_EQ(table[i].first.alt, expected[i].alt) << i;
    }
}

// Blank text means the default, letter case does not matter, and a key name that is not known
// leaves the action without a key instead of giving it the default.
TEST(PosKeys, SettingsChangeTheTable) {
    struct Case {
        const char* name;
        LedgerSettings settings;
        int warehouses;
        CashierKeyAction action;
        // Empty when the action is expected to be missing from the table.
        std::optional<ShortcutActivator> bound;
    };
    const std::vector<Case> cases{
        {"blank hold binds ctrl+h", {{"pos.key_hold", "   "}}, 1, CashierKeyAction::hold, ShortcutActivator{Qt::Key_H, true}},
        {"upper case", {{"pos.key_hold", "CTRL+H"}}, 1, CashierKeyAction::hold, ShortcutActivator{Qt::Key_H, true}},
        {"unknown key name", {{"pos.key_hold", "ctrl+f13"}}, 1, CashierKeyAction::hold, std::nullopt},
        {"one ordinary warehouse", {}, 1, CashierKeyAction::stockInquiry, std::nullopt},
        // F9 given to the quantity key as well: the first binding (the quantity key) keeps it.
        {"bound twice runs only the first", {{"pos.key_qty", "f9"}}, 1, CashierKeyAction::payCash, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto table = buildCashierKeyBindings(c.settings, c.warehouses);
        std::optional<ShortcutActivator> found;
        for (const auto& [combo, action] : table)
            if (action == c.action) found = combo;
        EXPECT_EQ(found, c.bound) << c.name;
    }
    // A caption comes from the setting when there is one and from the default otherwise, always in
    // the same spelling.
    EXPECT_EQ(posKeyCaption({}, "pos.key_delete_line"), "Alt+Del");
    EXPECT_EQ(posKeyCaption({{"pos.key_note", "ctrl+shift+4"}}, "pos.key_note"), "Ctrl+Shift+4");
    EXPECT_EQ(posKeyCaption({}, "pos.key_note"), "Alt+N");
    EXPECT_EQ(itemEntryHint({}), "اسم المنتج / رمز الصنف / مسح الباركود (F4)");
    EXPECT_EQ(itemEntryHint({{"pos.key_new_item", "ctrl+k"}}), "اسم المنتج / رمز الصنف / مسح الباركود (Ctrl+K)");
}

// Each case expects either a method to pay with or a refusal to show, never both.
TEST(PosKeys, APayKeyOfASwitchedOffMethodOnlyTellsSo) {
    const LedgerSettings allOn{{"pos.pay.cash", "1"}, {"pos.pay.card", "1"}, {"pos.pay.check", "1"},
                               {"pos.pay.transfer", "1"}, {"pos.pay.credit", "1"}};
    LedgerSettings creditOff = allOn;
    creditOff["pos.pay.credit"] = "0";
    // Methods that are not mentioned count as off, so only one is enabled here. Splitting a
    // payment needs more than one, which is why Shift+E is refused.
    const LedgerSettings cashOnly{{"pos.pay.cash", "1"}};
    struct Case {
        const char* name;
        LedgerSettings settings;
        CashierKeyAction action;
        std::optional<std::string> method, refusal;
    };
    // With nothing enabled the general pay key still needs a method to name in its refusal, and it
    // names cash.
    const std::vector<Case> cases{
        {"F9 with cash on", allOn, CashierKeyAction::payCash, "cash", std::nullopt},
        {"F6 with credit off", creditOff, CashierKeyAction::payCredit, std::nullopt,
         "طريقة الدفع «آجل» معطّلة في إعدادات نقطة البيع"},
        {"F9 with cash off", {{"pos.pay.cash", "0"}}, CashierKeyAction::payCash, std::nullopt,
         "طريقة الدفع «نقداً» معطّلة في إعدادات نقطة البيع"},
        {"Shift+P takes the first enabled", {{"pos.pay.card", "1"}}, CashierKeyAction::pay, "card", std::nullopt},
        {"Shift+P with nothing enabled", {}, CashierKeyAction::pay, std::nullopt,
         "طريقة الدفع «نقداً» معطّلة في إعدادات نقطة البيع"},
        {"Shift+E while the split button is hidden", cashOnly, CashierKeyAction::quick, std::nullopt,
         "طريقة الدفع «دفع متعدد» معطّلة في إعدادات نقطة البيع"},
        {"Shift+E with two methods", allOn, CashierKeyAction::quick, "split", std::nullopt},
    };
    for (const Case& c : cases) {
        const PayKeyDecision d = decidePayKey(c.settings, c.action);
        EXPECT_EQ(d.method, c.method) << c.name;
        EXPECT_EQ(d.refusal, c.refusal) << c.name;
    }
}

// ---- Groups ----

Row groupRow(std::int64_t id, std::optional<std::int64_t> parent, std::string color, std::string name = "g") {
    // A group without a parent or without a colour gets a null value in that column, as a database
    // row would.
    auto columns = std::make_shared<const Row::Columns>(Row::Columns{"id", "name", "parent_id", "color"});
    return Row(columns, {Value(id), Value(name), parent ? Value(*parent) : Value(), color.empty() ? Value() : Value(color)});
}

// A group without a usable colour takes that of the nearest group above it. When none is found
// within 12 groups, it gets a fallback chosen by its own id.
TEST(ItemGroups, ColoursWalkUpToTwelveGroups) {
    ItemGroupTree tree;
    // Groups 20 and 21 are each other's parent, a loop the walk must get out of.
    Rows rows{groupRow(1, std::nullopt, " blue "), groupRow(2, 1, ""), groupRow(3, std::nullopt, "Blue"),
              groupRow(4, 3, ""), groupRow(13, std::nullopt, ""), groupRow(20, 21, ""), groupRow(21, 20, "")};
    // A chain of 13: group 100 at the top has green, 101..112 below it without colour.
    rows.push_back(groupRow(100, std::nullopt, "green"));
    for (std::int64_t id = 101; id <= 112; ++id) rows.push_back(groupRow(id, id - 1, ""));
    fillGroupTree(tree, rows, {});
    struct Case {
        std::optional<std::int64_t> group;
        std::optional<std::string> color;
    };
    // From 111 the twelve groups looked at are 111 down to 100, so green is reached. From 112 they
    // end at 101, one short of it. No group at all gives no colour.
    const std::vector<Case> cases{
        {1, "blue"},
        {2, "blue"},
        {3, fallbackGroupColor(3).name},  // "Blue" is no colour name
        {13, "orange"},
        {0, "red"},
        {20, fallbackGroupColor(20).name},  // a loop ends
        {111, "green"},                     // the 12th group looked at is the top
        {112, fallbackGroupColor(112).name},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto color = itemGroupColor(tree, c.group);
        EXPECT_EQ(color ? std::optional<std::string>(color->name) : std::nullopt, c.color) << c.group.value_or(-1);
    }
    // Spaces around a colour name are dropped, but its case must match; an unknown name gives an
    // empty text.
    EXPECT_EQ(groupColorByName(" teal "), "#11726B");
    EXPECT_EQ(groupColorByName("Teal"), "");
    // The loop leads back to 20, which must not be listed as its own descendant.
    EXPECT_EQ(descendantGroupIds(tree, 20), (std::set<std::int64_t>{21}));
}

// Group 2 lies under group 1, item 3 is hidden from the point of sale, and item 4 has no group.
TEST(ItemGroups, FilterAndCounts) {
    const auto item = [](std::int64_t id, std::optional<std::int64_t> group, bool pos, std::string name,
                         std::optional<std::string> barcode4 = std::nullopt) {
        Item i;
        i.id = id;
        i.code = "C" + std::to_string(id);
        i.name = std::move(name);
        i.group_id = group;
        i.show_in_pos = pos;
        i.barcode4 = std::move(barcode4);
        return i;
    };
    const std::vector<Item> items{item(1, 2, true, "قهوة"), item(2, 1, true, "شاي", "xxABCyy"),
                                  item(3, 2, false, "C3 مخفي"), item(4, std::nullopt, true, "ماء")};
    ItemGroupTree tree;
    fillGroupTree(tree, {groupRow(1, std::nullopt, ""), groupRow(2, 1, ""), groupRow(5, std::nullopt, "")}, items);
    ASSERT_EQ(tree.offeredGroups.size(), 2u);  // group 5 holds nothing
    // Without a group every shown item counts: 1, 2 and 4. Group 1 counts its own item 2 and item
    // 1 from the group below it.
    EXPECT_EQ(countPosItems(tree, items, std::nullopt), 3);
    EXPECT_EQ(countPosItems(tree, items, 1), 2);
    const auto ids = [](const std::vector<Item>& v) {
        std::vector<std::int64_t> out;
        for (const Item& i : v) out.push_back(*i.id);
        return out;
    };
    // The search finds abc inside the fourth barcode xxABCyy, whatever its case.
    EXPECT_EQ(ids(filterGridItems(tree, items, "abc")), std::vector<std::int64_t>{2});
    // Both the code and the name of item 3 match, yet a hidden item is never offered.
    EXPECT_EQ(ids(filterGridItems(tree, items, "c3")), std::vector<std::int64_t>{});
    tree.selectedGroup = 1;
    EXPECT_EQ(ids(filterGridItems(tree, items, "")), (std::vector<std::int64_t>{1, 2}));
}

// ---- Dialogs ----

DocumentLine dl(double qty, double price, double vat) {
    DocumentLine l;
    l.qty = qty;
    l.price = price;
    l.tax_rate = vat;
    return l;
}

// Each form line carries its place in the cart, and results are keyed by that place: here 0, 3 and
// 5, not 0, 1 and 2.
TEST(BulkChange, TextsBecomeValues) {
    BulkChangeForm form(true, true, {{0, dl(1, 100, 15)}, {3, dl(1, 100, 0)}, {5, dl(1, 50, 15)}});
    EXPECT_EQ(form.title(), "تغيير الأسعار شاملة الضريبة (3)");
    EXPECT_EQ(form.texts[0], "115");
    form.texts = {"115", "115", "-1"};
    EXPECT_EQ(form.result(), (std::map<std::size_t, double>{{0, 100}, {3, 115}}));
    form.toggleIncludingTax();
    EXPECT_EQ(form.title(), "تغيير الأسعار قبل الضريبة (3)");
    // Switching rebuilds the texts from the lines' own prices: the second reads 100 again, not the
    // 115 that was typed.
    EXPECT_EQ(form.texts, (std::vector<std::string>{"100", "100", "50"}));
    BulkChangeForm qty(false, false, {{1, dl(2, 1, 0)}, {2, dl(1, 1, 0)}});
    qty.texts = {"1,250.5", "abc"};
    // Commas that group thousands are accepted; text that is no number leaves its line out of the
    // result.
    EXPECT_EQ(qty.result(), (std::map<std::size_t, double>{{1, 1250.5}}));
    qty.texts = {"0", ""};
    qty.copyFirstToAll();
    // Zero is a value like any other, unlike a negative or unreadable text, so both lines are set
    // to 0.
    EXPECT_EQ(qty.result(), (std::map<std::size_t, double>{{1, 0}, {2, 0}}));
}

// A step below zero stops at 0: 0.5 - 1 gives 0, not -0.5.
TEST(NumberStepperRules, StepsAndUntouchedText) {
    NumberStepper half(0.5);
    half.step(-1);
    EXPECT_EQ(half.value(), 0);
    NumberStepper three(3);
    three.step(10);
    EXPECT_EQ(three.text(), "13");
    NumberStepper shown(1.255);
    EXPECT_EQ(shown.text(), formatNumberTrimmed(1.255));  // two decimals at most
    // The shown text is rounded, so reading the value back from it would change the number. The
    // original is returned until a text is set.
    EXPECT_EQ(shown.value(), 1.255);  // nothing typed: nothing changes
    NumberStepper big(1234);
    EXPECT_EQ(big.text(), "1,234");
    EXPECT_EQ(big.value(), 1234);
    big.setText("2,500");
    EXPECT_EQ(big.value(), 2500);
    big.setText("x");
    // Once something is typed the original no longer counts, and unreadable text gives 0.
    EXPECT_EQ(big.value(), 0);
}

// The panel opens as soon as one figure is present, even a negative stock; an info without figures
// counts the same as none.
TEST(PriceFacts, PanelOnlyWithAFigure) {
    EXPECT_FALSE(priceInfoShown(std::nullopt));
    EXPECT_FALSE(priceInfoShown(ItemPriceInfo{}));
    ItemPriceInfo info;
    info.stockQuantity = -2;
    EXPECT_TRUE(priceInfoShown(info));
}

// The costs passed in are for one base unit, and an item missing from them costs 0.
TEST(ProfitRules, CartonsAndFactors) {
    DocumentLine cartons = dl(2, 60, 0);
    cartons.item_id = 1;
    cartons.unit_factor = 12;
    DocumentLine zero = dl(3, 10, 0);
    zero.item_id = 1;
    zero.unit_factor = 0;
    DocumentLine unknown = dl(1, 9, 0);
    unknown.item_id = 2;
    unknown.discount_value = 5;
    unknown.discount_rate = 10;
    const auto b = profitBreakdown({cartons, zero, unknown}, {{1, 4}});
    // Two cartons of 12 at a cost of 4 make 2 × 12 × 4 = 96. They sell for 120, which leaves 24,
    // and one carton costs 48.
    EXPECT_EQ(b.rows[0].cost, 96);
    EXPECT_EQ(b.rows[0].saleUnitCost, 48);
    EXPECT_EQ(b.rows[0].profit, 24);
    // A factor of 0 counts as 1 in the line's cost, 3 × 4 = 12, although the unit cost shown is 0.
    // The profit is 30 - 12 = 18.
    EXPECT_EQ(b.rows[1].cost, 12);
    EXPECT_EQ(b.rows[1].saleUnitCost, 0);
    // The fixed discount wins over the rate: 9 - 5 = 4, with the 10 % not applied on top.
    EXPECT_EQ(b.rows[2].sale, 4);
    EXPECT_EQ(b.rows[2].profit, 4);
    EXPECT_EQ(b.profit, 24 + 18 + 4);
}

// The breakdown's expected net profit is the totals tile's: the document discount's share comes off the
// lines' profit; a sale below cost stays negative, an empty cart is 0.
TEST(ProfitRules, TheDocumentDiscountShareComesOffTheExpectedNetProfit) {
    // Sells for 120 before tax and costs 96, so the lines' profit is 24 in each case that has this
    // line; the tax is no part of it.
    DocumentLine a = dl(2, 60, 15);
    a.item_id = 1;
    a.unit_factor = 12;
    const struct {
        std::vector<DocumentLine> lines;
        double share, linesProfit, net;
    } cases[] = {
        {{a}, 0, 24, 24},
        {{a}, 10, 24, 14},
        {{a}, 30, 24, -6},
        {{a}, -5, 24, 24},  // a negative share is no discount
        {{}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto b = profitBreakdown(c.lines, {{1, 4}}, c.share);
        EXPECT_DOUBLE_EQ(b.linesProfit, c.linesProfit) << c.share;
        EXPECT_DOUBLE_EQ(b.profit, c.net) << c.share;
        // The totals tile gets its figure from cartProfit and the dialog from profitBreakdown, so
        // both are held to the same number.
        EXPECT_DOUBLE_EQ(cartProfit(c.lines, {{1, 4}}, c.share), c.net) << c.share;
    }
}

// From a full day on only whole days are shown, so the 3 hours left over from 27 are dropped.
// Below that, minutes take two digits: 5 minutes read 0:05.
TEST(ShiftCaption, DaysOrHoursAndMinutes) {
    using namespace std::chrono;
    EXPECT_EQ(shiftTimeLeftText(hours(27)), "1 يوم");
    EXPECT_EQ(shiftTimeLeftText(minutes(14)), "0:14");
    EXPECT_EQ(shiftTimeLeftText(minutes(5)), "0:05");
    EXPECT_EQ(shiftTimeLeftText(hours(2) + minutes(40)), "2:40");
}

}  // namespace
}  // namespace tesvar
