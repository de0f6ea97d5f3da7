#pragma once
// The CRM's code vocabularies (short English codes stored, Arabic labels shown; an unknown code is shown as
// it stands), the contact kinds and how a contact of any module is named and reached, the task record of
// the task lists, and the satisfaction arithmetic.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

using CrmCode = std::pair<std::string_view, std::string_view>;  // code, Arabic label

// The contact kinds: patient "مريض", customer "عميل", guest "نزيل", tenant "مستأجر", pilgrim "معتمر".
enum class ContactKind { customer, tenant, guest, pilgrim, patient };
std::optional<ContactKind> contactKindFromCode(std::string_view code);
std::string_view contactKindCode(ContactKind kind);

std::span<const CrmCode> contactKindLabels();
std::span<const CrmCode> leadModuleLabels();
std::span<const CrmCode> leadStageLabels();
std::span<const CrmCode> webLeadStatusCodes();  // labels come with the web-lead screen
std::span<const CrmCode> lostReasonLabels();
std::span<const CrmCode> taskKindLabels();  // in the order the lists offer them
std::span<const CrmCode> taskStatusLabels();
std::span<const CrmCode> taskPriorityLabels();  // "1", "2", "3"
std::span<const CrmCode> activityKindLabels();
std::span<const CrmCode> outcomeLabels();
std::span<const CrmCode> complaintStatusLabels();
std::span<const CrmCode> complaintSeverityLabels();
std::span<const CrmCode> complaintCategoryLabels();
std::span<const CrmCode> channelLabels();
std::span<const CrmCode> loyaltyReasonLabels();
std::span<const CrmCode> sourceKindLabels();
// The label of a code in a vocabulary, the code itself when the vocabulary does not hold it.
std::string crmLabel(std::span<const CrmCode> vocabulary, std::string_view code);

// The activity kinds that count as having contacted a lead: call, whatsapp, sms, email, meeting.
bool isOutgoingContactKind(std::string_view kind);
bool isOpenLeadStage(std::string_view stage);
bool isOpenComplaintStatus(std::string_view status);

// The Net Promoter Score of 0–10 answers: (promoters of 9–10 − detractors of 0–6) × 100 / answers, rounded
// to one decimal; 0 with no answers.
double npsScore(std::span<const int> answers);
// The part as a percentage of the whole, not rounded; 0 when the whole is 0.
double percentOf(double part, double whole);
// The response hours of a complaint severity: "crm.sla_<severity>" when it holds a whole number, else the
// severity's default (low 168, medium 72, high 24, critical 4); 72 for an unknown severity.
int complaintSlaHours(const LedgerSettings& settings, std::string_view severity);

// The name and mobile of contacts whose kind and id sit in two columns of a list query, as one CASE per
// expression with a bound-free sub-select per kind. Only the fixed column pairs below can be asked for, so
// no text from outside ever becomes part of the SQL.
enum class ContactColumns { tasks, activities };
std::string sqlContactNameExpr(ContactColumns columns);
std::string sqlContactMobileExpr(ContactColumns columns);

// One row of the task lists: the task's columns with the names and mobiles of whom it concerns.
struct CrmTask {
    Row row;

    std::int64_t id() const;
    std::string status() const { return row.text("status"); }
    std::string kind() const { return row.text("kind"); }
    std::string title() const { return row.text("title"); }
    std::string dueDate() const { return row.text("due_date"); }
    int priority() const;
    std::optional<std::int64_t> patientId() const;
    std::optional<std::int64_t> leadId() const;
    std::optional<std::int64_t> contactId() const;
    std::optional<std::int64_t> assignedTo() const;
    // The patient's name, else the lead's, else the contact's; the same order for the mobile.
    std::string displayName() const;
    std::string displayMobile() const;
    // Open and due before today ("yyyy-MM-dd").
    bool isOverdue(std::string_view today) const;
};

struct ContactFacts {
    std::string kind;
    std::int64_t id = 0;
    std::string name, mobile;
    std::vector<std::pair<std::string, std::string>> facts;  // label, text, in the order shown
};

struct TimelineEntry {
    std::string at, kind, title, detail;
    bool operator==(const TimelineEntry&) const = default;
};

}  // namespace tesvar
