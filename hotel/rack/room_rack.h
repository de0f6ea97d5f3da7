#pragma once
// The room rack: every active room with the state the desk reads it by, the stay in it or expected in it, the
// stay's open balance, alerts and VIP mark; read in a fixed number of statements whatever the number of rooms.
// RoomRackState is the rack screen's state: search and state filter kept across reloads, the floors, the chip
// counts, the occupancy, a tile's lines and the actions a room offers to the signed-in user.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hotel/common/hotel_context.h"
#include "hotel/records/hotel_records.h"

namespace tesvar {

enum class RoomState { vacantClean, vacantDirty, occupied, arrival, departure, outOfOrder };
inline constexpr RoomState kRoomStates[] = {RoomState::vacantClean, RoomState::vacantDirty, RoomState::occupied,
                                            RoomState::arrival,     RoomState::departure,   RoomState::outOfOrder};
// The code of the state in the hotel's room-state table (its label and colour).
std::string_view roomStateCode(RoomState state);
// The icon of a state on the rack (a name of assets/icons).
std::string_view roomStateIcon(RoomState state);

struct RoomRackEntry {
    HotelRoom room;
    RoomState state = RoomState::vacantClean;
    std::optional<Reservation> inHouse;   // the main stay in house (not a sharer)
    std::optional<Reservation> arriving;  // the pending arrival on the room
    double balance = 0;                   // of the stay in house, to 2 decimals
    std::int64_t alerts = 0;              // open alerts of the shown stay
    bool vip = false;                     // the shown stay's guest

    // The stay in house, else the arrival; none on an empty room.
    const Reservation* shownStay() const;
};

// The first that holds: out of order; a stay in house (occupied while its departure is after the business
// date, else due out); no arrival (clean or inspected: vacant clean, else vacant dirty); an arrival.
RoomState rackRoomState(const HotelRoom& room, const Reservation* inHouse, bool hasArrival,
                        const std::string& businessDate);

// One entry per active room in room order. Eight statements: the business date, rooms, the stays in house,
// the arrivals, balances, alerts and VIP guests.
std::vector<RoomRackEntry> roomRack(const HotelContext& context);

// One action of a room's sheet.
enum class RackAction {
    reserve,         // a reservation on the room
    walkIn,          // a walk-in checked into the room
    checkIn,         // the expected guest
    openFolio,       // the shown stay's page
    serviceRequest,  // for the guest in house
    setClean,
    setDirty,
    setInspected,
    returnToService,
    outOfOrder,
};
struct RackActionRow {
    RackAction action;
    std::string icon;
    std::string label;  // Arabic
};

struct RoomTileBalance {
    std::string text;    // formatAmount
    std::string colour;  // red when the guest owes, green when in credit
};

struct RackFloor {
    std::string floor;  // "—" for rooms without a floor
    std::vector<const RoomRackEntry*> entries;
};

class RoomRackState {
public:
    std::string businessDate;
    bool loading = true;
    std::vector<RoomRackEntry> entries;
    std::string searchText;
    std::optional<RoomState> filter;

    // A reload keeps the search and the filter.
    void apply(std::string date, std::vector<RoomRackEntry> newEntries);

    // The entries that pass the filter and the search, in entry order.
    std::vector<const RoomRackEntry*> shown() const;
    // The shown entries by floor, floors in the order they first occur.
    std::vector<RackFloor> floors() const;
    // Over all entries.
    std::size_t count(RoomState state) const;
    // 100 × (occupied + due out) ÷ rooms in service, to the nearest whole; 0 without a room in service.
    std::int64_t occupancy() const;

    static bool matches(const RoomRackEntry& entry, std::string_view searchText);
    // The stay's balance on the tile, when it is a halala or more either way.
    static std::optional<RoomTileBalance> tileBalance(const RoomRackEntry& entry);
    // The last line of a tile: the out-of-order reason, else "← " + the shown stay's departure, else empty.
    static std::string tileDateLine(const RoomRackEntry& entry);
    // Whether the tile shows the cleaning mark: not clean or inspected, and not already shown as vacant dirty.
    static bool tileNeedsCleaning(const RoomRackEntry& entry);

    // The room's actions for a user with the given rights, in sheet order.
    static std::vector<RackActionRow> actions(const RoomRackEntry& entry,
                                              const std::function<bool(std::string_view)>& allowed);
    static std::string sheetHeading(const RoomRackEntry& entry);
    static std::string sheetSubtitle(const RoomRackEntry& entry);
};

inline constexpr const char* kRackNoRooms = "لا غرف بعد — أضفها من «إعداد الفندق»";
inline constexpr const char* kRackSearchHint = "غرفة، نزيل، رقم حجز";
inline constexpr const char* kRackTitle = "لوحة الغرف";

}  // namespace tesvar
