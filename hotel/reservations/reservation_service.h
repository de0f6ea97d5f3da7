#pragma once
// Reservations: the free rooms and free counts of a stay, the overbooking allowance, the check and the save of
// a stay with its confirmation number, folio windows and change log, and the reservation lists.
//
// A save checks availability twice: once before it writes, for a clear refusal, and again inside its write
// transaction (BEGIN IMMEDIATE on a file, the checked commit on the data server), so two desks booking the
// last room at the same moment never both get it.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "database/gateway/sql_value.h"
#include "hotel/common/hotel_context.h"
#include "hotel/records/hotel_records.h"

namespace tesvar {

// The reservation lists. Each is a fixed condition, order and limit; what a user typed reaches the query
// only as an argument.
enum class ReservationList {
    arrivalsDue,             // confirmed or tentative, arriving on or before the date; by arrival, room
    inHouse,                 // in house; by room
    departuresDue,           // in house, leaving on or before the date; by room
    departuresDueByArrival,  // the same stays by arrival, room (the night audit's pending check)
    upcoming,                // confirmed or tentative, arriving after the date; by arrival
    search,                  // any status, the text in the guest's name, mobile, id number or the confirmation
    // The night audit's own lists, without the screens' limit: a night is never left uncharged.
    auditArrivalsDue,        // as arrivalsDue
    auditDeparturesDue,      // as departuresDueByArrival
    auditInHouseOfNight,     // in house on the night that begins on the date; by arrival, room
    // The room rack's: main stays in house, and main stays expected on or before the date with a room.
    rackInHouse,
    rackArrivals,
    // The home's hotel panel: every stay in house (sharers too), the stays expected on the date (sharers too)
    // and the main stays due out on or before it; each by arrival, room.
    dashboardInHouse,
    dashboardArrivals,
    dashboardDepartures,
    // A group's stays that are not cancelled, main stays first, each in booking order; the group's id.
    groupStays,
};

// One room type of a new group: how many rooms it blocks and their nightly rate (0 or less: the type's price).
struct GroupBlockRequest {
    std::int64_t typeId = 0;
    std::int64_t rooms = 0;
    double rate = 0;
};

struct GroupRequest {
    std::string name;
    std::int64_t responsibleGuestId = 0;
    std::optional<std::int64_t> partnerId;
    std::string arrival, departure;
    std::optional<std::string> cutoffDate;
    // In the dialog's order: the first type short of rooms is the one named in the refusal.
    std::vector<GroupBlockRequest> blocks;
};

// A new guest card whose identity number already belongs to a known guest. The card offers to open that
// guest instead of overwriting it.
class GuestIdTakenError : public ValidationError {
public:
    GuestIdTakenError(const std::string& message, std::int64_t guestId) : UserError(message), ValidationError(message), guestId(guestId) {}
    std::int64_t guestId;
};

struct SaveReservationOptions {
    // Check-in saves a stay it has already checked without the type's free count.
    bool checkTypeAvailability = true;
    // The right the save tests: the user's own, or none for the system saving on behalf of an action that
    // has tested its own key.
    HotelActor actor = HotelActor::user;
};

class ReservationService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" when the context has no gateway.
    explicit ReservationService(HotelContext context);

    // ----- records
    // With the guest's name (a reservation whose guest row is gone is not found), room number, type, company
    // and group names.
    std::optional<Reservation> loadReservation(std::int64_t id);
    std::optional<HotelGuest> loadGuest(std::int64_t id);

    // ----- availability
    // Active rooms of the type that are not out of order.
    std::int64_t countRoomsOfType(std::int64_t roomTypeId);
    // No active main stay on the room overlaps the range, the room exists and is active, and no out-of-order
    // period touches the range.
    bool isRoomFree(std::int64_t roomId, std::string_view from, std::string_view to,
                    std::optional<std::int64_t> excludedReservationId = std::nullopt);
    // The fewest rooms of the type left on any night of the range, after the active main stays and the
    // unpicked rooms of open group blocks; may be below 0. Four statements whatever the range.
    std::int64_t freeCountOfType(std::string_view from, std::string_view to, std::int64_t roomTypeId,
                                 std::optional<std::int64_t> excludedReservationId = std::nullopt);
    // Every active type, by sort and id.
    std::map<std::int64_t, std::int64_t> freeCountsByType(std::string_view from, std::string_view to);
    std::vector<HotelRoom> freeRoomsOfType(std::string_view from, std::string_view to,
                                           std::optional<std::int64_t> excludedReservationId,
                                           std::int64_t roomTypeId);
    // hotel.overbook_pct as a number; 0 when missing or not a number.
    double overbookPercent() const;
    // The rooms of the type that may be sold beyond the free ones: rooms × percent ÷ 100, rounded down.
    std::int64_t overbookAllowance(std::int64_t roomTypeId);
    // ValidationError "أقل إقامة لهذا السعر {} ليالٍ" when the plan asks for more nights than the stay has.
    void checkMinimumStay(std::optional<std::int64_t> ratePlanId, std::string_view arrival,
                          std::string_view departure);

    // ----- saving
    void validateReservation(const Reservation& reservation);
    // Checks, prices and writes the stay in one transaction and returns its id. The record takes its rate
    // (unless fixed), the assigned room's type, a sharer's room and type, and a new stay's id and
    // confirmation number; a refused save leaves both the record and the file as they were.
    std::int64_t saveReservation(Reservation& reservation, std::optional<std::int64_t> userId,
                                 SaveReservationOptions options = {});
    void logReservationChange(std::int64_t reservationId, std::string_view action,
                              std::optional<std::string> detail, std::optional<std::int64_t> userId);
    // Opens the company's window when the stay has a company and none yet; points a window without payments
    // or invoiced lines at a changed company, and refuses the change otherwise.
    void ensureCompanyWindow(const Reservation& reservation);

