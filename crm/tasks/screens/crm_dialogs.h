#pragma once
// The CRM's shared dialogs, each an edit form whose save validates and writes, so a refusal shows its
// message and leaves the dialog open with what was typed: a new task, a logged contact, a task's
// completion, the assignee choice, a complaint, a rating, a resolution, the complainant's satisfaction, a
// points adjustment, a recall rule and the patient's source, referral and tags.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "crm/store/crm_context.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

class EditFormDialog;
using CrmContextFor = std::function<CrmContext()>;

// Whom a new task, a logged contact or a complaint concerns.
struct CrmDialogTarget {
    std::optional<std::int64_t> patientId, leadId;
    std::optional<std::string> contactType;
    std::optional<std::int64_t> contactId;
    std::string displayName;
};

// Each calls `done` after a save (with true) or a cancel (false).
EditFormDialog* openNewCrmTaskDialog(QWidget* from, CrmContextFor contextFor, CrmDialogTarget target,
                                     std::function<void(bool)> done = {});
EditFormDialog* openLogContactDialog(QWidget* from, CrmContextFor contextFor, CrmDialogTarget target,
                                     std::function<void(bool)> done = {});
// The task row as the lists read it (id, kind, title).
EditFormDialog* openCompleteTaskDialog(QWidget* from, CrmContextFor contextFor, const Row& task,
                                       std::function<void(bool)> done = {});
// "إسناد إلى": "— بلا إسناد —" then the active users; `chosen` gets (the user or none) only when a choice
// was saved. `save` writes the choice (the assignment itself).
EditFormDialog* openAssignUserDialog(QWidget* from, CrmContextFor contextFor, std::optional<std::int64_t> current,
                                     std::function<void(CrmContext, std::optional<std::int64_t>)> save,
                                     std::function<void(bool)> done = {});
EditFormDialog* openComplaintDialog(QWidget* from, CrmContextFor contextFor, CrmDialogTarget target,
                                    std::function<void(bool)> done = {});
EditFormDialog* openFeedbackDialog(QWidget* from, CrmContextFor contextFor, std::optional<std::int64_t> visitId,
                                   std::optional<std::int64_t> patientId, std::string displayName,
                                   std::function<void(bool)> done = {});
EditFormDialog* openResolveComplaintDialog(QWidget* from, CrmContextFor contextFor, std::int64_t complaintId,
                                           std::function<void(bool)> done = {});
EditFormDialog* openCloseComplaintDialog(QWidget* from, CrmContextFor contextFor, std::int64_t complaintId,
                                         std::function<void(bool)> done = {});
EditFormDialog* openLoyaltyAdjustDialog(QWidget* from, CrmContextFor contextFor, std::int64_t patientId,
                                        std::string patientName, std::function<void(bool)> done = {});
// The rule row of listRecallRules, or none for a new rule; templates are (id, name) of the active ones.
EditFormDialog* openRecallRuleDialog(QWidget* from, CrmContextFor contextFor, std::optional<Row> rule, Rows templates,
                                     std::function<void(bool)> done = {});
// The patient row of the 360 file (source_id, referred_by, referrer_name, referrer_file, tags).
EditFormDialog* openReferralDialog(QWidget* from, CrmContextFor contextFor, std::int64_t patientId, Row patient,
                                   Rows sources, std::function<void(bool)> done = {});

// Opens the click-to-chat link of the mobile through the CRM's one opener; when it cannot be opened the link
// is shown as a toast to copy.
void openCrmWhatsAppChat(QWidget* from, const CrmContext& context, const std::string& mobile, const std::string& text = {});

}  // namespace tesvar
