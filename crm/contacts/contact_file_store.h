#pragma once
// The one file of a person: what every module knows about a contact of any kind (a few facts per kind, the
// contact log, the follow-up tasks and the opt-out flag), and for a patient the 360 figures and the single
// timeline of visits, appointments, bills, contacts, ratings, complaints, points, web registrations and
// campaigns. Reads only.
//
// The contact kind a caller hands in chooses one of five fixed statements and the id is bound, so no text
// from outside becomes part of the SQL.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crm/store/crm_context.h"
#include "crm/store/crm_records.h"
#include "crm/store/crm_store.h"

namespace tesvar {

inline constexpr std::string_view kPatientMissing = "المريض غير موجود";

// The contact's name and mobile ("" when it has none); none for a kind outside the five, a missing row or an
// empty name.
std::optional<ContactRef> findContactNameAndMobile(DataGateway& gateway, std::string_view kind, std::int64_t id);

// What the generic contact file shows.
struct ContactFile {
    std::optional<ContactFacts> facts;  // none: the contact is not found or the kind is not one of the five
    Rows activities;                    // newest first, at most 300
    std::vector<CrmTask> tasks;         // every status, open first, at most 100
    bool optedOut = false;              // the contact's mobile is on the opt-out list
};

class ContactFileStore {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit ContactFileStore(CrmContext context);

    // Name, mobile and the facts of the kind, labels as the file shows them: a customer's or tenant's sales
    // invoices and ledger balance (a tenant also the newest active lease), a guest's stays, a pilgrim's trips
    // and passport; a patient has no facts here (the 360 file shows them).
    std::optional<ContactFacts> loadContactFacts(std::string_view kind, std::int64_t id);
    // The facts, the contact log, the tasks and the opt-out flag of one contact.
    ContactFile loadContactFile(std::string_view kind, std::int64_t id);

private:
    CrmContext context_;
};

// The title of a points move in the timeline: "+5 نقطة", "-13 نقطة" (rounded to a whole number; no sign
// for zero and below other than the number's own).
std::string loyaltyTimelineTitle(double points);

}  // namespace tesvar
