/*
 * Gathers through one CrmStore what the patient's file draws, and names the icon for each entry
 * kind.
 */
#include "crm/contacts/patient_file_state.h"

#include "crm/care/patient_care.h"
#include "crm/store/crm_store.h"

namespace tesvar {

Patient360Data loadPatient360(const CrmContext& context, std::int64_t patientId) {
    CrmStore store(context);
    Patient360Data d;
    // Read first because it throws for an unknown patient, which ends the load before the other
    // queries run.
    d.facts = store.patient360Facts(patientId);
    d.timeline = store.patientTimeline(patientId);
    d.sources = store.listCrmSourceNames();
    d.refusesMarketing = patientRefusesMarketing(context.db(), patientId);
    return d;
}

// The kinds compared here are the strings CrmStore::patientTimeline writes.
std::string_view patientTimelineIcon(std::string_view kind) {
    if (kind == "visit") return "building-hospital";
    if (kind == "appointment") return "calendar-event";
    if (kind == "bill") return "receipt";
    if (kind == "activity") return "speakerphone";
    if (kind == "feedback") return "trophy";
    if (kind == "complaint") return "alert-triangle";
    if (kind == "loyalty") return "coins";
    if (kind == "lead") return "world-www";
    if (kind == "campaign") return "send";
    return "info-circle";
}

}  // namespace tesvar
