#pragma once
// The reads and writes the stay's page (the reservation folio) and its dialogs start: the check-in,
// check-out, room move, departure change and their undoing, the notes, the record, the routing rules, the
// fixed charges, a window's payer and a line moved or corrected. Plain functions of a context: the service-facing
// part of ReservationFolioState, whose works call them on a worker, so the page builds no service.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/gateway/sql_value.h"
#include "hotel/common/hotel_context.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/records/hotel_records.h"

namespace tesvar {

class HotelGuestReporting;

// What the departure question reads: the room's alerts for a check-out and what the stay still owes.
struct FolioDepartureRead {
    std::vector<std::string> alerts;
    double total = 0;
};

// The routing dialog's choices and the stay's rules.
struct FolioRoutingRead {
    std::vector<TransactionCode> codes;
    std::vector<Reservation> inHouse;
    Rows rules;
};

struct FolioScreenActions {
    using Reporting = std::shared_ptr<HotelGuestReporting>;

    static std::vector<std::string> checkIn(const HotelContext& context, const Reporting& reporting, std::int64_t reservationId);
    static void undoCheckIn(const HotelContext& context, const Reporting& reporting, std::int64_t reservationId);
    static void reinstate(const HotelContext& context, std::int64_t reservationId);
    // What the cancelled stay's window still holds.
    static double cancel(const HotelContext& context, std::int64_t reservationId, const std::string& reason);
    static FolioDepartureRead departure(const HotelContext& context, std::int64_t reservationId);
    static CheckOutResult checkOut(const HotelContext& context, const Reporting& reporting, std::int64_t reservationId, bool early);
    // An empty reason is none.
    static void moveRoom(const HotelContext& context, const Reporting& reporting, std::int64_t reservationId, std::int64_t roomId,
                         const std::string& reason);
    static void changeDeparture(const HotelContext& context, const Reporting& reporting, std::int64_t reservationId,
                                const std::string& day);
    static void markNoteDone(const HotelContext& context, std::int64_t noteId);

    static Rows stayInvoices(const HotelContext& context, std::int64_t reservationId);
    static Rows changes(const HotelContext& context, std::int64_t reservationId);
    static std::vector<TransactionCode> transactionCodes(const HotelContext& context);
    static FolioRoutingRead routing(const HotelContext& context, std::int64_t reservationId);
    static Rows routingRules(const HotelContext& context, std::int64_t reservationId);
    // Deletes the rule; the stay's rules as they are after it.
    static Rows deleteRoutingRule(const HotelContext& context, std::int64_t ruleId, std::int64_t reservationId);
    static Rows fixedCharges(const HotelContext& context, std::int64_t reservationId);
    static Rows deleteFixedCharge(const HotelContext& context, std::int64_t chargeId, std::int64_t reservationId);
    static Rows stayCompanies(const HotelContext& context);
    static void setWindowPayer(const HotelContext& context, std::int64_t windowId, std::optional<std::int64_t> partnerId);
    static void moveLineToWindow(const HotelContext& context, std::int64_t lineId, std::int64_t window);
    static void correctLine(const HotelContext& context, std::int64_t lineId, const std::string& reason);
};

}  // namespace tesvar
