/*
 * Turns a booked stay into one in house and supplies the reporting this needs. A maker kept behind
 * a mutex builds the reporting for a service constructed without its own. checkIn first reads the
 * stay, its room and its guest and refuses by throwing before any write; it then repeats the
 * status and occupancy tests inside the transaction, because another desk may have acted since.
 * The stay's open alerts are read last and handed back to the caller.
 */
#include "hotel/checkin/check_in_service.h"

#include <mutex>
#include <stdexcept>

#include "core/errors/errors.h"
#include "core/format/text_helpers.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/records/business_date.h"
#include "hotel/records/hotel_codes.h"
#include "hotel/records/hotel_records.h"
#include "hotel/reservations/reservation_service.h"

namespace tesvar {

namespace {

// Built on first use, which the language makes thread-safe, so a caller running during static
// initialisation of another source still finds a constructed mutex.
std::mutex& checkInReportingMutex() {
    static std::mutex mutex;
    return mutex;
}

// Starts as an empty function. Read or replace it only while holding checkInReportingMutex.
HotelGuestReportingMaker& checkInReportingMaker() {
    static HotelGuestReportingMaker maker;
    return maker;
}

std::string checkInRoomMessage(const std::string& roomNo, const char* tail) { return "الغرفة " + roomNo + tail; }

}  // namespace

void setHotelGuestReporting(HotelGuestReportingMaker maker) {
    std::lock_guard lock(checkInReportingMutex());
    checkInReportingMaker() = std::move(maker);
}

std::shared_ptr<HotelGuestReporting> hotelGuestReportingFor(const HotelContext& context) {
    // The maker is copied under the lock and called after the lock is released. A slow maker then
    // holds up nobody, one that itself calls setHotelGuestReporting does not deadlock, and a
    // replacement meanwhile leaves this copy usable. An empty maker gives null.
    HotelGuestReportingMaker maker;
    {
        std::lock_guard lock(checkInReportingMutex());
        maker = checkInReportingMaker();
    }
    return maker ? maker(context) : nullptr;
}

std::string checkInRefusedStatusMessage(std::string_view status) {
    return "الحجز " + hotelCodeArabic(HotelCodeTable::reservationStatus, status) + " — لا يُسكَّن";
}

// A note matches either by the stay or by the stay's guest. When the stay has no guest the
// subquery yields NULL, which equals nothing, so only notes tied to the stay itself come back.
std::vector<std::string> hotelRoomAlerts(DataGateway& db, std::int64_t reservationId, std::string_view event) {
    const Rows rows = db.query(
        "SELECT n.body FROM htl_notes n WHERE n.kind = 'alert' AND n.done = 0 AND (n.show_on = ? OR n.show_on = '') "
        "AND (n.res_id = ? OR n.guest_id = (SELECT r.guest_id FROM htl_reservations r WHERE r.id = ?))",
        {std::string(event), reservationId, reservationId});
    std::vector<std::string> alerts;
    for (const Row& row : rows) alerts.push_back(row.text("body"));
    return alerts;
}

CheckInService::CheckInService(HotelContext context, std::shared_ptr<HotelGuestReporting> reporting)
    : context_(std::move(context)), reporting_(std::move(reporting)) {
    // The gateway is tested first, so a lost connection is reported as such before the reporting
    // is looked for. From here on use context_, since the parameter has been moved from.
    requireHotelGateway(context_);
    if (!reporting_) reporting_ = hotelGuestReportingFor(context_);
    if (!reporting_) throw std::logic_error("check-in without the guest register's queue");
}

std::vector<std::string> CheckInService::checkIn(std::int64_t reservationId) {
    context_.requireRight("hotel.frontdesk");
    DataGateway& db = requireHotelGateway(context_);
    FrontDeskService desk(context_);
    ReservationService& reservations = desk.reservations();

    const std::string businessDate = hotelBusinessDate(context_);
    std::optional<Reservation> found = reservations.loadReservation(reservationId);
    if (!found) throw ValidationError(kReservationNotFound);
    Reservation stay = *found;
    if (stay.status == "in_house") throw ValidationError(kCheckInAlreadyInHouse);
    if (stay.status != "confirmed" && stay.status != "tentative")
        throw ValidationError(checkInRefusedStatusMessage(stay.status));
    // An early arrival is checked in from today's business date; a late one keeps its booked arrival.
    if (stay.arrival.substr(0, 10) > businessDate) stay.arrival = businessDate;
    // ISO dates sort as text, so the first ten characters compare as dates. With the business date
    // on the 10th, a departure on the 10th is refused and one on the 11th passes.
    if (stay.departure.substr(0, 10) <= businessDate) throw ValidationError(kCheckInDeparturePassed);
    if (!stay.room_id) throw ValidationError(kCheckInNoRoom);

    const Rows roomRows = db.query("SELECT * FROM htl_rooms WHERE id = ?", {*stay.room_id});
    if (roomRows.empty()) throw ValidationError(kCheckInRoomNotFound);
    const HotelRoom room = roomFromRow(roomRows.front());
    // Out of order refuses whatever its period says: the room's state is what the desk sees.
    if (room.oos == "ooo") throw ValidationError(checkInRoomMessage(room.room_no, " خارج الخدمة"));
    // A sharer joins a room that is already occupied, so the cleanliness and occupancy tests apply
    // to the main stay only.
    if (isMainStay(stay)) {
        if (desk.requireCleanRoom() && !isCleanRoom(room))
            throw ValidationError(checkInRoomMessage(room.room_no, " غير نظيفة — غيّر حالتها أو اختر غيرها"));
        const std::int64_t occupied = queryInt(
            db,
            "SELECT COUNT(*) FROM htl_reservations WHERE room_id = ? AND status = 'in_house' AND id <> ? "
            "AND share_of IS NULL",
            {*stay.room_id, reservationId});
        if (occupied > 0) throw ValidationError(checkInRoomMessage(room.room_no, " مشغولة"));
    }
    const std::optional<HotelGuest> guest = reservations.loadGuest(stay.guest_id);
    if (desk.requireGuestId()) {
        // A stay without a guest, a guest without a number and a number made of blanks all end as
        // an empty string and are refused alike.
        const std::string idNo = guest && guest->id_no ? trimmedOrNull(*guest->id_no).value_or("") : "";
        if (idNo.empty())
            throw ValidationError("أدخل رقم هوية النزيل " + (guest ? guest->name : std::string()) +
                                  " — مطلوبٌ لشموس");
    }

    const Reservation checked = stay;
    db.transaction([&] {
        // The body runs again after a conflict on the data server: it starts from the checked record each time.
        stay = checked;
        // A stay is checked in once, into a room nobody else holds: read as the save's condition, so another
        // desk's check-in meanwhile refuses this one whole.
        const Rows now = queryCondition(db, "SELECT status FROM htl_reservations WHERE id = ?", {reservationId},
                                        {"htl_reservations", Value(reservationId), "الحجز " + stay.conf_no + " سُجّل دخوله مرتين"});
        if (now.empty()) throw ValidationError(kReservationNotFound);
        if (now.front().text("status") == "in_house") throw ValidationError(kCheckInAlreadyInHouse);
        if (isMainStay(stay) &&
            !queryCondition(db,
                            "SELECT id FROM htl_reservations WHERE room_id = ? AND status = 'in_house' AND id <> ? AND share_of IS NULL",
                            {*stay.room_id, reservationId}, {"htl_rooms", Value(*stay.room_id), "الغرفة " + room.room_no + " بيعت مرتين"})
                 .empty())
            throw ValidationError(checkInRoomMessage(room.room_no, " مشغولة"));
        // Runs as the system because hotel.frontdesk was already tested at the top of checkIn; the
        // user's id is still passed on.
        reservations.saveReservation(stay, context_.userId,
                                     SaveReservationOptions{.checkTypeAvailability = false, .actor = HotelActor::system});
        // The saved record still carries its tentative or confirmed status, so the in-house mark
        // is a separate statement and must follow the save.
        db.execute("UPDATE htl_reservations SET status = 'in_house', checked_in_at = ? WHERE id = ?",
                   {context_.clock.nowSeconds(), reservationId});
        reservations.logReservationChange(reservationId, "checkin", "غرفة " + room.room_no, context_.userId);
        reporting_->queueShomoosGuests(db, "checkin", reservationId);
    }, [] {});
    return hotelRoomAlerts(db, reservationId, "checkin");
}

}  // namespace tesvar
