/*
 * Turns the stored settings of the point of sale into key bindings, key captions and payment
 * decisions. The catalogue gives each key setting its default, a second table ties settings to
 * cashier actions, and buildCashierKeyBindings joins the two with the stored texts. When a payment
 * key is pressed, decidePayKey picks the method and checks that it is switched on, or returns the
 * message to show. The tables are built on first use and do not change afterwards; everything else
 * is computed anew from the settings passed in.
 */
#include "pos/keys/pos_key_bindings.h"

#include <algorithm>

#include "accounting/payments/payment_methods.h"

namespace tesvar {

namespace {

// The setting must be spelt exactly as in the catalogue, because the default key is found by that
// text.
struct ActionKey {
    CashierKeyAction action;
    const char* setting;
};

// The building order of the cashier's table: last-line keys, cash and card, the other methods, hold, the
// general keys, the stock key, then the keys of the toolbar and the panels.
const std::vector<ActionKey>& actionKeys() {
    // The order decides conflicts: when two actions are set to the same keys, the earlier entry
    // gets them. Some catalogue keys, such as the line deletion and bulk keys, have no entry here
    // and are therefore not part of the bindings built below.
    static const std::vector<ActionKey> keys{
        {CashierKeyAction::lastLineQuantity, "pos.key_qty"},
        {CashierKeyAction::lastLinePrice, "pos.key_price"},
        {CashierKeyAction::payCash, "pos.key_pay_cash"},
        {CashierKeyAction::payCard, "pos.key_pay_card"},
        {CashierKeyAction::payCredit, "pos.key_pay_credit"},
        {CashierKeyAction::payCheck, "pos.key_pay_check"},
        {CashierKeyAction::payTransfer, "pos.key_pay_transfer"},
        {CashierKeyAction::hold, "pos.key_hold"},
        {CashierKeyAction::pay, "pos.key_pay"},
        {CashierKeyAction::quick, "pos.key_quick"},
        {CashierKeyAction::draft, "pos.key_draft"},
        {CashierKeyAction::cancel, "pos.key_cancel"},
        {CashierKeyAction::print, "pos.key_print"},
        {CashierKeyAction::newItem, "pos.key_new_item"},
        {CashierKeyAction::stockInquiry, "pos.key_stock_inquiry"},
        {CashierKeyAction::note, "pos.key_note"},
        {CashierKeyAction::rounding, "pos.key_rounding"},
        {CashierKeyAction::quote, "pos.key_quote"},
        {CashierKeyAction::preview, "pos.key_preview"},
        {CashierKeyAction::profit, "pos.key_profit"},
        {CashierKeyAction::customer, "pos.key_customer"},
        {CashierKeyAction::addCustomer, "pos.key_add_customer"},
        {CashierKeyAction::buyer, "pos.key_buyer"},
        {CashierKeyAction::discountTotal, "pos.key_discount_total"},
        {CashierKeyAction::tendered, "pos.key_tendered"},
        {CashierKeyAction::dayReport, "pos.key_day_report"},
        {CashierKeyAction::shiftDetails, "pos.key_shift_details"},
        {CashierKeyAction::endShift, "pos.key_end_shift"},
    };
    return keys;
}

// A setting that was never stored reads as an empty text, so callers treat absent and empty alike.
std::string settingText(const LedgerSettings& settings, std::string_view key) {
    const auto it = settings.find(key);
    return it == settings.end() ? std::string() : it->second;
}

}  // namespace

// One entry per setting, with its key, its default shortcut and its Arabic caption. posKeySetting
// hands out pointers into this vector, so it must stay unchanged once built.
const std::vector<PosKeySetting>& posKeyCatalogue() {
    static const std::vector<PosKeySetting> catalogue{
        {"pos.key_quick", "shift+e", "اختصار: استكمال سريع"},
        {"pos.key_pay", "shift+p", "اختصار: دفع واستكمال"},
        {"pos.key_draft", "shift+d", "اختصار: مسودة"},
        {"pos.key_cancel", "shift+c", "اختصار: إلغاء"},
        {"pos.key_discount", "shift+i", "اختصار: بطاقة السطر (حسم وسعر)"},
        {"pos.key_stock_inquiry", "ctrl+i", "اختصار: أرصدة المستودعات (Ctrl+I)"},
        {"pos.key_item_moves", "ctrl+e", "اختصار: حركة المادة"},
        {"pos.key_delete_line", "alt+delete", "اختصار: حذف السطر"},
        {"pos.key_qty", "f2", "اختصار: تغيير الكمية (F2)"},
        {"pos.key_price", "f3", "اختصار: تغيير السعر (F3)"},
        {"pos.key_bulk_price", "f12", "اختصار: أسعار المحدَّد (F12)"},
        {"pos.key_bulk_qty", "f11", "اختصار: كميات المحدَّد (F11)"},
        {"pos.key_bulk_price_info", "ctrl+f12", "اختصار: أسعار المحدَّد بحقائقها (Ctrl+F12)"},
        {"pos.key_bulk_qty_info", "ctrl+f11", "اختصار: كميات المحدَّد بحقائقها (Ctrl+F11)"},
        {"pos.key_select_all", "ctrl+a", "اختصار: تحديد كل الأسطر (Ctrl+A)"},
        {"pos.key_hold", "ctrl+h", "اختصار: تعليق الفاتورة (Ctrl+H)"},
        {"pos.key_delete_selected", "delete", "اختصار: حذف المحدَّد (Delete)"},
        {"pos.key_pay_credit", "f6", "اختصار: بيع آجل (F6)"},
        {"pos.key_pay_check", "f7", "اختصار: بيع بشيك (F7)"},
        {"pos.key_pay_transfer", "f8", "اختصار: بيع بتحويل (F8)"},
        {"pos.key_pay_cash", "f9", "اختصار: بيع نقداً وطباعة (F9)"},
        {"pos.key_pay_card", "f10", "اختصار: بيع بالبطاقة وطباعة (F10)"},
        {"pos.key_print", "shift+f", "اختصار: طباعة الفاتورة"},
        {"pos.key_new_item", "f4", "اختصار: منتج جديد"},
        {"pos.key_note", "alt+n", "اختصار: ملاحظة الطلب"},
        {"pos.key_rounding", "alt+r", "اختصار: تقريب الإجمالي"},
        {"pos.key_quote", "alt+q", "اختصار: حفظ كعرض سعر"},
        {"pos.key_preview", "alt+v", "اختصار: معاينة الفاتورة"},
        {"pos.key_profit", "alt+p", "اختصار: تفصيل الربح"},
        {"pos.key_customer", "alt+c", "اختصار: اختيار العميل"},
        {"pos.key_add_customer", "alt+a", "اختصار: عميل جديد"},
        {"pos.key_buyer", "alt+b", "اختصار: اسم المشتري وجواله"},
        {"pos.key_discount_total", "alt+d", "اختصار: خصم الفاتورة"},
        {"pos.key_tendered", "alt+t", "اختصار: المبلغ المدفوع"},
        {"pos.key_day_report", "alt+y", "اختصار: تقرير اليومية"},
        {"pos.key_shift_details", "alt+s", "اختصار: تفاصيل الوردية"},
        {"pos.key_end_shift", "alt+e", "اختصار: إنهاء الوردية"},
    };
    return catalogue;
}

// Returns null for a key outside the catalogue. A pointer that is returned stays valid, as it
// points into the static catalogue.
const PosKeySetting* posKeySetting(std::string_view key) {
    for (const PosKeySetting& s : posKeyCatalogue())
        if (s.key == key) return &s;
    return nullptr;
}

// Gives the raw text, not a display form. A blank value falls back to the default, so an unset
// "pos.key_qty" gives "f2"; a key outside the catalogue has no default and its value is returned
// as it is.
std::string posKeyText(const LedgerSettings& settings, std::string_view key) {
    const PosKeySetting* s = posKeySetting(key);
    const std::string value = settingText(settings, key);
    // all_of is true for an empty text, so a missing setting counts as blank. Taking each byte as
    // unsigned char matters for Arabic text, whose bytes could otherwise be negative and are not
    // allowed in isspace.
    const bool blank = std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isspace(c); });
    return blank && s ? s->defaultText : value;
}

