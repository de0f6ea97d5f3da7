/*
 * Sends insurance claims through a payer's gateway and keeps one table row per submission, so that
 * a send which fails or breaks off can be repeated. submitClaim makes the first send and
 * retryFailedOutbox the later ones; both call sendClaim outside a transaction, then mark the row
 * done or pass the error to recordOutboxFailure. The state they share lies in the database: the
 * claim must already be "queued" when a send starts, and the row's status and next_try_at tell
 * other devices whether it may be taken. Polling writes no outbox row here; the next resend
 * notices a claim that is no longer queued and closes its row.
 */
#include "health/insurance/nphies/insurance_outbox.h"

#include <algorithm>
#include <ctime>
#include <iomanip>
#include <sstream>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/claim_records.h"
#include "health/insurance/insurance_store.h"
#include "health/insurance/nphies/nphies_service.h"

namespace tesvar {

namespace {

// The local moment as the outbox stores it: "yyyy-MM-ddTHH:mm:ss.SSS".
std::string localText(std::chrono::system_clock::time_point moment) { return localIsoMilliseconds(moment); }

}  // namespace

// Clamping keeps the shift within 1 to 10: 0 attempts give 2 minutes, 3 give 8, and 12 are held at
// 10, which gives 1024 minutes.
std::chrono::minutes outboxRetryDelay(int attempts) {
    const int n = std::clamp(attempts, 1, 10);
    return std::chrono::minutes(1LL << n);
}

InsuranceOutboxStore::InsuranceOutboxStore(HealthContext context, NphiesExchangeOptions options)
    : context_(std::move(context)), options_(std::move(options)) {
    // Called only for its check: without an open database the store fails here and not at its
    // first query.
    context_.db();
}

// Counts the failed attempt itself, so callers must not raise attempts as well. A row at 0 becomes
// 1, "failed", with the next try in 2 minutes; a row at 5 becomes 6, which is no longer below
// kOutboxDeadAfter, and turns "dead". A dead row gets a next_try_at too, but the resend query does
// not select that status.
void InsuranceOutboxStore::recordOutboxFailure(std::int64_t outboxId, const std::exception& error) {
    DataGateway& db = context_.db();
    const int attempts = static_cast<int>(queryInt(db, "SELECT attempts FROM insurance_outbox WHERE id = ?", {outboxId})) + 1;
    db.execute("UPDATE insurance_outbox SET attempts = ?, last_error = ?, status = ?, next_try_at = ? WHERE id = ?",
               {attempts, errorText(error), attempts < kOutboxDeadAfter ? "failed" : "dead",
                localText(context_.now() + outboxRetryDelay(attempts)), outboxId});
}

// Applies to a loaded row the test that retryFailedOutbox makes in SQL, so the two must change
// together. At 10:00 a row created at 09:49 is stalled, unless next_try_at says 10:05 because a
// device is resending it. The times are compared as text, which works because the fixed-width form
// runs from year down to milliseconds.
bool InsuranceOutboxStore::isStalled(const Row& row) const {
    if (row.text("status") != "queued") return false;
    const std::string created = row.text("created_at");
    return !created.empty() && created < localText(context_.now() - kStalledSendAfter) &&
           row.text("next_try_at") < localText(context_.now());
}

// The entity test stands in the join condition and not in WHERE, so a row without a matching claim
// is still listed, with a null claim_no.
Rows InsuranceOutboxStore::listPendingOutbox() {
    return context_.db().query(
        "SELECT o.*, c.claim_no FROM insurance_outbox o LEFT JOIN claims c ON c.id = o.entity_id AND o.entity = 'claim' "
        "WHERE o.status IN ('queued', 'failed', 'dead') ORDER BY o.id DESC LIMIT 500");
}

int InsuranceOutboxStore::retryFailedOutbox() {
    context_.requirePermission(kClaimsSubmitRight);
    DataGateway& db = context_.db();
    requireCurrentYearFile(db);
    // The time limits apply to queued rows only; a failed row is taken whatever its next_try_at,
    // since this run is asked for by the user. Ordering by id resends the oldest submission first.
    const std::string now = localText(context_.now());
    // A queued row is cut short when it was submitted long enough ago and no device holds it for a resend
    // (next_try_at then is that device's hold, in the future).
    const Rows rows = db.query(
        "SELECT o.*, c.payer_id, c.status AS claim_status FROM insurance_outbox o JOIN claims c ON c.id = o.entity_id AND "
        "o.entity = 'claim' WHERE o.status = 'failed' OR (o.status = 'queued' AND o.created_at < ? AND "
        "COALESCE(o.next_try_at, '') < ?) ORDER BY o.id",
        {localText(context_.now() - kStalledSendAfter), now});
    InsuranceStore payers(context_);
    int sent = 0;
    for (const Row& row : rows) {
        const std::int64_t outboxId = row.integer("id");
        const std::int64_t claimId = row.integer("entity_id");
        const std::optional<Payer> payer = payers.getPayerById(row.integer("payer_id"));
        // Skipped before the hold is taken, so the row keeps its status and times.
        if (!payer) continue;
        // A claim answered meanwhile (a poll, a reply by hand) is never sent again.
        if (row.text("claim_status") != "queued") {
            // The status read earlier is part of the condition, so a row that another device has
            // moved on since is not overwritten.
            db.execute("UPDATE insurance_outbox SET status = 'done' WHERE id = ? AND status = ?", {outboxId, row["status"]});
            continue;
        }
        // Held for this resend: another device's run that read the same row finds it changed and passes over
        // it, so the claim is not sent twice at once. A send cut short here is taken up again once the hold
        // has passed.
        if (db.execute("UPDATE insurance_outbox SET status = 'queued', next_try_at = ? WHERE id = ? AND status = ? AND "
                       "COALESCE(next_try_at, '') = ?",
                       {localText(context_.now() + kStalledSendAfter), outboxId, row["status"], row.text("next_try_at")}) != 1)
            continue;
        // An error ends only this claim's turn: it is recorded on the row and the loop goes on to
        // the next one.
        try {
            eligibilityCheckerFor(context_, *payer, options_)->sendClaim(claimId);
        } catch (const std::exception& error) {
            recordOutboxFailure(outboxId, error);
            continue;
        }
        // If the program stops between the send and this update, the row stays queued under its
        // hold. A later run then closes it unsent, provided the send has moved the claim out of
        // "queued".
        db.execute("UPDATE insurance_outbox SET status = 'done', attempts = attempts + 1 WHERE id = ?", {outboxId});
        ++sent;
    }
    return sent;
}

GatewayOutcome submitClaim(const HealthContext& context, std::int64_t claimId, NphiesExchangeOptions options) {
    context.requirePermission(kClaimsSubmitRight);
    DataGateway& db = context.db();
    requireCurrentYearFile(db);
    const Rows claim = db.query("SELECT status, payer_id FROM claims WHERE id = ?", {claimId});
    if (claim.empty() || claim.front().text("status") != "ready") throw BusinessRuleError(kClaimNotReady);
    const std::optional<Payer> payer = InsuranceStore(context).getPayerById(claim.front().integer("payer_id"));
    if (!payer) throw BusinessRuleError(kPayerMissing);
    // Made before the transaction, so an error while building the gateway leaves the claim "ready"
    // and writes no outbox row.
    std::unique_ptr<NphiesGateway> gateway = eligibilityCheckerFor(context, *payer, std::move(options));

    // The row and the claim's move together, and only from "ready": a second submission (another window,
    // another device) finds the claim queued and writes nothing.
    const std::int64_t outboxId = db.transaction([&]() -> std::int64_t {
        // Repeats the earlier status test inside the transaction, because the claim may have
        // changed since it was read. Throwing from here on abandons the whole unit, including the
        // inserted row.
        if (queryInt(db, "SELECT COUNT(*) FROM claims WHERE id = ? AND status = 'ready'", {claimId}) != 1)
            throw BusinessRuleError(kClaimNotReady);
        // For this INSERT the result of execute is used as the new row's id; for the UPDATE below
        // it is compared as a count of changed rows.
        const std::int64_t id = db.execute(
            "INSERT INTO insurance_outbox (entity, entity_id, action, status, created_at) VALUES ('claim', ?, 'submit', "
            "'queued', ?)",
            {claimId, context.nowText()});
        if (db.execute("UPDATE claims SET status = 'queued' WHERE id = ? AND status = 'ready'", {claimId}) != 1)
            throw BusinessRuleError(kClaimNotReady);
        return id;
    });
    // Runs after the transaction, so no transaction is held open during a network exchange and the
    // queued row is already there if the program closes. On failure the claim stays "queued",
    // which is the status retryFailedOutbox needs to send it again.
    try {
        GatewayOutcome outcome = gateway->sendClaim(claimId);
        db.execute("UPDATE insurance_outbox SET status = 'done', attempts = attempts + 1 WHERE id = ?", {outboxId});
        return outcome;
    } catch (const std::exception& error) {
        InsuranceOutboxStore(context).recordOutboxFailure(outboxId, error);
        throw;
    }
}

int pollAllGateways(const HealthContext& context, NphiesExchangeOptions options) {
    return pollAllGatewaysChecked(context, std::move(options)).applied;
}

NphiesPollResult pollAllGatewaysChecked(const HealthContext& context, NphiesExchangeOptions options) {
    context.requirePermission(kClaimsSubmitRight);
    DataGateway& db = context.db();
    requireCurrentYearFile(db);
    std::vector<std::string> kinds;
    for (const Row& r : db.query("SELECT DISTINCT gateway FROM payers WHERE is_active = 1 AND gateway IN ('nphies', 'intermediary')")) {
        const std::string kind = r.text("gateway");
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
    }
    NphiesPollResult all;
    for (const std::string& kind : kinds) {
        // The options are passed without a move because a second kind may still need them. The
        // boolean selects the intermediary link.
        NphiesPollResult one = NphiesService(context, kind == "intermediary", options).pollRepliesChecked();
        all.applied += one.applied;
        all.infoRequests += one.infoRequests;
        for (std::string& text : one.refused) all.refused.push_back(std::move(text));
        for (std::string& text : one.notes) all.notes.push_back(std::move(text));
        for (std::string& text : one.unmatched) all.unmatched.push_back(std::move(text));
    }
    return all;
}

}  // namespace tesvar
