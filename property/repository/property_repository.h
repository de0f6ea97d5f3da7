#pragma once
// The property tables as the screens read them, and the writes of the master data: units, owners' shares,
// buildings, technicians, units in bulk and the hand-over of a unit to the hotel. Every write re-tests
// property.setup for the signed-in user before it reads anything.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"
#include "database/schema/statement_builders.h"
#include "property/common/property_context.h"

namespace tesvar {

class DataGateway;

// Which instalments count as overdue on a given date: those due before it (the units board) or those due
// on it as well (the lease card and the dashboard).
enum class DueBound { before, onOrBefore };

// The SQL condition on a schedule row aliased `s`: still open (not paid) and due before the bound date, or
// on it; the date is the condition's one "?" argument.
std::string openAndDueCondition(DueBound bound);

// The figures of the units board.
struct UnitBoardFigures {
    std::int64_t total = 0, leased = 0, vacant = 0, hotel = 0, maintenance = 0, endingSoon = 0;
    double arrears = 0;
    bool operator==(const UnitBoardFigures&) const = default;
};

// A unit is in arrears above half a halala.
bool unitInArrears(const Row& unit);
// A unit's lease ends on or before today + 60 days (a lease past its end but still active counts too).
bool unitEndingSoon(const Row& unit, std::string_view today);

struct UnitFilter {
    std::optional<std::int64_t> building;
    std::optional<std::string> status;
    std::string search;
};

struct BulkUnits {
    std::int64_t buildingId = 0;
    std::string floor;
    std::int64_t first = 0;
    std::string kind = "apartment";
    std::int64_t last = -1;
    double area = 0;
    double annualRent = 0;
};

inline constexpr std::string_view kNoBuildingYet = "أضف مبنى أولاً";

class PropertyRepository {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" when the context has no gateway.
    explicit PropertyRepository(PropertyContext context);

    const PropertyContext& context() const { return context_; }

    // ---- Reads ----
    Rows listBuildingsWithCounts(bool includeInactive = false);
    // Active units with building_name, building_code, lease_id, tenant, lease_end and overdue (instalments
    // due before today), by building code then unit number. One statement.
    Rows listPropertyUnits(const UnitFilter& filter = {});
    std::optional<Row> getPropertyUnit(std::int64_t unitId);
    Rows listOwnersWithUnitCounts();
    Rows listUnitOwners(std::int64_t unitId);
    Rows listActiveTechnicians();
    // Every room type of the hotel, active or not, in the hotel's order (sort, id): id and name.
    Rows listHotelRoomTypes();
    // The board figures of one building, or of every active unit; the status and search filters never
    // change them.
    UnitBoardFigures unitBoardStatistics(std::optional<std::int64_t> buildingId);

    // ---- Writes ----
    // The generic row save of the property tables: an insert of exactly the given columns (no id) or an
    // update of them (an id). Only the prop_ tables are accepted (std::invalid_argument otherwise) and the
    // column names must be plain identifiers; the caller has checked the values.
    std::int64_t savePropertyRow(std::string_view table, std::optional<std::int64_t> id, const ValueMap& values);

    // "رقم الوحدة مطلوب", "اختر المبنى", "الوحدة " + number + " موجودة في المبنى".
    std::int64_t savePropertyUnit(const ValueMap& values);
    // Shares in percent, in entry order. "مجموع الحصص …٪ — يجب أن يكون 100٪", "الحصة أكبر من صفر"; then the
    // unit's rows are replaced in one transaction.
    void saveUnitOwners(std::int64_t unitId, const std::vector<std::pair<std::int64_t, double>>& shares);
    // The unit and, when given, its owners' shares in one transaction: a refused share leaves the unit as it
    // was. Returns the unit's id.
    std::int64_t savePropertyUnitWithOwners(const ValueMap& values,
                                            const std::optional<std::vector<std::pair<std::int64_t, double>>>& shares);
    // "اسم المبنى مطلوب"; an empty code becomes "B" + the next of three digits, after the highest such code and
    // the number of buildings, drawn inside the save (see nextBuildingCode in the source); a device working
    // apart gives «B» + its own part + its own counter («B0002-001»). A typed code is kept as typed.
    std::int64_t saveBuilding(const ValueMap& values);
    // "اسم الفني مطلوب". An edit leaves partner_id, staff_id and is_active as they are.
    std::int64_t saveTechnician(const ValueMap& values);
    // "المدى غير صالح" when last < first or last − first > 500; numbers present are skipped. Returns the
    // number of units inserted.
    std::int64_t addUnitsInBulk(const BulkUnits& bulk);
    // Every active unit of the building gets the owner at 100 %, each unit in its own transaction.
    std::int64_t assignOwnerToAllUnits(std::int64_t buildingId, std::int64_t ownerId);

    // Runs the unit as a hotel room "<building code>-<unit no>" of the type, in one transaction: a new room,
    // or the unit's own inactive room of that number brought back when no other unit points at it.
    std::int64_t linkUnitToHotelRoom(std::int64_t unitId, std::int64_t roomTypeId);
    // Ends the hotel run in one transaction: the room inactive, the unit vacant without a room.
    void unlinkUnitFromHotelRoom(std::int64_t unitId);

private:
    DataGateway& gateway();
    PropertyContext context_;
};

}  // namespace tesvar
