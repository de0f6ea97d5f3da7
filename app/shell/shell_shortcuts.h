#pragma once
// The key bindings of the home shell: six fixed keys that move between, reload and close tabs, the
// exchange-rate key and the eight quick actions, each configurable in the settings.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

class ShellContext;

enum class ShellAction {
    reloadTab, closeTab, nextTab, previousTab, exchangeRate,
    quickPos, quickSale, quickPurchase, quickReceipt, quickPayment, quickJournal, quickRecent, quickHeld
};

struct ShellKey {
    int key = 0;  // a Qt::Key
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool operator==(const ShellKey&) const = default;
};

struct ShellBinding {
    ShellKey keys;
    ShellAction action;
};

struct QuickActionDefault {
    std::string_view settingKey;
    std::string_view defaultText;
    std::string_view label;
};

// The eight quick actions in their order: key.pos to key.held.
const std::vector<QuickActionDefault>& quickActionDefaults();
// The default text of a quick-action setting, "" for any other key.
std::string defaultShortcutFor(std::string_view settingKey);
inline constexpr std::string_view kExchangeRateKey = "key.exchange_rate";
inline constexpr std::string_view kExchangeRateDefault = "ctrl+shift+4";

// Every binding in table order: F5, Ctrl+W, Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageDown, Ctrl+PageUp, then the
// exchange-rate key and the quick actions. A setting that is blank counts as unset (its default applies); one
// that does not parse leaves its action without a key.
std::vector<ShellBinding> buildShellBindings(const ShellContext& context);

// What a quick action opens, when the user may use it.
struct QuickActionTarget {
    std::string tabKey;
    std::string title;
    std::string color;
    std::string screen;
    std::string kind;      // document or journal kind, "" when none
    std::string receipt;   // "1" receipt, "0" payment, "" when not a voucher
    bool heldOrders = false;  // ask the point of sale for its held orders afterwards
};
// None when the action is not a quick action or the permission test fails.
std::optional<QuickActionTarget> quickActionTarget(const ShellContext& context, ShellAction action);

}  // namespace tesvar
