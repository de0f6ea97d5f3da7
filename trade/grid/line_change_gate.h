#pragma once
// The one way a line's price or discount changes, whether typed into a cell, set by the price key or given
// by the bulk change: the right is tested again at the moment of the change (not when the screen opened),
// the discount is held to the user's ceiling, and the change goes to the audit trail. The audit writer is
// handed in, so the screens can write off the UI thread and tests can write at once.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "accounting/posting/trade_document.h"

namespace tesvar {

inline constexpr std::string_view kNoPriceEditRight = "لا تملك صلاحية تعديل السعر في نقطة البيع";
inline constexpr std::string_view kNoDiscountRight = "لا تملك صلاحية الخصم في نقطة البيع";

// Who changes the line. `may` reads the current user's rights each time it is asked.
struct LineEditRights {
    std::function<bool(std::string_view permission)> may;  // empty: nothing is allowed
    bool signedIn = false;
    bool isAdmin = false;     // an administrator has no discount ceiling
    double maxDiscount = 0;   // the user's ceiling in percent; 0 or less: none
    std::string priceRight = "pos.price_edit";
    std::string discountRight = "pos.discount";
    // What a refused change says (a document editor names its own right).
    std::string priceRefusal = std::string(kNoPriceEditRight);
    std::string discountRefusal = std::string(kNoDiscountRight);
};

// One audit row of the items: action, item id (none for a line without item), details.
using LineAuditWriter =
    std::function<void(std::string_view action, std::optional<std::int64_t> itemId, std::string details)>;
using LineToast = std::function<void(const std::string& text, bool error)>;


class LineChangeGate {
public:
    LineChangeGate() = default;
    LineChangeGate(LineEditRights rights, LineAuditWriter audit, LineToast toast);

    bool mayEditPrice() const;
    bool mayDiscount() const;

    // The ceiling of the signed-in user (none for an administrator, nobody signed in or a ceiling of 0).
    std::optional<double> discountCap() const;
    // The value held to the ceiling.
    double capDiscountForUser(double percent) const;
    // The red message when the value exceeds the ceiling by more than a ten-thousandth of a percentage point.
    void warnDiscountCap(double percent) const;

    // A new unit price before tax: refused (with the message, the line unchanged) without the price right;
    // else the audit row "pos_price" when it moves by a ten-thousandth or more, then the price. True when
    // changed.
    bool changePrice(DocumentLine& line, double newPrice) const;
    // A typed percentage, kept within 0..100 and held to the ceiling. False (line unchanged) without the right.
    bool applyDiscountRate(DocumentLine& line, double percent) const;
    // A typed amount, shown with tax under `taxFactor`: kept within 0..gross, held to the ceiling, stored
    // before tax. False (line unchanged) without the right.
    bool applyDiscountAmount(DocumentLine& line, double typedAmount, double taxFactor) const;
    // The audit row "pos_discount" of the line's discount when it is not 0.
    void auditLineDiscount(const DocumentLine& line) const;
    void auditLinePrice(const DocumentLine& line, double oldPrice, double newPrice) const;
    void audit(std::string_view action, const DocumentLine& line, std::string details) const;
    void toast(const std::string& text, bool error) const;
    const std::string& priceRefusal() const { return rights_.priceRefusal; }

private:
    LineEditRights rights_;
    LineAuditWriter audit_;
    LineToast toast_;
};

}  // namespace tesvar
