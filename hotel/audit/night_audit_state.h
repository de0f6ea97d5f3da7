#pragma once
// The end-of-day screen's state: what it shows of the business date, the three checks before the run, the
// history of closed days, and when its button may start a run. The view only draws it; every text here is
// Arabic and goes through tr() in the view.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/gateway/sql_value.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/loads/screen_loads.h"

namespace tesvar {

// Green tick, orange warning, red error mark.
enum class AuditCheckLevel { fine, attention, blocking };

struct AuditCheckLine {
    AuditCheckLevel level = AuditCheckLevel::fine;
    std::string text;
};

class NightAuditState {
public:
    std::string businessDate;  // empty until loaded
    bool running = false;
    Rows auditDays;
    std::optional<AuditPendingSummary> pending;

    void apply(NightAuditLoad load);

    // "نهاية يوم " + the business date, isolated left to right.
    std::string header() const;
    // Nothing until the summary is loaded; then late departures, arrivals not checked in, dirty occupied rooms.
    std::vector<AuditCheckLine> checkLines() const;
    // What the run does, with the business date it moves to.
    std::string planLine() const;
    bool departuresDue() const { return pending && !pending->departuresDue.empty(); }
    // The button shows only with hotel.night_audit, and starts a run only when none is going and no guest due
    // to leave is still in house.
    static bool buttonVisible(bool holdsRight) { return holdsRight; }
    bool buttonEnabled() const { return pending && !running && !departuresDue(); }
    std::string confirmText() const;

    // Newest day first, nine cells each; "—" where a figure divides by nothing.
    std::vector<std::vector<std::string>> historyRows() const;
    static const std::vector<std::string>& historyTitles();

    // "أُقفل …: … ليلة · إشغال …% · إيراد الغرف …", the occupancy with one decimal.
    static std::string resultToast(const NightAuditResult& result);
    // The stays left uncharged for a rate of 0 and the fixed charges refused, named; none when there are none.
    static std::vector<std::string> resultNotes(const NightAuditResult& result);
};

inline constexpr const char* kNightAuditTitle = "نهاية يوم";
inline constexpr const char* kNightAuditRunButton = "تشغيل نهاية اليوم";
inline constexpr const char* kNightAuditNoHistory = "لم تُشغَّل نهاية يوم بعد";

// One decimal always: "60.0".
std::string oneDecimal(double value);

}  // namespace tesvar
