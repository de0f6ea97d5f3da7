/*
 * Turns one loaded snapshot of the housekeeping board into rows, tiles and titles that a screen
 * can draw as they are. apply replaces the snapshot, and the member builders read it and return
 * fresh vectors on each call, so what they returned earlier does not follow a later apply. No
 * query is made here. The picker helpers at the end work only from their arguments and need no
 * load.
 */
#include "hotel/housekeeping/board_state.h"

#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "hotel/housekeeping/staff_codes.h"
#include "hotel/records/hotel_codes.h"

namespace tesvar {

void HousekeepingBoardState::apply(HousekeepingBoardLoad newLoad) {
    // The whole load is replaced, never merged, so the rooms, tasks and lost items shown together
    // come from the same load.
    load = std::move(newLoad);
    loaded = true;
}

std::vector<std::string> HousekeepingBoardState::tabTitles() const {
    // The count is that of the loaded rows: 12 rooms give the first title followed by " (12)".
    auto titled = [](const char* title, std::size_t n) { return std::string(title) + " (" + std::to_string(n) + ")"; };
    return {titled("حالة الغرف", load.rooms.size()), titled("المهام", load.openTasks.size()),
            titled("المفقودات", load.lostAndFound.size())};
}

std::string HousekeepingBoardState::tileFrameColour(const HotelRoom& room) {
    // Tested before the status, so an out-of-order room that is also dirty gets this frame and not
    // the colour of dirty.
    if (outOfOrder(room)) return "#607D8B";
    const std::string colour = hotelCodeColour(HotelCodeTable::housekeepingStatus, room.hk_status);
    // A status without a colour in the code table still gets a frame, in neutral grey.
    return colour.empty() ? std::string("#9E9E9E") : colour;
}

std::vector<BoardRoomTile> HousekeepingBoardState::roomTiles() const {
    std::vector<BoardRoomTile> tiles;
    for (const HotelRoom& room : load.rooms) {
        BoardRoomTile tile;
        tile.room = room;
        tile.roomId = room.id.value_or(0);
        tile.frameColour = tileFrameColour(room);
        // The id is tested before it is dereferenced; a room without one carries roomId 0 and
        // counts as having no guest.
        tile.guestIn = room.id && load.inHouseRoomIds.count(*room.id) > 0;
        tile.outOfOrder = outOfOrder(room);
        // Each tile carries a chip for every status in the table, in table order. A room whose
        // status is not in the table has no chip marked current.
        for (const HotelCode& status : hotelCodes(HotelCodeTable::housekeepingStatus))
            tile.chips.push_back({std::string(status.code), std::string(status.label), std::string(status.colour),
                                  room.hk_status == status.code});
        tile.serviceText = tile.outOfOrder ? "إعادة للخدمة" : "خارج الخدمة…";
        tile.serviceName = tile.outOfOrder ? "returnToService" : "outOfOrder";
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

std::vector<BoardTaskRow> HousekeepingBoardState::taskRows() const {
    std::vector<BoardTaskRow> rows;
    for (const Row& t : load.openTasks) {
        BoardTaskRow row;
        row.id = t.integer("id");
        row.roomId = t.integer("room_id");
        // A null staff_id leaves staffId empty, which further down selects the plus icon in place
        // of the person.
        if (!t["staff_id"].isNull()) row.staffId = t.integer("staff_id");
        row.room = t.text("room_no");
        row.floor = t.text("floor");
        row.kind = t.text("kind");
        row.kindLabel = taskKindLabel(row.kind);
        row.department = taskDepartment(row.kind);
        row.notes = t.text("notes");
        row.day = isolateLeftToRight(t.text("biz_date"));
        // The button's text follows assigned_to while its icon follows staff_id, so the load has
        // to fill both for a held task to show a name beside a person.
        const std::string assignee = t.text("assigned_to");
        row.assignText = assignee.empty() ? std::string("تكليف…") : assignee;
        row.cleaning = isCleaningTaskKind(row.kind);
        row.doneText = row.cleaning ? "نُظّفت" : "أُنجزت";
        // Null for a department code that is not known, so both uses below test it before reading
        // the icon or the colour.
        const HotelDepartment* dept = findHotelDepartment(row.department);
        row.icon = dept ? std::string(dept->icon) : std::string("clipboard-list");
        if (dept) row.iconColour = std::string(dept->colour);
        row.assignIsName = row.staffId.has_value();
        row.assignIcon = row.assignIsName ? "user" : "user-plus";
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<BoardLostRow> HousekeepingBoardState::lostRows() const {
    std::vector<BoardLostRow> rows;
    for (const Row& row : load.lostAndFound)
        rows.push_back({row["id"].isNull() ? 0 : row["id"].intValue(), isolateLeftToRight(row.text("found_at")),
                        row.text("room_no"), row.text("item"), row.text("found_by"), row.text("status")});
    return rows;
}

const std::vector<std::pair<std::string, std::string>>& HousekeepingBoardState::lostStatuses() {
    // Built once on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<std::pair<std::string, std::string>> statuses{
        {"stored", "محفوظ"}, {"returned", "سُلّم لصاحبه"}, {"disposed", "أُتلف"}};
    return statuses;
}

std::vector<std::string> HousekeepingBoardState::taskColumns() {
    return {"الغرفة", "الطابق", "المهمة", "التفاصيل", "اليوم", "المكلَّف", ""};
}

std::vector<std::string> HousekeepingBoardState::lostColumns() { return {"التاريخ", "الغرفة", "الغرض", "وجده", "الحالة"}; }

StaffPickerGroups staffPickerGroups(const Rows& activeStaff, const std::string& department) {
    StaffPickerGroups groups;
    // Members keep the order of activeStaff within their group, and each lands in exactly one of
    // the two, so nobody is dropped from the picker.
    for (const Row& member : activeStaff)
        (member.text("department") == department ? groups.own : groups.others).push_back(member);
    return groups;
}

std::string staffPickerTitle(const std::string& department) {
    const HotelDepartment* d = findHotelDepartment(department);
    return "تكليف — " + std::string(d ? d->label : "");
}

std::string staffSubtitle(const Row& member) {
    std::string text = departmentLabel(member.text("department"));
    // An unknown shift code gives null, and the line then ends after the department's label.
    if (const HotelShift* shift = findHotelShift(member.text("shift"))) text += " · " + std::string(shift->label);
    return text;
}

}  // namespace tesvar
