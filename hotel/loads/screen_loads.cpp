/*
 * Reads, through the hotel services, what each screen shows and settles the defaults where nothing
 * is chosen. The list, folio, housekeeping, audit and set-up loads each fill a new struct and
 * return it. The reservation editor works on one form in three stages: openReservationEditor fills
 * it without a context, loadReservationEditor adds the lists and missing choices, and quoteStay
 * rewrites availability and rates in place. Each changeEditor function sets its field and ends in
 * quoteStay, so the figures follow the choices. Nothing is remembered here between calls; the
 * caller holds the form or load.
 */
#include "hotel/loads/screen_loads.h"

#include <algorithm>

#include "core/dates/dates.h"
#include "core/format/money.h"
#include "core/format/text_helpers.h"
#include "hotel/records/business_date.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/setup/hotel_setup_service.h"

namespace tesvar {

// ----- the reservations list

ReservationListLoad loadReservationList(const HotelContext& context, const std::string& searchText) {
    ReservationListLoad load;
    load.businessDate = hotelBusinessDate(context);
    FrontDeskService desk(context);
    load.arrivalsDue = desk.listArrivalsDue();
    load.inHouse = desk.listInHouse();
    load.departuresDue = desk.listDeparturesDue();
    // A search made only of spaces trims to nothing and counts as no search, so the upcoming stays
    // are listed instead.
    const std::string text = trimmedOrNull(searchText).value_or("");
    load.upcomingOrFound = text.empty() ? desk.listUpcoming() : desk.reservations().searchReservations(text);
    load.openGroups = desk.reservations().listOpenGroups();
    return load;
}

// ----- the reservation editor

ReservationEditorForm openReservationEditor(const std::optional<Reservation>& edited,
                                            const std::optional<HotelRoom>& openedOnRoom, bool walkIn,
                                            const std::string& today) {
    ReservationEditorForm form;
    form.edited = edited;
    form.walkIn = walkIn;
    if (edited) {
        form.arrival = edited->arrival;
        form.departure = edited->departure;
        form.roomTypeId = edited->type_id;
        form.roomId = edited->room_id;
        form.ratePlanId = edited->rate_plan_id;
        form.partnerId = edited->partner_id;
        form.adults = edited->adults;
        form.children = edited->children;
        form.source = edited->source.value_or("");
        form.notes = edited->notes.value_or("");
        // A fixed rate is marked as typed by hand, which stops quoteStay from replacing it.
        // Without the mark, form.rate stays 0 here and the quote fills in the first night's rate.
        if (edited->rate_fixed) {
            form.rate = roundToHalalas(edited->rate);
            form.rateByHand = true;
        }
        // An edited stay leaves before the defaults below, so neither openedOnRoom nor today can
        // overwrite its room or dates, and its source stays as recorded even when walkIn is set.
        return form;
    }
    form.arrival = today;
    form.departure = addDaysIso(today, 1);
    if (openedOnRoom) {
        form.roomTypeId = openedOnRoom->type_id;
        form.roomId = openedOnRoom->id;
    }
    form.source = walkIn ? "walk_in" : "direct";
    return form;
}

void loadReservationEditor(const HotelContext& context, ReservationEditorForm& form) {
    form.businessDate = hotelBusinessDate(context);
    if (!form.edited) {
        // A new stay starts on the business date and keeps the nights it was opened with (one by default),
        // whatever the calendar says.
        const std::int64_t nights = std::max<std::int64_t>(1, stayNights(form.arrival, form.departure));
        // The nights have to be counted before this line replaces the arrival. A form opened from
        // the 5th to the 8th, with the business date on the 4th, holds 3 nights and becomes the
        // 4th to the 7th.
        form.arrival = form.businessDate;
        form.departure = addDaysIso(form.arrival, nights);
    }
    HotelSetupService setup(context);
    form.roomTypes = setup.listRoomTypes(true);
    form.ratePlans = setup.listActiveRatePlans();
    // A plan already on the form is kept without being looked up in the active plans, so an edited
    // stay holds on to its own. With no active plan the choice stays empty and the quote runs
    // without one.
    if (!form.ratePlanId && !form.ratePlans.empty()) form.ratePlanId = form.ratePlans.front()["id"].intValue();
    ReservationService reservations(context);
    form.companies = reservations.listStayCompanies();
    if (form.edited) form.guest = reservations.loadGuest(form.edited->guest_id);
    if (!form.roomTypeId && !form.roomTypes.empty()) form.roomTypeId = form.roomTypes.front().id;
    // The quote comes last because it reads the dates, the plan and the room type settled above;
    // run earlier, it would find no type on a blank new form and return with only the free counts.
    quoteStay(context, form);
}

void quoteStay(const HotelContext& context, ReservationEditorForm& form) {
    ReservationService reservations(context);
    form.freeCounts = reservations.freeCountsByType(form.arrival, form.departure);
    // Results of the previous quote are emptied before the early return, so a form without a type
    // shows no rooms or nightly rates left over from the type it had. form.rate is not touched on
    // that path.
    form.freeRooms.clear();
    form.nightlyRates.clear();
    form.averageRate = 0;
    if (!form.roomTypeId) return;
    // The edited stay's id goes to the free-room query as the one to exclude; a new reservation
    // has none to pass.
    const std::optional<std::int64_t> excluded = form.edited ? form.edited->id : std::nullopt;
    form.freeRooms = reservations.freeRoomsOfType(form.arrival, form.departure, excluded, *form.roomTypeId);
    // The chosen room is tested against the fresh list because the dates may have changed since it
    // was picked. A room that is neither listed nor the edited stay's own is reset, leaving the
    // stay without a room.
    if (form.roomId) {
        const bool listed = std::any_of(form.freeRooms.begin(), form.freeRooms.end(),
                                        [&](const HotelRoom& r) { return r.id == form.roomId; });
        if (!listed) {
            // The room the stay already holds stays offered, first; any other room taken meanwhile is dropped.
            std::optional<HotelRoom> held;
            if (form.edited && form.edited->room_id == form.roomId) held = HotelSetupService(context).loadRoom(*form.roomId);
            if (held)
                form.freeRooms.insert(form.freeRooms.begin(), *held);
            else
                form.roomId.reset();
        }
    }
    form.nightlyRates =
        HotelSetupService(context).nightlyRates(form.arrival, form.departure, form.ratePlanId, *form.roomTypeId);
    if (!form.nightlyRates.empty()) {
        // The average is worked out in whole halalas so that fractions of a double do not build up
        // over a long stay. Nights at 300, 300 and 450 give 30000 + 30000 + 45000 = 105000,
        // divided by 3 is 35000, or 350.00.
        Halalas sum = 0;
        for (double rate : form.nightlyRates) sum += toHalalas(rate);
        form.averageRate = fromHalalas(mulDivHalalas(sum, std::int64_t{1}, static_cast<std::int64_t>(form.nightlyRates.size())));
    }
    if (!form.rateByHand) form.rate = form.nightlyRates.empty() ? 0.0 : form.nightlyRates.front();
}

void changeEditorArrival(const HotelContext& context, ReservationEditorForm& form, const std::string& arrival) {
    form.arrival = arrival;
    // ISO dates sort as text in calendar order, so a string comparison is enough. Moving the
    // arrival to the 10th when the departure is the 10th or earlier puts the departure on the
    // 11th; a later departure stays and the number of nights changes.
    if (!(arrival < form.departure)) form.departure = addDaysIso(arrival, 1);
    quoteStay(context, form);
}

void changeEditorDeparture(const HotelContext& context, ReservationEditorForm& form, const std::string& departure) {
    form.departure = departure;
    quoteStay(context, form);
}

void changeEditorRoomType(const HotelContext& context, ReservationEditorForm& form, std::optional<std::int64_t> typeId) {
    form.roomTypeId = typeId;
    // A room belongs to one type, so the choice cannot outlive a change of type. The hand-typed
    // rate goes too, and the quote puts the new type's first night in its place; date changes keep
    // both marks.
    form.roomId.reset();
    form.rateByHand = false;
    quoteStay(context, form);
}

void changeEditorRatePlan(const HotelContext& context, ReservationEditorForm& form, std::optional<std::int64_t> planId) {
    form.ratePlanId = planId;
    form.rateByHand = false;
    quoteStay(context, form);
}

// ----- the group booking dialog

GroupBookingLoad loadGroupBooking(const HotelContext& context) {
    GroupBookingLoad load;
    load.arrival = hotelBusinessDate(context);
    load.departure = addDaysIso(load.arrival, 1);
    for (RoomType& type : HotelSetupService(context).listRoomTypes(true)) {
        // The base rate is copied out first because the braces below are evaluated left to right,
        // so the type has been moved from by the time the price is read.
        const double price = type.base_rate;
        load.lines.push_back({std::move(type), 0, price});
    }
    ReservationService reservations(context);
    load.companies = reservations.listStayCompanies();
    load.freeCounts = reservations.freeCountsByType(load.arrival, load.departure);
    return load;
}

void changeGroupDates(const HotelContext& context, GroupBookingLoad& load, const std::string& arrival,
                      const std::string& departure) {
    load.arrival = arrival;
    load.departure = arrival < departure ? departure : addDaysIso(arrival, 1);
    // Only the counts are read again; the room numbers and prices already entered in the lines
    // stay as they are.
    load.freeCounts = ReservationService(context).freeCountsByType(load.arrival, load.departure);
}

// ----- the reservation folio screen

bool hotelRatesIncludeVat(const HotelContext& context) { return context.settingOr("hotel.rates_include_vat", "1") == "1"; }

ReservationFolioLoad loadReservationFolio(const HotelContext& context, std::int64_t reservationId,
                                          std::int64_t selectedWindow) {
    ReservationFolioLoad load;
    load.businessDate = hotelBusinessDate(context);
    load.ratesIncludeVat = FolioService(context).ratesIncludeVat();
    ReservationService reservations(context);
    load.reservation = reservations.loadReservation(reservationId);
    if (!load.reservation) return load;
    load.guest = reservations.loadGuest(load.reservation->guest_id);
    FolioService folios(context);
    load.windows = folios.listFolioWindows(reservationId);
    // Windows are matched by their number, win, while their lines are fetched by the record's id.
    // If window 3 is asked for and only 1 and 2 are listed, in that order, window 1 is selected
    // and its lines are read.
    const auto selected = std::find_if(load.windows.begin(), load.windows.end(),
                                       [&](const FolioWindow& w) { return w.win == selectedWindow; });
    if (selected != load.windows.end()) {
        load.selectedWindow = selectedWindow;
        load.lines = folios.listFolioLines(selected->id);
    } else if (!load.windows.empty()) {
        load.selectedWindow = load.windows.front().win;
        load.lines = folios.listFolioLines(load.windows.front().id);
    } else {
        load.selectedWindow = 1;
    }
    load.companions = reservations.listReservationGuests(reservationId);
    load.notes = reservations.listReservationNotes(reservationId);
    return load;
}

// ----- housekeeping, the night audit, the set-up and the staff screens

HousekeepingBoardLoad loadHousekeepingBoard(const HotelContext& context) {
    // Each step builds its own service, so each finds out afresh whether a database is open.
    HousekeepingBoardLoad load;
    load.rooms = HotelSetupService(context).listHotelRooms(true);
    load.openTasks = HousekeepingService(context).listOpenHousekeepingTasks();
    load.lostAndFound = HousekeepingService(context).listLostAndFound();
    load.inHouseRoomIds = HousekeepingService(context).inHouseRoomIds();
    return load;
}

NightAuditLoad loadNightAudit(const HotelContext& context) {
    NightAuditLoad load;
    load.businessDate = hotelBusinessDate(context);
    NightAuditService audit(context);
    load.pending = audit.auditPendingSummary();
    load.auditDays = audit.listAuditDays();
    return load;
}

HotelSetupLoad reloadHotelSetup(const HotelContext& context, std::optional<std::int64_t> selectedPlan) {
    HotelSetupLoad load;
    HotelSetupService setup(context);
    load.roomTypes = setup.listRoomTypes(false);
    load.rooms = setup.listHotelRooms(false);
    load.codes = setup.listTrxCodes(false);
    load.ratePlans = setup.listActiveRatePlans();
    load.seasons = setup.listSeasons();
    load.selectedPlan = selectedPlan;
    // A plan passed in is kept without checking it against the active ones. Prices are read only
    // once a plan is settled, so with none selected and none active planPrices stays empty.
    if (!load.selectedPlan && !load.ratePlans.empty()) load.selectedPlan = load.ratePlans.front()["id"].intValue();
    if (load.selectedPlan) load.planPrices = setup.listPlanPrices(*load.selectedPlan);
    return load;
}

Rows reloadHotelStaffScreen(const HotelContext& context, const std::optional<std::string>& department,
                            bool stoppedFilter) {
    // The service's flag asks for active staff only, hence the negation of the filter.
    return HotelStaffService(context).listHotelStaff(!stoppedFilter, department);
}

}  // namespace tesvar
