/*
 * Writes the loyalty ledger crm_loyalty, where this code only inserts signed moves and never
 * updates or deletes one. Every insert goes through addLoyaltyPoints, which rounds the points,
 * sets the expiry date and refuses a second move of the same reason and reference. The public runs
 * take the process lock, open one transaction and call the Unlocked bodies, which first select
 * what is still due and then write it move by move. Because what is due is worked out from the
 * ledger itself, a repeated run finds the earlier moves and adds nothing twice.
 */
#include "crm/loyalty/loyalty_programme.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "crm/store/recall_loyalty_stores.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// Every earning and expiry of this program waits for the one before it: the button on a worker and the
// hourly run never read the same uncredited bill at once.
std::mutex& loyaltyRunLock() {
    // A function-local static is built once, thread-safely, and shared by every LoyaltyProgramme
    // object. The mutex is not recursive, so a method that holds it must call the Unlocked bodies
    // and not another public run.
    static std::mutex lock;
    return lock;
}

// "+1000", "-50", "+12.5": the signed points of an audit row.
std::string signedLoyaltyPoints(double points) {
    // The sign is tested after rounding and the digits come from the absolute value, so the minus
    // is not printed twice: -50.004 becomes "-50".
    const double rounded = roundTo(points, 2);
    return (rounded < 0 ? "-" : "+") + formatCompactNumber(std::fabs(rounded));
}

}  // namespace

double loyaltyPointsForNet(double net, double pointsPerRiyal) {
    const double points = std::floor(roundTo(net * pointsPerRiyal, 6));
    // An infinite or NaN product becomes 0, which the earning loop skips like a bill too small for
    // a point.
    return std::isfinite(points) ? points : 0;
}

double loyaltyPointsFromText(std::string_view text) {
    // The label's minus is three bytes in UTF-8 and is replaced by one character; each pass of the
    // loop removes one, so it ends.
    std::string typed = normalizeNumberText(utf8::trim(text));
    // The minus sign of the field's own label ("−") counts as "-".
    for (std::size_t at; (at = typed.find("\xE2\x88\x92")) != std::string::npos;) typed.replace(at, 3, "-");
    // Unreadable text and a typed zero both give 0, and the caller cannot tell them apart;
    // adjustLoyaltyPoints refuses both with the same message.
    const std::optional<double> value = parseAmountText(typed);
    return value && std::isfinite(*value) ? *value : 0;
}

// The returned database is dropped: the call is made for its exception, so that a missing
// connection shows here and not at the first move.
LoyaltyProgramme::LoyaltyProgramme(CrmContext context) : context_(std::move(context)) { context_.db(); }

