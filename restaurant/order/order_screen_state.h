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

inline constexpr const char* kRestPriceEditOff = "تعديل الأسعار معطّل في إعدادات المطاعم";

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

    // "الطلبات المعلّقة" or "الطلبات المعلّقة (3)".
    static std::string heldButtonText(int heldCount);
    // "ملاحظة ✓" while the order has a note, else "ملاحظة الطلب".
    static std::string noteButtonText(const RestaurantCart& cart);

    // The line's price from an amount typed with its tax, through the gate. `listPrice` is the item's price
    // before tax. False (the line unchanged, the refusal shown) when the switch is off, the right is
    // missing, or the price is under the user's ceiling.
    bool changeLinePrice(RestaurantCart& cart, std::uint64_t key, double typedWithTax, double listPrice,
                         const LineChangeGate& gate) const;

private:
    LedgerSettings settings_;
    std::function<bool()> mayUse_;
    bool busy_ = false;
};

// "سقف الخصم المسموح لك 10٪ — أقل سعر تقبله 90.00".
std::string priceUnderCapMessage(double cap, double lowestWithTax);

}  // namespace tesvar
