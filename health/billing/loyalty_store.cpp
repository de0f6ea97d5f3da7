/*
 * Works out what a patient's loyalty points are worth and whether they may be redeemed. The
 * balance is summed from crm_loyalty rows at each call, while the switch, minimum and point value
 * come from the settings map. loyaltyRedemptionValue combines them, throwing BusinessRuleError at
 * the first rule broken; it records nothing itself.
 */
#include "health/billing/loyalty_store.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// A missing key, unparsable text or a non-finite number gives the fallback; zero and negatives
// pass through as set.
double loyaltyNumberSetting(const LedgerSettings& settings, const char* key, double fallback) {
    const auto it = settings.find(key);
    if (it == settings.end()) return fallback;
    const auto value = parseAmountText(it->second);
    return value && std::isfinite(*value) ? *value : fallback;
}

// Rounds for message text only: a balance of 99.6 reads "100", while the checks compare the
// unrounded number.
std::string loyaltyWholeText(double value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
}

}  // namespace

bool LoyaltyStore::isLoyaltyEnabled() const {
    const auto it = settings_.find("crm.loyalty");
    return it != settings_.end() && it->second == "1";
}

double LoyaltyStore::patientLoyaltyPoints(std::int64_t patientId) const {
    return roundTo(queryDouble(gateway_, "SELECT SUM(points) FROM crm_loyalty WHERE patient_id = ?", {patientId}), 2);
}

double LoyaltyStore::loyaltyMinimumRedeem() const { return loyaltyNumberSetting(settings_, "crm.min_redeem", 100); }

double LoyaltyStore::loyaltyPointValue() const { return loyaltyNumberSetting(settings_, "crm.point_value", 0.05); }

// With the fallback point value of 0.05, 100 points give 5.00.
double LoyaltyStore::loyaltyPointsValue(double points) const { return fromHalalas(amountTimes(loyaltyPointValue(), points)); }

double LoyaltyStore::loyaltyRedemptionValue(std::int64_t patientId, double points, double patientNet) const {
    if (!isLoyaltyEnabled()) throw BusinessRuleError(std::string(kLoyaltyOff));
    // The negated test also refuses NaN, which a plain points <= 0 would let through.
    if (!(points > 0)) throw BusinessRuleError(std::string(kEnterPoints));
    const double minimum = loyaltyMinimumRedeem();
    if (points < minimum) throw BusinessRuleError(loyaltyMinimumText(minimum));
    const double balance = patientLoyaltyPoints(patientId);
    if (points > balance + kPointsTolerance) throw BusinessRuleError(loyaltyBalanceText(balance));
    const double value = loyaltyPointsValue(points);
    // Points worth more than patientNet are refused outright, not trimmed to fit.
    if (exceedsAmount(value, patientNet)) throw BusinessRuleError(std::string(kPointsAboveShare));
    return value;
}

std::string loyaltyMinimumText(double minimum) { return "أقل استبدال " + loyaltyWholeText(minimum) + " نقطة"; }

std::string loyaltyBalanceText(double balance) { return "رصيد النقاط " + loyaltyWholeText(balance) + " فقط"; }

}  // namespace tesvar