std::optional<std::int64_t> LoyaltyProgramme::addLoyaltyPoints(const LoyaltyMove& move) {
    // Rounding comes before the zero test, so 0.004 is refused instead of being stored as 0.00.
    // NaN compares unequal to 0, hence the separate finite test.
    const double points = roundTo(move.points, 2);
    if (points == 0 || !std::isfinite(points)) throw BusinessRuleError(std::string(kLoyaltyPointsZero));
    // One reading of the clock gives both created_at and the expiry date, so they cannot fall on
    // two sides of midnight.
    const std::string now = context_.nowIso();
    const std::int64_t days = CrmLoyaltyStore(context_).loyaltyExpiryDays();
    // Deductions, and all moves while the setting is 0 or less, get NULL and never expire. With 30
    // days, points written on 2024-01-10 carry 2024-02-09.
    const Value expires = points > 0 && days > 0 ? Value(addDaysIso(now.substr(0, 10), days)) : Value();
    // A type without an id, or an id without a type, counts as no reference, and such a move skips
    // the duplicate test.
    const bool referenced = move.refType && move.refId;
    // The duplicate test and the insert are one unit (joining the run's): a second writer of the same
    // reference adds nothing. The insert names its values, so a synced computer gives the row its own id.
    DataGateway& db = context_.db();
    const std::int64_t id = db.transaction(
        [&]() -> std::int64_t {
            // The patient is not part of the key: a reason and reference already used for one
            // patient also blocks the move for another. The 0 returned here is the sign of a
            // duplicate and becomes an empty optional below.
            if (referenced && queryScalar(db, "SELECT 1 FROM crm_loyalty WHERE reason = ? AND ref_type = ? AND ref_id = ? LIMIT 1",
                                          {move.reason, move.refType, move.refId}))
                return 0;
            return db.execute(
                "INSERT INTO crm_loyalty (patient_id, points, reason, ref_type, ref_id, note, expires_at, created_at, "
                "user_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {move.patientId, points, move.reason, move.refType, move.refId, move.note, expires, now, move.userId});
        },
        [] {});
    if (id == 0) return std::nullopt;
    return id;
}

// Runs with the lock held and inside the caller's transaction.
LoyaltyEarning LoyaltyProgramme::earnUnlocked() {
    DataGateway& db = context_.db();
    const double rate = CrmLoyaltyStore(context_).loyaltyPointsPerRiyal();
    const double referral = CrmLoyaltyStore(context_).referralPoints();
    LoyaltyEarning result;
    // Paid and net are compared as whole halalas, so 114.999 paid on 115.00 counts as paid in full
    // (11500 >= 11500).
    const Rows bills = db.query(
        "SELECT b.id, b.patient_id, i.net_total FROM clinic_bills b JOIN invoices i ON i.id = b.patient_invoice_id "
        "WHERE b.status <> 'cancelled' AND i.status <> 'cancelled' AND i.net_total > 0 "
        "AND ROUND(i.paid_amount * 100) >= ROUND(i.net_total * 100) AND NOT EXISTS (SELECT 1 FROM crm_loyalty l "
        "WHERE l.reason = 'invoice' AND l.ref_type = 'bill' AND l.ref_id = b.id) ORDER BY b.id");
    for (const Row& bill : bills) {
        const double points = loyaltyPointsForNet(bill.number("net_total"), rate);
        // A bill worth less than one point leaves no row, so it is selected again on each run and
        // would be credited if the rate rose.
        if (points <= 0) continue;
        const std::int64_t id = bill.integer("id");
        if (addLoyaltyPoints({.patientId = bill.integer("patient_id"), .reason = "invoice",
                              .note = "فاتورة B" + std::to_string(id), .points = points, .refType = "bill", .refId = id}))
            ++result.bills;
    }
    // Points earned on a bill or an invoice cancelled since are taken back once.
    const Rows cancelled = db.query(
        "SELECT l.ref_id AS bill_id, l.patient_id, SUM(l.points) AS points FROM crm_loyalty l "
        "JOIN clinic_bills b ON b.id = l.ref_id LEFT JOIN invoices i ON i.id = b.patient_invoice_id "
        "WHERE l.reason = 'invoice' AND l.ref_type = 'bill' AND (b.status = 'cancelled' OR i.status = 'cancelled') "
        "AND NOT EXISTS (SELECT 1 FROM crm_loyalty r WHERE r.reason = 'adjust' AND r.ref_type = 'bill' "
        "AND r.ref_id = l.ref_id) GROUP BY l.ref_id, l.patient_id ORDER BY l.ref_id");
    for (const Row& bill : cancelled) {
        // The whole credit is taken back, so 63 points earned give a move of -63. Manual
        // adjustments also use "adjust" but carry no reference, so they never block this reversal.
        const double points = roundTo(bill.number("points"), 2);
        if (points <= 0) continue;
        const std::int64_t id = bill.integer("bill_id");
        if (addLoyaltyPoints({.patientId = bill.integer("patient_id"), .reason = "adjust",
                              .note = "إلغاء فاتورة B" + std::to_string(id), .points = -points, .refType = "bill",
                              .refId = id}))
            ++result.reversals;
    }
    // This comes after the bills because it looks for an "invoice" move of the referred patient,
    // and one written a moment ago in the same transaction already counts. The reference is the
    // referred patient's id, which limits the reward to one per referred patient.
    if (referral > 0) {
        const Rows referred = db.query(
            "SELECT p.id, p.name, p.referred_by FROM patients p WHERE p.referred_by IS NOT NULL AND p.referred_by <> p.id "
            "AND EXISTS (SELECT 1 FROM patients q WHERE q.id = p.referred_by) "
            "AND EXISTS (SELECT 1 FROM crm_loyalty l WHERE l.patient_id = p.id AND l.reason = 'invoice') "
            "AND NOT EXISTS (SELECT 1 FROM crm_loyalty r WHERE r.reason = 'referral' AND r.ref_type = 'referral' "
            "AND r.ref_id = p.id) ORDER BY p.id");
        for (const Row& patient : referred) {
            if (addLoyaltyPoints({.patientId = patient.integer("referred_by"), .reason = "referral",
                                  .note = "إحالة " + patient.text("name"), .points = referral, .refType = "referral",
                                  .refId = patient.integer("id")}))
                ++result.referrals;
        }
    }
    return result;
}

int LoyaltyProgramme::expireUnlocked() {
    DataGateway& db = context_.db();
    const std::string today = context_.today();
    // The comparison is strict, so points are still good on their expiry day. Patients whose old
    // moves have all been expired are selected too and fall out at the "expired" flag.
    const Rows patients = db.query(
        "SELECT DISTINCT patient_id FROM crm_loyalty WHERE points > 0 AND expires_at IS NOT NULL AND expires_at < ? "
        "ORDER BY patient_id",
        {today});
    int written = 0;
    for (const Row& p : patients) {
        const std::int64_t patientId = p.integer("patient_id");
        // Every negative move counts as spent, including earlier "expire" moves. With +100 past
        // its date, +50 still valid and 30 spent, this run expires 70; the next run sees 100 used,
        // which covers the first move and leaves the 50 untouched.
        double used = -queryDouble(db, "SELECT SUM(points) FROM crm_loyalty WHERE patient_id = ? AND points < 0", {patientId});
        const Rows moves = db.query(
            "SELECT l.id, l.points, l.expires_at, l.created_at, EXISTS (SELECT 1 FROM crm_loyalty e WHERE "
            "e.reason = 'expire' AND e.ref_type = 'loyalty' AND e.ref_id = l.id) AS expired FROM crm_loyalty l "
            "WHERE l.patient_id = ? AND l.points > 0 ORDER BY l.created_at, l.id",
            {patientId});
        for (const Row& move : moves) {
            const double points = move.number("points");
            const double consumed = std::max(0.0, std::min(used, points));
            const std::string expiresAt = move.text("expires_at");
            const double rest = roundTo(points - consumed, 2);
            // Points, not money: what is left of the move to two decimals, nothing when it shows 0.00.
            constexpr double kNoPoints = 0.004;
            if (!move["expires_at"].isNull() && expiresAt < today && move.integer("expired") == 0 && rest > kNoPoints) {
                if (addLoyaltyPoints({.patientId = patientId, .reason = "expire",
                                      .note = "انتهت صلاحية نقاط " + move.text("created_at").substr(0, 10),
                                      .points = -rest, .refType = "loyalty", .refId = move.integer("id")}))
                    ++written;
            }
            // Done for every move, expired or not, so spending that an older move absorbed is not
            // charged again to a newer one.
            used -= consumed;
        }
    }
    return written;
}

LoyaltyEarning LoyaltyProgramme::earnLoyaltyPoints() {
    // Taken before the transaction begins and released after it has ended, so the next run reads
    // the moves this one committed.
    std::lock_guard lock(loyaltyRunLock());
    return context_.db().transaction([&] { return earnUnlocked(); }, [] {});
}

int LoyaltyProgramme::expireLoyaltyPoints() {
    std::lock_guard lock(loyaltyRunLock());
    return context_.db().transaction([&] { return expireUnlocked(); }, [] {});
}

std::pair<LoyaltyEarning, int> LoyaltyProgramme::runLoyaltyUpkeep() {
    std::lock_guard lock(loyaltyRunLock());
    return context_.db().transaction(
        [&] {
            // Kept in a named value because the evaluation order of two constructor arguments is
            // not fixed. Earning must go first, so that the expiry counts the reversals just
            // written as used points.
            const LoyaltyEarning earned = earnUnlocked();
            return std::pair<LoyaltyEarning, int>(earned, expireUnlocked());
        },
        [] {});
}

LoyaltyEarning LoyaltyProgramme::runLoyaltyEarning() {
    context_.requirePermission("crm.loyalty");
    return earnLoyaltyPoints();
}

std::int64_t LoyaltyProgramme::adjustLoyaltyPoints(std::int64_t patientId, std::string_view pointsText,
                                                   std::string_view reason) {
    context_.requirePermission("crm.loyalty");
    // Rounded just as addLoyaltyPoints rounds, so the audit row shows the amount that was stored.
    const double points = roundTo(loyaltyPointsFromText(pointsText), 2);
    if (points == 0) throw BusinessRuleError(std::string(kLoyaltyPointsZero));
    const std::string_view note = utf8::trim(reason);
    const auto id = addLoyaltyPoints({.patientId = patientId,
                                      .reason = "adjust",
                                      .note = note.empty() ? std::nullopt : std::optional<std::string>(note),
                                      .points = points,
                                      .userId = context_.userId});
    // A move without a reference is always written.
    const std::int64_t moveId = id.value_or(0);
    context_.writeAudit("update", "crm_loyalty", moveId,
                        "patient " + std::to_string(patientId) + ": " + signedLoyaltyPoints(points));
    return moveId;
}

}  // namespace tesvar
