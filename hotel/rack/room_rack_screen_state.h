#pragma once
// The room rack screen's state over RoomRackState: the loads (the business date and the rooms, read on a
// worker over a fresh context, only the newest shown), the search and the state filter, the state's label and
// colour on the chips, tiles and sheet, the chips' texts, the actions a room offers to the signed-in user and
// the writes they start. The screen lays out tiles and opens the dialogs; it decides nothing itself.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hotel/common/hotel_context.h"
#include "hotel/rack/room_rack.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

using HotelContextSource = std::function<HotelContext()>;

struct RoomRackLoad {
    std::string businessDate;
    std::vector<RoomRackEntry> entries;
    // Stays due in by the business date that have no room yet (a group's arrivals among them): no tile
    // shows them, the chip beside «وصول اليوم» counts them.
    std::int64_t arrivalsWithoutRoom = 0;
};

class RoomRackScreenState {
public:
    explicit RoomRackScreenState(HotelContextSource contextFor);

    const RoomRackState& rack() const { return rack_; }
    HotelContextSource contextSource() const { return contextFor_; }
    // The desk's booking buttons (new, walk-in, group).
    bool canReserve() const;

    // A load: take its ticket, run the work on a worker, then hand its answer back. A failed load (none) keeps
    // what the rack showed; an answer overtaken by a newer load is dropped. True when the answer is shown.
    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    std::function<RoomRackLoad()> loadWork() const;
    static RoomRackLoad fetch(const HotelContext& context);
    bool finishLoad(LatestLoad::Ticket ticket, std::optional<RoomRackLoad> load);

    // The search narrows what is drawn at once; neither it nor the filter loads.
    void setSearchText(std::string text) { rack_.searchText = std::move(text); }
    void setFilter(std::optional<RoomState> state) { rack_.filter = state; }

    // The state's label (Arabic, from the hotel's room-state table) and colour ("#rrggbb").
    static std::string stateLabel(RoomState state);
    static std::string stateColour(RoomState state);
    // The chips over the rack, untranslated.
    std::string dateChipText() const;
    std::string occupancyChipText() const;
    std::string allChipText() const;
    // "بلا غرفة n" for the arrivals due without a room; empty when there are none.
    std::string arrivalsWithoutRoomChipText() const;
    std::int64_t arrivalsWithoutRoom() const { return arrivalsWithoutRoom_; }
    // A tile has a dates line when it has a date to show, and always when the room is out of order.
    static bool tileShowsDates(const RoomRackEntry& entry);
    // The sheet's subtitle in the user's language: the translated state, then the stay's name and dates.
    static std::string sheetSubtitleText(const RoomRackEntry& entry);

    // The entry of the room by its number; none when the rack does not hold it.
    std::optional<RoomRackEntry> entry(const std::string& roomNo) const;
    // The room's actions for the user signed in now; empty when the user may do nothing with it.
    std::vector<RackActionRow> actionsFor(const RoomRackEntry& entry) const;
    // The write of a housekeeping action (clean, dirty, inspected, back in service) over a context taken now;
    // none for an action that opens a dialog or a page.
    std::function<void()> roomWrite(const RoomRackEntry& entry, RackAction action) const;
    // The check-in of the expected guest: its alerts. None without an arrival on the room.
    std::function<std::vector<std::string>()> checkInWork(const RoomRackEntry& entry) const;
    // The alerts as one bulleted text; empty when there are none.
    static std::string alertsText(const std::vector<std::string>& alerts);

private:
    HotelContextSource contextFor_;
    RoomRackState rack_;
    std::int64_t arrivalsWithoutRoom_ = 0;
    LatestLoad loads_;
};

}  // namespace tesvar
