#pragma once
// The reading half of the loyalty points: whether the programme is on, a patient's balance and what points
// are worth. The clinic checkout reads it to offer a redemption; the customer-care screens above the clinic
// reuse it. The balance is the sum of every crm_loyalty movement of the patient.

#include <cstdint>
#include <string>
#include <string_view>

#include "accounting/common/ledger_context.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kLoyaltyOff = "برنامج النقاط غير مفعّل";
inline constexpr std::string_view kEnterPoints = "أدخل النقاط";
inline constexpr std::string_view kPointsAboveShare = "قيمة النقاط أكبر من حصة المريض";
// Points, not money: a redemption of the whole balance is not refused for the noise of summing fractions of
// a point.
inline constexpr double kPointsTolerance = 0.001;

class LoyaltyStore {
public:
    LoyaltyStore(DataGateway& gateway, const LedgerSettings& settings) : gateway_(gateway), settings_(settings) {}

    // "crm.loyalty" is exactly "1" (off when missing).
    bool isLoyaltyEnabled() const;
    // The patient's balance rounded to 2 decimals; 0 without movements. It runs on the caller's transaction
    // when there is one, so a save that reads it there holds the write lock against a second redemption.
    double patientLoyaltyPoints(std::int64_t patientId) const;
    // "crm.min_redeem", 100 when missing or not a number.
    double loyaltyMinimumRedeem() const;
    // "crm.point_value", 0.05 when missing or not a number.
    double loyaltyPointValue() const;
    // points × the point value, rounded to 2 decimals.
    double loyaltyPointsValue(double points) const;

    // The money value of a redemption, after its checks in order: the programme on, points above 0, at
    // least the minimum, at most the balance (within kPointsTolerance), a value not a halala above the
    // patient's net.
    // Every refusal is a BusinessRuleError with its text.
    double loyaltyRedemptionValue(std::int64_t patientId, double points, double patientNet) const;

private:
    DataGateway& gateway_;
    const LedgerSettings& settings_;
};

// "أقل استبدال 100 نقطة" and "رصيد النقاط 120 فقط": the figures without decimals.
std::string loyaltyMinimumText(double minimum);
std::string loyaltyBalanceText(double balance);

}  // namespace tesvar
