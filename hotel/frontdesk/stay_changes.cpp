// The changes of a stay: cancel and reinstate before arrival, and after check-in the undo, the departure
// change, the room move and the check-out with the nights still missing.
#include <cmath>
#include <stdexcept>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "hotel/availability/stay_dates.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/folio/folio_service.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/records/business_date.h"
#include "hotel/records/hotel_codes.h"
#include "hotel/records/hotel_records.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/setup/hotel_setup_service.h"

namespace tesvar {

namespace {

constexpr const char* kStayReserveRight = "hotel.reserve";
constexpr const char* kStayFrontDeskRight = "hotel.frontdesk";

std::string stayRoomMessage(const std::string& roomNo, const char* tail) { return "الغرفة " + roomNo + tail; }

std::optional<HotelRoom> stayLoadRoom(DataGateway& db, std::int64_t roomId) {
    const Rows rows = db.query("SELECT * FROM htl_rooms WHERE id = ?", {roomId});
    if (rows.empty()) return std::nullopt;
    return roomFromRow(rows.front());
}

}  // namespace

std::string cancelRefusedStatusMessage(std::string_view status) {
    return "الحجز " + hotelCodeArabic(HotelCodeTable::reservationStatus, status) + " أصلاً";
}

// ----- cancel and reinstate

double ReservationService::cancelReservation(std::int64_t reservationId, const std::string& reason,
                                             std::optional<std::int64_t> userId) {
    context_.requireRight(kStayReserveRight);
    const std::optional<Reservation> stay = loadReservation(reservationId);
    if (!stay) throw ValidationError(kReservationNotFound);
    if (stay->status == "in_house") throw ValidationError(kCancelInHouse);
    if (stay->status != "tentative" && stay->status != "confirmed")
        throw ValidationError(cancelRefusedStatusMessage(stay->status));
    const std::string trimmed = trimmedOrNull(reason).value_or(std::string());
    if (trimmed.empty()) throw ValidationError(kCancelNoReason);

    db_.transaction([&] {
        db_.execute("UPDATE htl_reservations SET status = 'cancelled', cancel_reason = ? WHERE id = ?",
                    {trimmed, reservationId});
        // A sharer left standing on a cancelled stay's room is counted nowhere, so the room could be sold over
        // it: the sharers not yet in house go with their main stay.
        const Rows sharers = db_.query(
            "SELECT id FROM htl_reservations WHERE share_of = ? AND status IN ('tentative', 'confirmed') ORDER BY id",
            {reservationId});
        for (const Row& sharer : sharers) {
            const std::int64_t id = sharer.integer("id");
            db_.execute("UPDATE htl_reservations SET status = 'cancelled', cancel_reason = ? WHERE id = ?", {trimmed, id});
            logReservationChange(id, "cancel", trimmed, userId);
        }
        logReservationChange(reservationId, "cancel", trimmed, userId);
    });
    // Deposits stay where they are; the desk is told what the stay still holds.
    return FolioService(context_).stayFolioBalance(reservationId);
}

void ReservationService::reinstateReservation(std::int64_t reservationId, std::optional<std::int64_t> userId) {
    context_.requireRight(kStayReserveRight);
    const std::optional<Reservation> stay = loadReservation(reservationId);
    if (!stay) throw ValidationError(kReservationNotFound);
    if (stay->status != "cancelled" && stay->status != "no_show") throw ValidationError(kReinstateStanding);
    // A stay whose dates are behind the business date would be a missed arrival again at the next audit.
    if (stay->departure.substr(0, 10) <= hotelBusinessDate(context_)) throw ValidationError(kReinstateDeparturePassed);
    if (freeCountOfType(stay->arrival, stay->departure, stay->type_id, reservationId) <= 0)
        throw ValidationError(kReinstateNoRoom);
    const bool dropRoom = stay->room_id && !isRoomFree(*stay->room_id, stay->arrival, stay->departure, reservationId);

    db_.transaction([&] {
        if (dropRoom) db_.execute("UPDATE htl_reservations SET room_id = NULL WHERE id = ?", {reservationId});
        db_.execute("UPDATE htl_reservations SET status = 'confirmed', cancel_reason = NULL WHERE id = ?",
                    {reservationId});
        logReservationChange(reservationId, "reinstate", std::nullopt, userId);
    });
}

// ----- after check-in

FrontDeskService::FrontDeskService(HotelContext context, std::shared_ptr<HotelGuestReporting> reporting,
                                   EInvoiceQueue* einvoiceQueue)
    : context_(context), reservations_(std::move(context)), reporting_(std::move(reporting)),
      einvoiceQueue_(einvoiceQueue) {}

HotelGuestReporting& FrontDeskService::reporting() {
    if (!reporting_) reporting_ = hotelGuestReportingFor(context_);
    if (!reporting_) throw std::logic_error("stay change without the guest register's queue");
    return *reporting_;
}

void FrontDeskService::undoCheckIn(std::int64_t reservationId) {
    context_.requireRight(kStayFrontDeskRight);
    DataGateway& db = requireHotelGateway(context_);
    const std::optional<Reservation> stay = reservations_.loadReservation(reservationId);
    if (!stay || stay->status != "in_house") throw ValidationError(kUndoNotInHouse);
    // Charges held on this stay count, those it routed to another stay do not.
    if (queryInt(db,
                 "SELECT COUNT(*) FROM htl_folio_lines WHERE res_id = ? AND kind = 'charge' AND voided = 0 "
                 "AND void_of IS NULL",
                 {reservationId}) > 0)
        throw ValidationError(kUndoHasCharges);
    HotelGuestReporting& guests = reporting();
    db.transaction([&] {
        db.execute("UPDATE htl_reservations SET status = 'confirmed', checked_in_at = NULL WHERE id = ?", {reservationId});
        reservations_.logReservationChange(reservationId, "undo_checkin", std::nullopt, context_.userId);
        guests.queueShomoosGuests(db, "checkout", reservationId);
    });
}

void FrontDeskService::changeDeparture(std::int64_t reservationId, const std::string& newDeparture) {
    context_.requireRight(kStayFrontDeskRight);
    DataGateway& db = requireHotelGateway(context_);
    const std::optional<Reservation> found = reservations_.loadReservation(reservationId);
    if (!found || !isActiveStatus(found->status)) throw ValidationError(kDepartureNotActive);
    const Reservation stay = *found;
    const std::string businessDate = hotelBusinessDate(context_);
    const std::string departure = newDeparture.substr(0, 10);
    const std::string current = stay.departure.substr(0, 10);
    const bool inHouse = stay.status == "in_house";
    if (inHouse && departure < businessDate) throw ValidationError(kDepartureBeforeBusinessDate);
    if (departure <= stay.arrival.substr(0, 10)) throw ValidationError(kDepartureNotAfterArrival);
    if (departure > current && stay.room_id && !reservations_.isRoomFree(*stay.room_id, current, departure, reservationId))
        throw ValidationError("الغرفة محجوزة بعد " + current + " — انقل النزيل أو اختر تاريخاً أقرب");

    HotelGuestReporting* guests = inHouse ? &reporting() : nullptr;
    db.transaction([&] {
        // The body runs again after a conflict on the data server: it starts from the record read each time.
        Reservation changed = stay;
        changed.departure = departure;
        reservations_.saveReservation(changed, context_.userId,
                                      SaveReservationOptions{.checkTypeAvailability = !stay.room_id,
                                                             .actor = HotelActor::system});
        db.execute("UPDATE htl_reservations SET departure = ? WHERE share_of = ?", {departure, reservationId});
        if (guests) guests->queueShomoosGuests(db, "extend", reservationId);
        reservations_.logReservationChange(reservationId, "extend", current + " ⇐ " + departure, context_.userId);
    });
}

void FrontDeskService::moveRoom(std::int64_t reservationId, std::int64_t roomId, std::optional<std::string> reason) {
    context_.requireRight(kStayFrontDeskRight);
    DataGateway& db = requireHotelGateway(context_);
    const std::optional<Reservation> stay = reservations_.loadReservation(reservationId);
    if (!stay || stay->status != "in_house") throw ValidationError(kMoveNotInHouse);
    if (stay->room_id == roomId) throw ValidationError(kMoveSameRoom);
    const std::string businessDate = hotelBusinessDate(context_);
    const std::optional<HotelRoom> target = stayLoadRoom(db, roomId);
    if (!target) throw ValidationError(kMoveRoomNotFound);
    if (!reservations_.isRoomFree(roomId, businessDate, stay->departure, reservationId))
        throw ValidationError(stayRoomMessage(target->room_no, " غير خالية حتى المغادرة"));
    if (requireCleanRoom() && !isCleanRoom(*target)) throw ValidationError(stayRoomMessage(target->room_no, " غير نظيفة"));

    const std::optional<std::string> why = reason ? trimmedOrNull(*reason) : std::nullopt;
    std::string detail = stay->room_no.value_or("—") + " ⇐ " + target->room_no;
    if (why) detail += " — " + *why;
    HotelGuestReporting& guests = reporting();
    db.transaction([&] {
        db.execute("UPDATE htl_reservations SET room_id = ?, type_id = ? WHERE id = ? OR share_of = ?",
                   {roomId, target->type_id, reservationId, reservationId});
        db.execute("INSERT INTO htl_room_moves (res_id, from_room, to_room, reason, moved_at, user_id) "
                   "VALUES (?, ?, ?, ?, ?, ?)",
                   {reservationId, stay->room_id, roomId, why, context_.clock.nowSeconds(), context_.userId});
        if (stay->room_id) db.execute("UPDATE htl_rooms SET hk_status = 'dirty' WHERE id = ?", {*stay->room_id});
        reservations_.logReservationChange(reservationId, "move", detail, context_.userId);
        guests.queueShomoosGuests(db, "move", reservationId);
    });
}

int FrontDeskService::postRemainingRoomNights(std::int64_t reservationId) {
    context_.requireRight(kStayFrontDeskRight);
    const std::optional<Reservation> stay = reservations_.loadReservation(reservationId);
    if (!stay) return 0;
    return postMissingNights(*stay, hotelBusinessDate(context_));
}

int FrontDeskService::postMissingNights(const Reservation& stay, const std::string& businessDate) {
    DataGateway& db = requireHotelGateway(context_);
    HotelSetupService setup(context_);
    const TransactionCode room = setup.transactionCodeByCode("ROOM");
    const std::string arrival = stay.arrival.substr(0, 10);
    const std::string departure = stay.departure.substr(0, 10);
    std::string last = businessDate >= departure ? departure : businessDate;
    if (last <= arrival) last = addDaysIso(arrival, 1);
    FolioService folio(context_, einvoiceQueue_);
    int posted = 0;
    // The stay's own night, here or routed elsewhere; a night another stay routed here is not this one's.
    const std::string chargedSql =
        "SELECT id FROM htl_folio_lines WHERE ((res_id = ? AND from_res_id IS NULL) OR from_res_id = ?) "
        "AND code_id = ? AND biz_date = ? AND voided = 0 AND void_of IS NULL ORDER BY id";
    for (const std::string& night : isoDatesUntil(arrival, last)) {
        const Args key{*stay.id, *stay.id, room.id, night};
        if (!db.query(chargedSql, key).empty()) continue;
        const double rate = stay.rate_fixed ? stay.rate : setup.nightlyRate(night, stay.rate_plan_id, stay.type_id);
        if (!(rate > 0)) continue;
        // A night is charged once: it still missing is the condition of its charge, so two desks posting it
        // at once (a check-out on each) post it once.
        const bool charged = db.transaction([&] {
            const Rows found = queryCondition(db, chargedSql, key,
                                              {"htl_reservations", Value(*stay.id), "ليلة " + night + " للحجز " + stay.conf_no + " حُمّلت مرتين"});
            if (!found.empty()) return false;
            folio.postCharge(room, *stay.id, rate,
                             {.description = "إقامة ليلة " + night, .byAudit = true, .businessDate = night,
                              .actor = HotelActor::system});
            return true;
        }, [] {});
        if (charged) ++posted;
    }
    return posted;
}

CheckOutResult FrontDeskService::checkOut(std::int64_t reservationId, bool early) {
    context_.requireRight(kStayFrontDeskRight);
    DataGateway& db = requireHotelGateway(context_);
    const std::optional<Reservation> found = reservations_.loadReservation(reservationId);
    if (!found || found->status != "in_house") throw ValidationError(kCheckOutNotInHouse);
    const Reservation stay = *found;
    const std::string businessDate = hotelBusinessDate(context_);
    const std::string departure = stay.departure.substr(0, 10);
    if (!early && departure > businessDate)
        throw ValidationError("المغادرة المقرّرة " + departure + " — أكّد «مغادرة مبكرة»");
    if (queryInt(db,
                 "SELECT COUNT(*) FROM htl_routing x JOIN htl_reservations r ON r.id = x.res_id "
                 "WHERE x.to_res_id = ? AND r.status = 'in_house'",
                 {reservationId}) > 0)
        throw ValidationError(kCheckOutRoutedHere);
    HotelGuestReporting& guests = reporting();

    FolioService folio(context_, einvoiceQueue_);
    // Every window's invoice is tested before the first night is posted, so a window its invoice would refuse
    // never leaves the stay half checked out.
    for (const FolioWindow& window : folio.listFolioWindows(reservationId)) folio.checkWindowInvoice(window.id);

    postMissingNights(stay, businessDate);

    CheckOutResult result;
    Halalas company = 0;
    for (const FolioWindow& window : folio.listFolioWindows(reservationId)) {
        const Halalas balance = toHalalas(windowBalance(window));
        if (window.payer == "company") {
            company += balance;
            continue;
        }
        // The window's lines each count as the halalas its invoice bills, so a halala owed either way blocks.
        if (balance > 0)
            throw ValidationError("على النافذة " + std::to_string(window.win) + " " + formatAmount(fromHalalas(balance)) +
                                  " — اقبضها أو انقلها لنافذة الشركة");
        if (balance < 0)
            throw ValidationError("للنزيل " + formatAmount(fromHalalas(-balance)) + " في النافذة " +
                                  std::to_string(window.win) + " — ردّها أولاً");
    }
    result.companyBalance = fromHalalas(company);

    // Each invoice commits by itself and goes to the e-invoice queue after its commit; a failure stops the
    // check-out with the invoices already issued kept, and a second attempt invoices only what is left.
    for (const FolioWindow& window : folio.listFolioWindows(reservationId)) {
        const std::optional<WindowInvoice> invoice = folio.invoiceFolioWindow(window.id, HotelActor::system);
        if (!invoice) continue;
        result.invoiceIds.push_back(invoice->invoiceId);
        if (invoice->einvoiceWarning) result.einvoiceWarnings.push_back(*invoice->einvoiceWarning);
    }

    std::string recorded = early && departure > businessDate ? businessDate : departure;
    if (recorded <= stay.arrival.substr(0, 10)) recorded = addDaysIso(stay.arrival.substr(0, 10), 1);
    std::optional<std::string> detail;
    if (!result.invoiceIds.empty()) {
        std::string ids;
        for (std::int64_t id : result.invoiceIds) ids += (ids.empty() ? "" : "، ") + std::to_string(id);
        detail = "فواتير: " + ids;
    }
    db.transaction([&] {
        // The stay leaves once: it still being in the house is the condition of the check-out, so a second
        // desk checking it out (online or offline) is refused, not logged and reported twice.
        const Rows still = queryCondition(db, "SELECT status FROM htl_reservations WHERE id = ?", {reservationId},
                                          {"htl_reservations", Value(reservationId), "الحجز " + stay.conf_no + " غادر مرتين"});
        if (still.empty() || still.front().text("status") != "in_house") throw ValidationError(kCheckOutNotInHouse);
        db.execute("UPDATE htl_reservations SET status = 'checked_out', checked_out_at = ?, departure = ? "
                   "WHERE id = ? OR share_of = ?",
                   {context_.clock.nowSeconds(), recorded, reservationId, reservationId});
        db.execute("UPDATE htl_folios SET status = 'closed' WHERE res_id = ?", {reservationId});
        // Counted without the stay and its sharers: on the data server this read does not see the update above.
        if (stay.room_id &&
            queryInt(db,
                     "SELECT COUNT(*) FROM htl_reservations WHERE room_id = ? AND status = 'in_house' AND id <> ? "
                     "AND (share_of IS NULL OR share_of <> ?)",
                     {*stay.room_id, reservationId, reservationId}) == 0)
            db.execute("UPDATE htl_rooms SET hk_status = 'dirty' WHERE id = ?", {*stay.room_id});
        reservations_.logReservationChange(reservationId, "checkout", detail, context_.userId);
        guests.queueShomoosGuests(db, "checkout", reservationId);
    }, [] {});
    return result;
}

}  // namespace tesvar
