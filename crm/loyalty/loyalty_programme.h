#pragma once
// The writing half of the loyalty points: one move, the earning on paid clinic bills and referrals, the
// reversal of points earned on a bill cancelled since, the expiry of unspent points and the manual
// adjustment. Points are money at the checkout, so a bill, a referral or an expired move is credited once
// whoever runs at the same time: every run holds one lock of the process and is one transaction, and each
// move is written only while no move of its reason and reference exists.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crm/store/crm_context.h"

namespace tesvar {

inline constexpr std::string_view kLoyaltyPointsZero = "النقاط صفر";

struct LoyaltyMove {
    std::int64_t patientId = 0;
    std::string reason;  // invoice, referral, redeem, adjust, expire, welcome
    std::optional<std::string> note;
    double points = 0;
    std::optional<std::string> refType;
    std::optional<std::int64_t> refId;
    std::optional<std::int64_t> userId;
};

struct LoyaltyEarning {
    int bills = 0;      // bills credited
    int referrals = 0;  // referrers rewarded
    int reversals = 0;  // bills cancelled after their points were earned, taken back
    bool operator==(const LoyaltyEarning&) const = default;
};

// ⌊net × rate⌋ with the product first rounded to 6 decimals, so 90.00 × 0.7 gives 63, not 62.
double loyaltyPointsForNet(double net, double pointsPerRiyal);
// A typed number of points: blanks trimmed, Arabic digits and thousands commas accepted ("1,000" → 1000);
// 0 when it is no number.
double loyaltyPointsFromText(std::string_view text);

class LoyaltyProgramme {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit LoyaltyProgramme(CrmContext context);

    // Writes one move: the points rounded to 2 decimals, created now, and (for positive points while points
    // expire) the expiry date today + crm.points_expiry_days. A move with a reference is written only when
    // none of the same reason and reference exists: none is then returned. BusinessRuleError "النقاط صفر"
    // for points that round to zero. No permission is tested: the automatic run writes through it.
    std::optional<std::int64_t> addLoyaltyPoints(const LoyaltyMove& move);

    // Credits every paid, uncancelled clinic bill not credited yet (⌊net × points per riyal⌋, note
    // "فاتورة B<id>"), takes back the points of a credited bill or invoice cancelled since (reason "adjust",
    // reference "bill"), and rewards each referrer once per referred patient with an "invoice" move.
    LoyaltyEarning earnLoyaltyPoints();
    // Takes the spent points from the oldest positive moves first and expires the unspent rest of each move
    // past its date with one "expire" move (note "انتهت صلاحية نقاط <date of the move>"). The number written.
    int expireLoyaltyPoints();
    // The hourly upkeep: the earning, then the expiry, under the one lock and in one transaction.
    std::pair<LoyaltyEarning, int> runLoyaltyUpkeep();

    // The earning button: needs "crm.loyalty".
    LoyaltyEarning runLoyaltyEarning();
    // A manual move of reason "adjust" from the typed points and reason: needs "crm.loyalty"; "النقاط صفر"
    // for a zero or no number; a deduction is not checked against the balance. Every adjustment leaves an
    // audit row ("crm_loyalty", the move id, "patient <id>: ±N"). The new move's id.
    std::int64_t adjustLoyaltyPoints(std::int64_t patientId, std::string_view pointsText, std::string_view reason);

private:
    LoyaltyEarning earnUnlocked();
    int expireUnlocked();
    CrmContext context_;
};

}  // namespace tesvar
