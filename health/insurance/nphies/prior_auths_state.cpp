/*
 * Turns the store's rows into the entries the prior-authorisations list shows, and the values
 * typed in the reply dialog into the reply the store records. A reply starts in startReply, comes
 * back edited as a form, is converted by PriorAuthReplyForm::reply and is written by saveReply,
 * which then reads the list again.
 */
#include "health/insurance/nphies/prior_auths_state.h"

#include <cstdio>

#include "core/format/numbers.h"
#include "health/insurance/nphies/nphies_gateway.h"
#include "health/insurance/nphies/nphies_text.h"

namespace tesvar {

namespace {

std::optional<std::string> paBlankAsNone(const std::string& text) {
    std::string trimmed = nphiesTrim(text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::string paCellText(const Value& value) { return value.isNull() ? std::string() : plainRemoteText(value.toText()); }

}  // namespace

PriorAuthReply PriorAuthReplyForm::reply() const {
    PriorAuthReply out;
    out.status = status;
    // startReply fills the amount whatever the status, so an "approved" form may still hold
    // "500.00"; the test keeps that leftover text out of the reply.
    if (status == "partial") out.approvedAmount = parseAmountText(approvedAmount);
    out.validUntil = validUntil;
    out.note = paBlankAsNone(note);
    out.payerRef = paBlankAsNone(approvalNumber);
    return out;
}

PriorAuthorizationsState::PriorAuthorizationsState(HealthContext context) : context_(std::move(context)) {}

void PriorAuthorizationsState::reload() {
    PriorAuthorizationStore store(context_);
    const Rows rows = store.listPriorAuthorizations();
    const bool mayReply = canReply();
    std::vector<PriorAuthEntry> out;
    out.reserve(rows.size());
    for (const Row& row : rows) {
        PriorAuthEntry e;
        e.id = row.integer("id");
        e.authNo = paCellText(row["auth_no"]);
        e.patientName = paCellText(row["patient_name"]);
        e.title = e.authNo + " — " + e.patientName + " — " + paCellText(row["payer_name"]);
        e.totalRequested = row.number("total_requested");
        const double approved = row.number("total_approved");
        e.totalApproved = approved;
        e.justification = paCellText(row["justification"]);
        e.payerRef = paCellText(row["payer_ref"]);
        std::string sub = "مطلوب " + formatAmount(e.totalRequested);
        // A zero amount adds no part: 500 requested with 0 approved shows the requested part
        // alone.
        if (approved > 0) sub += " · موافَق " + formatAmount(approved);
        if (!e.payerRef.empty()) sub += " · رقم " + e.payerRef;
        if (!e.justification.empty()) sub += " · " + e.justification;
        // A payer's question waits for the user whatever the request's status: it is shown until answered.
        e.waitingQuestion = row.number("waiting_questions") > 0;
        if (e.waitingQuestion) e.question = paCellText(row["response_note"]);
        if (!e.question.empty()) sub += " · " + e.question;
        e.subtitle = std::move(sub);
        e.status = paCellText(row["status"]);
        e.canReply = mayReply && (e.status == "draft" || e.status == "sent" || e.status == "pending");
        out.push_back(std::move(e));
    }
    // The entries are replaced only after the last row was converted, so a read that throws leaves
    // the previous list whole.
    entries_ = std::move(out);
}

PriorAuthReplyForm PriorAuthorizationsState::startReply(const PriorAuthEntry& entry) const {
    PriorAuthReplyForm form;
    form.approvalNumber = entry.payerRef;
    char buffer[64];
    // Always two decimals and no thousands separators: 1234.5 is offered as 1234 with the decimals
    // 50.
    std::snprintf(buffer, sizeof buffer, "%.2f", entry.totalRequested);
    form.approvedAmount = buffer;
    return form;
}

std::string PriorAuthorizationsState::replyTitle(const PriorAuthEntry& entry) const {
    return "ردّ الموافقة " + entry.authNo + " — " + entry.patientName;
}

void PriorAuthorizationsState::saveReply(const PriorAuthEntry& entry, const PriorAuthReplyForm& form) {
    // The destructor runs after the store call below, whether that returned or threw. An exception
    // leaving a destructor would end the program, so a failed reload is swallowed there.
    struct Reload {
        PriorAuthorizationsState* state;
        ~Reload() {
            try {
                state->reload();
            } catch (...) {
                // The save's own error is what the user sees.
            }
        }
    } reloadAfter{this};
    PriorAuthorizationStore(context_).recordPriorAuthReply(entry.id, form.reply());
}

}  // namespace tesvar
