#pragma once
// The kinds of a housekeeping task or a guest's service request, each with the department that does it, and
// the hotel's departments and shifts. Labels are Arabic; the screens translate them.

#include <span>
#include <string>
#include <string_view>

#include "core/format/counted.h"

namespace tesvar {

// A staff member's open tasks, counted as said ("مهمتان مفتوحتان").
inline constexpr CountNoun kOpenTasksNoun{"مهمة مفتوحة واحدة", "مهمتان مفتوحتان", "مهام مفتوحة", "مهمة مفتوحة", "مهمة مفتوحة",
                                          "open task", "open tasks"};

struct HotelTaskKind {
    std::string_view code;
    std::string_view label;
    std::string_view department;
};

struct HotelDepartment {
    std::string_view code;
    std::string_view label;
    std::string_view icon;    // a name of assets/icons
    std::string_view colour;  // "#RRGGBB"
};

struct HotelShift {
    std::string_view code;
    std::string_view label;
};

// In the order the service request dialog offers them.
std::span<const HotelTaskKind> hotelTaskKinds();
const HotelTaskKind* findHotelTaskKind(std::string_view code);
// In the order of the staff screen's chips and the editor's drop-down.
std::span<const HotelDepartment> hotelDepartments();
const HotelDepartment* findHotelDepartment(std::string_view code);
std::span<const HotelShift> hotelShifts();
const HotelShift* findHotelShift(std::string_view code);

// The one department a task whose kind names none is given to, on the board and in the request dialog.
inline constexpr std::string_view kFallbackTaskDepartment = "housekeeping";
// The department of a task kind; the fallback for a kind that has none or is unknown.
std::string taskDepartment(std::string_view kind);
// The kinds that clean a room: the room's status change to clean or inspected closes them.
bool isCleaningTaskKind(std::string_view kind);
// The label of a kind; the code itself when unknown.
std::string taskKindLabel(std::string_view kind);
// The label of a department; the code itself when unknown.
std::string departmentLabel(std::string_view department);
// A department's colour; grey for an unknown code.
std::string departmentColour(std::string_view department);

}  // namespace tesvar
