/*
 * Connects the rack's data to its screen: it packs loads and writes as functions to be run later,
 * and turns the stored rack into chip, tile and sheet texts. A load goes from beginLoad through
 * the function of loadWork, which calls fetch, to finishLoad, where it replaces the rack or is
 * dropped. The returned functions capture a context and plain values instead of this object or an
 * entry, so a reload in between does not disturb them.
 */
#include "hotel/rack/room_rack_screen_state.h"

#include <algorithm>

#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "hotel/housekeeping/desk_screen_state.h"
#include "hotel/records/business_date.h"
#include "hotel/records/hotel_codes.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

RoomRackScreenState::RoomRackScreenState(HotelContextSource contextFor) : contextFor_(std::move(contextFor)) {}

bool RoomRackScreenState::canReserve() const { return contextFor_().allowed("hotel.reserve"); }

// The context is taken when the work is made, not when it runs, so the worker never calls
// contextFor_.
std::function<RoomRackLoad()> RoomRackScreenState::loadWork() const {
    return [context = contextFor_()] { return fetch(context); };
}

RoomRackLoad RoomRackScreenState::fetch(const HotelContext& context) {
    RoomRackLoad load;
    // Must be set before the count below, which binds it as its parameter.
    load.businessDate = hotelBusinessDate(context);
    load.entries = roomRack(context);
    // As the rack's arrivals are chosen (pending, due by the business date, not a sharer), but without a room.
    load.arrivalsWithoutRoom = queryInt(requireHotelGateway(context),
                                        "SELECT COUNT(*) FROM htl_reservations WHERE status IN ('confirmed', 'tentative') "
                                        "AND arrival <= ? AND room_id IS NULL AND share_of IS NULL",
                                        {load.businessDate});
    return load;
}

// If a second load begins before the first has answered, the first answer is refused here even
// when it arrives last. A refused or failed load changes neither the rack nor the count.
bool RoomRackScreenState::finishLoad(LatestLoad::Ticket ticket, std::optional<RoomRackLoad> load) {
    if (!loads_.isLatest(ticket) || !load) return false;
    arrivalsWithoutRoom_ = load->arrivalsWithoutRoom;
    rack_.apply(std::move(load->businessDate), std::move(load->entries));
    return true;
}

std::string RoomRackScreenState::stateLabel(RoomState state) {
    return hotelCodeArabic(HotelCodeTable::roomState, roomStateCode(state));
}

std::string RoomRackScreenState::stateColour(RoomState state) {
    return hotelCodeColour(HotelCodeTable::roomState, roomStateCode(state));
}

std::string RoomRackScreenState::dateChipText() const { return "تاريخ العمل " + isolateLeftToRight(rack_.businessDate); }

std::string RoomRackScreenState::occupancyChipText() const { return "الإشغال " + std::to_string(rack_.occupancy()) + "%"; }

// Counts the whole rack, whatever the search and the filter hide.
std::string RoomRackScreenState::allChipText() const { return "الكل " + std::to_string(rack_.entries.size()); }

std::string RoomRackScreenState::arrivalsWithoutRoomChipText() const {
    return arrivalsWithoutRoom_ > 0 ? "بلا غرفة " + std::to_string(arrivalsWithoutRoom_) : std::string();
}

// The second test matters for an out-of-order room without a reason, whose line is empty but still
// takes its place.
bool RoomRackScreenState::tileShowsDates(const RoomRackEntry& entry) {
    return !RoomRackState::tileDateLine(entry).empty() || entry.state == RoomState::outOfOrder;
}

// Swaps the leading label for its translation: the label's length in bytes is cut from the
// subtitle, and the rest with the name and dates is kept as it is.
std::string RoomRackScreenState::sheetSubtitleText(const RoomRackEntry& entry) {
    const std::string label = stateLabel(entry.state);
    return tr(label) + RoomRackState::sheetSubtitle(entry).substr(label.size());
}

// Returns a copy, so the caller can hold it while a reload replaces the entries.
std::optional<RoomRackEntry> RoomRackScreenState::entry(const std::string& roomNo) const {
    const auto it = std::find_if(rack_.entries.begin(), rack_.entries.end(),
                                 [&](const RoomRackEntry& e) { return e.room.room_no == roomNo; });
    if (it == rack_.entries.end()) return std::nullopt;
    return *it;
}

std::vector<RackActionRow> RoomRackScreenState::actionsFor(const RoomRackEntry& entry) const {
    const HotelContext context = contextFor_();
    // Holding the local context by reference works because the rights are asked before actions
    // returns.
    return RoomRackState::actions(entry, [&context](std::string_view key) { return context.allowed(key); });
}

std::function<void()> RoomRackScreenState::roomWrite(const RoomRackEntry& entry, RackAction action) const {
    const std::int64_t roomId = entry.room.id.value_or(0);
    // Points only to string literals, so the pointer is still valid when the write runs later.
    const char* status = nullptr;
    switch (action) {
        case RackAction::setClean: status = "clean"; break;
        case RackAction::setDirty: status = "dirty"; break;
        case RackAction::setInspected: status = "inspected"; break;
        case RackAction::returnToService:
            return [context = contextFor_(), roomId] { DeskScreenActions::returnRoomToService(context, roomId); };
        // An empty function; callers must test for it, as calling it throws.
        default: return {};
    }
    return [context = contextFor_(), roomId, status] { DeskScreenActions::setHousekeepingStatus(context, roomId, status); };
}

std::function<std::vector<std::string>()> RoomRackScreenState::checkInWork(const RoomRackEntry& entry) const {
    const Reservation* stay = entry.shownStay();
    // A stay that has no id yet cannot be checked in, so it too gives an empty function.
    if (!stay || !stay->id) return {};
    return [context = contextFor_(), id = *stay->id] { return DeskScreenActions::checkIn(context, id); };
}

std::string RoomRackScreenState::alertsText(const std::vector<std::string>& alerts) {
    std::string text;
    // The line break goes before each alert but the first, so two alerts give "• a\n• b" with no
    // break at the end.
    for (const std::string& a : alerts) text += (text.empty() ? "• " : "\n• ") + a;
    return text;
}

}  // namespace tesvar
