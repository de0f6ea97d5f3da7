/*
 * Sits between the physiotherapy screens and PhysioStore: small rules turn status and mode codes
 * into what a row, chip, menu or filter shows, and thin functions carry the reads and writes. The
 * rules work on the codes alone and touch no database. The reads and writes build a fresh
 * PhysioStore from the given context on each call, so no state is kept between them, and the
 * checks on a write are left to the store.
 */
#include "health/physio/physio_screen_state.h"

#include "health/visits/visit_service.h"

namespace tesvar {

PhysioSessionOffers physioSessionOffers(std::string_view sessionStatus, std::string_view planStatus, bool maySessions) {
    PhysioSessionOffers offers;
    // Set before the plan check on purpose: a done session keeps its details in a completed or
    // cancelled plan, while record, menu and restore need an active one.
    offers.details = sessionStatus == "done";
    if (planStatus != "active") return offers;
    if (sessionStatus == "scheduled") {
        // The right limits only recording; the menu is offered to a user without it as well.
        offers.record = maySessions;
        offers.menu = true;
    } else if (sessionStatus == "no_show" || sessionStatus == "cancelled") {
        offers.restore = true;
    }
    return offers;
}

// A code other than "scheduled" comes back as a view of the caller's own text, so that text must
// outlive the result.
std::string_view physioSessionChipStatus(std::string_view status) {
    return status == "scheduled" ? std::string_view("confirmed") : status;
}

std::optional<std::string_view> physioPlanChipStatus(std::string_view status) {
    if (status == "active") return std::nullopt;
    // An unknown code also ends up as "cancelled", since only "active" and "completed" are told
    // apart.
    return status == "completed" ? std::string_view("done") : std::string_view("cancelled");
}

bool physioPlanIsActive(std::string_view status) { return status == "active"; }

Rows physioDoneSessions(const Rows& sessions) {
    Rows done;
    for (const Row& s : sessions)
        if (s.text("status") == "done") done.push_back(s);
    return done;
}

bool physioPricedAsPackage(std::string_view mode) { return mode == "package"; }
bool physioPricedPerSession(std::string_view mode) { return mode == "per_session"; }

std::optional<PhysioSessionAct> physioSessionActOf(std::string_view code) {
    static const std::pair<std::string_view, PhysioSessionAct> acts[] = {{"record", PhysioSessionAct::record},
                                                                         {"reschedule", PhysioSessionAct::reschedule},
                                                                         {"no_show", PhysioSessionAct::noShow},
                                                                         {"cancel", PhysioSessionAct::cancel},
                                                                         {"restore", PhysioSessionAct::restore}};
    for (const auto& [c, act] : acts)
        if (c == code) return act;
    return std::nullopt;
}

const std::vector<PhysioSessionMenuItem>& physioSessionMenu() {
    // The second text of each item must be a code physioSessionActOf knows, or choosing the item
    // would ask for nothing.
    static const std::vector<PhysioSessionMenuItem> menu = {{"تأجيل", "reschedule"}, {"لم يحضر", "no_show"}, {"إلغاء مع بديلة", "cancel"}};
    return menu;
}

const std::vector<PhysioPlanFilter>& physioPlanFilters() {
    // The status goes to listPhysioPlans as it is: no status there means no condition, which is
    // how the last filter lists plans of every status.
    static const std::vector<PhysioPlanFilter> filters = {
        {"جارية", std::string("active"), "active", true}, {"مكتملة", std::string("completed"), "completed", false}, {"الكل", std::nullopt, "all", false}};
    return filters;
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
    // A user who is not a doctor leaves the therapist given in the record; if that is empty too,
    // the store keeps the one already on the session.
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
