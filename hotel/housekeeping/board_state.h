#pragma once
// The state of the housekeeping board and of the staff screen and picker: tab titles, a room tile's frame,
// a task row's texts and buttons, the lost and found rows, the picker's two groups and a staff card's lines.

#include <cstdint>
#include <optional>
#include <string>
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
};

class HousekeepingBoardState {
public:
    HousekeepingBoardLoad load;
    bool loaded = false;

    void apply(HousekeepingBoardLoad newLoad);
    std::vector<std::string> tabTitles() const;
    // Blue-grey for a room out of order, else its status colour.
    static std::string tileFrameColour(const HotelRoom& room);
    std::vector<BoardTaskRow> taskRows() const;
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

}  // namespace tesvar
