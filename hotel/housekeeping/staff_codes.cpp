/*
 * Keeps the task kinds, departments and shifts in constant tables and answers lookups by their
 * codes. The find functions share one linear search, and the label, colour and department helpers
 * build on them, each with a fallback for an unknown code. The tables last as long as the program
 * and never change, so the spans and pointers handed out stay valid and need no lock.
 */
#include "hotel/housekeeping/staff_codes.h"

#include <algorithm>

namespace tesvar {

namespace {

// Each department here has to be a code of kDepartments, or its label and colour fall back. The
// kind codes are stored in htl_hk_tasks, so renaming one leaves the existing rows with an unknown
// kind.
constexpr HotelTaskKind kKinds[] = {
    {"clean", "تنظيف", "housekeeping"},
    {"deep", "تنظيف عميق", "housekeeping"},
    {"turndown", "تجهيز مسائي", "housekeeping"},
    {"inspect", "فحص", "housekeeping"},
    {"amenities", "مستلزمات للنزيل", "housekeeping"},
    {"laundry", "استلام غسيل", "housekeeping"},
    {"luggage", "حمل أمتعة", "front_desk"},
    {"transport", "توصيل", "front_desk"},
    {"room_service", "خدمة غرف", "fnb"},
    {"wakeup", "إيقاظ", "front_desk"},
    {"other", "خدمة أخرى", "front_desk"},
};

constexpr HotelDepartment kDepartments[] = {
    {"housekeeping", "التدبير الفندقي", "bucket", "#B8860B"},
    {"front_desk", "الاستقبال", "bell-ringing", "#1565C0"},
    {"maintenance", "الصيانة", "tool", "#6D4C41"},
    {"security", "الأمن", "shield", "#37474F"},
    {"fnb", "المطعم وخدمة الغرف", "tools-kitchen-2", "#AD1457"},
    {"admin", "الإدارة", "id-badge-2", "#00695C"},
};

constexpr HotelShift kShifts[] = {
    {"morning", "صباحية"},
    {"evening", "مسائية"},
    {"night", "ليلية"},
};

// The match is exact, including case; an unknown code gives null, so callers test before they
// read.
template <class T, std::size_t N>
const T* findCode(const T (&table)[N], std::string_view code) {
    const auto it = std::find_if(std::begin(table), std::end(table), [code](const T& row) { return row.code == code; });
    return it == std::end(table) ? nullptr : &*it;
}

}  // namespace

std::span<const HotelTaskKind> hotelTaskKinds() { return kKinds; }
const HotelTaskKind* findHotelTaskKind(std::string_view code) { return findCode(kKinds, code); }
std::span<const HotelDepartment> hotelDepartments() { return kDepartments; }
const HotelDepartment* findHotelDepartment(std::string_view code) { return findCode(kDepartments, code); }
std::span<const HotelShift> hotelShifts() { return kShifts; }
const HotelShift* findHotelShift(std::string_view code) { return findCode(kShifts, code); }

std::string taskDepartment(std::string_view kind) {
    const HotelTaskKind* k = findHotelTaskKind(kind);
    return std::string(k && !k->department.empty() ? k->department : kFallbackTaskDepartment);
}

// Has to name the same kinds as kCleaningKindsSql in housekeeping_writes.cpp, which closes these
// tasks in SQL.
bool isCleaningTaskKind(std::string_view kind) {
    return kind == "clean" || kind == "deep" || kind == "turndown" || kind == "inspect";
}

std::string taskKindLabel(std::string_view kind) {
    const HotelTaskKind* k = findHotelTaskKind(kind);
    return std::string(k ? k->label : kind);
}

std::string departmentLabel(std::string_view department) {
    const HotelDepartment* d = findHotelDepartment(department);
    return std::string(d ? d->label : department);
}

std::string departmentColour(std::string_view department) {
    const HotelDepartment* d = findHotelDepartment(department);
    return std::string(d ? d->colour : "#9E9E9E");
}

}  // namespace tesvar
