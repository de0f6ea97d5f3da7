#pragma once
// The point-of-sale shifts of a terminal: opening one with the cash in the drawer, closing it with the
// cash counted, the automatic close when its window has run out, and the money summary of a shift or day.
//
// One terminal has at most one open shift: opening reads and inserts in one transaction, and a close
// changes only a shift that is still open, so two screens (or the automatic close racing the cashier)
// can never close a shift twice or overwrite a counted close. A manual close re-tests pos.shift_close.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "accounting/vouchers/open_shift.h"
#include "pos/shifts/shift_summary.h"
#include "pos/shifts/shift_windows.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kAutoCloseNote = "أُقفلت تلقائياً بانتهاء وقت الوردية";
inline constexpr std::string_view kNoDatabase = "لا يوجد اتصال بقاعدة البيانات";
inline constexpr std::string_view kShiftAlreadyClosed = "أُقفلت هذه الوردية من قبل — أُعيد تحميلها";
inline constexpr std::string_view kNoShiftCloseRight = "لا تملك صلاحية إقفال الوردية";

// The close found the shift closed already: nothing was written; `current` is the row as it is now.
struct ShiftAlreadyClosed : std::runtime_error {
    explicit ShiftAlreadyClosed(PosShift now) : std::runtime_error(std::string(kShiftAlreadyClosed)), current(std::move(now)) {}
    PosShift current;
};

class ShiftService {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway. `mayCloseShift` answers the
    // pos.shift_close right at the moment of a manual close (empty: refused).
    ShiftService(DataGateway* gateway, ShiftTime time = {}, std::function<bool(std::string_view)> hasPermission = {});

    std::optional<PosShift> getOpenShift(const std::string& terminal);
    std::optional<PosShift> getLastClosedShift(const std::string& terminal);
    // The open shift of the terminal, or a new one with that cash (an open one keeps its own cash).
    PosShift openShift(const std::string& terminal, std::optional<std::int64_t> userId, const std::string& userName,
                       double openingCash);
    // The cashier's close: needs pos.shift_close (BusinessRuleError otherwise). The expected cash is computed
    // afresh; a shift no longer open throws ShiftAlreadyClosed and changes nothing.
    PosShift closeShift(const PosShift& shift, const std::string& note, double countedCash);
    // Closes the open shift when its window's end (plus the delay) has passed: counted cash 0 and the
    // automatic note. None when nothing was due (or another close came first).
    std::optional<PosShift> autoCloseShiftIfDue(const std::string& terminal, const ShiftSchedule& schedule);

    ShiftSummary shiftSalesSummary(const SummaryScope& scope);

    const ShiftTime& time() const { return time_; }
    DataGateway& gateway() { return gateway_; }

private:
    PosShift closeUnchecked(const PosShift& shift, const std::string& note, double countedCash);

    DataGateway& gateway_;
    ShiftTime time_;
    std::function<bool(std::string_view)> hasPermission_;
};

// A shift the automatic close ended: its variance is no shortage, the cash was never counted.
bool isAutoClosedShift(const PosShift& shift);

}  // namespace tesvar
