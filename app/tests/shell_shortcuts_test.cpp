/*
 * Checks the shell's keyboard shortcuts in two stages: settings become an ordered list of
 * key-to-action bindings, and a quick action becomes the tab it opens. The first two tests build
 * bindings from a context and compare keys, actions and order, with and without shortcut settings.
 * The last test skips the keys and asks for each quick action's target directly, varying the
 * user's permissions and the disabled modules. Each test builds its own contexts, so no state
 * passes between them.
 */
#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>

#include "app/shell/shell_shortcuts.h"
#include "app/tests/shell_test_support.h"

namespace tesvar {
namespace {

using namespace shelltest;

// Returns every action bound to the exact key and modifier set, in binding order. An empty result
// means the key is free; two entries mean it is shared.
std::vector<ShellAction> actionsFor(const std::vector<ShellBinding>& bindings, ShellKey keys) {
    std::vector<ShellAction> out;
    for (const auto& b : bindings)
        if (b.keys == keys) out.push_back(b.action);
    return out;
}

TEST(ShellShortcuts, DefaultsWithNoShortcutSettings) {
    const auto bindings = buildShellBindings(contextFor(adminUser()));
    // Must be an assertion that stops the test: the loop below indexes the 15-entry table by
    // binding position, so a longer list would read past its end.
    ASSERT_EQ(bindings.size(), 15u);
    using A = ShellAction;
    // Order is part of the expectation, because entries are compared by index. In each key the
    // first flag is Ctrl and the last is Alt.
    const std::pair<ShellKey, A> expected[] = {
        {{Qt::Key_F5, false, false, false}, A::reloadTab},    {{Qt::Key_W, true, false, false}, A::closeTab},
        {{Qt::Key_Tab, true, false, false}, A::nextTab},      {{Qt::Key_Tab, true, true, false}, A::previousTab},
        {{Qt::Key_PageDown, true, false, false}, A::nextTab}, {{Qt::Key_PageUp, true, false, false}, A::previousTab},
        {{Qt::Key_4, true, true, false}, A::exchangeRate},    {{Qt::Key_1, true, false, false}, A::quickPos},
        {{Qt::Key_2, true, false, false}, A::quickSale},      {{Qt::Key_3, true, false, false}, A::quickPurchase},
        {{Qt::Key_4, true, false, false}, A::quickReceipt},   {{Qt::Key_5, true, false, false}, A::quickPayment},
        {{Qt::Key_6, true, false, false}, A::quickJournal},   {{Qt::Key_7, true, false, false}, A::quickRecent},
        {{Qt::Key_8, true, false, false}, A::quickHeld},
    };
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        EXPECT_EQ(bindings[i].keys, expected[i].first) << i;
        EXPECT_EQ(bindings[i].action, expected[i].second) << i;
    }
    EXPECT_EQ(defaultShortcutFor("key.held"), "ctrl+8");
    EXPECT_EQ(defaultShortcutFor("key.exchange_rate"), "");
}

TEST(ShellShortcuts, SettingsChangeBlankAndBrokenKeys) {
    const auto bindings = buildShellBindings(contextFor(
        adminUser(), {},
        {{"key.pos", "   "}, {"key.sale", "f5"}, {"key.purchase", "ctrl+ث"}, {"key.exchange_rate", "alt+x"},
         {"key.recent", "ctrl+"}}));
    // Blank: the default. Broken: no key at all, no fallback to the default.
    EXPECT_EQ(actionsFor(bindings, {Qt::Key_1, true, false, false}), std::vector<ShellAction>{ShellAction::quickPos});
    EXPECT_TRUE(actionsFor(bindings, {Qt::Key_3, true, false, false}).empty());
    EXPECT_TRUE(actionsFor(bindings, {Qt::Key_7, true, false, false}).empty());
    // 15 defaults minus the two broken keys, purchase and recent. The sale and exchange rate
    // settings move a binding rather than add one, so they leave the count alone.
    EXPECT_EQ(bindings.size(), 13u);
    // Two actions on one key both stay, in table order: the reload first.
    EXPECT_EQ(actionsFor(bindings, {Qt::Key_F5, false, false, false}),
              (std::vector<ShellAction>{ShellAction::reloadTab, ShellAction::quickSale}));
    EXPECT_EQ(actionsFor(bindings, {Qt::Key_X, false, false, true}), std::vector<ShellAction>{ShellAction::exchangeRate});
    // Moving the exchange rate to Alt+X frees its default key.
    EXPECT_TRUE(actionsFor(bindings, {Qt::Key_4, true, true, false}).empty());
}

TEST(ShellShortcuts, QuickActionsTestTheirPermissionAndTheAccountingModule) {
    // One row per quick action: the single permission that is enough for it, the tab expected, and
    // whether it depends on the accounting module.
    struct Case {
        ShellAction action;
        const char* permission;
        const char* tabKey;
        const char* title;
        bool needsAccounting;
    };
    const Case cases[] = {
        {ShellAction::quickPos, "pos.use", "pos", "نقطة البيع", false},
        {ShellAction::quickHeld, "pos.use", "pos", "نقطة البيع", false},
        {ShellAction::quickSale, "inv.sale.edit", "inv/sale", "فاتورة مبيعات", false},
        {ShellAction::quickPurchase, "inv.purchase.edit", "inv/purchase", "فاتورة مشتريات", false},
        {ShellAction::quickReceipt, "vouchers.edit", "voucher/in", "سند قبض", true},
        {ShellAction::quickPayment, "vouchers.edit", "voucher/out", "سند صرف", true},
        {ShellAction::quickJournal, "journals.edit", "journal/new", "قيد يومية", true},
        {ShellAction::quickRecent, "inv.sale.view", "invoices", "الفواتير الأخيرة", false},
    };
    for (const Case& c : cases) {
        // A user with no permissions gets no target.
        EXPECT_FALSE(quickActionTarget(contextFor(userWith({})), c.action)) << c.tabKey;
        const auto allowed = quickActionTarget(contextFor(userWith({c.permission})), c.action);
        // Stops here on an empty result, since the next lines dereference it.
        ASSERT_TRUE(allowed) << c.tabKey;
        EXPECT_EQ(allowed->tabKey, c.tabKey);
        EXPECT_EQ(allowed->title, c.title);
        // Modules off: only the voucher and journal actions stop.
        const auto modulesOff = quickActionTarget(
            contextFor(userWith({c.permission}), {"accounting", "sales", "purchase"}), c.action);
        // With accounting off, a voucher row expects no value, while a sale row still expects one
        // even though "sales" is off too.
        EXPECT_EQ(modulesOff.has_value(), !c.needsAccounting) << c.tabKey;
    }
    // Held orders open the same tab as the point of sale, so this flag is what tells the two
    // targets apart.
    const auto held = quickActionTarget(contextFor(adminUser()), ShellAction::quickHeld);
    EXPECT_TRUE(held->heldOrders);
    EXPECT_EQ(quickActionTarget(contextFor(adminUser()), ShellAction::quickSale)->kind, "sale");
    EXPECT_EQ(quickActionTarget(contextFor(adminUser()), ShellAction::quickPayment)->receipt, "0");
    // Tab commands have no target to open, even for an administrator.
    EXPECT_FALSE(quickActionTarget(contextFor(adminUser()), ShellAction::reloadTab));
}

}  // namespace
}  // namespace tesvar
