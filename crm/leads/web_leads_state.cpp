#include "crm/leads/web_leads_state.h"

#include "database/gateway/data_gateway.h"
#include "health/clinic/clinic_setup_repository.h"
#include "health/reception/appointment_service.h"

namespace tesvar {

WebLeadFollowUp webLeadFollowUpDefaults(const Lead& lead) {
    WebLeadFollowUp out;
    out.status = lead.status() == "new" ? std::string("contacted") : lead.status();
    out.followUpDate = lead.row.optionalText("follow_up_date");
    out.staffNote = lead.row.optionalText("staff_note");
    return out;
}

std::vector<std::string> webLeadFollowUpStatuses() {
    std::vector<std::string> out;
    for (std::string_view status : kWebLeadStatusOrder)
        if (status != "booked") out.emplace_back(status);
    return out;
}

std::string webLeadsBasisFromArgument(const std::string& argument) {
    return argument == "preferred" || argument == "follow_up" ? argument : std::string("received");
}

bool webLeadMayFollowUp(const Lead& lead, const CrmContext& context) {
    return lead.status() != "booked" && context.allowed("clinic.leads");
}

bool webLeadMayBook(const Lead& lead, const CrmContext& context) {
    return lead.status() != "booked" && context.allowed("clinic.leads") && context.allowed("clinic.appointments");
}

WebLeadsLoad loadWebLeads(const CrmContext& context, const WebLeadFilter& filter) {
    LeadListStore store(context);
    return WebLeadsLoad{store.listWebLeads(filter), webLeadCounts(context.db(), context.today())};
}

void saveWebLeadFollowUp(const CrmContext& context, std::int64_t leadId, const WebLeadFollowUp& value) {
    LeadListStore(context).updateWebLeadStatus(leadId, value.followUpDate, value.staffNote, value.status);
}

std::vector<Doctor> leadBookingDoctorList(const CrmContext& context) {
    return ClinicSetupRepository(context.healthContext()).listDoctorsWithSchedules();
}

std::vector<std::string> leadBookingFreeTimes(const CrmContext& context, const Doctor& doctor, std::string_view day) {
    return AppointmentService(context.healthContext()).freeAppointmentSlots(doctor, day);
}

}  // namespace tesvar
