/*
 * Turns the key settings into the shell's list of bindings and, separately, tells what a quick
 * action opens. buildShellBindings starts from the fixed keys and appends each configurable key
 * whose text parses, without looking at the user's rights. quickActionTarget makes the permission
 * test itself, so an action can have a key and still give no target. The table of defaults and the
 * array of quick actions are matched by position.
 */
#include "app/shell/shell_shortcuts.h"

#include <QtCore/qnamespace.h>

#include "access/modules/module_catalogue.h"
#include "app/shell/shell_context.h"
#include "core/state/shortcuts.h"

namespace tesvar {

const std::vector<QuickActionDefault>& quickActionDefaults() {
    // The row order matters beyond display: buildShellBindings pairs row i with entry i of its own
    // action array, so a row added, removed or moved here needs the same change there.
    static const std::vector<QuickActionDefault> table = {
        {"key.pos", "ctrl+1", "نقطة البيع"},       {"key.sale", "ctrl+2", "فاتورة مبيعات"},
        {"key.purchase", "ctrl+3", "فاتورة مشتريات"}, {"key.receipt", "ctrl+4", "سند قبض"},
        {"key.payment", "ctrl+5", "سند صرف"},       {"key.journal", "ctrl+6", "قيد يومية"},
        {"key.recent", "ctrl+7", "الفواتير الأخيرة"}, {"key.held", "ctrl+8", "الفواتير المعلّقة"},
    };
    return table;
}

std::string defaultShortcutFor(std::string_view settingKey) {
    for (const QuickActionDefault& d : quickActionDefaults())
        if (d.settingKey == settingKey) return std::string(d.defaultText);
    return "";
}

std::vector<ShellBinding> buildShellBindings(const ShellContext& context) {
    // The values after the key are ctrl, shift and alt, so Key_Tab with true, true, false is
    // Ctrl+Shift+Tab. Moving to the next or previous tab has two bindings each.
    std::vector<ShellBinding> out = {
        {{Qt::Key_F5, false, false, false}, ShellAction::reloadTab},
        {{Qt::Key_W, true, false, false}, ShellAction::closeTab},
        {{Qt::Key_Tab, true, false, false}, ShellAction::nextTab},
        {{Qt::Key_Tab, true, true, false}, ShellAction::previousTab},
        {{Qt::Key_PageDown, true, false, false}, ShellAction::nextTab},
        {{Qt::Key_PageUp, true, false, false}, ShellAction::previousTab},
    };
    // parseShortcut takes the stored text when it is not blank, else the default; a text that does not parse
    // gives nothing and the default is not tried again.
    auto configurable = [&](std::string_view key, std::string_view defaultText, ShellAction action) {
        // setting returns empty text for a key that is not stored, so a missing setting and a
        // blank one both lead to the default. Two settings holding the same text give two bindings
        // with equal keys, in the order of the calls below.
        const auto parsed = parseShortcut(context.setting(key), defaultText);
        if (parsed) out.push_back({{parsed->key, parsed->control, parsed->shift, parsed->alt}, action});
    };
    configurable(kExchangeRateKey, kExchangeRateDefault, ShellAction::exchangeRate);
    // Must stay as long as quickActionDefaults and in its order, since the loop below indexes both
    // with i. For i = 3 it joins key.receipt, with its default ctrl+4, to quickReceipt.
    constexpr ShellAction quick[] = {ShellAction::quickPos,     ShellAction::quickSale,   ShellAction::quickPurchase,
                                     ShellAction::quickReceipt, ShellAction::quickPayment, ShellAction::quickJournal,
                                     ShellAction::quickRecent,  ShellAction::quickHeld};
    for (std::size_t i = 0; i < quickActionDefaults().size(); ++i)
        configurable(quickActionDefaults()[i].settingKey, quickActionDefaults()[i].defaultText, quick[i]);
    return out;
}

// The voucher and journal cases go through canUse, so they also need the accounting module on; the
// other quick actions ask may alone.
std::optional<QuickActionTarget> quickActionTarget(const ShellContext& c, ShellAction action) {
    using M = AppModule;
    const std::string sales = moduleColorText(M::sales);
    switch (action) {
    case ShellAction::quickPos:
        if (!c.may("pos.use")) return std::nullopt;
        return QuickActionTarget{"pos", "نقطة البيع", sales, "PosScreen", "", "", false};
    // Shares the tab key and screen of quickPos and differs in the last field, which requests the
    // held orders.
    case ShellAction::quickHeld:
        if (!c.may("pos.use")) return std::nullopt;
        return QuickActionTarget{"pos", "نقطة البيع", sales, "PosScreen", "", "", true};
    case ShellAction::quickSale:
        if (!c.may("inv.sale.edit")) return std::nullopt;
        return QuickActionTarget{"inv/sale", "فاتورة مبيعات", sales, "DocumentEditorScreen", "sale", "", false};
    case ShellAction::quickPurchase:
        if (!c.may("inv.purchase.edit")) return std::nullopt;
        return QuickActionTarget{"inv/purchase", "فاتورة مشتريات", moduleColorText(M::purchase),
                                 "DocumentEditorScreen", "purchase", "", false};
    // Receipt and payment need the same permission and open the same screen; the tab key and the
    // "1" or "0" in the receipt field tell them apart.
    case ShellAction::quickReceipt:
        if (!c.canUse(M::accounting, "vouchers.edit")) return std::nullopt;
        return QuickActionTarget{"voucher/in", "سند قبض", moduleColorText(M::accounting), "CashVoucherScreen", "",
                                 "1", false};
    case ShellAction::quickPayment:
        if (!c.canUse(M::accounting, "vouchers.edit")) return std::nullopt;
        return QuickActionTarget{"voucher/out", "سند صرف", moduleColorText(M::accounting), "CashVoucherScreen", "",
                                 "0", false};
    case ShellAction::quickJournal:
        if (!c.canUse(M::accounting, "journals.edit")) return std::nullopt;
        return QuickActionTarget{"journal/new", "قيد يومية", moduleColorText(M::accounting), "JournalEntryScreen",
                                 "manual", "", false};
    case ShellAction::quickRecent:
        if (!c.may("inv.sale.view")) return std::nullopt;
        return QuickActionTarget{"invoices", "الفواتير الأخيرة", sales, "DocumentsList", "sale", "", false};
    default: return std::nullopt;
    }
}

}  // namespace tesvar
