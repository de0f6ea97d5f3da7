/*
 * Gathers the panel's numbers in one pass over the database and turns the unit counts into display
 * text. The arrears rows are read once and serve three figures: their sum, their count and their
 * first six. Arrears are added up in whole halalas and turned back into a double only at the end.
 * The text methods read just the counts already in the struct, so they need no gateway.
 */
#include "property/reports/property_dashboard.h"

#include <cmath>
#include <string>

#include "core/dates/dates.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "property/repository/property_repository.h"

namespace tesvar {

std::string PropertyFigures::occupancyText() const {
    // Without units the division below would have a zero divisor. Otherwise 5 leased and 2 hotel
    // units of 8 give 87.5, which std::round takes away from zero to "88%".
    if (unitsTotal <= 0) return "0%";
    const double percent = static_cast<double>(unitsLeased + unitsHotel) * 100.0 / static_cast<double>(unitsTotal);
    return std::to_string(static_cast<std::int64_t>(std::round(percent))) + "%";
}

std::string PropertyFigures::occupancyNote() const {
    return std::to_string(unitsLeased + unitsHotel) + tesvar::tr(" من ") + std::to_string(unitsTotal) + tesvar::tr(" وحدة");
}

PropertyFigures propertyDashboardData(DataGateway& g, std::string_view todayText) {
    const std::string today(todayText);
    PropertyFigures f;
    for (const Row& r : g.query("SELECT status, COUNT(*) AS n FROM prop_units GROUP BY status")) {
        const std::int64_t n = r.integer("n");
        // Added before the status is looked at, so a unit with a status not named below still
        // counts in the total; the four counts may add up to less.
        f.unitsTotal += n;
        const std::string status = r.text("status");
        if (status == "leased") f.unitsLeased = n;
        else if (status == "vacant") f.unitsVacant = n;
        else if (status == "hotel") f.unitsHotel = n;
        else if (status == "maintenance") f.unitsMaintenance = n;
    }
    // The same open-and-due test as the lease card's, bounded by the local day. Each instalment counts as the
    // halalas it shows as due, and a lease owing a halala is in arrears.
    const std::string due = sqlRoundedAmount("SUM(" + sqlRoundedAmount("s.amount + s.services + s.vat - s.paid") + ")");
    // The shared condition holds the statement's one placeholder, bound to today. The left join
    // keeps a lease that has no partner row.
    const Rows arrears = g.query(
        "SELECT l.id AS lease_id, l.lease_no, p.name AS tenant, u.unit_no, b.name AS building_name, " + due +
            " AS due, MIN(s.due_date) AS oldest "
            "FROM prop_rent_schedule s JOIN prop_leases l ON l.id = s.lease_id JOIN prop_units u ON u.id = l.unit_id "
            "JOIN prop_buildings b ON b.id = u.building_id LEFT JOIN partners p ON p.id = l.tenant_partner_id WHERE " +
            openAndDueCondition(DueBound::onOrBefore) + " AND s.status <> 'cancelled' GROUP BY l.id HAVING " + due +
            " > 0 ORDER BY due DESC, l.id",
        {today});
    Halalas total = 0;
    for (const Row& r : arrears) total += toHalalas(r.number("due"));
    f.arrearsTotal = fromHalalas(total);
    f.arrearsLeases = static_cast<std::int64_t>(arrears.size());
    f.topArrears.assign(arrears.begin(), arrears.begin() + std::min<std::size_t>(arrears.size(), 6));
    // The first seven characters are the month: 2025-03-14 gives 2025-03.
    f.collectedThisMonth = queryDouble(g, "SELECT COALESCE(SUM(amount), 0) FROM prop_payments WHERE substr(pay_date, 1, 7) = ?",
                                       {today.substr(0, 7)});
    // BETWEEN takes in both end days, and yyyy-MM-dd text sorts as dates do.
    f.endingSoon = g.query(
        "SELECT l.id, l.lease_no, l.end_date, p.name AS tenant, u.unit_no, b.name AS building_name FROM prop_leases l "
        "JOIN prop_units u ON u.id = l.unit_id JOIN prop_buildings b ON b.id = u.building_id "
        "LEFT JOIN partners p ON p.id = l.tenant_partner_id WHERE l.status = 'active' AND l.end_date BETWEEN ? AND ? "
        "ORDER BY l.end_date, l.id LIMIT 6",
        {today, addDaysIso(today, 60)});
    f.openMaintenance = queryInt(g, "SELECT COUNT(*) FROM prop_maint_requests WHERE status IN ('open', 'assigned')");
    return f;
}

}  // namespace tesvar
