#include "health/physio/physio_screen_state.h"

#include "health/visits/visit_service.h"

namespace tesvar {

PhysioSessionOffers physioSessionOffers(std::string_view sessionStatus, std::string_view planStatus, bool maySessions) {
    PhysioSessionOffers offers;
    offers.details = sessionStatus == "done";
    if (planStatus != "active") return offers;
    if (sessionStatus == "scheduled") {
        offers.record = maySessions;
        offers.menu = true;
    } else if (sessionStatus == "no_show" || sessionStatus == "cancelled") {
        offers.restore = true;
    }
    return offers;
}

std::string_view physioSessionChipStatus(std::string_view status) {
    return status == "scheduled" ? std::string_view("confirmed") : status;
}

std::optional<std::string_view> physioPlanChipStatus(std::string_view status) {
    if (status == "active") return std::nullopt;
    return status == "completed" ? std::string_view("done") : std::string_view("cancelled");
}

PhysioPlanLoad readPhysioPlan(const HealthContext& context, std::int64_t planId) {
    PhysioStore store(context);
    PhysioPlanLoad out;
    out.plan = store.physioPlanById(planId);
    out.sessions = store.physioSessionsOfPlan(planId);
    return out;
}

PhysioDayLoad readPhysioDay(const HealthContext& context, const std::string& day, const std::optional<std::string>& filter) {
    PhysioStore store(context);
    PhysioDayLoad out;
    out.day = store.physioSessionsOfDay(day);
    out.plans = store.listPhysioPlans(filter);
    return out;
}

std::int64_t openPhysioPlan(const HealthContext& context, const PhysioPlanRequest& request) {
    return PhysioStore(context).createPhysioPlan(request);
}

void recordPhysioSessionAs(const HealthContext& context, PhysioSessionRecord record) {
    if (const auto doctor = doctorOfSignedInUser(context)) record.therapistId = *doctor;
    PhysioStore(context).recordPhysioSession(record);
}

void setPhysioSessionStatusOf(const HealthContext& context, std::int64_t sessionId, std::string_view status, bool addReplacement) {
    PhysioStore(context).setPhysioSessionStatus(sessionId, status, addReplacement);
}

void reschedulePhysioSessionTo(const HealthContext& context, std::int64_t sessionId, const std::string& date) {
    PhysioStore(context).reschedulePhysioSession(sessionId, date);
}

std::int64_t addPhysioSessionTo(const HealthContext& context, std::int64_t planId) { return PhysioStore(context).addPhysioSession(planId); }

void cancelPhysioPlanOf(const HealthContext& context, std::int64_t planId) { PhysioStore(context).cancelPhysioPlan(planId); }

}  // namespace tesvar
