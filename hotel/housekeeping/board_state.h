#pragma once
// The state of the housekeeping board and of the staff screen and picker: tab titles, a room tile's frame,
// a task row's texts and buttons, the lost and found rows, the picker's two groups and a staff card's lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hotel/loads/screen_loads.h"

namespace tesvar {

struct BoardTaskRow {
    std::int64_t id = 0;
    std::int64_t roomId = 0;
    std::optional<std::int64_t> staffId;
    std::string room, floor, kind, kindLabel, department, notes, day;
    std::string assignText;  // the assignee, or "تكليف…"
    std::string doneText;    // "نُظّفت" for a cleaning kind, else "أُنجزت"
    bool cleaning = false;
    // The kind's department icon in its colour; a clipboard (no colour) for a kind of no department.
    std::string icon, iconColour;
    // The assign button: a member's name as typed beside a person, else "تكليف…" (translated) beside a plus.
    bool assignIsName = false;
    std::string assignIcon;
};

// One housekeeping status chip of a room tile: checked and tinted in its colour when it is the room's.
struct BoardStatusChip {
    std::string code, label, colour;
    bool current = false;
};

// One room tile: its frame, the guest and out-of-order marks, the status chips and the service button.
struct BoardRoomTile {
    HotelRoom room;
    std::int64_t roomId = 0;
    std::string frameColour;
    bool guestIn = false;
    bool outOfOrder = false;
    std::vector<BoardStatusChip> chips;
    // "إعادة للخدمة" for a room out of order (at once), else "خارج الخدمة…" (its dialog).
    std::string serviceText, serviceName;
};

// One row of the lost and found register.
struct BoardLostRow {
    std::int64_t id = 0;
    std::string foundAt, room, item, foundBy;
    std::string status;  // stored, returned or disposed
};

class HousekeepingBoardState {
public:
    HousekeepingBoardLoad load;
    bool loaded = false;

    void apply(HousekeepingBoardLoad newLoad);
    std::vector<std::string> tabTitles() const;
    // Blue-grey for a room out of order, else its status colour.
    static std::string tileFrameColour(const HotelRoom& room);
    static bool outOfOrder(const HotelRoom& room) { return room.oos == "ooo"; }
    std::vector<BoardRoomTile> roomTiles() const;
    std::vector<BoardTaskRow> taskRows() const;
    std::vector<BoardLostRow> lostRows() const;
    // The register's statuses, stored value and Arabic label, in their order.
    static const std::vector<std::pair<std::string, std::string>>& lostStatuses();
    // The staff picker's answer: 0 takes the task from whoever holds it.
    static std::optional<std::int64_t> staffChoice(std::int64_t chosen) {
        return chosen == 0 ? std::nullopt : std::optional(chosen);
    }
    static std::vector<std::string> taskColumns();
    static std::vector<std::string> lostColumns();
};

// The staff picker's list: the asked department's active members, then the others.
struct StaffPickerGroups {
    std::vector<Row> own;
    std::vector<Row> others;
};
StaffPickerGroups staffPickerGroups(const Rows& activeStaff, const std::string& department);
// "تكليف — " + the department's label (nothing after the dash for an unknown code).
std::string staffPickerTitle(const std::string& department);
// The line under a member's name: the department's label and, with a shift, " · " + the shift's label.
std::string staffSubtitle(const Row& member);

inline constexpr const char* kNoOpenTasks = "لا مهام مفتوحة";
inline constexpr const char* kNoLostItems = "لا مفقودات";
inline constexpr const char* kPickerNoStaff = "لا موظفين بعد — أضف موظفاً";
inline constexpr const char* kStaffScreenEmpty = "لا موظفين — أضف عاملات التنظيف وموظفي الاستقبال والصيانة لتكليفهم بالمهام";
inline constexpr const char* kMaintenanceStaffNote = "يظهر موظف الصيانة في قائمة الفنيين لطلبات الصيانة تلقائياً.";
// The staff editor says so under a member of the maintenance department.
inline bool showsMaintenanceStaffNote(std::string_view department) { return department == "maintenance"; }

}  // namespace tesvar
