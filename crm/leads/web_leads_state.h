#pragma once
// The rules and loads of «المسجلون» and the lead booking without widgets: the follow-up dialog's first values
// and statuses, the date basis an opener passes, what a lead's row may offer, one load of the leads with the
// day's counts, the follow-up save, and the doctors and free times of a booking. The loads and saves run on a
// worker over a copy of the context; every store tests the rights again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crm/leads/lead_list.h"
#include "crm/leads/web_leads_alert.h"
#include "crm/store/crm_context.h"
#include "health/clinic/clinic_records.h"

namespace tesvar {

// What the follow-up dialog gives back.
struct WebLeadFollowUp {
    std::string status;
    std::optional<std::string> followUpDate, staffNote;
};

// The follow-up dialog's first values for a lead: "contacted" for a new lead, else its status; its follow-up
// date and staff note.
WebLeadFollowUp webLeadFollowUpDefaults(const Lead& lead);
// The statuses the dialog offers: every web status but "booked", which only a booking sets.
std::vector<std::string> webLeadFollowUpStatuses();
// The date basis an opener passes ("received", "preferred" or "follow_up"); anything else is "received".
std::string webLeadsBasisFromArgument(const std::string& argument);
// A booked lead is done: neither followed up nor booked again. Following up needs clinic.leads, booking also
// clinic.appointments.
bool webLeadMayFollowUp(const Lead& lead, const CrmContext& context);
bool webLeadMayBook(const Lead& lead, const CrmContext& context);

struct WebLeadsLoad {
    std::vector<Lead> leads;
    LeadCounts counts;
};
WebLeadsLoad loadWebLeads(const CrmContext& context, const WebLeadFilter& filter);
void saveWebLeadFollowUp(const CrmContext& context, std::int64_t leadId, const WebLeadFollowUp& value);
// The doctors with their schedules, for a booking.
std::vector<Doctor> leadBookingDoctorList(const CrmContext& context);
// The doctor's free times on the day.
std::vector<std::string> leadBookingFreeTimes(const CrmContext& context, const Doctor& doctor, std::string_view day);

}  // namespace tesvar
