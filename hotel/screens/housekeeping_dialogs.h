#pragma once
// The housekeeping dialogs the board, the rack and the staff screen share: out of order or out of sale, a
// guest's service request, the staff picker, the staff editor and a found item. Each opens over `context`'s
// window and answers through `then` once it closes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "database/gateway/sql_value.h"
#include "hotel/records/hotel_records.h"
#include "hotel/screens/booking_dialogs.h"

class QWidget;

namespace tesvar {

// True when it saved.
void openOutOfOrderDialog(QWidget* context, HotelContextSource contextFor, const HotelRoom& room,
                          std::function<void(bool)> then);
// The new task's id, or none when cancelled.
void openHotelServiceRequestDialog(QWidget* context, HotelContextSource contextFor, std::optional<std::int64_t> presetRoom,
                                   std::function<void(std::optional<std::int64_t>)> then);
// The chosen member's id; 0 for "إلغاء التكليف"; none when closed.
void pickHotelStaff(QWidget* context, HotelContextSource contextFor, std::optional<std::int64_t> current,
                    const std::string& department, std::function<void(std::optional<std::int64_t>)> then);
// The saved member's id, or none when cancelled.
void showHotelStaffEditor(QWidget* context, HotelContextSource contextFor, std::optional<Row> member,
                          std::optional<std::string> presetDepartment,
                          std::function<void(std::optional<std::int64_t>)> then);
// Runs `then` whenever it closes.
void showLostItemDialog(QWidget* context, HotelContextSource contextFor, std::vector<HotelRoom> rooms,
                        std::function<void()> then);

// The home screen's hotel quick actions: "حجز جديد", "حضور مباشر", "حجز جماعي" and "طلب خدمة" open their
// dialog, and `reload` (the home's operations panels) runs only when the dialog returned a result. False for
// another label, or when the user lacks the action's key (hotel.reserve; hotel.housekeeping for a request).
bool runHotelQuickAction(QWidget* from, HotelContextSource contextFor, const std::string& label,
                         std::function<void()> reload);

}  // namespace tesvar
