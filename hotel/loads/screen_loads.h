#pragma once
// What each hotel screen reads when it opens and after each change it makes, in the order it reads it, with
// the choices it makes by default. A load returns everything it read or throws at the step that failed
// (DbException for a missing database), so a screen keeps what it showed before a load that did not finish.
// Every load that speaks of today reads the business date afresh.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "database/gateway/sql_value.h"
#include "hotel/common/hotel_context.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/records/hotel_records.h"

namespace tesvar {

// ----- the reservations list

struct ReservationListLoad {
    std::string businessDate;
    std::vector<Reservation> arrivalsDue, inHouse, departuresDue;
    // The search's finds when a text was typed, else the upcoming stays.
    std::vector<Reservation> upcomingOrFound;
    Rows openGroups;
};
ReservationListLoad loadReservationList(const HotelContext& context, const std::string& searchText);

// ----- the reservation editor

struct ReservationEditorForm {
    std::optional<Reservation> edited;  // none for a new reservation
    bool walkIn = false;
    std::string arrival, departure;
    std::optional<std::int64_t> roomTypeId, roomId, ratePlanId, partnerId;
    std::int64_t adults = 1, children = 0;
    std::string source;
    std::string notes;
    double rate = 0;
    bool rateByHand = false;

    // What the load and the quote read.
    std::string businessDate;
    std::vector<RoomType> roomTypes;
    Rows ratePlans;
    Rows companies;
    std::optional<HotelGuest> guest;
    std::map<std::int64_t, std::int64_t> freeCounts;
    std::vector<HotelRoom> freeRooms;
    std::vector<double> nightlyRates;
    double averageRate = 0;
};

// The form as it opens: from the reservation being edited, or a new one arriving today for one night on the
// room it was opened from (its type too), one adult, source "direct" or "walk_in".
ReservationEditorForm openReservationEditor(const std::optional<Reservation>& edited,
                                            const std::optional<HotelRoom>& openedOnRoom, bool walkIn,
                                            const std::string& today);
// The load: the business date (a new reservation starts there), active types and plans (the first plan when
// none is chosen), the companies, the edited stay's guest, the first type when none is chosen, then the quote.
void loadReservationEditor(const HotelContext& context, ReservationEditorForm& form);
// The free counts of every type, and for the chosen type its free rooms (the edited stay's own room kept
// first when it still exists), the nightly rates, their average and, unless typed by hand, the first night's
// rate. Never refuses: a stay without nights quotes the room counts, no rate and an average of 0.
void quoteStay(const HotelContext& context, ReservationEditorForm& form);
// The editor's changes that run the quote again.
void changeEditorArrival(const HotelContext& context, ReservationEditorForm& form, const std::string& arrival);
void changeEditorDeparture(const HotelContext& context, ReservationEditorForm& form, const std::string& departure);
void changeEditorRoomType(const HotelContext& context, ReservationEditorForm& form, std::optional<std::int64_t> typeId);
void changeEditorRatePlan(const HotelContext& context, ReservationEditorForm& form, std::optional<std::int64_t> planId);

// ----- the group booking dialog

struct GroupTypeLine {
    RoomType type;
    std::int64_t rooms = 0;
    double price = 0;  // the type's base rate to start with
};
struct GroupBookingLoad {
    std::string arrival, departure;
    std::vector<GroupTypeLine> lines;
    Rows companies;
    std::map<std::int64_t, std::int64_t> freeCounts;
};
GroupBookingLoad loadGroupBooking(const HotelContext& context);
// A new arrival not before the departure moves the departure to the day after; the free counts follow.
void changeGroupDates(const HotelContext& context, GroupBookingLoad& load, const std::string& arrival,
                      const std::string& departure);

// ----- the reservation folio screen

struct ReservationFolioLoad {
    std::string businessDate;
    std::optional<Reservation> reservation;  // none: the stay is gone and the load stopped
    std::optional<HotelGuest> guest;
    std::vector<FolioWindow> windows;
    std::int64_t selectedWindow = 1;
    std::vector<FolioLine> lines;
    std::vector<HotelGuest> companions;
    Rows notes;
    bool ratesIncludeVat = true;  // hotel.rates_include_vat: whether the nightly rate holds its VAT
};
// Whether the rates and prices typed in the hotel hold their VAT (hotel.rates_include_vat: on unless set to
// anything but "1"): the booking dialogs' captions and summary say so.
bool hotelRatesIncludeVat(const HotelContext& context);

// The selected window number stays while a window of that number is listed, else becomes the first listed
// one's (1 when none).
ReservationFolioLoad loadReservationFolio(const HotelContext& context, std::int64_t reservationId,
                                          std::int64_t selectedWindow);

// ----- housekeeping, the night audit, the set-up and the staff screens

struct HousekeepingBoardLoad {
    std::vector<HotelRoom> rooms;
    Rows openTasks;
    Rows lostAndFound;
    std::set<std::int64_t> inHouseRoomIds;
};
HousekeepingBoardLoad loadHousekeepingBoard(const HotelContext& context);

struct NightAuditLoad {
    std::string businessDate;
    AuditPendingSummary pending;
    Rows auditDays;
};
NightAuditLoad loadNightAudit(const HotelContext& context);

struct HotelSetupLoad {
    std::vector<RoomType> roomTypes;
    std::vector<HotelRoom> rooms;
    std::vector<TransactionCode> codes;
    Rows ratePlans;
    Rows seasons;
    std::optional<std::int64_t> selectedPlan;
    Rows planPrices;
};
// The selected plan stays when one is selected, else the first active plan.
HotelSetupLoad reloadHotelSetup(const HotelContext& context, std::optional<std::int64_t> selectedPlan);

// Active staff only unless the «الموقوفون» filter is on.
Rows reloadHotelStaffScreen(const HotelContext& context, const std::optional<std::string>& department,
                            bool stoppedFilter);

}  // namespace tesvar
