/*
 * Reads a group's stays, gives them rooms and checks them in, and turns the results into the
 * desk's texts. loadGroupStays produces the snapshot that GroupStayState keeps; the counts and
 * button texts are worked out from it, so they follow a change only after apply brings a new one.
 * assignGroupRooms and checkInGroup read the stays again instead of using that snapshot. Rooms are
 * assigned in one transaction for the whole group, while check-ins run one by one and collect
 * their refusals.
 */
#include "hotel/booking/group_stay_state.h"

#include <algorithm>
#include <set>

#include "core/errors/errors.h"
#include "core/format/counted.h"
#include "core/format/text_helpers.h"
#include "database/gateway/data_gateway.h"
#include "hotel/checkin/check_in_service.h"
#include "hotel/records/business_date.h"
#include "hotel/records/hotel_codes.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/setup/hotel_setup_service.h"

namespace tesvar {

namespace {

constexpr CountNoun kRoomsNoun{"غرفة واحدة", "غرفتان", "غرف", "غرفة", "غرفة", "room", "rooms"};
constexpr CountNoun kMembersNoun{"نزيل واحد", "نزيلان", "نزلاء", "نزيلاً", "نزيل", "guest", "guests"};

bool cleanRoom(const HotelRoom& room) { return room.hk_status == "clean" || room.hk_status == "inspected"; }

}  // namespace

GroupStays loadGroupStays(const HotelContext& context, std::int64_t groupId) {
    DataGateway& db = requireHotelGateway(context);
    // The left join keeps a group that has no partner. The block sum is a subquery with 0 as
    // fallback, so several blocks do not multiply the group's row.
    const Rows groups = db.query(
        "SELECT g.*, p.name AS partner_name, "
        "COALESCE((SELECT SUM(b.rooms) FROM htl_group_blocks b WHERE b.group_id = g.id), 0) AS block_rooms "
        "FROM htl_groups g LEFT JOIN partners p ON p.id = g.partner_id WHERE g.id = ?",
        {groupId});
    if (groups.empty()) throw ValidationError(kGroupNotFound);
    GroupStays out;
    out.group = groups.front();
    out.stays = ReservationService(context).listReservations(ReservationList::groupStays, {groupId});
    out.businessDate = hotelBusinessDate(context);
    return out;
}

GroupRoomsResult assignGroupRooms(const HotelContext& context, std::int64_t groupId) {
    context.requireRight("hotel.reserve");
    DataGateway& db = requireHotelGateway(context);
    ReservationService reservations(context);
    return db.transaction([&] {
        GroupRoomsResult result;
        // The rooms handed out in this run: a synced gateway may not read its own writes back before the end.
        std::set<std::int64_t> taken;
        for (const Reservation& listed : reservations.listReservations(ReservationList::groupStays, {groupId})) {
            // A sharer is passed over, as it does not wait for a room of its own, and a stay
            // without an id could not be loaded again for the save.
            if (!GroupStayState::booked(listed) || listed.room_id || listed.share_of || !listed.id) continue;
            std::vector<HotelRoom> free = reservations.freeRoomsOfType(listed.arrival, listed.departure, listed.id, listed.type_id);
            // Clean and inspected rooms move to the front and each part keeps its order: 101
            // dirty, 102 clean, 103 inspected, 104 dirty becomes 102, 103, 101, 104. If 102 is
            // already in taken, the stay gets 103.
            std::stable_partition(free.begin(), free.end(), cleanRoom);
            const auto room = std::find_if(free.begin(), free.end(), [&](const HotelRoom& r) { return r.id && !taken.contains(*r.id); });
            std::optional<Reservation> stay = room == free.end() ? std::nullopt : reservations.loadReservation(*listed.id);
            if (!stay) {
                result.withoutRoom.push_back(listed.conf_no + " — " + listed.guest_name);
                continue;
            }
            // A stay is loaded only when a room was found, so room can be dereferenced here. The
            // stored record is read anew, and only its room changes before it is written back.
            stay->room_id = room->id;
            // Type and dates stay as they were, so the type's availability is not checked again.
            reservations.saveReservation(*stay, context.userId, {.checkTypeAvailability = false});
            taken.insert(*room->id);
            ++result.given;
        }
        return result;
    }, [] {});
}

GroupCheckInResult checkInGroup(const HotelContext& context, std::int64_t groupId,
                                std::shared_ptr<HotelGuestReporting> reporting) {
    context.requireRight("hotel.frontdesk");
    const GroupStays group = loadGroupStays(context, groupId);
    CheckInService checkIns(context, std::move(reporting));
    GroupCheckInResult result;
    for (const Reservation& stay : group.stays) {
        // ISO dates compare as text, so an arrival before or on the business date is due and a
        // later one is skipped.
        if (!GroupStayState::booked(stay) || stay.arrival > group.businessDate || !stay.id) continue;
        // Only a UserError becomes a refusal and lets the next stay proceed; another kind of
        // exception ends the loop and reaches the caller.
        try {
            checkIns.checkIn(*stay.id);
            ++result.checkedIn;
        } catch (const UserError& error) {
            result.refusals.push_back(stay.conf_no + ": " + userErrorText(error));
        }
    }
    return result;
}

void GroupStayState::apply(GroupStays load) {
    load_ = std::move(load);
    loaded_ = true;
}

std::string GroupStayState::title() const {
    if (!loaded_) return "المجموعة";
    return "المجموعة " + load_.group.text("name") + " — " + load_.group.text("code");
}

std::string GroupStayState::summaryText() const {
    if (!loaded_) return {};
    int booked = 0, withRoom = 0, inHouse = 0;
    for (const Reservation& s : load_.stays) {
        // Sharers take no further room, so three main stays and one sharer count as 3, which
        // compares with the number of rooms in the blocks.
        if (s.share_of) continue;
        ++booked;
        if (s.room_id) ++withRoom;
        if (s.status == "in_house") ++inHouse;
    }
    return "الوصول " + isolateLeftToRight(load_.group.text("arrival")) + " · المغادرة " +
           isolateLeftToRight(load_.group.text("departure")) + " · محجوز " + std::to_string(booked) + " من " +
           std::to_string(load_.group.integer("block_rooms")) + " · بغرف " + std::to_string(withRoom) + " · مقيمون " +
           std::to_string(inHouse);
}

std::vector<std::string> GroupStayState::columns() { return {"الحجز", "النزيل", "الغرفة", "النوع", "الوصول", "الحالة"}; }

std::vector<std::string> GroupStayState::cells(const Reservation& stay) {
    return {stay.conf_no, stay.guest_name, stay.room_no.value_or("—"), stay.type_name, isolateLeftToRight(stay.arrival),
            hotelCodeArabic(HotelCodeTable::reservationStatus, stay.status)};
}

bool GroupStayState::booked(const Reservation& stay) { return stay.status == "confirmed" || stay.status == "tentative"; }

// Uses the same status, room and sharer tests as assignGroupRooms, so the button's number matches
// the stays that a run would try to serve.
int GroupStayState::waitingForRooms() const {
    return static_cast<int>(std::count_if(load_.stays.begin(), load_.stays.end(),
                                          [](const Reservation& s) { return booked(s) && !s.room_id && !s.share_of; }));
}

int GroupStayState::dueForCheckIn() const {
    // Sharers are not left out here: the figure counts guests, so a main stay and its sharer, both
    // due and with the room set, make 2.
    return static_cast<int>(std::count_if(load_.stays.begin(), load_.stays.end(), [&](const Reservation& s) {
        return booked(s) && s.room_id && s.arrival <= load_.businessDate;
    }));
}

std::string GroupStayState::assignButtonText() const {
    const int n = waitingForRooms();
    return n > 0 ? "إسناد الغرف (" + arabicCount(n, kRoomsNoun) + ")" : "إسناد الغرف";
}

std::string GroupStayState::checkInButtonText() const {
    const int n = dueForCheckIn();
    return n > 0 ? "تسكين المجموعة (" + arabicCount(n, kMembersNoun) + ")" : "تسكين المجموعة";
}

std::string GroupStayState::checkInSummary(const GroupCheckInResult& result) {
    std::string text = result.checkedIn > 0 ? "سُكِّن " + arabicCount(result.checkedIn, kMembersNoun) : "لم يُسكَّن أحد";
    for (const std::string& refusal : result.refusals) text += "\n" + refusal;
    return text;
}

std::string GroupStayState::assignSummary(const GroupRoomsResult& result) {
    std::string text = result.given > 0 ? "أُسندت " + arabicCount(result.given, kRoomsNoun) : "لا غرف شاغرة من أنواع المجموعة";
    for (const std::string& member : result.withoutRoom) text += "\nبلا غرفة: " + member;
    return text;
}

}  // namespace tesvar
