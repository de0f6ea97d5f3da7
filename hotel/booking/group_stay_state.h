#pragma once
// A group's stays as the desk works them: the rooming list (each stay with the member's name, its room and
// status), the rooms handed out from the group's free rooms, and the check-in of every member due. A stay is
// named by opening it in the reservation editor, where a group's stay takes its own guest.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/gateway/sql_value.h"
#include "hotel/common/hotel_context.h"
#include "hotel/records/hotel_records.h"

namespace tesvar {

class HotelGuestReporting;

struct GroupStays {
    Row group;  // the htl_groups row with partner_name and block_rooms
    std::vector<Reservation> stays;  // not cancelled, in booking order
    std::string businessDate;
};

// ValidationError "المجموعة غير موجودة" for an unknown group.
GroupStays loadGroupStays(const HotelContext& context, std::int64_t groupId);

struct GroupRoomsResult {
    int given = 0;
    std::vector<std::string> withoutRoom;  // "<conf no> — <member>", one per stay still without a room
};
// Needs hotel.reserve. Gives every booked stay of the group without a room a free room of its type for its
// dates (clean or inspected rooms first, then by the rack's order), all in one transaction; a stay whose type
// has no free room is left without one and named in the result.
GroupRoomsResult assignGroupRooms(const HotelContext& context, std::int64_t groupId);

struct GroupCheckInResult {
    int checkedIn = 0;
    std::vector<std::string> refusals;  // "<conf no>: <why>", one per stay that stayed out
};
// Needs hotel.frontdesk. Checks in every booked stay of the group due by the business date, main stays
// before sharers; each stay is its own check-in, so one refused (a dirty room, a missing identity number)
// leaves the others checked in and says why.
GroupCheckInResult checkInGroup(const HotelContext& context, std::int64_t groupId,
                                std::shared_ptr<HotelGuestReporting> reporting = nullptr);

class GroupStayState {
public:
    GroupStayState(std::int64_t groupId, bool mayReserve, bool mayCheckIn)
        : groupId_(groupId), mayReserve_(mayReserve), mayCheckIn_(mayCheckIn) {}

    std::int64_t groupId() const { return groupId_; }
    void apply(GroupStays load);
    bool loaded() const { return loaded_; }
    const GroupStays& load() const { return load_; }

    // "المجموعة <name> — <code>".
    std::string title() const;
    // "الوصول … · المغادرة … · محجوز n من m · بغرف n · مقيمون n".
    std::string summaryText() const;
    static std::vector<std::string> columns();
    // Confirmation, member, room ("—" without one), type, status.
    static std::vector<std::string> cells(const Reservation& stay);
    // A booked stay (confirmed or tentative).
    static bool booked(const Reservation& stay);

    // Stays still waiting for a room, and those a check-in of the group would take now.
    int waitingForRooms() const;
    int dueForCheckIn() const;
    bool canAssignRooms() const { return mayReserve_ && waitingForRooms() > 0; }
    bool canCheckIn() const { return mayCheckIn_ && dueForCheckIn() > 0; }
    bool canOpenStays() const { return mayReserve_; }
    std::string assignButtonText() const;
    std::string checkInButtonText() const;
    // The toast after the check-in: how many went in, then each refusal on its own line.
    static std::string checkInSummary(const GroupCheckInResult& result);
    // How many rooms were given, then each member left without one on its own line.
    static std::string assignSummary(const GroupRoomsResult& result);

private:
    std::int64_t groupId_;
    bool mayReserve_;
    bool mayCheckIn_;
    bool loaded_ = false;
    GroupStays load_;
};

inline constexpr const char* kGroupNotFound = "المجموعة غير موجودة";

}  // namespace tesvar
