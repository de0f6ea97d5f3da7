/*
 * Answers eligibility checks and sends prior authorisations for a visit, over the payer's
 * electronic gateway when it has one and by the local route otherwise. A dispensed prescription
 * takes two steps: its lines that need approval are first written as a draft request in one
 * transaction, then the draft is sent and the gateway's outcome turned into a sentence for the
 * user. The draft is committed before anything is sent, so a send that fails leaves a request that
 * the next attempt finds and uses again. Business refusals are thrown as BusinessRuleError.
 */
#include "health/insurance/nphies/visit_insurance.h"

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/claim_records.h"
#include "health/insurance/insurance_store.h"

namespace tesvar {

namespace {

// The one test of whether a payer is reached electronically; eligibility and sending both branch
// on it, so a new gateway has to be added here.
bool isLinked(const Payer& payer) { return payer.gateway == "nphies" || payer.gateway == "intermediary"; }

}  // namespace

// An "error" outcome is thrown, not returned, so that a failed exchange is not taken for a refusal
// by the payer. Of the other statuses, "eligible" passes and the rest become "not_eligible". An
// empty note is replaced by a standard sentence, and the answer names the gateway it came from.
EligibilityAnswer checkCardEligibility(const HealthContext& context, const Payer& payer, const PatientCoverage& card,
                                       std::string_view date, NphiesExchangeOptions options) {
    if (!isLinked(payer)) return checkEligibility(payer, card, date);
    const GatewayOutcome outcome = eligibilityCheckerFor(context, payer, std::move(options))->checkEligibility(card, date);
    if (outcome.status == "error") throw BusinessRuleError(outcome.note.empty() ? std::string(kNphiesErrorReply) : outcome.note);
    const bool eligible = outcome.status == "eligible";
    std::string note = outcome.note;
    if (note.empty()) note = eligible ? "مؤهل — ردّ نفيس" : "غير مؤهل — ردّ نفيس";
    return {eligible ? "eligible" : "not_eligible", note, payer.gateway};
}

EligibilityChecker visitEligibilityChecker(HealthContext context, NphiesExchangeOptions options) {
    // Context and options are held by value, so the checker can outlive the caller's own copies.
    return [context = std::move(context), options = std::move(options)](const Payer& payer, const PatientCoverage& card,
                                                                        std::string_view date) {
        // options is copied on each call, not moved, because the same checker may be asked many
        // times.
        return checkCardEligibility(context, payer, card, date, options);
    };
}

// A status without a sentence here is shown as it stands. The note follows after a dash unless it
// equals the sentence, so a late reply whose note is that same text is not shown twice.
std::string priorAuthOutcomeText(const GatewayOutcome& outcome) {
    std::string text;
    if (outcome.status == "approved") text = "وافقت الشركة على الطلب";
    else if (outcome.status == "partial") text = "وافقت الشركة على جزء من الطلب";
    else if (outcome.status == "rejected") text = "رفضت الشركة الطلب";
    else if (outcome.status == "pending") text = "أُرسل الطلب — قيد المراجعة لدى الشركة";
    else if (outcome.status == "error") text = "لم يُقبل الطلب";
    else if (outcome.status == "late") text = kNphiesLateReply;
    else text = outcome.status;
    if (!outcome.note.empty() && outcome.note != text) text += " — " + outcome.note;
    return text;
}

// Returns the id of a request that is ready to send: a new draft, or the earlier draft for the
// same drugs. The right is checked before anything is read, and all checks on the dispense itself
// are made before anything is written.
std::int64_t createDispensePriorAuthorization(const HealthContext& context, std::int64_t dispenseId) {
    context.requirePermission(kPriorAuthRight);
    DataGateway& db = context.db();
    const Rows dispense =
        db.query("SELECT visit_id, patient_id, coverage_id, status FROM pharmacy_dispenses WHERE id = ?", {dispenseId});
    if (dispense.empty()) throw BusinessRuleError("الصرف غير موجود");
    const Row& d = dispense.front();
    if (d["coverage_id"].isNull() || d["patient_id"].isNull()) throw BusinessRuleError(kDispenseNotInsured);
    if (d.text("status") == "cancelled") throw BusinessRuleError(kDispenseCancelled);
    // Keeps only the lines whose drug is marked as needing approval. A drug may have several
    // services: an active one is preferred, then the lowest id. The order by line id matters for
    // the comparison with earlier requests below.
    const Rows lines = db.query(
        "SELECT l.item_id, l.qty, l.gross, i.name, c.gtin, c.sfda_code, (SELECT s.id FROM service_catalog s WHERE s.item_id = "
        "l.item_id ORDER BY s.is_active DESC, s.id LIMIT 1) AS service_id FROM pharmacy_dispense_lines l JOIN drug_codes c ON "
        "c.item_id = l.item_id AND c.needs_auth = 1 LEFT JOIN items i ON i.id = l.item_id WHERE l.dispense_id = ? ORDER BY l.id",
        {dispenseId});
    if (lines.empty()) throw BusinessRuleError(kDispenseNothingToApprove);
    Halalas total = 0;  // the lines' figures summed in halalas
    for (const Row& line : lines) {
        // A request item needs a service, so one drug without it refuses the whole request before
        // any row is written.
        if (line["service_id"].isNull())
            throw BusinessRuleError("الدواء «" + line.text("name") + "» بلا خدمة في دليل الخدمات");
        total += toHalalas(line.number("gross"));
    }
    // Tells the code after the transaction whether an existing draft was reused, as the id alone
    // does not show it.
    bool draft = false;
    // Checked inside the unit that writes, so two devices pressing at once make one request.
    const std::int64_t id = db.transaction([&] {
        // The same drugs asked already for this patient, card and visit: a draft is sent again, never doubled.
        for (const Row& earlier : db.query(
                 "SELECT id, auth_no, status FROM prior_auths WHERE patient_id = ? AND coverage_id = ? AND visit_id IS ? AND status IN "
                 "('draft', 'sent', 'pending', 'approved', 'partial') ORDER BY id DESC",
                 {d["patient_id"], d["coverage_id"], d["visit_id"]})) {
            // Read in id order, which is the order the items were inserted in, so item i can be
            // compared with line i.
            const Rows items = db.query("SELECT service_id, qty, amount FROM prior_auth_items WHERE prior_auth_id = ? ORDER BY id",
                                        {earlier["id"]});
            // A different number of lines is another request. Service, quantity and amount must
            // then agree at each position; a dispense with one quantity changed from 1 to 2 gets a
            // request of its own.
            if (items.size() != lines.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < items.size() && same; ++i)
                same = items[i].integer("service_id") == lines[i].integer("service_id") &&
                       items[i].number("qty") == lines[i].number("qty") &&
                       items[i].number("amount") == lines[i].number("gross");
            if (!same) continue;
            // The newest matching request decides. A draft is handed back for sending; one that is
            // sent, pending, approved or partial stops the user with its number. Rejected requests
            // are not searched, so the same drugs can be asked for again after a refusal.
            // "visit_id IS ?" also matches NULL with NULL, for a dispense without a visit.
            if (earlier.text("status") == "draft") {
                draft = true;
                return earlier.integer("id");
            }
            throw BusinessRuleError(kDispenseAlreadyRequested + earlier.text("auth_no"));
        }
        // The number is derived from the row's id, which is not known until the insert is done.
        // The row therefore starts with an empty number, and the first statement of the batch
        // fills it in within the same transaction.
        const std::int64_t authId = db.execute(
            "INSERT INTO prior_auths (auth_no, visit_id, patient_id, coverage_id, status, requested_at, total_requested) "
            "VALUES ('', ?, ?, ?, 'draft', ?, ?)",
            {d["visit_id"], d["patient_id"], d["coverage_id"], context.nowText(), fromHalalas(total)});
        std::vector<SqlStatement> batch;
        batch.push_back({"UPDATE prior_auths SET auth_no = ? WHERE id = ?", {priorAuthNumberFor(authId), authId}});
        for (const Row& line : lines) {
            const std::string gtin = line.text("gtin");
            // The GTIN is preferred as the item's code; the SFDA code is used when the GTIN is
            // empty.
            const Value code = !gtin.empty() ? Value(gtin) : line["sfda_code"];
            batch.push_back({"INSERT INTO prior_auth_items (prior_auth_id, service_id, std_code, qty, amount) VALUES (?, ?, ?, ?, ?)",
                             {authId, line["service_id"], code, line["qty"], line["gross"]}});
        }
        db.batch(batch);
        return authId;
    });
    // A reused draft was recorded when it was first made, so it gets no second "create" entry.
    if (!draft) context.writeAudit("create", "prior_auths", id, priorAuthNumberFor(id) + " dispense " + std::to_string(dispenseId));
    return id;
}

// Decides whether the button is offered. The row must carry auth_lines, the count of lines that
// need approval. It does not look at the patient or at the drugs' services, so request() can still
// refuse with a message.
bool DispensePriorAuthState::mayRequest(const Row& dispense) const {
    return context_.allowed(kPriorAuthRight) && !dispense["coverage_id"].isNull() && dispense.text("status") != "cancelled" &&
           dispense.integer("auth_lines") > 0;
}

PriorAuthSendResult DispensePriorAuthState::request(std::int64_t dispenseId) const {
    const std::int64_t request = createDispensePriorAuthorization(context_, dispenseId);
    return sendVisitPriorAuthorization(context_, request, options_);
}

// The payer is found through the card of the request. When the request, the card or the payer is
// not found, or the payer has no gateway, VisitService handles the sending.
PriorAuthSendResult sendVisitPriorAuthorization(const HealthContext& context, std::int64_t priorAuthId,
                                                NphiesExchangeOptions options) {
    context.requirePermission(kPriorAuthRight);
    const Rows rows = context.db().query(
        "SELECT pc.payer_id FROM prior_auths pa LEFT JOIN patient_coverages pc ON pc.id = pa.coverage_id WHERE pa.id = ?",
        {priorAuthId});
    const std::optional<Payer> payer =
        rows.empty() || rows.front()["payer_id"].isNull()
            ? std::nullopt
            : InsuranceStore(context).getPayerById(rows.front().integer("payer_id"));
    if (!payer || !isLinked(*payer)) return VisitService(context).sendPriorAuthRequest(priorAuthId);
    const GatewayOutcome outcome =
        eligibilityCheckerFor(context, *payer, std::move(options))->sendPriorAuthorization(priorAuthId);
    // Written for every outcome that comes back, errors and late replies included; an exception
    // from the send skips it.
    context.writeAudit("send", "prior_auths", priorAuthId, priorAuthNumberFor(priorAuthId) + " " + payer->gateway);
    // The flag says that the payer's answer arrived, not that it was favourable: "rejected" gives
    // true, "error" and "late" give false.
    return {outcome.status != "error" && outcome.status != "late", priorAuthOutcomeText(outcome)};
}

}  // namespace tesvar
