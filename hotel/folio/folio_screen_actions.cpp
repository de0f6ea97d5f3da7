/*
 * Carries the folio screen's actions to the hotel services, building the service from the caller's
 * context for the one action and dropping it afterwards, so nothing is kept between calls. Rights,
 * refusals and writes belong to the services; no exception is caught here, so a refusal reaches
 * the caller as thrown. Deleting a routing rule or a fixed charge also returns the list read after
 * it, ready to replace the one on show.
 */
#include "hotel/folio/folio_screen_actions.h"

#include "hotel/checkin/check_in_service.h"
#include "hotel/folio/folio_service.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/setup/hotel_setup_service.h"

namespace tesvar {

std::vector<std::string> FolioScreenActions::checkIn(const HotelContext& context, const Reporting& reporting, std::int64_t id) {
    return CheckInService(context, reporting).checkIn(id);
}

void FolioScreenActions::undoCheckIn(const HotelContext& context, const Reporting& reporting, std::int64_t id) {
    FrontDeskService(context, reporting).undoCheckIn(id);
}

// The acting user is passed explicitly from the context, as it is for a cancellation.
void FolioScreenActions::reinstate(const HotelContext& context, std::int64_t id) {
    ReservationService(context).reinstateReservation(id, context.userId);
}

double FolioScreenActions::cancel(const HotelContext& context, std::int64_t id, const std::string& reason) {
    return ReservationService(context).cancelReservation(id, reason, context.userId);
}

// Gathers what is asked before a departure: the room alerts for "checkout" and the balance of the
// whole stay, not of one window. It does not check the stay out; checkOut is a separate call.
FolioDepartureRead FolioScreenActions::departure(const HotelContext& context, std::int64_t id) {
    FolioDepartureRead read;
    read.alerts = hotelRoomAlerts(requireHotelGateway(context), id, "checkout");
    read.total = FolioService(context).stayFolioBalance(id);
    return read;
}

CheckOutResult FolioScreenActions::checkOut(const HotelContext& context, const Reporting& reporting, std::int64_t id, bool early) {
    return FrontDeskService(context, reporting).checkOut(id, early);
}

void FolioScreenActions::moveRoom(const HotelContext& context, const Reporting& reporting, std::int64_t id, std::int64_t roomId,
                                  const std::string& reason) {
    // An empty reason is passed on as no reason at all, not as an empty text.
    FrontDeskService(context, reporting).moveRoom(id, roomId, reason.empty() ? std::nullopt : std::optional(reason));
}

void FolioScreenActions::changeDeparture(const HotelContext& context, const Reporting& reporting, std::int64_t id, const std::string& day) {
    FrontDeskService(context, reporting).changeDeparture(id, day);
}

void FolioScreenActions::markNoteDone(const HotelContext& context, std::int64_t noteId) { ReservationService(context).markNoteDone(noteId); }

Rows FolioScreenActions::stayInvoices(const HotelContext& context, std::int64_t id) { return FolioService(context).listStayInvoices(id); }

Rows FolioScreenActions::changes(const HotelContext& context, std::int64_t id) { return ReservationService(context).listReservationChanges(id); }

std::vector<TransactionCode> FolioScreenActions::transactionCodes(const HotelContext& context) {
    return HotelSetupService(context).listTrxCodes(true);
}

FolioRoutingRead FolioScreenActions::routing(const HotelContext& context, std::int64_t id) {
    // The braces fill the result by position and run from left to right: transaction codes, stays
    // in house, then the stay's rules. The codes are the same list that transactionCodes gives.
    return {HotelSetupService(context).listTrxCodes(true), FrontDeskService(context).listInHouse(), FolioService(context).listRoutingRules(id)};
}

Rows FolioScreenActions::routingRules(const HotelContext& context, std::int64_t id) { return FolioService(context).listRoutingRules(id); }

// The stay's id only chooses the list returned; the rule is found by its own id. A rule already
// gone is no error, and the current list still comes back.
Rows FolioScreenActions::deleteRoutingRule(const HotelContext& context, std::int64_t ruleId, std::int64_t id) {
    FolioService folio(context);
    folio.deleteRoutingRule(ruleId);
    return folio.listRoutingRules(id);
}

Rows FolioScreenActions::fixedCharges(const HotelContext& context, std::int64_t id) { return FolioService(context).listFixedCharges(id); }

// The delete comes first so that the list no longer holds the charge. As with routing rules, an
// unknown charge simply gives the current list.
Rows FolioScreenActions::deleteFixedCharge(const HotelContext& context, std::int64_t chargeId, std::int64_t id) {
    FolioService folio(context);
    folio.deleteFixedCharge(chargeId);
    return folio.listFixedCharges(id);
}

Rows FolioScreenActions::stayCompanies(const HotelContext& context) { return ReservationService(context).listStayCompanies(); }

// Takes the window's row id, unlike moveLineToWindow, which takes the window's number within the
// stay. No partner means the guest pays.
void FolioScreenActions::setWindowPayer(const HotelContext& context, std::int64_t windowId, std::optional<std::int64_t> partnerId) {
    FolioService(context).setWindowPayer(windowId, partnerId);
}

void FolioScreenActions::moveLineToWindow(const HotelContext& context, std::int64_t lineId, std::int64_t window) {
    FolioService(context).moveLineToWindow(lineId, window);
}

// The id of the reversing line is dropped, so a caller that wants to show it must read the folio
// again.
void FolioScreenActions::correctLine(const HotelContext& context, std::int64_t lineId, const std::string& reason) {
    FolioService(context).correctFolioLine(lineId, reason);
}

}  // namespace tesvar
