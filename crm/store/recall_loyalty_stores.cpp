/*
 * Reads the recall rules and the loyalty point moves with SQL, and turns the text settings of the
 * points programme into numbers. A number setting is taken from the settings map when its whole
 * text parses, else from the shared defaults table. Both constructors call db() at once, so a
 * store without an open company database fails there and not at its first query.
 */
#include "crm/store/recall_loyalty_stores.h"

#include <charconv>
#include <cmath>
#include <string>

#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "crm/store/crm_settings.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// The default of a key in the one defaults table, parsed as a number.
double loyaltyDefaultNumber(std::string_view key) {
    // A key that is not in the table, or a default that does not parse, gives 0.
    for (const auto& d : crmSettingDefaults()) {
        if (d.key != key) continue;
        double value = 0;
        std::from_chars(d.value.data(), d.value.data() + d.value.size(), value);
        return value;
    }
    return 0;
}

}  // namespace

RecallStore::RecallStore(CrmContext context) : context_(std::move(context)) { context_.db(); }

Rows RecallStore::listRecallRules() {
    return context_.db().query(
        "SELECT r.*, s.name AS service_name, t.name AS template_name FROM crm_recall_rules r "
        "LEFT JOIN service_catalog s ON s.id = r.service_id LEFT JOIN crm_templates t ON t.id = r.template_id "
        "ORDER BY r.name, r.id");
}

std::int64_t RecallStore::intSetting(std::string_view key, std::int64_t fallback) const {
    return crmIntSetting(*context_.settings, key, fallback);
}

bool RecallStore::flagSetting(std::string_view key, bool fallback) const {
    return crmFlagSetting(*context_.settings, key, fallback);
}

CrmLoyaltyStore::CrmLoyaltyStore(CrmContext context) : context_(std::move(context)) { context_.db(); }

Rows CrmLoyaltyStore::listLoyaltyMoves(std::string_view from, std::string_view to) {
    // Only the first ten characters of created_at are compared, so a move late on the last day
    // still falls inside the range.
    return context_.db().query(
        "SELECT l.*, p.name AS patient_name, p.file_no FROM crm_loyalty l JOIN patients p ON p.id = l.patient_id "
        "WHERE substr(l.created_at, 1, 10) BETWEEN ? AND ? ORDER BY l.created_at DESC, l.id DESC LIMIT 300",
        {from, to});
}

// A patient with moves of +100, -40 for "redeem" and -10 for another reason has balance 50, earned
// 100 and redeemed 40.
Rows CrmLoyaltyStore::listLoyaltyBalances(std::string_view search) {
    const std::string text(utf8::trim(search));
    std::string sql =
        "SELECT p.id, p.name, p.file_no, p.mobile, SUM(l.points) AS balance, "
        "COALESCE(SUM(CASE WHEN l.points > 0 THEN l.points END), 0) AS earned, "
        "-COALESCE(SUM(CASE WHEN l.reason = 'redeem' THEN l.points END), 0) AS redeemed, MAX(l.created_at) AS last_at "
        "FROM crm_loyalty l JOIN patients p ON p.id = l.patient_id";
    Args args;
    if (!text.empty()) {
        sql += " WHERE (instr(p.name, ?) > 0 OR p.file_no = ? OR instr(COALESCE(p.mobile, ''), ?) > 0)";
        args = {text, text, text};
    }
    // Points, not money: a balance that shows as 0.00 points is no balance.
    constexpr double kNoPoints = 0.004;
    // The threshold's argument follows the search arguments because its placeholder stands after
    // WHERE. A patient who earned 100 and spent all 100 stays in the list with a balance of 0.
    sql += " GROUP BY p.id HAVING ABS(SUM(l.points)) > ? OR SUM(CASE WHEN l.points > 0 THEN 1 ELSE 0 END) > 0 "
           "ORDER BY balance DESC, p.id LIMIT 500";
    args.push_back(kNoPoints);
    return context_.db().query(sql, args);
}

double CrmLoyaltyStore::patientLoyaltyPoints(std::int64_t patientId) {
    return roundTo(queryDouble(context_.db(), "SELECT SUM(points) FROM crm_loyalty WHERE patient_id = ?", {patientId}), 2);
}

double CrmLoyaltyStore::numberSetting(std::string_view key) const {
    const auto it = context_.settings->find(key);
    if (it != context_.settings->end()) {
        const std::string_view text = utf8::trim(it->second);
        double value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole trimmed text must be a finite number. "5 points" stops early, an empty text
        // parses nothing, and "inf" parses but is not finite, so all three fall back to the
        // default.
        if (!text.empty() && ec == std::errc() && end == text.data() + text.size() && std::isfinite(value)) return value;
    }
    return loyaltyDefaultNumber(key);
}

bool CrmLoyaltyStore::isLoyaltyEnabled() const { return crmSetting(*context_.settings, "crm.loyalty") == "1"; }
std::int64_t CrmLoyaltyStore::loyaltyExpiryDays() const {
    return crmIntSetting(*context_.settings, "crm.points_expiry_days",
                         static_cast<std::int64_t>(loyaltyDefaultNumber("crm.points_expiry_days")));
}
double CrmLoyaltyStore::referralPoints() const { return numberSetting("crm.referral_points"); }
double CrmLoyaltyStore::loyaltyPointValue() const { return numberSetting("crm.point_value"); }
double CrmLoyaltyStore::loyaltyMinimumRedeem() const { return numberSetting("crm.min_redeem"); }
double CrmLoyaltyStore::loyaltyPointsPerRiyal() const { return numberSetting("crm.points_per_sar"); }
// With a point value of 0.05, 250 points come to 1250 halalas, which is 12.50 riyals.
double CrmLoyaltyStore::loyaltyPointsValue(double points) const {
    return fromHalalas(amountTimes(loyaltyPointValue(), points));
}

}  // namespace tesvar
