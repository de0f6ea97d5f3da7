/*
 * Applies price and discount changes to a line under the user's rights. A change method tests the
 * right first; without it, it shows the refusal, leaves the line alone and returns false.
 * Otherwise it limits a discount to the ceiling, writes the line and hands an audit row to the
 * writer. Redrawing and gift lines are left to the caller, which acts on the returned bool.
 */
#include "trade/grid/line_change_gate.h"

#include <algorithm>
#include <cmath>

#include "core/format/money.h"
#include "core/format/numbers.h"

namespace tesvar {

namespace {
// A typed discount above the ceiling by no more than this many percentage points is the ceiling (a percent).
constexpr double kLineDiscountCapSlackPercent = 0.0001;
// A unit price (four decimals of its own) that moves by less than this has not changed.
constexpr double kUnchangedPriceBelow = 0.0001;
}  // namespace

LineChangeGate::LineChangeGate(LineEditRights rights, LineAuditWriter audit, LineToast toast)
    : rights_(std::move(rights)), audit_(std::move(audit)), toast_(std::move(toast)) {}

bool LineChangeGate::mayEditPrice() const { return rights_.may && rights_.may(rights_.priceRight); }
bool LineChangeGate::mayDiscount() const { return rights_.may && rights_.may(rights_.discountRight); }

std::optional<double> LineChangeGate::discountCap() const {
    if (!rights_.signedIn || rights_.isAdmin || rights_.maxDiscount <= 0) return std::nullopt;
    return rights_.maxDiscount;
}

double LineChangeGate::capDiscountForUser(double percent) const {
    const auto cap = discountCap();
    return cap && percent > *cap ? *cap : percent;
}

void LineChangeGate::warnDiscountCap(double percent) const {
    const auto cap = discountCap();
    // The slack absorbs rounding when a percentage is worked out from an amount: with a ceiling of
    // 10, a value of 10.00005 is still lowered to 10 but raises no message.
    if (cap && percent > *cap + kLineDiscountCapSlackPercent)
        toast("سقف الخصم المسموح لك " + formatNumberTrimmed(*cap) + "٪ — رُدّ الخصم إليه", true);
}

void LineChangeGate::toast(const std::string& text, bool error) const {
    if (toast_) toast_(text, error);
}

void LineChangeGate::audit(std::string_view action, const DocumentLine& line, std::string details) const {
    if (!audit_) return;
    try {
        audit_(action, line.item_id, std::move(details));
    } catch (...) {
        // An audit row never fails the change it records.
    }
}

void LineChangeGate::auditLinePrice(const DocumentLine& line, double oldPrice, double newPrice) const {
    if (std::abs(oldPrice - newPrice) < kUnchangedPriceBelow) return;
    audit("pos_price", line, line.item_name + ": " + formatPrice(oldPrice) + " ← " + formatPrice(newPrice));
}

void LineChangeGate::auditLineDiscount(const DocumentLine& line) const {
    const double d = lineDiscountAmount(line);
    if (isZeroAmount(d)) return;
    audit("pos_discount", line, line.item_name + ": " + formatAmount(d));
}

bool LineChangeGate::changePrice(DocumentLine& line, double newPrice) const {
    if (!mayEditPrice()) {
        toast(rights_.priceRefusal, true);
        return false;
    }
    // This comes before the assignment because line.price still holds the old price for the audit
    // row.
    auditLinePrice(line, line.price, newPrice);
    line.price = newPrice;
    return true;
}

bool LineChangeGate::applyDiscountRate(DocumentLine& line, double percent) const {
    if (!mayDiscount()) {
        toast(rights_.discountRefusal, true);
        return false;
    }
    const double r = std::clamp(percent, 0.0, 100.0);
    warnDiscountCap(r);
    line.discount_rate = capDiscountForUser(r);
    // Rate and amount exclude each other, so setting one clears the other.
    line.discount_value = 0;
    // This follows the assignment because the audited amount is worked out from the line's stored
    // discount.
    auditLineDiscount(line);
    return true;
}

bool LineChangeGate::applyDiscountAmount(DocumentLine& line, double typedAmount, double taxFactor) const {
    if (!mayDiscount()) {
        toast(rights_.discountRefusal, true);
        return false;
    }
    const double f = taxFactor > 0 ? taxFactor : 1;
    const double base = line.qty * line.price;
    const double g = std::abs(base);
    // The typed amount includes tax, so its limit does too. For 2 × 50 with factor 1.15 the limit
    // is 115; a typed 23 is 23 / 1.15 = 20 before tax, or 20 percent. Under a ceiling of 10
    // percent the amount becomes 11.5 and 10 is stored.
    double amount = typedAmount < 0 ? 0 : std::min(typedAmount, g * f);
    // A zero base has no percentage, and the amount is already 0 through the limit above.
    const double r = base == 0 ? 0 : amount / f / base * 100;
    warnDiscountCap(r);
    const double c = capDiscountForUser(r);
    if (r > c) amount = g * c / 100 * f;
    line.discount_value = amount / f;
    line.discount_rate = 0;
    auditLineDiscount(line);
    return true;
}

}  // namespace tesvar