    // ----- guests (hotel.reserve or hotel.frontdesk)
    // Checks and writes the guest and returns its id; the record takes its trimmed texts, its id and, when new,
    // its code "G" + id. An identity number another guest holds is refused: for a new card with
    // GuestIdTakenError naming that guest's code, so nobody's identity record is overwritten by a typo. A new
    // guest's row and its code are one transaction.
    std::int64_t saveGuest(HotelGuest& guest);
    // The trimmed text anywhere in the name, mobile, identity number or English name; newest first, 30 at most.
    std::vector<HotelGuest> searchGuests(std::string_view text);

    // ----- groups (hotel.reserve; a rate other than the type's price also hotel.rates)
    // The group, its code "GRP" + id, one block per type with rooms and one confirmed reservation per blocked
    // room, all in one transaction: any refusal leaves no group, block or reservation.
    std::int64_t createGroup(const GroupRequest& request, std::optional<std::int64_t> userId);

    // ----- cancel and reinstate (hotel.reserve)
    // Cancels a tentative or confirmed stay and its sharers that are not in house. Returns the stay's folio
    // balance (payments show negative) so the desk can warn about a deposit, which stays untouched.
    double cancelReservation(std::int64_t reservationId, const std::string& reason, std::optional<std::int64_t> userId);
    // A cancelled or no-show stay back to confirmed, while its departure is still ahead and its type has a
    // free room; its room is dropped when another stay took it.
    void reinstateReservation(std::int64_t reservationId, std::optional<std::int64_t> userId);

    // ----- lists
    // The arguments the kind takes: the business date (all but search) or the search pattern four times;
    // std::invalid_argument for another count.
    std::vector<Reservation> listReservations(ReservationList kind, const Args& args);
    // A search: the trimmed text anywhere in the guest's name, the confirmation number, the guest's mobile or
    // id number; newest arrival first, 300 at most. An empty text finds nothing.
    std::vector<Reservation> searchReservations(std::string_view text);
    // Open groups with partner_name, res_count (not cancelled) and block_rooms (null without blocks); newest
    // arrival first.
    Rows listOpenGroups();
    // The companies a stay can be charged to (id, name): active customers, not the guests' own account; by
    // name, 500 at most.
    Rows listStayCompanies();
    // The guests linked to the stay, in the order they were added.
    std::vector<HotelGuest> listReservationGuests(std::int64_t reservationId);
    // Notes of the stay and of its main guest: open first, then newest first.
    Rows listReservationNotes(std::int64_t reservationId);

    // ----- the folio page's notes, companions and record
    void markNoteDone(std::int64_t noteId);
    // Links the guest to the stay once (hotel.frontdesk); a guest already linked is left as it is.
    void addCompanion(std::int64_t reservationId, std::int64_t guestId);
    // The stay's change-log rows with the user's full name (user_name), newest first.
    Rows listReservationChanges(std::int64_t reservationId);
    // An alert, trace or message for the stay; the body trimmed ("اكتب نصّ الملاحظة" when empty), a blank
    // department none. Returns the note's id.
    std::int64_t addReservationNote(std::int64_t reservationId, const std::string& kind,
                                    const std::optional<std::string>& department, const std::string& body,
                                    const std::string& showOn, std::optional<std::int64_t> userId);

    const HotelContext& context() const { return context_; }

private:
    struct SavePlan;
    SavePlan prepareSave(Reservation& reservation, const SaveReservationOptions& options);
    void recheckInside(const Reservation& reservation, const SavePlan& plan);
    void writeNew(Reservation& reservation, const SavePlan& plan, std::optional<std::int64_t> userId);
    void writeChange(Reservation& reservation, const SavePlan& plan, std::optional<std::int64_t> userId);
    std::optional<Reservation> loadStored(std::int64_t id);

    HotelContext context_;
    DataGateway& db_;
};

// "الحجز {} — لا يُعدَّل" with the status's label.
std::string reservationLockedMessage(std::string_view status);

// The columns of a guest as the card writes them (created_at aside), texts trimmed and blanks as NULL.
std::vector<std::pair<std::string, Value>> guestColumns(const HotelGuest& guest);

inline constexpr const char* kGuestNameRequired = "اسم النزيل مطلوب";
inline constexpr const char* kGroupNameRequired = "اسم المجموعة مطلوب";
inline constexpr const char* kGroupNoRooms = "حدّد عدد الغرف لنوعٍ واحدٍ على الأقل";
inline constexpr const char* kRateRequired = "أدخل سعر الليلة";
inline constexpr const char* kReservationNotFound = "الحجز غير موجود";
inline constexpr const char* kCancelInHouse = "النزيل مقيم — سجّل مغادرته لا إلغاءه";
inline constexpr const char* kCancelNoReason = "اكتب سبب الإلغاء";
inline constexpr const char* kReinstateStanding = "الحجز قائم";
inline constexpr const char* kReinstateNoRoom = "لا إتاحة في الفترة لإعادة الحجز";
inline constexpr const char* kReinstateDeparturePassed = "المغادرة مضت — عدّل التواريخ قبل إعادة الحجز";
// "الحجز {} أصلاً" with the status's label.
std::string cancelRefusedStatusMessage(std::string_view status);

inline constexpr const char* kNoteBodyRefusal = "اكتب نصّ الملاحظة";
inline constexpr const char* kNoRoomsOfType = "لا غرف متاحة من هذا النوع في الفترة";
inline constexpr const char* kCompanyWindowInUse = "على نافذة الشركة دفعاتٌ أو فواتير — لا تُغيَّر الشركة";

}  // namespace tesvar
