/*
 * Reads leads against the rules of the sales pipeline and writes the changes a move brings. The
 * helpers that take a Lead or a board judge data already loaded and touch no database.
 * planLeadMove only names the step a move calls for; changeLeadStage and convertLeadToCustomer
 * never consult that plan, so the caller has to act on it first. Both of these read the lead
 * afresh inside their transaction and add a "stage" entry to the contact log in the same
 * transaction as the lead's update. The company's phone country feeds both the customer lookup and
 * the chat link.
 */
#include "crm/leads/lead_pipeline.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "company/messaging/whatsapp_outbox.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "crm/store/crm_store.h"
#include "database/gateway/data_gateway.h"
#include "trade/partners/partner_service.h"

namespace tesvar {

namespace {

// The first text of each pair is the code leads hold in `stage` and the rules below compare with,
// so only the second, the label, can be reworded freely.
constexpr std::array<CrmCode, 6> kSalesLeadStages{{{"new", "جديد"},
                                                   {"contacted", "تم التواصل"},
                                                   {"interested", "مهتم"},
                                                   {"booked", "حجز / عرض سعر"},
                                                   {"visited", "صار عميلاً"},
                                                   {"lost", "خسارة"}}};

// No time zone is applied, so the difference of two results means something only when both times
// are in the same zone. A time of 01:01:05 adds 3665 to the day's start.
std::int64_t pipelineSecondsOf(const DateTime& t) {
    return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// The trim comes before the empty test, so a setting of blanks only falls back to "966" like an
// unset one.
std::string pipelineCountryCode(const CrmContext& context) {
    const std::string code(utf8::trim(context.setting("company.phone_country")));
    return code.empty() ? std::string("966") : code;
}

}  // namespace

bool isPipelineStage(std::string_view stage) {
    return std::find(kPipelineStageOrder.begin(), kPipelineStageOrder.end(), stage) != kPipelineStageOrder.end();
}

// An empty module gets the clinic's labels as well, not the sales ones. The sales span points at a
// constant array and stays valid for the whole run.
std::span<const CrmCode> leadStageLabels(std::string_view module) {
    if (module.empty() || module == "clinic") return leadStageLabels();
    return kSalesLeadStages;
}

std::uint32_t crmStageColor(std::string_view stage) {
    if (stage == "new") return 0xFFEF6C00;
    if (stage == "contacted") return 0xFF1976D2;
    if (stage == "interested") return 0xFF3F51B5;
    if (stage == "booked") return 0xFF009688;
    if (stage == "visited") return 0xFF388E3C;
    if (stage == "lost") return 0xFFD32F2F;
    return 0xFF607D8B;
}

PipelineFigures pipelineFigures(const PipelineLeads& board) {
    PipelineFigures out;
    for (const auto& [stage, leads] : board) {
        out.total += static_cast<std::int64_t>(leads.size());
        // A visited lead counts in both figures, so `visited` can never exceed `total`.
        if (stage == "visited") out.visited += static_cast<std::int64_t>(leads.size());
    }
    // The division works on doubles and rounding comes last: 2 of 3 gives 66.67 and shows as 67.
    out.conversion = static_cast<int>(std::lround(percentOf(static_cast<double>(out.visited), static_cast<double>(out.total))));
    return out;
}

std::optional<int> leadOverdueHours(const Lead& lead, const DateTime& nowLocal) {
    if (lead.stage() != "new" || !lead.row.text("first_contact_at").empty()) return std::nullopt;
    const std::optional<DateTime> received = parseIsoDateTime(lead.row.text("received_at"));
    if (!received) return std::nullopt;
    const std::int64_t seconds = pipelineSecondsOf(nowLocal) - pipelineSecondsOf(*received);
    // The limit is tested in seconds, so 1 h 59 min 59 s (7199) is not overdue yet, while 2 h 59
    // min passes and is cut to 2 by the division below. A received time later than now gives a
    // negative difference and ends here too.
    if (seconds < 2 * 3600) return std::nullopt;
    return static_cast<int>(seconds / 3600);
}

LeadMoveKind planLeadMove(const Lead& lead, std::string_view target) {
    // Tested before everything else, so a card dropped on its own column asks nothing, not even
    // for a reason in "lost".
    if (lead.stage() == target) return LeadMoveKind::nothing;
    const bool clinic = lead.leadModule() == "clinic";
    if (target == "booked" && clinic) return LeadMoveKind::book;
    // A sales lead that already has a partner needs no conversion and only changes its stage. A
    // sales lead moved to "booked" has passed the test above and ends as a plain change.
    if (target == "visited") {
        if (clinic) return LeadMoveKind::refuseVisited;
        return lead.leadPartnerId() ? LeadMoveKind::changeStage : LeadMoveKind::convert;
    }
    if (target == "lost") return LeadMoveKind::askLossReason;
    return LeadMoveKind::changeStage;
}

std::optional<std::string> leadLostReasonChip(const Lead& lead) {
    const std::string reason = lead.row.text("lost_reason");
    if (lead.stage() != "lost" || reason.empty()) return std::nullopt;
    for (const CrmCode& known : lostReasonLabels())
        if (known.first == reason) return std::string(known.second);
    // An engaged result without text, unlike the nullopt above: the lead has a reason, but no
    // label is known for it.
    return std::string();
}

bool leadMayBecomeCustomer(const Lead& lead) { return lead.leadModule() != "clinic" && !lead.leadPartnerId(); }

void changeLeadStage(const CrmContext& context, std::int64_t leadId, std::string_view stage,
                     const std::optional<std::string>& lostReason) {
    context.requirePermission("crm.pipeline");
    if (!isPipelineStage(stage)) throw BusinessRuleError(std::string(kUnknownLeadStage));
    // Trimming first makes a reason of blanks count as none, which "lost" refuses.
    const std::string reason = lostReason ? std::string(utf8::trim(*lostReason)) : std::string();
    if (stage == "lost" && reason.empty()) throw BusinessRuleError(std::string(kLossReasonRequired));
    DataGateway& db = context.db();
    db.transaction([&] {
        // The old stage comes from the table, not from the caller's card, so the test for no
        // change and the log note rest on what is stored now.
        const Rows rows = db.query("SELECT stage, status FROM leads WHERE id = ?", {leadId});
        if (rows.empty()) throw BusinessRuleError(std::string(kPipelineLeadMissing));
        const std::string storedStage = Lead{rows.front()}.stage();
        // Leaves only the lambda, with nothing written or logged. A lead already in "lost"
        // therefore keeps its old reason even when a different one is passed.
        if (storedStage == stage) return;
        const std::string status = webStatusForStage(stage, rows.front().text("status"), reason);
        const std::string now = context.nowIso();
        const Value storedReason = stage == "lost" ? Value(reason) : Value();
        // A null user id leaves the former handler in place. The first contact time is set once:
        // the first move away from "new" fills it and later moves keep it, because COALESCE
        // prefers the stored value. Moving back to "new" does not clear it, so leadOverdueHours
        // does not flag such a lead again.
        db.execute(
            "UPDATE leads SET stage = ?, status = ?, lost_reason = ?, handled_by = COALESCE(?, handled_by), "
            "handled_at = ?, first_contact_at = CASE WHEN ? <> 'new' THEN COALESCE(first_contact_at, ?) "
            "ELSE first_contact_at END WHERE id = ?",
            {std::string(stage), status, storedReason, context.userId, now, std::string(stage), now, leadId});
        const auto labels = leadStageLabels();
        // The old stage is written first; in right-to-left text the arrow then points from it to
        // the new one.
        std::string note = crmLabel(labels, storedStage) + " ← " + crmLabel(labels, stage);
        if (stage == "lost") note += " — " + crmLabel(lostReasonLabels(), reason);
        CrmContactEntry entry;
        entry.kind = "stage";
        entry.note = note;
        entry.leadId = leadId;
        entry.outcome = std::string(stage);
        entry.userId = context.userId;
        CrmStore(context).logCrmContact(entry);
    });
}

std::optional<std::int64_t> findCustomerIdByMobile(DataGateway& db, std::string_view mobile,
                                                   std::string_view countryCode) {
    const std::string wanted = normalizeMobileIntl(mobile, countryCode);
    // Without this an empty suffix would turn the LIKE pattern into "%", which fits every
    // customer.
    if (wanted.empty()) return std::nullopt;
    // Eight digits are the part that local and international forms share: 966501234567 gives
    // 01234567, and a number stored as 0501234567 ends the same way.
    const std::string suffix = wanted.size() > 8 ? wanted.substr(wanted.size() - 8) : wanted;
    // Stored numbers may carry blanks, dashes or a "+"; the suffix narrows, the normalised form decides.
    static constexpr const char* kBare = "REPLACE(REPLACE(REPLACE(COALESCE(%s, ''), ' ', ''), '-', ''), '+', '')";
    // The filled template takes about 74 characters. snprintf cuts a longer one without a sound,
    // which would leave broken SQL, so the buffers must grow with the template.
    char mobileExpr[160], phoneExpr[160];
    std::snprintf(mobileExpr, sizeof mobileExpr, kBare, "mobile");
    std::snprintf(phoneExpr, sizeof phoneExpr, kBare, "phone");
    const std::string sql = std::string("SELECT id, mobile, phone FROM partners WHERE kind IN ('customer', 'both') AND (") +
                            mobileExpr + " LIKE ? OR " + phoneExpr + " LIKE ?) ORDER BY id";
    // The order by id makes the lowest id win when several customers share a number. Both columns
    // are compared because the suffix may have matched either of them.
    for (const Row& row : db.query(sql, {"%" + suffix, "%" + suffix})) {
        for (const char* column : {"mobile", "phone"}) {
            const std::string stored = row.text(column);
            if (!stored.empty() && normalizeMobileIntl(stored, countryCode) == wanted) return row.integer("id");
        }
    }
    return std::nullopt;
}

std::int64_t convertLeadToCustomer(const CrmContext& context, std::int64_t leadId) {
    context.requirePermission("crm.pipeline");
    DataGateway& db = context.db();
    const std::string country = pipelineCountryCode(context);
    return db.transaction([&]() -> std::int64_t {
        const Rows rows = db.query("SELECT * FROM leads WHERE id = ?", {leadId});
        if (rows.empty()) throw BusinessRuleError(std::string(kPipelineLeadMissing));
        const Lead lead{rows.front()};
        std::optional<std::int64_t> partnerId = lead.leadPartnerId();
        // Run on a lead that already has a partner, the conversion looks for no other and creates
        // none, but it still sets the stage and logs an entry.
        if (!partnerId) partnerId = findCustomerIdByMobile(db, lead.mobile(), country);
        if (!partnerId) {
            Partner partner;
            partner.name = lead.name();
            partner.kind = "customer";
            partner.mobile = lead.mobile();
            partner.notes = std::string(kConvertedPartnerNotes);
            // The customer gets the next code, as a card made by hand does: a customer without one could not
            // be found by its code nor told apart in the lists.
            PartnerService(&db, LedgerContext{context}).savePartnerWithNextCode(partner);
            // The id is read from the object handed to the save, so it can be taken only after the
            // save.
            partnerId = partner.id;
        }
        // The lost reason is cleared because a lead may be converted straight out of "lost".
        db.execute("UPDATE leads SET partner_id = ?, stage = 'visited', status = 'booked', lost_reason = NULL WHERE id = ?",
                   {*partnerId, leadId});
        CrmContactEntry entry;
        entry.kind = "stage";
        entry.note = std::string(kConvertedNote);
        entry.leadId = leadId;
        entry.contactType = "customer";
        entry.contactId = *partnerId;
        entry.outcome = "visited";
        entry.userId = context.userId;
        CrmStore(context).logCrmContact(entry);
        return *partnerId;
    });
}

void updateLeadEstimatedValue(const CrmContext& context, std::int64_t leadId, double value) {
    // Only the value is named in the change; its other members keep their defaults.
    CrmStore(context).updateLeadDetails(leadId, LeadDetailsChange{.estimatedValue = value});
}

void setLeadSource(const CrmContext& context, std::int64_t leadId, std::optional<std::int64_t> sourceId) {
    context.requirePermission("crm.pipeline");
    // One statement serves as both test and write: a result of 0 changed rows is taken to mean
    // that no lead has this id.
    if (context.db().execute("UPDATE leads SET source_id = ? WHERE id = ?", {sourceId, leadId}) == 0)
        throw BusinessRuleError(std::string(kPipelineLeadMissing));
}

void assignLead(const CrmContext& context, std::int64_t leadId, std::optional<std::int64_t> userId) {
    context.requirePermission("crm.pipeline");
    if (context.db().execute("UPDATE leads SET assigned_to = ? WHERE id = ?", {userId, leadId}) == 0)
        throw BusinessRuleError(std::string(kPipelineLeadMissing));
}

// The caller cannot tell an unreadable text from an entered 0.
double leadValueFromText(std::string_view text) { return parseAmountText(text).value_or(0); }

std::string leadValueText(double value) {
    if (value == 0) return {};
    char buffer[64];
    // Two decimals are always printed first, so the stripping below stops at the point: 100.00
    // becomes "100", not "1", and 12.50 becomes "12.5".
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string out = buffer;
    while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

std::string leadChatGreeting(std::string_view name) {
    const std::string_view trimmed = utf8::trim(name);
    // A name of one word gives npos here, and substr then takes all of it.
    const std::size_t end = trimmed.find_first_of(" \t\r\n");
    return "مرحباً " + std::string(trimmed.substr(0, end)) + "، ";
}

std::string leadChatLink(const CrmContext& context, std::string_view mobile, std::string_view text) {
    return whatsAppChatLink(mobile, text, pipelineCountryCode(context));
}

}  // namespace tesvar
