#include "crm/leads/web_leads_state.h"

#include "crm/store/crm_store.h"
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
    DataGateway& db = context.db();
    db.transaction([&] {
        LeadListStore(context).updateWebLeadStatus(leadId, value.followUpDate, value.staffNote, value.status);
        // A follow-up date is a follow-up task: it shows in «مهام المتابعة» with the lead (and its patient or
        // customer), once per lead and date however often the follow-up is saved.
        if (!value.followUpDate || value.followUpDate->empty()) return;
        const Rows rows = db.query("SELECT name, patient_id, partner_id FROM leads WHERE id = ?", {leadId});
        if (rows.empty()) return;
        const Row& lead = rows.front();
        NewCrmTask task;
        task.kind = "lead";
        task.title = "متابعة " + lead.text("name");
        task.dueDate = *value.followUpDate;
        task.leadId = leadId;
        task.patientId = lead.optionalInteger("patient_id");
        if (const auto partner = lead.optionalInteger("partner_id")) {
            task.contactType = "customer";
            task.contactId = partner;
        }
        task.assignee = context.userId;
        task.note = value.staffNote;
        task.dedupeKey = "follow_up:" + std::to_string(leadId) + ":" + *value.followUpDate;
        CrmStore(context).addCrmTask(task);
    });
}

std::vector<Doctor> leadBookingDoctorList(const CrmContext& context) {
    return ClinicSetupRepository(context.healthContext()).listDoctorsWithSchedules();
}

std::vector<std::string> leadBookingFreeTimes(const CrmContext& context, const Doctor& doctor, std::string_view day) {
    return AppointmentService(context.healthContext()).freeAppointmentSlots(doctor, day);
}

}  // namespace tesvar
