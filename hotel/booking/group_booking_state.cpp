/*
 * Holds the edited values of a group booking between a background load and the final creation. A
 * load fills the dates, free counts and lines. Each date change then hands out a numbered ticket,
 * countFree works from that ticket without touching the object, and applyCounts takes the answer
 * only if its number is still the latest. request turns the typed texts into numbers, and create
 * checks the cutoff date before it writes.
 */
#include "hotel/booking/group_booking_state.h"

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

GroupBookingState::GroupBookingState(bool mayChangeRates) : mayChangeRates_(mayChangeRates) {}

void GroupBookingState::applyLoad(GroupBookingLoad load) {
    load_ = std::move(load);
    lines.clear();
    // The parameter has been moved from, so the lines are built from load_; clearing them first
    // keeps a second load from doubling them.
    for (const GroupTypeLine& line : load_.lines) lines.push_back({line.type, "0", Value(line.price).toText()});
    loading_ = false;
}

std::string GroupBookingState::responsibleText() const {
    return responsible ? responsible->name : "المسؤول عن المجموعة";
}

std::string GroupBookingState::departureMinimum() const { return addDaysIso(load_.arrival, 1); }

GroupBookingState::CountTicket GroupBookingState::setArrival(const std::string& arrival) {
    load_.arrival = arrival;
    // Equal dates would leave no night: an arrival moved to the 12th with a departure on the 12th
    // gives a departure on the 13th.
    if (!(arrival < load_.departure)) load_.departure = addDaysIso(arrival, 1);
    return {++countSequence_, load_.arrival, load_.departure};
}

GroupBookingState::CountTicket GroupBookingState::setDeparture(const std::string& departure) {
    load_.departure = departure;
    return {++countSequence_, load_.arrival, load_.departure};
}

std::map<std::int64_t, std::int64_t> GroupBookingState::countFree(const HotelContext& context,
                                                                  const CountTicket& ticket) {
    return ReservationService(context).freeCountsByType(ticket.arrival, ticket.departure);
}

bool GroupBookingState::applyCounts(std::uint64_t sequence, std::map<std::int64_t, std::int64_t> counts) {
    // After tickets 4 and 5, the answer to 4 is dropped even if it comes last, as it was counted
    // for older dates.
    if (sequence != countSequence_) return false;
    load_.freeCounts = std::move(counts);
    return true;
}

std::string GroupBookingState::lineText(const Line& line) const {
    const auto found = line.type.id ? load_.freeCounts.find(*line.type.id) : load_.freeCounts.end();
    // A type absent from the counts, or one without an id, shows 0 free rooms.
    const std::int64_t free = found == load_.freeCounts.end() ? 0 : found->second;
    return line.type.name + "  (متاح " + std::to_string(free) + ")";
}

std::optional<std::string> GroupBookingState::createRefusal() const {
    if (!responsible || !responsible->id) return std::string(kGroupChooseResponsible);
    return std::nullopt;
}

GroupRequest GroupBookingState::request() const {
    GroupRequest r;
    r.name = name;
    r.responsibleGuestId = responsible && responsible->id ? *responsible->id : 0;
    r.partnerId = partnerId;
    r.arrival = load_.arrival;
    r.departure = load_.departure;
    if (!cutoffDate.empty()) r.cutoffDate = cutoffDate;
    for (const Line& line : lines) {
        GroupBlockRequest block;
        block.typeId = line.type.id.value_or(0);
        // A count that is not a whole number counts as 0, an unreadable rate as 0.
        block.rooms = parseIntOrNull(line.roomsText).value_or(0);
        block.rate = parseAmountText(line.rateText).value_or(0.0);
        r.blocks.push_back(block);
    }
    return r;
}

std::int64_t GroupBookingState::create(const HotelContext& context, const GroupRequest& request) {
    if (request.cutoffDate && !normalizeDateText(*request.cutoffDate))
        throw ValidationError(invalidDateMessage(*request.cutoffDate));
    GroupRequest checked = request;
    // The cutoff goes on in its normalized form; the check above has already shown that it can be
    // read.
    if (checked.cutoffDate) checked.cutoffDate = normalizeDateText(*checked.cutoffDate);
    return ReservationService(context).createGroup(checked, context.userId);
}

}  // namespace tesvar
