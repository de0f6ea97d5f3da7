#pragma once
// The keyboard of the point of sale: the one catalogue of the pos.key_ settings (key, default text, the
// settings screen's label), the cashier's binding table built from it, and the payment methods' switches
// that decide whether a pay key may pay.
//
// Every action of the cashier screen has a key. The keys added beside the original catalogue are on Alt,
// so no text field of the screen swallows them.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "core/state/shortcuts.h"

namespace tesvar {

enum class CashierKeyAction {
    lastLineQuantity,
    lastLinePrice,
    payCash,
    payCard,
    payCredit,
    payCheck,
    payTransfer,
    hold,
    pay,
    quick,
    draft,
    cancel,
    print,
    newItem,
    stockInquiry,
    note,
    rounding,
    quote,
    preview,
    profit,
    customer,
    addCustomer,
    buyer,
    discountTotal,
    tendered,
    dayReport,
    shiftDetails,
    endShift,
};

struct PosKeySetting {
    std::string key;          // the settings key, "pos.key_…"
    std::string defaultText;  // the key text used when the setting is empty
    std::string label;        // "اختصار: …" on the settings screen
};

// Every pos.key_ setting, in the order the settings screen lists them.
const std::vector<PosKeySetting>& posKeyCatalogue();
const PosKeySetting* posKeySetting(std::string_view key);
// The setting's text as the readers take it (the setting, else its default).
std::string posKeyText(const LedgerSettings& settings, std::string_view key);
// The caption of a key on its button ("Alt+N"), empty for an unknown key.
std::string posKeyCaption(const LedgerSettings& settings, std::string_view key);

// The hint of the entry row's item field with the key that puts the focus there (pos.key_new_item):
// "اسم المنتج / رمز الصنف / مسح الباركود (F4)".
std::string itemEntryHint(const LedgerSettings& settings);

// Method key → (setting, default text): cash, card, credit, check, transfer, bank.
const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>& payMethodKeySettings();

// The cashier's table, in building order; a binding whose text does not parse is left out, and a
// combination bound twice keeps only its first action. The stock key only with more than one
// non-transit warehouse.
std::vector<std::pair<ShortcutActivator, CashierKeyAction>> buildCashierKeyBindings(const LedgerSettings& settings,
                                                                                    int nonTransitWarehouses);
// The setting of an action's key.
std::string cashierKeySettingOf(CashierKeyAction action);

// The built-in title of a method key: نقداً, بطاقة, شيك مصرفي, تحويل مصرفي, آجل, تابي, تمارا, else the key.
std::string posPaymentMethodLabel(std::string_view method);
// The switch pos.pay.<method> is "1" (a missing switch is off).
bool isPosPaymentMethodEnabled(const LedgerSettings& settings, std::string_view method);
// cash, card, check, transfer, credit, each when its switch is on.
std::vector<std::string> enabledPosPaymentMethods(const LedgerSettings& settings);
// "طريقة الدفع «…» معطّلة في إعدادات نقطة البيع".
std::string paymentMethodOffMessage(std::string_view method);
// What a pay key may do: the method to pay with, or the refusal to show. The general pay key takes the
// first enabled method; the split key needs more than one enabled non-credit method ("دفع متعدد" shown).
struct PayKeyDecision {
    std::optional<std::string> method;
    std::optional<std::string> refusal;
};
PayKeyDecision decidePayKey(const LedgerSettings& settings, CashierKeyAction action);
// "دفع متعدد" is offered when more than one non-credit method is enabled and neither pos.disable_multi_pay
// nor pos.disable_quick_pay is on.
bool offersSplitPayment(const LedgerSettings& settings);

}  // namespace tesvar
