/*
 * Turns the night audit's loaded data and the outcome of a run into the Arabic texts its screen
 * shows. apply() replaces the stored date, pending work and closed days, and the const methods
 * build their lines from those on each call. The texts about a finished run are made from the
 * NightAuditResult alone and read no stored state.
 */
#include "hotel/audit/night_audit_state.h"

#include <cmath>
#include <cstdio>

#include "core/dates/dates.h"
#include "core/format/counted.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"

namespace tesvar {

namespace {

std::string auditJoinedNames(const std::vector<Reservation>& stays) {
    std::string names;
    for (const Reservation& stay : stays) names += (names.empty() ? "" : "، ") + auditStayName(stay);
    return names;
}

}  // namespace

std::string oneDecimal(double value) {
    char text[64];
    // Rounding first sends halves away from zero: 0.25 becomes 0.3, where printf alone may give
    // 0.2. Adding 0.0 turns a negative zero, as from -0.04, into plain zero, so "-0.0" is never
    // shown.
    std::snprintf(text, sizeof text, "%.1f", std::round(value * 10.0) / 10.0 + 0.0);
    return text;
}

void NightAuditState::apply(NightAuditLoad load) {
    businessDate = std::move(load.businessDate);
    pending = std::move(load.pending);
    auditDays = std::move(load.auditDays);
}

std::string NightAuditState::header() const { return std::string(kNightAuditTitle) + " " + isolateLeftToRight(businessDate); }

std::vector<AuditCheckLine> NightAuditState::checkLines() const {
    // Without pending data there are no lines at all, which differs from lines that report zero.
    if (!pending) return {};
    std::vector<AuditCheckLine> lines;
    const std::size_t late = pending->departuresDue.size();
    std::string departures = "المغادرون المتأخرون: " + std::to_string(late);
    if (late > 0) departures += " — " + auditJoinedNames(pending->departuresDue) + " (سجّل مغادرتهم أو مدّد)";
    // Blocking because runNightAudit throws while a departure is due; the two checks below don't
    // stop it.
    lines.push_back({late > 0 ? AuditCheckLevel::blocking : AuditCheckLevel::fine, departures});
    const std::size_t arrivals = pending->arrivalsDue.size();
    // Attention only: the run itself marks these stays as no-shows.
    lines.push_back({arrivals > 0 ? AuditCheckLevel::attention : AuditCheckLevel::fine,
                     "الواصلون الذين لم يُسكَّنوا: " + std::to_string(arrivals) + " — سيصيرون «لم يحضر»"});
    lines.push_back({pending->dirtyOccupiedRooms > 0 ? AuditCheckLevel::attention : AuditCheckLevel::fine,
                     "غرف مقيمة متسخة: " + std::to_string(pending->dirtyOccupiedRooms)});
    return lines;
}

std::string NightAuditState::planLine() const {
    // With no date loaded yet, the date arithmetic is skipped and the sentence ends in an empty
    // date.
    const std::string next = businessDate.empty() ? std::string() : addDaysIso(businessDate, 1);
    return "تُرحَّل ليلة كل غرفة مقيمة ورسومها الثابتة، ثم ينتقل تاريخ العمل إلى " + isolateLeftToRight(next) + ".";
}

std::string NightAuditState::confirmText() const {
    // The once-a-day rule is enforced by runNightAudit, which refuses a date when that day or a
    // later one is already closed.
    return "تشغيل نهاية يوم " + isolateLeftToRight(businessDate) + "؟ لا يُعاد تشغيلها لليوم نفسه.";
}

// The order must match the cells pushed in historyRows(), which are paired with these titles by
// position alone.
const std::vector<std::string>& NightAuditState::historyTitles() {
    static const std::vector<std::string> titles = {"اليوم",           "الغرف المباعة",         "المتاحة",
                                                    "الإشغال",         "إيراد الغرف",           "متوسط سعر الغرفة",
                                                    "الإيراد لكل غرفة متاحة", "إجمالي الإيراد", "لم يحضر"};
    return titles;
}

std::vector<std::vector<std::string>> NightAuditState::historyRows() const {
    std::vector<std::vector<std::string>> rows;
    for (const Row& day : auditDays) {
        const std::int64_t sold = day.integer("rooms_sold");
        const std::int64_t available = day.integer("rooms_available");
        const double revenue = day.number("room_revenue");
        // With 45 rooms sold of 60 and room revenue of 9000, the cells show 75.0%, 200 per room
        // sold and 150 per room available. A zero divisor gives a dash instead.
        rows.push_back({
            isolateLeftToRight(day.text("biz_date")),
            std::to_string(sold),
            std::to_string(available),
            available > 0 ? oneDecimal(static_cast<double>(sold) * 100.0 / available) + "%" : "—",
            formatAmount(revenue),
            // Revenue per room sold and per room available, divided once in halalas.
            sold > 0 ? formatHalalas(mulDivHalalas(toHalalas(revenue), std::int64_t{1}, sold)) : "—",
            available > 0 ? formatHalalas(mulDivHalalas(toHalalas(revenue), std::int64_t{1}, available)) : "—",
            formatAmount(day.number("total_revenue")),
            std::to_string(day.integer("no_shows")),
        });
    }
    return rows;
}

std::string NightAuditState::resultToast(const NightAuditResult& result) {
    static constexpr CountNoun kNightsNoun{"ليلة واحدة", "ليلتان", "ليالٍ", "ليلة", "ليلة", "night", "nights"};
    // The occupancy is already a percentage here, unlike the room counts in historyRows(), so it
    // isn't multiplied by 100. The nights are those this run posted; a stay charged earlier isn't
    // counted.
    return "أُقفل " + result.date + ": " + countText(result.nights, kNightsNoun) + " · إشغال " + oneDecimal(result.occupancy) +
           "% · إيراد الغرف " + formatAmount(result.roomRevenue);
}

// Tells what the run passed over without failing: the zero-rate stays share one note, each skipped
// fixed charge gets its own with its reason, and the list is empty when neither occurred.
std::vector<std::string> NightAuditState::resultNotes(const NightAuditResult& result) {
    std::vector<std::string> notes;
    if (!result.zeroRateStays.empty()) {
        std::string names;
        for (const ZeroRateStay& stay : result.zeroRateStays) names += (names.empty() ? "" : "، ") + stay.name;
        notes.push_back("لم تُرحَّل ليلتها لأن سعرها صفر: " + names);
    }
    for (const SkippedFixedCharge& skipped : result.skippedFixedCharges)
        notes.push_back("رسم ثابت لم يُرحَّل: " + skipped.code + " — " + skipped.reason);
    return notes;
}

}  // namespace tesvar