// Unlike posKeyText, this gives the text meant for display, and an unknown key yields an empty
// caption even if a value is stored for it.
std::string posKeyCaption(const LedgerSettings& settings, std::string_view key) {
    const PosKeySetting* s = posKeySetting(key);
    if (!s) return "";
    return shortcutDisplayText(settingText(settings, key), s->defaultText);
}

// The brackets are added only when there is a caption, so the hint never ends in an empty pair.
std::string itemEntryHint(const LedgerSettings& settings) {
    const std::string key = posKeyCaption(settings, "pos.key_new_item");
    return "اسم المنتج / رمز الصنف / مسح الباركود" + (key.empty() ? std::string() : " (" + key + ")");
}

// Maps a payment method to its key setting and default. "bank" shares the entry of "transfer", as
// it does in isPosPaymentMethodEnabled. The defaults repeat those of the catalogue, so a change to
// one has to be made in both.
const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>& payMethodKeySettings() {
    static const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> table{
        {"cash", {"pos.key_pay_cash", "f9"}},       {"card", {"pos.key_pay_card", "f10"}},
        {"credit", {"pos.key_pay_credit", "f6"}},   {"check", {"pos.key_pay_check", "f7"}},
        {"transfer", {"pos.key_pay_transfer", "f8"}}, {"bank", {"pos.key_pay_transfer", "f8"}},
    };
    return table;
}

// An action without an entry in the table gives an empty text.
std::string cashierKeySettingOf(CashierKeyAction action) {
    for (const ActionKey& k : actionKeys())
        if (k.action == action) return k.setting;
    return "";
}

