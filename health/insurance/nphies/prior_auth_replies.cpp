#include "health/insurance/nphies/prior_auth_replies.h"

#include <algorithm>
#include <array>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/nphies/nphies_gateway.h"
#include "health/insurance/nphies/nphies_text.h"
#include "core/format/money.h"

namespace tesvar {

namespace {

constexpr std::array<std::string_view, 6> kReplyStatuses = {"approved", "partial", "rejected",
                                                            "pending",  "cancelled", "sent"};

Value textOrNull(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

}  // namespace

bool writePriorAuthReply(const HealthContext& context, std::int64_t priorAuthId, const PriorAuthReply& reply,
                         bool requireReference) {
    bool known = false;
    for (std::string_view s : kReplyStatuses) known = known || s == reply.status;
    if (!known) throw BusinessRuleError(kUnknownPriorAuthStatus);
    std::optional<std::string> ref;
    if (reply.payerRef && !nphiesTrim(*reply.payerRef).empty()) ref = nphiesTrim(*reply.payerRef);
    const bool granted = reply.status == "approved" || reply.status == "partial";
    if (granted && requireReference && !ref) throw BusinessRuleError(kPriorAuthNumberRequired);

    DataGateway& db = context.db();
    return db.transaction([&] {
        // The status is read inside the unit, so that on a shared company the commit re-checks it: a reply
        // another device wrote meanwhile makes this one late instead of half-applied.
        const Rows current =
            db.query("SELECT status, total_requested, decided_at FROM prior_auths WHERE id = ?", {priorAuthId});
        if (current.empty()) return false;
        const std::string status = current.front().text("status");
        // A decision the payer made later than the one held (both read from the exchange) replaces it; an
        // older or the same one, or any reply to a decision typed by hand, does not.
        const std::optional<std::string> held = current.front().optionalText("decided_at");
        const bool newerDecision = reply.decidedAt && held && *reply.decidedAt > *held &&
                                   (status == "approved" || status == "partial" || status == "rejected");
        if (status != "draft" && status != "sent" && status != "pending" && !newerDecision) return false;
        const double requested = current.front().number("total_requested");
        double approved = 0;
        if (reply.status == "approved") approved = reply.approvedAmount.value_or(requested);
        else if (reply.status == "partial") approved = reply.approvedAmount.value_or(0);
        const std::int64_t changed = db.execute(
            "UPDATE prior_auths SET status = ?, payer_ref = ?, total_approved = ?, expiry_date = ?, response_note = ?, "
            "responded_at = ?, decided_at = COALESCE(?, decided_at) WHERE id = ? AND status = ?",
            {reply.status, textOrNull(ref), roundToHalalas(approved), textOrNull(reply.validUntil), textOrNull(reply.note),
             context.nowText(), textOrNull(reply.decidedAt), priorAuthId, status});
        if (changed == 0) return false;  // a local file: the guard itself decides
        if (reply.status == "approved")
            db.execute("UPDATE prior_auth_items SET status = 'approved', approved_qty = qty, approved_amount = amount "
                       "WHERE prior_auth_id = ?",
                       {priorAuthId});
        else if (reply.status == "rejected")
            db.execute("UPDATE prior_auth_items SET status = 'rejected', approved_amount = 0 WHERE prior_auth_id = ?",
                       {priorAuthId});
        else if (reply.status == "partial" && !reply.itemAmounts.empty()) {
            // The request numbered its items 1, 2, ... in id order; each named one takes the amount approved.
            const Rows items =
                db.query("SELECT id, qty, amount FROM prior_auth_items WHERE prior_auth_id = ? ORDER BY id", {priorAuthId});
            for (std::size_t k = 0; k < items.size(); ++k) {
                const std::int64_t sequence = static_cast<std::int64_t>(k + 1);
                const auto named = reply.itemAmounts.find(sequence);
                if (named == reply.itemAmounts.end()) continue;
                const double asked = items[k].number("amount");
                const double granted = roundToHalalas(std::max(0.0, named->second));
                const char* status = granted <= 0 ? "rejected" : !exceedsAmount(asked, granted) ? "approved" : "partial";
                // The quantity the payer approved where it names one; an item granted whole keeps all it asked,
                // a refused one none.
                Value quantity;
                if (const auto q = reply.itemQuantities.find(sequence); q != reply.itemQuantities.end())
                    quantity = std::max(0.0, q->second);
                else if (std::string_view(status) == "approved") quantity = items[k]["qty"];
                else if (std::string_view(status) == "rejected") quantity = 0.0;
                db.execute("UPDATE prior_auth_items SET status = ?, approved_amount = ?, approved_qty = ? WHERE id = ?",
                           {status, granted, quantity, items[k]["id"]});
            }
        }
        return true;
    });
}

PriorAuthorizationStore::PriorAuthorizationStore(HealthContext context) : context_(std::move(context)) {
    context_.db();  // refuses at once without an open company
}

Rows PriorAuthorizationStore::listPriorAuthorizations() {
    return context_.db().query(
        "SELECT a.*, p.name AS patient_name, y.name AS payer_name, (SELECT COUNT(*) FROM nphies_payer_requests r WHERE "
        "r.entity = 'prior_auth' AND r.entity_id = a.id AND r.status = 'waiting') AS waiting_questions FROM prior_auths a "
        "JOIN patients p ON p.id = "
        "a.patient_id JOIN patient_coverages c ON c.id = a.coverage_id JOIN payers y ON y.id = c.payer_id ORDER BY "
        "a.id DESC LIMIT 500");
}

void PriorAuthorizationStore::recordPriorAuthReply(std::int64_t priorAuthId, const PriorAuthReply& reply) {
    context_.requirePermission(kPriorAuthRight);
    if (!writePriorAuthReply(context_, priorAuthId, reply, true)) throw BusinessRuleError(kNphiesLateReply);
}

}  // namespace tesvar
