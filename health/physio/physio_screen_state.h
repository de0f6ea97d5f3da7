#pragma once
// What the physiotherapy screen, the plan view and their dialogs decide and read, without widgets: what a
// session row offers by its status and the plan's, the colour status of the chips, and the reads and writes
// the screens run in the background.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "health/physio/physio_store.h"

namespace tesvar {

// A session row of an active plan: a scheduled one is recorded (by one with physio.sessions) or moved through
// its menu (postpone, no-show, cancel with a replacement); a missed or cancelled one can be scheduled again.
// A done session shows its details whatever the plan.
struct PhysioSessionOffers {
    bool details = false, record = false, menu = false, restore = false;
    bool operator==(const PhysioSessionOffers&) const = default;
};
PhysioSessionOffers physioSessionOffers(std::string_view sessionStatus, std::string_view planStatus, bool maySessions);
// The status whose shared colour a session's chip takes: a scheduled session shows as a confirmed booking.
std::string_view physioSessionChipStatus(std::string_view status);
// A plan's chip: none for an active plan (the physiotherapy colour), "done" for a completed one, "cancelled"
// otherwise.
std::optional<std::string_view> physioPlanChipStatus(std::string_view status);
// An active plan still takes sessions and shows in the physiotherapy colour.
bool physioPlanIsActive(std::string_view status);
// The sessions already done, in their order: the pain curve and the day's count.
Rows physioDoneSessions(const Rows& sessions);

// A plan is priced as one package for all its sessions ("package") or session by session at the service's
// price ("per_session"); any other code is neither.
bool physioPricedAsPackage(std::string_view mode);
bool physioPricedPerSession(std::string_view mode);

// What a session row's buttons and menu ask for, by the code each carries ("record", "reschedule", "no_show",
// "cancel", "restore"); none for another code.
enum class PhysioSessionAct { record, reschedule, noShow, cancel, restore };
std::optional<PhysioSessionAct> physioSessionActOf(std::string_view code);
// The menu of a scheduled session, in its order: postpone, no-show, cancel with a replacement.
struct PhysioSessionMenuItem {
    std::string_view caption, code;
};
const std::vector<PhysioSessionMenuItem>& physioSessionMenu();

// The plans list's filters, in their order: ongoing (chosen when the screen opens), completed, all.
struct PhysioPlanFilter {
    std::string_view caption;
    std::optional<std::string> status;
    std::string_view name;  // the button's object name after "planFilter_"
    bool chosenAtStart = false;
};
const std::vector<PhysioPlanFilter>& physioPlanFilters();

// The reads, worker side.
struct PhysioPlanLoad {
    std::optional<Row> plan;
    Rows sessions;
};
PhysioPlanLoad readPhysioPlan(const HealthContext& context, std::int64_t planId);
struct PhysioDayLoad {
    Rows day, plans;
};
// The sessions of the day and the plans of the filter.
PhysioDayLoad readPhysioDay(const HealthContext& context, const std::string& day, const std::optional<std::string>& filter);

// The writes, worker side.
std::int64_t openPhysioPlan(const HealthContext& context, const PhysioPlanRequest& request);
// A recording user who is one of the clinic's doctors becomes the session's therapist.
void recordPhysioSessionAs(const HealthContext& context, PhysioSessionRecord record);
void setPhysioSessionStatusOf(const HealthContext& context, std::int64_t sessionId, std::string_view status, bool addReplacement = false);
void reschedulePhysioSessionTo(const HealthContext& context, std::int64_t sessionId, const std::string& date);
std::int64_t addPhysioSessionTo(const HealthContext& context, std::int64_t planId);
void cancelPhysioPlanOf(const HealthContext& context, std::int64_t planId);

}  // namespace tesvar
