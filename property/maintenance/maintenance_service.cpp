// The maintenance service's requests and plans.

#include <array>

#include "core/dates/dates.h"
#include "accounting/common/amounts.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "property/leases/lease_service.h"
#include "property/records/rent_schedule.h"

namespace tesvar {

namespace {

constexpr std::array<std::string_view, 4> kPriorities{"low", "normal", "high", "urgent"};

std::int64_t dayNumber(std::string_view isoDate) {
    const DateTime d = parseShortDate(isoDate);
    return daysFromCivil(d.year, d.month, d.day);
}

}  // namespace

std::int64_t MaintenanceService::createMaintenanceRequest(const NewMaintenanceRequest& request) {
    requirePropertyRight(context_, "property.maintenance");
    const std::string description = trimmed(request.description);
    if (description.empty()) throw ValidationError("صف العطل");
    if (!request.unitId && !request.roomId && !request.buildingId) throw ValidationError("اختر الوحدة أو الغرفة أو المبنى");
    bool knownPriority = false;
    for (const std::string_view p : kPriorities) knownPriority = knownPriority || p == request.priority;
    if (!knownPriority) throw ValidationError("أولوية غير معروفة");
    DataGateway& g = gateway();
    return g.transaction([&] {
        std::optional<std::int64_t> unitId = request.unitId;
        if (request.roomId) {
            const std::optional<Value> unit =
                queryScalar(g, "SELECT id FROM prop_units WHERE room_id = ? ORDER BY id LIMIT 1", {*request.roomId});
            if (unit && !unit->isNull()) unitId = valueToIntOrZero(unit);
        }
        const std::string number = nextMaintenanceRequestNumber(g);
        return g.execute(
            "INSERT INTO prop_maint_requests (req_no, unit_id, room_id, building_id, category, priority, description, "
            "technician_id, status, opened_at, plan_id, user_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {number, unitId, request.roomId, request.buildingId, request.category, request.priority, description,
             request.technicianId, request.technicianId ? "assigned" : "open", context_.clock.nowSeconds().substr(0, 19),
             request.planId, context_.userId});
    });
}

int MaintenanceService::runDueMaintenancePlans(std::string_view today) {
    requirePropertyRight(context_, "property.maintenance");
    DataGateway& g = gateway();
    const std::int64_t todayNumber = dayNumber(today);
    const Rows plans = g.query(
        "SELECT * FROM prop_maint_plans WHERE is_active = 1 AND every_days >= 1 AND next_date <= ? ORDER BY id",
        {std::string(today)});
    int handled = 0;
    for (const Row& plan : plans) {
        const std::int64_t every = toIntOrZero(plan["every_days"]);
        const std::string next = plan.text("next_date");
        if (every < 1 || !isIsoDate(next)) continue;
        // Whole periods up to today, plus one: the first date after today, in one step however long the
        // plan waited.
        const std::int64_t periods = (todayNumber - dayNumber(next)) / every + 1;
        const std::string following = addDaysIso(next, periods * every);
        const bool opened = g.transaction([&] {
            // Re-read inside the unit: a second desk that ran the plans meanwhile has moved the date on.
            if (g.execute("UPDATE prop_maint_plans SET next_date = ? WHERE id = ? AND next_date = ? AND is_active = 1",
                          {following, plan["id"], next}) == 0)
                return false;
            NewMaintenanceRequest request{.category = std::string("دورية"),
                                          .description = "صيانة دورية: " + plan.text("title"),
                                          .unitId = toOptionalId(plan["unit_id"]),
                                          .buildingId = toOptionalId(plan["building_id"]),
                                          .technicianId = toOptionalId(plan["technician_id"]),
                                          .planId = toIntOrZero(plan["id"])};
            createMaintenanceRequest(request);
            return true;
        });
        if (opened) ++handled;
    }
    return handled;
}

}  // namespace tesvar
