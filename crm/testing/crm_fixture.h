#pragma once
// A company file for one CRM test, over the clinic's fixture: the CRM context on it and the rows a CRM test
// asks for (users, contacts of every kind, leads, tasks, activities, complaints, ratings, loyalty moves and
// opt-outs). Every builder takes the few values its test is about and defaults the rest.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "crm/store/crm_context.h"
#include "health/testing/health_fixture.h"

namespace tesvar::testing {

class CrmCompany : public HealthCompany {
public:
    CrmContext crmContext(std::optional<std::set<std::string>> rights = std::nullopt) const;

    std::int64_t addUser(const std::string& username, const std::string& fullName, bool active = true);
    std::int64_t addNamedPatient(const std::string& name, const std::string& mobile);
    // A partner of kind "customer" (tenants are partners too).
    std::int64_t addContactPartner(const std::string& name, const std::string& mobile, const std::string& phone = {});
    std::int64_t addGuest(const std::string& name, const std::string& mobile);
    std::int64_t addPilgrim(const std::string& name, const std::string& mobile);

    struct LeadRow {
        std::string name = "عميل محتمل";
        std::string mobile = "0551234567";
        std::string receivedAt = "2025-06-15T09:00:00";
        std::string status = "new";
        std::string stage = "new";
        std::optional<std::string> extId = std::nullopt;
        std::optional<std::int64_t> patientId = std::nullopt, partnerId = std::nullopt;
        std::string origin = "sheet";
    };
    std::int64_t addLead(const LeadRow& row);
    Row lead(std::int64_t id);

    struct TaskRow {
        std::string title = "مهمة";
        std::string dueDate = "2025-06-15";
        std::string status = "open";
        std::string kind = "custom";
        int priority = 2;
        std::optional<std::int64_t> assignedTo = std::nullopt, patientId = std::nullopt, leadId = std::nullopt;
        std::optional<std::string> contactType = std::nullopt;
        std::optional<std::int64_t> contactId = std::nullopt;
        std::optional<std::string> dedupeKey = std::nullopt;
    };
    std::int64_t addTaskRow(const TaskRow& row);
    std::int64_t addActivity(const std::string& kind, const std::string& at, std::optional<std::int64_t> patientId,
                             std::optional<std::int64_t> leadId, std::optional<std::string> contactType = std::nullopt,
                             std::optional<std::int64_t> contactId = std::nullopt);
    std::int64_t addComplaint(const std::string& subject, const std::string& status, const std::string& openedAt,
                              std::optional<std::string> dueAt, std::optional<std::int64_t> patientId = std::nullopt);
    std::int64_t addFeedback(std::int64_t patientId, int nps, const std::string& createdAt,
                             std::optional<std::int64_t> visitId = std::nullopt);
    std::int64_t addLoyalty(std::int64_t patientId, double points, const std::string& reason, const std::string& createdAt);
    void addOptOut(const std::string& mobile, const std::string& reason = "من ملف الجهة");
};

}  // namespace tesvar::testing
