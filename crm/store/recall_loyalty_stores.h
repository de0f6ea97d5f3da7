#pragma once
// The recall rules and the loyalty lists of the clinic side, and the readers of their settings. Every
// default comes from crmSettingDefaults, so the set-up screen, the automations and the checkout agree.

#include <cstdint>
#include <string_view>

#include "crm/store/crm_context.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class RecallStore {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit RecallStore(CrmContext context);

    // Every rule with service_name and template_name, ordered by name.
    Rows listRecallRules();
    // The setting as a whole number, `fallback` when missing or not one.
    std::int64_t intSetting(std::string_view key, std::int64_t fallback) const;
    // A missing key counts as "1" when `fallback` is true; on only for exactly "1".
    bool flagSetting(std::string_view key, bool fallback) const;

private:
    CrmContext context_;
};

// The customer-care side of the points: the moves and balances lists and every programme setting. The clinic
// checkout's redemption checks are health's LoyaltyStore.
class CrmLoyaltyStore {
public:
    explicit CrmLoyaltyStore(CrmContext context);

    // The moves created from `from` to `to` (dates, inclusive) with patient_name and file_no; newest first,
    // at most 300.
    Rows listLoyaltyMoves(std::string_view from, std::string_view to);
    // One row per patient with moves: id, name, file_no, mobile, balance, earned, redeemed, last_at. A search
    // text (trimmed) keeps names and mobiles that contain it and the file number that equals it. Kept are
    // balances more than 0.004 away from zero and patients who ever earned; highest balance first, at most 500.
    Rows listLoyaltyBalances(std::string_view search);

    // The patient's balance rounded to 2 decimals.
    double patientLoyaltyPoints(std::int64_t patientId);
    bool isLoyaltyEnabled() const;          // crm.loyalty is "1"
    std::int64_t loyaltyExpiryDays() const;  // crm.points_expiry_days as a whole number, else 365
    double referralPoints() const;           // crm.referral_points, else 100
    double loyaltyPointValue() const;        // crm.point_value, else 0.05
    double loyaltyMinimumRedeem() const;     // crm.min_redeem, else 100
    double loyaltyPointsPerRiyal() const;    // crm.points_per_sar, else 1
    // The riyal value of the points, rounded to halalas.
    double loyaltyPointsValue(double points) const;

private:
    double numberSetting(std::string_view key) const;
    CrmContext context_;
};

}  // namespace tesvar