// Goes through the actions in table order and gives each key combination to the first action that
// asks for it. The result therefore holds no combination twice.
std::vector<std::pair<ShortcutActivator, CashierKeyAction>> buildCashierKeyBindings(const LedgerSettings& settings,
                                                                                    int nonTransitWarehouses) {
    std::vector<std::pair<ShortcutActivator, CashierKeyAction>> out;
    for (const ActionKey& k : actionKeys()) {
        // The stock inquiry compares warehouses, so it gets no key with one warehouse or none.
        // Skipping it before the conflict check leaves its combination free for a later action.
        if (k.action == CashierKeyAction::stockInquiry && nonTransitWarehouses <= 1) continue;
        const PosKeySetting* s = posKeySetting(k.setting);
        const auto combo = parseShortcut(settingText(settings, k.setting), s ? s->defaultText : "");
        if (!combo) continue;
        // The loser of a conflict gets no key at all and does not fall back to its default. With
        // hold set to "f9" and cash left at its default "f9", cash comes first in the table and
        // hold stays unbound.
        const bool taken = std::any_of(out.begin(), out.end(), [&](const auto& b) { return b.first == *combo; });
        if (!taken) out.emplace_back(*combo, k.action);
    }
    return out;
}

// A text that is not a known method comes back unchanged. decidePayKey relies on this when it
// passes a ready Arabic phrase instead of a method code.
std::string posPaymentMethodLabel(std::string_view method) {
    static const std::vector<std::pair<std::string_view, std::string_view>> titles{
        {"cash", "نقداً"}, {"card", "بطاقة"}, {"check", "شيك مصرفي"}, {"transfer", "تحويل مصرفي"},
        {"credit", "آجل"}, {"tabby", "تابي"}, {"tamara", "تمارا"}};
    for (const auto& [key, title] : titles)
        if (key == method) return paymentMethodLabel(method, title);
    return std::string(method);
}

// A method is off unless its setting is exactly "1" or "true"; a missing setting or another
// spelling such as "TRUE" counts as off. "bank" is answered by the setting of "transfer".
bool isPosPaymentMethodEnabled(const LedgerSettings& settings, std::string_view method) {
    if (method == "bank") method = "transfer";
    const std::string v = settingText(settings, "pos.pay." + std::string(method));
    return v == "1" || v == "true";
}

std::vector<std::string> enabledPosPaymentMethods(const LedgerSettings& settings) {
    std::vector<std::string> out;
    // This fixed order is also the order of preference, since the general pay key takes the first
    // method that is on.
    for (const char* m : {"cash", "card", "check", "transfer", "credit"})
        if (isPosPaymentMethodEnabled(settings, m)) out.emplace_back(m);
    return out;
}

std::string paymentMethodOffMessage(std::string_view method) {
    return "طريقة الدفع «" + posPaymentMethodLabel(method) + "» معطّلة في إعدادات نقطة البيع";
}

// Either of the two switches turns the split off whatever methods are on. Otherwise at least two
// methods other than credit are needed: cash with credit counts 1 and is refused, cash with card
// counts 2 and is offered.
bool offersSplitPayment(const LedgerSettings& settings) {
    for (const std::string_view off : {"pos.disable_multi_pay", "pos.disable_quick_pay"}) {
        const auto it = settings.find(off);
        if (it != settings.end() && (it->second == "1" || it->second == "true")) return false;
    }
    int n = 0;
    for (const std::string& m : enabledPosPaymentMethods(settings))
        if (m != "credit") ++n;
    return n > 1;
}

// The result holds a method or a message, never both. For an action that is not a payment key both
// are empty, which tells the caller that there is nothing to pay or to report.
PayKeyDecision decidePayKey(const LedgerSettings& settings, CashierKeyAction action) {
    std::string method;
    switch (action) {
        case CashierKeyAction::payCash: method = "cash"; break;
        case CashierKeyAction::payCard: method = "card"; break;
        case CashierKeyAction::payCredit: method = "credit"; break;
        case CashierKeyAction::payCheck: method = "check"; break;
        case CashierKeyAction::payTransfer: method = "transfer"; break;
        case CashierKeyAction::pay: {
            const auto enabled = enabledPosPaymentMethods(settings);
            // With every method off, cash is chosen only to be refused by the check at the end, so
            // the cashier gets a message instead of a key that does nothing.
            method = enabled.empty() ? "cash" : enabled.front();
            break;
        }
        case CashierKeyAction::quick:
            // The split has no on/off setting under "pos.pay.", so it is settled here and returns
            // before the check at the end.
            if (!offersSplitPayment(settings)) return {std::nullopt, paymentMethodOffMessage("دفع متعدد")};
            return {std::string("split"), std::nullopt};
        default: return {};
    }
    if (!isPosPaymentMethodEnabled(settings, method)) return {std::nullopt, paymentMethodOffMessage(method)};
    return {method, std::nullopt};
}

}  // namespace tesvar
