#pragma once
// The sales pipeline's rules and writes: the stage labels of each business line and their colours, the
// board's figures, when a new lead is overdue, what a move of a card to another stage does, the stage
// change with its log entry, the conversion of a lead into a customer, the details' edits (value, source,
// assignee) and the click-to-chat link of a lead.
//
// Every write re-tests "crm.pipeline" here, whatever the screen showed: a stale enabled control or another
// caller never moves, assigns or converts a lead without the right.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/dates/dates.h"
#include "crm/leads/lead_list.h"
#include "crm/store/crm_records.h"

namespace tesvar {

inline constexpr std::string_view kUnknownLeadStage = "مرحلة غير معروفة";
inline constexpr std::string_view kLossReasonRequired = "اختر سبب الخسارة";
inline constexpr std::string_view kPipelineLeadMissing = "المحتمل غير موجود";
inline constexpr std::string_view kClinicVisitedByArrival = "يصير «حضر» تلقائياً عند تسجيل وصوله";
inline constexpr std::string_view kConvertedNote = "حُوّل إلى عميل";
inline constexpr std::string_view kConvertedPartnerNotes = "من المحتملين";

bool isPipelineStage(std::string_view stage);
// The clinic's labels for "clinic", the sales labels ("حجز / عرض سعر", "صار عميلاً") for every other line.
std::span<const CrmCode> leadStageLabels(std::string_view module);
// The stage's colour as 0xAARRGGBB; blue-grey for a code outside the six.
std::uint32_t crmStageColor(std::string_view stage);

// The board's header figures: every lead in the six columns, and the share in "visited" as a whole
// percentage rounded half away from zero (1 of 8 → 13); 0 on an empty board.
struct PipelineFigures {
    std::int64_t total = 0, visited = 0;
    int conversion = 0;
};
PipelineFigures pipelineFigures(const PipelineLeads& board);

// The whole hours a new, never contacted lead has waited since it was received, when that is 2 or more;
// none otherwise (a received time that does not read never makes a lead overdue).
std::optional<int> leadOverdueHours(const Lead& lead, const DateTime& nowLocal);

// What moving a card to a stage does, before anything is asked or written.
enum class LeadMoveKind {
    nothing,         // already in that stage
    book,            // a clinic lead to "booked": only a real appointment books it
    refuseVisited,   // a clinic lead to "visited": reception's arrival does that
    convert,         // another line's lead without a customer to "visited"
    askLossReason,   // to "lost": the reason comes first
    changeStage,     // every other move
};
LeadMoveKind planLeadMove(const Lead& lead, std::string_view target);

// The lost reason a card shows as its chip: for a lead in "lost" with a reason, the reason's label (empty for
// a stored code outside the list, never the raw text); none otherwise.
std::optional<std::string> leadLostReasonChip(const Lead& lead);
// A lead of a line other than the clinic's that has no customer yet may be made one.
bool leadMayBecomeCustomer(const Lead& lead);

// Moves the lead to `stage` with the web status that goes with it, the handler, the first contact time
// (unless back to "new") and a "stage" entry in the contact log, in one transaction. The lost reason is
// stored for "lost" only and cleared for every other stage. Nothing is written when the lead is already in
// that stage. Needs "crm.pipeline"; refuses "مرحلة غير معروفة", "اختر سبب الخسارة" and "المحتمل غير موجود".
void changeLeadStage(const CrmContext& context, std::int64_t leadId, std::string_view stage,
                     const std::optional<std::string>& lostReason = std::nullopt);

// The customer a lead's number already belongs to: the first customer or "both" partner whose mobile or
// phone is the same number once both are put in international form (vendors never count).
std::optional<std::int64_t> findCustomerIdByMobile(DataGateway& db, std::string_view mobile,
                                                   std::string_view countryCode);

// Makes the lead a customer in one transaction: its own partner, else the customer of its number, else a
// new customer card with its ledger account; the lead then points at it in stage "visited" and the log
// says so. A failure leaves no partner, account or lead change. Needs "crm.pipeline" (a new card also the
// partners' own edit right); "المحتمل غير موجود" for a missing lead. Returns the partner's id.
std::int64_t convertLeadToCustomer(const CrmContext& context, std::int64_t leadId);

// The details' edits, each one statement: the expected value (a missing lead is refused), the CRM source
// (none clears it) and the assignee (none clears it). Each needs "crm.pipeline".
void updateLeadEstimatedValue(const CrmContext& context, std::int64_t leadId, double value);
void setLeadSource(const CrmContext& context, std::int64_t leadId, std::optional<std::int64_t> sourceId);
void assignLead(const CrmContext& context, std::int64_t leadId, std::optional<std::int64_t> userId);

// The value field's text as stored: commas dropped, 0 when empty or not a number ("1,500" → 1500).
double leadValueFromText(std::string_view text);
// The value as the field shows it again: plain number text, empty for 0.
std::string leadValueText(double value);

// The greeting a chat with the lead opens on: "مرحباً " + the first word of the name + "، ".
std::string leadChatGreeting(std::string_view name);
// The click-to-chat link of a mobile in the company's country (company.phone_country, "966" when unset).
std::string leadChatLink(const CrmContext& context, std::string_view mobile, std::string_view text);

}  // namespace tesvar
