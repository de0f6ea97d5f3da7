#pragma once
// The prior-authorisations tab without widgets: the list of the newest 500 requests as the tab shows them,
// and the reply dialog's values (status, approval number, amount, note, valid-until) with what each status
// shows and what a save writes. Texts that came from outside (notes, references) are made plain first.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "health/common/health_context.h"
#include "health/insurance/nphies/prior_auth_replies.h"

namespace tesvar {

struct PriorAuthEntry {
    std::int64_t id = 0;
    std::string authNo;
    std::string patientName;
    std::string title;     // auth_no — patient — payer
    std::string subtitle;  // "مطلوب …" · "موافَق …" · "رقم …" · justification
    std::string status;
    double totalRequested = 0;
    double totalApproved = 0;
    std::string payerRef;
    std::string justification;
    bool canReply = false;  // ins.prior_auth and still waiting for a reply
    bool waitingQuestion = false;  // the payer asked for more information and waits for the answer
    std::string question;          // that question's note, while it waits
};

// The reply dialog's own copy of the values; a field hidden by the chosen status keeps its text.
struct PriorAuthReplyForm {
    std::string status = "approved";
    std::string approvalNumber;
    std::string approvedAmount;
    std::string note;
    std::optional<std::string> validUntil;

    bool showsApprovalNumber() const { return status == "approved" || status == "partial"; }
    bool showsAmount() const { return status == "partial"; }
    // The reply a save writes: the amount only for "partial", blanks as none.
    PriorAuthReply reply() const;
};

class PriorAuthorizationsState {
public:
    explicit PriorAuthorizationsState(HealthContext context);

    // Reads the list again (DbException without an open company).
    void reload();
    const std::vector<PriorAuthEntry>& entries() const { return entries_; }
    bool canReply() const { return context_.allowed(kReplyRight); }

    PriorAuthReplyForm startReply(const PriorAuthEntry& entry) const;
    std::string replyTitle(const PriorAuthEntry& entry) const;
    // Saves through the store (which tests the right again); the list is read again whatever the outcome.
    void saveReply(const PriorAuthEntry& entry, const PriorAuthReplyForm& form);

    static constexpr const char* kReplyRight = "ins.prior_auth";
    static constexpr const char* kEmptyText = "لا طلبات موافقة — تُطلب من شاشة الطبيب";

private:
    HealthContext context_;
    std::vector<PriorAuthEntry> entries_;
};

}  // namespace tesvar
