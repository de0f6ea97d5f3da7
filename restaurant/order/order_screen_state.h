#pragma once
// The restaurant order screen's rules without widgets: the menu grid's geometry, the pay buttons and what
// the pay keys may do, the captions that depend on the order, and the one way a line's price changes.
//
// The pay keys follow the same switches and the same right as the buttons: a key whose method is switched
// off only says so, so a method the company turned off is never charged by keyboard either. A price goes
// through the cashier's LineChangeGate: the company switch, the user's price right, the user's discount
// ceiling (a price under list × (1 − ceiling) is refused; administrators have none) and its audit row.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "restaurant/cart/restaurant_cart.h"
#include "trade/documents/einvoicing_policy.h"
#include "trade/grid/line_change_gate.h"

namespace tesvar {

// floor(width / 120) kept within 2..9.
int orderMenuColumns(double panelWidth);
// The larger of the width's share (8 between columns, 1 : 1.4) and what the text needs at font plus f.
double orderTileHeight(double panelWidth, int columns, double fontPlus);

struct OrderPayButton {
    std::string method;  // cash, card, credit; "split" for the several-payments button
    std::string label;
    bool enabled = false;
};

struct OrderKeyDecision {
    std::optional<std::string> payWith;   // the method to check out with
    std::optional<std::string> refusal;   // what the key shows instead
};

inline constexpr const char* kRestPriceEditOff = "تعديل السعر معطّل في إعدادات نقطة بيع المطاعم";
inline constexpr const char* kOrderEmpty = "الطلب فارغ";
inline constexpr const char* kLineSentInFull = "أُرسل هذا الصنف إلى المطبخ — أضف الصنف من جديد بإضافاته";
inline constexpr const char* kSentQuantityKept = "أُرسلت هذه الكمية إلى المطبخ — لا تُنقص بعد الإرسال";
inline constexpr const char* kDefaultQuickNotes =
    "مخلل، كتشب، مايونيز، ثوم، بصل، طماطم، خس، بطاطا، جبنة، صوص، حار، ثلج، سكر";

// The number dialog of a line's price or quantity: its title (Arabic, for one tr), the value it starts at
// and, for a price, the factor of the line's taxes the typed amount carries.
struct LineNumberDialog {
    std::string title;
    double start = 0;
    double factor = 1;
};

class RestaurantOrderScreenState {
public:
    // `mayUse` reads "pos.use" of the signed-in user each time it is asked.
    RestaurantOrderScreenState(LedgerSettings settings, std::function<bool()> mayUse);

    const LedgerSettings& settings() const { return settings_; }
    void setSettings(LedgerSettings settings) { settings_ = std::move(settings); }
    bool busy() const { return busy_; }
    void setBusy(bool busy) { busy_ = busy; }

    // "cash", "card", "credit" in that order, each when its switch is on.
    std::vector<std::string> shownPayMethods() const;
    // "دفع متعدد" first when two shown methods are not credit and multi-pay is not switched off, then one
    // button per shown method; enabled while not busy and with "pos.use".
    std::vector<OrderPayButton> payButtons() const;
    // A pay key (cash or card): nothing on an empty cart or while busy; the refusal for a method switched
    // off or without "pos.use"; else the method.
    OrderKeyDecision payKey(const std::string& method, bool cartHasLines) const;

    // The tender box under the total, by the till's reckoning: what the customer handed over against the
    // net due, "المتبقي" and its amount, green while it is change to give back. None while nothing is typed.
    struct TenderShown {
        std::string amount;
        bool changeDue = true;
        bool operator==(const TenderShown&) const = default;
    };
    static std::optional<TenderShown> tenderShown(std::string_view paidText, const CartFigures& figures);
    // Paying in cash with an amount handed over that is no number or below the net due: the refusal.
    static std::optional<std::string> cashTenderRefusal(std::string_view paidText, const CartFigures& figures);

    // "الطلبات المعلّقة" or "الطلبات المعلّقة (3)".
    static std::string heldButtonText(int heldCount);
    // "ملاحظة ✓" while the order has a note, else "ملاحظة الطلب".
    static std::string noteButtonText(const RestaurantCart& cart);

    // The line's price from an amount typed with its tax, through the gate. `listPrice` is the item's price
    // before tax. False (the line unchanged, the refusal shown) when the switch is off, the right is
    // missing, or the price is under the user's ceiling.
    bool changeLinePrice(RestaurantCart& cart, std::uint64_t key, double typedWithTax, double listPrice,
                         const LineChangeGate& gate) const;

    // ---- the steps that change only the cart ----
    bool flag(const std::string& key) const;
    CartTaxes taxes() const { return cartTaxesFrom(settings_); }
    // The picker opens on adding when the item has groups and one is required, or for any group while
    // rest.addons_on_add is on.
    bool asksAddonsOnAdd(const std::vector<AddonGroup>& groups) const;
    // The item once with the plain choice when there are no choices, else once per choice in order. The
    // excise look-up may throw: the cart then keeps what it had before this item.
    void addMenuItemToOrder(RestaurantCart& cart, const Item& item, const std::optional<std::vector<AddonChoice>>& choices,
                            const std::function<double(const Item&)>& exciseOf) const;
    // Why a line's add-ons cannot change (its quantity all sent), or none.
    static std::optional<std::string> lineAddonsRefusal(const RestaurantCart& cart, std::uint64_t key);
    // The picker of a line: with the note, rest.quick_notes (the usual list while absent), the unsent
    // quantity to share.
    AddonsPickerOptions lineAddonsOptions(const RestaurantCart& cart, std::uint64_t key) const;
    // The choices applied to the unsent part of the line; true when the line itself went.
    bool applyLineAddons(RestaurantCart& cart, std::uint64_t key, const std::vector<AddonChoice>& choices) const;
    // The distinct ids whose add-on groups the cart has not looked up yet, in the order given.
    static std::vector<std::int64_t> addonItemsToFetch(const RestaurantCart& cart, const std::vector<std::int64_t>& ids);
    // The price key's refusal: the switch off first, then an empty cart.
    std::optional<std::string> lastLinePriceRefusal(const RestaurantCart& cart) const;
    // "سعر برجر (شامل الضريبة)" starting at the price with its taxes; "كمية برجر" at the quantity.
    static LineNumberDialog priceDialogOf(const DocumentLine& line);
    static LineNumberDialog quantityDialogOf(const DocumentLine& line);
    // The quantity typed for the last line (1 when it is not above 0); refused (false) below what was sent.
    static CartChange setLastLineQuantity(RestaurantCart& cart, double typed);
    // A typed order note; an empty text clears it.
    static void editOrderNote(RestaurantCart& cart, const std::optional<std::string>& typed);

private:
    LedgerSettings settings_;
    std::function<bool()> mayUse_;
    bool busy_ = false;
};

// The e-invoicing chip: "الفاتورة متوافقة مع المرحلة الثانية", "… الأولى", or "فاتورة" while it is off.
std::string invoiceComplianceLabel(ZatcaPhase phase);

// "سقف الخصم المسموح لك 10٪ — أقل سعر تقبله 90.00".
std::string priceUnderCapMessage(double cap, double lowestWithTax);

}  // namespace tesvar
