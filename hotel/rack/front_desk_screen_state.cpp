/*
 * Holds the logic behind the reservations list and the staff screen, apart from drawing them. Each
 * loadWork or action returns a function that owns copies of the context and inputs it needs, so it
 * can run without reading the screen state again. The result of a load comes back through
 * finishLoad with its ticket, and only the latest ticket with an answer replaces what is shown.
 */
#include "hotel/rack/front_desk_screen_state.h"

#include "core/format/counted.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "hotel/housekeeping/desk_screen_state.h"
#include "hotel/housekeeping/staff_codes.h"
#include "hotel/loads/screen_loads.h"
#include "hotel/records/hotel_codes.h"

namespace tesvar {

// ----- reservations list

ReservationListScreenState::ReservationListScreenState(HotelContextSource contextFor) : contextFor_(std::move(contextFor)) {}

bool ReservationListScreenState::canReserve() const { return contextFor_().allowed("hotel.reserve"); }

bool ReservationListScreenState::canCheckIn(ReservationTab tab) const {
    return ReservationListState::offersCheckIn(tab, contextFor_().allowed("hotel.frontdesk"));
}

bool ReservationListScreenState::ratesIncludeVat() const { return hotelRatesIncludeVat(contextFor_()); }

std::function<ReservationListAnswer()> ReservationListScreenState::loadWork() const {
    // The searched text travels with the answer, so the list is applied with the text that
    // produced it even if list_.searchText has changed while the load ran.
    return [context = contextFor_(), text = list_.searchText] { return ReservationListAnswer{loadReservationList(context, text), text}; };
}

bool ReservationListScreenState::finishLoad(LatestLoad::Ticket ticket, std::optional<ReservationListAnswer> answer) {
    if (!loads_.isLatest(ticket) || !answer) return false;  // a later load answers, or this one kept what it had
    list_.apply(std::move(answer->load), std::move(answer->searched));
    return true;
}

// The date is isolated as left-to-right text; otherwise the surrounding Arabic could reorder its
// parts on display.
std::string ReservationListScreenState::dateChipText() const { return "تاريخ العمل " + isolateLeftToRight(list_.load.businessDate); }

std::string ReservationListScreenState::statusLabel(const Reservation& stay) {
    return hotelCodeArabic(HotelCodeTable::reservationStatus, stay.status);
}

std::string ReservationListScreenState::statusColour(const Reservation& stay) {
    return hotelCodeColour(HotelCodeTable::reservationStatus, stay.status);
}

std::function<void()> ReservationListScreenState::checkInWork(std::int64_t reservationId) const {
    // The work does not touch list_, so the rows change only when a later load is finished.
    return [context = contextFor_(), reservationId] { DeskScreenActions::checkInFromList(context, reservationId); };
}

// ----- staff

HotelStaffScreenState::HotelStaffScreenState(HotelContextSource contextFor) : contextFor_(std::move(contextFor)) {}

bool HotelStaffScreenState::canSetUp() const { return contextFor_().allowed("hotel.setup"); }

std::function<Rows()> HotelStaffScreenState::loadWork() const {
    // The filters are copied when the work is made; changing them afterwards needs a new load to
    // take effect.
    return [context = contextFor_(), department = department_, stopped = showStopped_] {
        return reloadHotelStaffScreen(context, department, stopped);
    };
}

bool HotelStaffScreenState::finishLoad(LatestLoad::Ticket ticket, std::optional<Rows> rows) {
    // A stale ticket or a missing answer leaves the current rows in place, and false tells the
    // caller that nothing changed.
    if (!loads_.isLatest(ticket) || !rows) return false;
    rows_ = std::move(*rows);
    return true;
}

HotelStaffCard HotelStaffScreenState::card(const Row& member) {
    HotelStaffCard card;
    card.member = member;
    card.id = member.integer("id");
    card.active = member.integer("is_active") == 1;
    card.name = member.text("name");
    card.department = member.text("department");
    card.departmentLabel = departmentLabel(card.department);
    card.colour = departmentColour(card.department);
    const HotelDepartment* department = findHotelDepartment(card.department);
    // A department code that is not in the table still gets an icon, the general "user" one.
    card.icon = std::string(department ? department->icon : std::string_view("user"));
    const std::string job = member.text("job_title");
    card.titleIsJob = !job.empty();
    // Without a job title the department label stands in as the title, and titleIsJob lets the
    // caller tell the two apart.
    card.title = job.empty() ? card.departmentLabel : job;
    if (const HotelShift* shift = findHotelShift(member.text("shift"))) card.shiftLabel = std::string(shift->label);
    const std::int64_t open = member.integer("open_tasks"), done = member.integer("done_tasks");
    // Zero counts leave their text unset: with 0 open and 4 done, only doneTasks is filled, as
    // "أنجز 4".
    if (open > 0) card.openTasks = countText(open, kOpenTasksNoun);
    if (done > 0) card.doneTasks = "أنجز " + std::to_string(done);
    card.mobile = member.text("mobile");
    // The button names the action it would take, the opposite of the member's present state.
    card.toggleText = card.active ? "إيقاف" : "إعادة للعمل";
    return card;
}

std::function<void()> HotelStaffScreenState::setActiveWork(std::int64_t staffId, bool active) const {
    return [context = contextFor_(), staffId, active] { DeskScreenActions::setStaffActive(context, staffId, active); };
}

}  // namespace tesvar
