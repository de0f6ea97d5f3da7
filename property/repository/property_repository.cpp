/*
 * Reads and writes the property tables: buildings, units, owners, technicians and the link between
 * a unit and a hotel room. Unit lists, single units and board statistics rest on one SQL builder,
 * so they agree on what the current lease and the overdue amount are. The specific save methods
 * ask for the setup right and check their input first; those for buildings, units and technicians
 * then go through one general row save that accepts only known tables and plain column names.
 * Changes that touch several rows or tables together run in a gateway transaction.
 */
#include "property/repository/property_repository.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

namespace {

// The transparent comparison lets a string_view be looked up without making a string of it.
const std::set<std::string, std::less<>>& propertyTables() {
    static const std::set<std::string, std::less<>> tables = {
        "prop_buildings", "prop_units",         "prop_owners",        "prop_unit_owners",   "prop_leases",
        "prop_rent_schedule", "prop_payments", "prop_maint_requests", "prop_maint_plans",  "prop_technicians",
        "prop_meters",    "prop_utility_bills", "prop_assoc_charges", "prop_owner_payouts"};
    return tables;
}

// Takes the first entry of that name and returns a pointer into the map, valid only while the map
// lives unchanged. A null pointer means the column was not given at all, which callers keep apart
// from a column given as a null value.
const Value* valueOf(const ValueMap& values, std::string_view column) {
    for (const auto& [name, value] : values)
        if (name == column) return &value;
    return nullptr;
}

// A missing, null, zero or negative id all mean a row that does not exist yet, so the save that
// follows treats the values as new.
std::optional<std::int64_t> idOf(const ValueMap& values) {
    const Value* id = valueOf(values, "id");
    if (!id || id->isNull()) return std::nullopt;
    const std::int64_t n = toIntOrZero(*id);
    return n > 0 ? std::optional<std::int64_t>(n) : std::nullopt;
}

std::string textOf(const ValueMap& values, std::string_view column) {
    const Value* v = valueOf(values, column);
    return v ? v->toText() : std::string();
}

// The unit row's computed columns, for every active unit or for one unit. For the list the newest active
// lease and the open instalments are each read in one grouped pass, so it costs one statement whatever its
// size; for one unit they are read through that unit's leases.
std::string unitRowsSql(bool oneUnit) {
    const std::string unitFilter = oneUnit ? " AND l.unit_id = ?" : "";
    // Each instalment counts as the halalas it shows as due, as the lease card and the panel count it.
    const std::string overdue = sqlRoundedAmount("SUM(" + sqlRoundedAmount("s.amount + s.services + s.vat - s.paid") + ")");
    // Placeholders in order of the text: the day for overdue instalments, the unit for its newest
    // active lease, and then whatever the caller's WHERE adds. The overdue sum covers all leases
    // of the unit, including ended ones, while tenant and end date come from the newest active
    // lease alone. MAX(l.id) keeps a unit with two active leases to one row.
    if (oneUnit)
        return "SELECT u.*, b.name AS building_name, b.code AS building_code, al.lease_id AS lease_id, "
               "p.name AS tenant, l.end_date AS lease_end, "
               "COALESCE((SELECT " + overdue + " FROM prop_leases x "
               "JOIN prop_rent_schedule s ON s.lease_id = x.id WHERE x.unit_id = u.id AND " +
               openAndDueCondition(DueBound::before) +
               "), 0) AS overdue "
               "FROM prop_units u LEFT JOIN prop_buildings b ON b.id = u.building_id "
               "LEFT JOIN (SELECT l.unit_id, MAX(l.id) AS lease_id FROM prop_leases l WHERE l.status = 'active' AND l.unit_id = ? "
               "GROUP BY l.unit_id) al ON al.unit_id = u.id "
               "LEFT JOIN prop_leases l ON l.id = al.lease_id LEFT JOIN partners p ON p.id = l.tenant_partner_id ";
    // In this form the day is the only placeholder, so the caller's own arguments follow it
    // directly. The leases and instalments are grouped before they are joined, because joining
    // them row by row would repeat each unit. The text ends in a space so that a WHERE can be
    // appended.
    return "SELECT u.*, b.name AS building_name, b.code AS building_code, al.lease_id AS lease_id, "
           "p.name AS tenant, l.end_date AS lease_end, COALESCE(o.overdue, 0) AS overdue "
           "FROM prop_units u LEFT JOIN prop_buildings b ON b.id = u.building_id "
           "LEFT JOIN (SELECT l.unit_id, MAX(l.id) AS lease_id FROM prop_leases l WHERE l.status = 'active'" +
           unitFilter +
           " GROUP BY l.unit_id) al ON al.unit_id = u.id "
           "LEFT JOIN prop_leases l ON l.id = al.lease_id "
           "LEFT JOIN partners p ON p.id = l.tenant_partner_id "
           "LEFT JOIN (SELECT l.unit_id, " + overdue + " AS overdue "
           "FROM prop_rent_schedule s JOIN prop_leases l ON l.id = s.lease_id WHERE " +
           openAndDueCondition(DueBound::before) + unitFilter + " GROUP BY l.unit_id) o ON o.unit_id = u.id ";
}

// "B" and three digits after both the highest such code in use and the number of buildings, so a code
// freed by a deletion is never given again and the series goes on as it always did. A device working apart
// cannot see the codes the others give meanwhile: its codes carry its own part («B0002-001») and count among
// its own, which are all on its copy.
std::string nextBuildingCode(DataGateway& g) {
    // Pads to at least three digits and never cuts: 7 gives 007 and 1234 stays 1234.
    const auto padded = [](std::int64_t n) {
        std::string digits = std::to_string(n);
        if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
        return digits;
    };
    const std::string apartPart = apartNumberPart(g);
    std::int64_t largest = 0;
    if (!apartPart.empty()) {
        const std::string head = "B" + apartPart;
        // SQL's substr counts from 1, so the digits start one past the head. With the head
        // "B0002-" of 6 characters, "B0002-001" is read from position 7 as "001", and the next
        // code is "B0002-002".
        const auto size = static_cast<std::int64_t>(head.size());
        for (const Row& row : g.query("SELECT substr(code, ?) AS n FROM prop_buildings WHERE substr(code, 1, ?) = ?",
                                      {size + 1, size, head})) {
            const std::optional<std::int64_t> n = parseIntOrNull(row.text("n"));
            if (n && *n > largest) largest = *n;
        }
        return head + padded(largest + 1);
    }
    const Rows codes = queryCondition(g, "SELECT code FROM prop_buildings", {},
                                      OnceOnlyAct{"prop_buildings", Value(), "رمز مبنى أُعطي مرتين"});
    // Starts from the number of buildings and lets a higher code raise it. Five buildings whose
    // highest code is B003 give B006; two buildings with a B010 give B011.
    largest = static_cast<std::int64_t>(codes.size());
    for (const Row& row : codes) {
        const std::string code = trimmed(row[std::size_t{0}].toText());
        // Codes typed by hand in another form take no part in the series; they still count in the
        // number of buildings above.
        if (code.size() < 2 || code[0] != 'B') continue;
        const std::optional<std::int64_t> n = parseIntOrNull(code.substr(1));
        if (n && *n > largest) largest = *n;
    }
    return "B" + padded(largest + 1);
}

}  // namespace

// The text expects the schedule table under the alias s and holds exactly one placeholder, to
// which the caller binds the day. The unit rows use the strict form, so an instalment due today is
// not overdue there, while the dashboard's arrears include it.
std::string openAndDueCondition(DueBound bound) {
    return bound == DueBound::before ? "s.status <> 'paid' AND s.due_date < ?" : "s.status <> 'paid' AND s.due_date <= ?";
}

// Needs a row that carries the computed overdue column, as the unit queries here give it.
bool unitInArrears(const Row& unit) { return exceedsAmount(unit.number("overdue"), 0); }

// A unit without an active lease has no end date and is never ending soon. There is no lower
// limit, so an active lease whose end date has already passed counts as well. For 2025-01-01 the
// last day that counts is 2025-03-02.
bool unitEndingSoon(const Row& unit, std::string_view today) {
    const std::string end = unit.text("lease_end");
    return !end.empty() && end <= addDaysIsoDate(today, 60);
}

// The result is dropped: the call is made for its check of the context at construction. It reads
// the member, since the parameter has been moved from by then.
PropertyRepository::PropertyRepository(PropertyContext context) : context_(std::move(context)) {
    requirePropertyGateway(context_);
}

DataGateway& PropertyRepository::gateway() { return requirePropertyGateway(context_); }

// The flag concerns the buildings only; both counts take in active units in either case. The two
// counts are computed columns, which the building save drops again when such a row is handed back
// to it.
Rows PropertyRepository::listBuildingsWithCounts(bool includeInactive) {
    return gateway().query(
        std::string("SELECT b.*, "
                    "(SELECT COUNT(*) FROM prop_units u WHERE u.building_id = b.id AND u.is_active = 1) AS units, "
                    "(SELECT COUNT(*) FROM prop_units u WHERE u.building_id = b.id AND u.is_active = 1 "
                    "AND u.status = 'leased') AS leased FROM prop_buildings b") +
        (includeInactive ? "" : " WHERE b.is_active = 1") + " ORDER BY b.code, b.name");
}

// Each filter adds its SQL and its argument together, which keeps the arguments in the order of
// the placeholders. The day must come first, because its placeholder stands inside the base query,
// ahead of all filters. An unset building, an unset or empty status and a blank search each leave
// the list unrestricted.
Rows PropertyRepository::listPropertyUnits(const UnitFilter& filter) {
    std::string sql = unitRowsSql(false) + "WHERE u.is_active = 1";
    Args args{context_.clock.todayDate()};
    if (filter.building) {
        sql += " AND u.building_id = ?";
        args.emplace_back(*filter.building);
    }
    if (filter.status && !filter.status->empty()) {
        sql += " AND u.status = ?";
        args.emplace_back(*filter.status);
    }
    const std::string search = trimmed(filter.search);
    if (!search.empty()) {
        // The pattern is bound twice, once for the unit number and once for the building name.
        sql += " AND (u.unit_no LIKE ? OR b.name LIKE ?)";
        const std::string pattern = "%" + search + "%";
        args.emplace_back(pattern);
        args.emplace_back(pattern);
    }
    sql += " ORDER BY b.code, u.unit_no";
    return gateway().query(sql, args);
}

// The unit id is passed twice: once for the lease subquery and once for the WHERE added here.
// Unlike the list, this also finds an inactive unit.
std::optional<Row> PropertyRepository::getPropertyUnit(std::int64_t unitId) {
    Rows rows = gateway().query(unitRowsSql(true) + "WHERE u.id = ?",
                                {context_.clock.todayDate(), unitId, unitId});
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

Rows PropertyRepository::listOwnersWithUnitCounts() {
    return gateway().query(
        "SELECT o.*, (SELECT COUNT(*) FROM prop_unit_owners x WHERE x.owner_id = o.id) AS units "
        "FROM prop_owners o ORDER BY o.name");
}

// The left join keeps a share whose owner record cannot be found; its name is then null.
Rows PropertyRepository::listUnitOwners(std::int64_t unitId) {
    return gateway().query(
        "SELECT x.*, o.name AS name FROM prop_unit_owners x LEFT JOIN prop_owners o ON o.id = x.owner_id "
        "WHERE x.unit_id = ? ORDER BY x.id",
        {unitId});
}

Rows PropertyRepository::listActiveTechnicians() {
    return gateway().query("SELECT * FROM prop_technicians WHERE is_active = 1 ORDER BY name");
}

Rows PropertyRepository::listHotelRoomTypes() {
    return gateway().query("SELECT id, name FROM htl_room_types ORDER BY sort, id");
}

// Counts over the same rows as the unit list, so board and list cannot disagree. A unit with a
// status not named here counts in the total alone. Overdue amounts are added in halalas to keep
// fractions from piling up over many units.
UnitBoardFigures PropertyRepository::unitBoardStatistics(std::optional<std::int64_t> buildingId) {
    const Rows units = listPropertyUnits({.building = buildingId});
    const std::string today = context_.clock.todayDate();
    UnitBoardFigures figures;
    Halalas arrears = 0;
    for (const Row& unit : units) {
        ++figures.total;
        const std::string status = unit.text("status");
        if (status == "leased") ++figures.leased;
        if (status == "vacant") ++figures.vacant;
        if (status == "hotel") ++figures.hotel;
        if (status == "maintenance") ++figures.maintenance;
        arrears += toHalalas(unit.number("overdue"));
        if (unitEndingSoon(unit, today)) ++figures.endingSoon;
    }
    figures.arrears = fromHalalas(arrears);
    return figures;
}

std::int64_t PropertyRepository::savePropertyRow(std::string_view table, std::optional<std::int64_t> id,
                                                 const ValueMap& values) {
    // The table name is written into the SQL text: only the property tables may be named here.
    if (!propertyTables().contains(table)) throw std::invalid_argument("not a property table");
    // Column names become part of the statement just as the table name does, so each must be a
    // plain identifier. The id is refused among the values because it comes through its own
    // parameter; two sources could contradict each other.
    for (const auto& [column, value] : values)
        if (!isSafeIdentifier(column) || column == "id") throw std::invalid_argument("bad column");
    return saveRowById(gateway(), table, id, values);
}

// Checks the number and the building, refuses a number already used in that building, and passes
// on a fixed set of columns. Columns that are not given are left out of the save instead of being
// written as empty.
std::int64_t PropertyRepository::savePropertyUnit(const ValueMap& values) {
    context_.requireRight("property.setup");
    const std::string unitNo = trimmed(textOf(values, "unit_no"));
    if (unitNo.empty()) throw ValidationError("رقم الوحدة مطلوب");
    const Value* building = valueOf(values, "building_id");
    const std::int64_t buildingId = building ? toIntOrZero(*building) : 0;
    if (buildingId <= 0) throw ValidationError("اختر المبنى");
    const std::optional<std::int64_t> id = idOf(values);
    // For a new unit the id compared is 0, which excludes no row; for an edit it is the unit's own
    // id, so a unit does not clash with itself. Stored numbers are trimmed for the comparison, and
    // inactive units count too.
    if (queryInt(gateway(), "SELECT COUNT(*) FROM prop_units WHERE building_id = ? AND TRIM(unit_no) = ? AND id <> ?",
                 {buildingId, unitNo, id.value_or(0)}) > 0)
        throw ValidationError("الوحدة " + textOf(values, "unit_no") + " موجودة في المبنى");
    // The status and the hotel room are not in this list, so they are ignored when a form sends
    // them. They change through linking and unlinking, where both are set together.
    static const char* const kept[] = {"building_id", "unit_no", "kind",        "floor",    "area",  "rooms",
                                       "furnished",   "rent_amount", "electricity_no", "water_no", "notes"};
    ValueMap row;
    for (const char* column : kept) {
        const Value* v = valueOf(values, column);
        if (!v) continue;
        row.emplace_back(column, std::string_view(column) == "unit_no" ? Value(unitNo) : *v);
    }
    return savePropertyRow("prop_units", id, row);
}

// Replaces the unit's whole set of owners; an empty list leaves it without any. The sum may differ
// from 100 by up to about 0.01, so 60 and 39.995 pass while 60 and 39.9 are refused.
void PropertyRepository::saveUnitOwners(std::int64_t unitId, const std::vector<std::pair<std::int64_t, double>>& shares) {
    context_.requireRight("property.setup");
    double sum = 0;
    for (const auto& [owner, share] : shares) sum += share;
    if (!shares.empty() && std::abs(sum - 100) > 0.01)
        throw ValidationError("مجموع الحصص " + formatNumberTrimmed(sum) + "٪ — يجب أن يكون 100٪");
    // Written as "not greater than zero" so that a NaN is refused too. A NaN share makes the sum
    // NaN, and the comparison above would let that through.
    if (std::ranges::any_of(shares, [](const auto& s) { return !(s.second > 0); }))
        throw ValidationError("الحصة أكبر من صفر");
    DataGateway& g = gateway();
    // The old shares go before the new ones are written; the transaction keeps the unit from being
    // left with none or only some of them.
    g.transaction([&] {
        g.execute("DELETE FROM prop_unit_owners WHERE unit_id = ?", {unitId});
        for (const auto& [owner, share] : shares)
            g.execute("INSERT INTO prop_unit_owners (unit_id, owner_id, share) VALUES (?, ?, ?)", {unitId, owner, share});
    });
}

// Puts the unit and its shares in one transaction, since a new unit's id is known only after the
// first save. No shares given leaves the owners as they are, whereas an empty list removes them.
std::int64_t PropertyRepository::savePropertyUnitWithOwners(
    const ValueMap& values, const std::optional<std::vector<std::pair<std::int64_t, double>>>& shares) {
    DataGateway& g = gateway();
    return g.transaction([&] {
        const std::int64_t id = savePropertyUnit(values);
        if (shares) saveUnitOwners(id, *shares);
        return id;
    });
}

std::int64_t PropertyRepository::saveBuilding(const ValueMap& values) {
    context_.requireRight("property.setup");
    if (trimmed(textOf(values, "name")).empty()) throw ValidationError("اسم المبنى مطلوب");
    ValueMap row;
    bool hasCode = false;
    for (const auto& [column, value] : values) {
        // The id goes separately, and the two counts are computed by the building list and are not
        // columns to be saved.
        if (column == "id" || column == "units" || column == "leased") continue;
        if (column == "code") hasCode = true;
        row.emplace_back(column, value);
    }
    // A code left out is handled like a blank one, so the drawing below finds an entry to fill.
    // This holds for edits as well: a caller that wants to keep a building's code must pass it.
    if (!hasCode) row.emplace_back("code", Value(""));
    const auto blank = [](const Value& code) { return trimmed(code.toText()).empty(); };
    const bool draws = std::any_of(row.begin(), row.end(), [&](const auto& c) { return c.first == "code" && blank(c.second); });
    if (!draws) return savePropertyRow("prop_buildings", idOf(values), row);
    DataGateway& g = gateway();
    // The automatic code is drawn inside the save. Online the codes read are the save's condition, so a
    // building another device saved meanwhile makes it draw again; the run before it was not applied, so each
    // run starts from the row as given.
    return g.transaction(
        [&] {
            ValueMap drawn = row;
            for (auto& [column, value] : drawn)
                if (column == "code" && blank(value)) value = Value(nextBuildingCode(g));
            return savePropertyRow("prop_buildings", idOf(values), drawn);
        },
        [] {});
}

// Only the name, mobile and specialty are taken from the values; other columns are ignored. The
// two optional ones are written just when given.
std::int64_t PropertyRepository::saveTechnician(const ValueMap& values) {
    context_.requireRight("property.setup");
    const std::string name = trimmed(textOf(values, "name"));
    if (name.empty()) throw ValidationError("اسم الفني مطلوب");
    const std::optional<std::int64_t> id = idOf(values);
    ValueMap row{{"name", Value(name)}};
    if (const Value* v = valueOf(values, "mobile")) row.emplace_back("mobile", *v);
    if (const Value* v = valueOf(values, "specialty")) row.emplace_back("specialty", *v);
    // The form offers no partner: a new technician starts without one, and an edit leaves the partner that
    // a migration or the hotel set gone untouched.
    if (!id) row.emplace_back("partner_id", Value());
    return savePropertyRow("prop_technicians", id, row);
}

// Adds units numbered from first to last, both included, and returns how many were really added.
// Numbers already present are skipped, not refused: 101 to 110 with 105 in place gives 9. The
// limit is on the difference, so 1 to 501 is accepted and 1 to 502 is not.
std::int64_t PropertyRepository::addUnitsInBulk(const BulkUnits& bulk) {
    context_.requireRight("property.setup");
    if (bulk.last < bulk.first || bulk.last - bulk.first > 500) throw ValidationError("المدى غير صالح");
    DataGateway& g = gateway();
    std::int64_t inserted = 0;
    for (std::int64_t n = bulk.first; n <= bulk.last; ++n) {
        const std::string unitNo = std::to_string(n);
        if (queryInt(g, "SELECT COUNT(*) FROM prop_units WHERE building_id = ? AND unit_no = ?", {bulk.buildingId, unitNo}) > 0)
            continue;
        g.execute("INSERT INTO prop_units (building_id, unit_no, kind, floor, rent_amount, area) VALUES (?, ?, ?, ?, ?, ?)",
                  {bulk.buildingId, unitNo, bulk.kind, bulk.floor, bulk.annualRent, bulk.area});
        ++inserted;
    }
    return inserted;
}

// Gives the owner the full 100 percent of each active unit, replacing the shares recorded before.
// The result is the number of units gone through, whether or not their owner changed.
std::int64_t PropertyRepository::assignOwnerToAllUnits(std::int64_t buildingId, std::int64_t ownerId) {
    context_.requireRight("property.setup");
    const Rows units = gateway().query("SELECT id FROM prop_units WHERE building_id = ? AND is_active = 1 ORDER BY id",
                                       {buildingId});
    for (const Row& unit : units) saveUnitOwners(unit.integer("id"), {{ownerId, 100.0}});
    return static_cast<std::int64_t>(units.size());
}

// Turns a unit into a hotel room and returns the room's id. A unit with an active lease is
// refused, and a unit already linked returns its room unchanged, so a repeated call makes no
// second room and the type passed is not applied. The room number joins building code and unit
// number, as in B003-12, which tells apart equal unit numbers in different buildings.
std::int64_t PropertyRepository::linkUnitToHotelRoom(std::int64_t unitId, std::int64_t roomTypeId) {
    context_.requireRight("property.setup");
    DataGateway& g = gateway();
    return g.transaction([&]() -> std::int64_t {
        const std::optional<Row> unit = getPropertyUnit(unitId);
        if (!unit) throw ValidationError("الوحدة غير موجودة");
        if (!(*unit)["lease_id"].isNull()) throw ValidationError("على الوحدة عقد إيجار ساري — أنهِه أولاً");
        if (!(*unit)["room_id"].isNull()) return unit->integer("room_id");
        const std::string roomNo = unit->text("building_code") + "-" + unit->text("unit_no");
        const std::string floor = unit->text("floor");
        std::int64_t roomId = 0;
        const Rows taken = g.query("SELECT id, is_active FROM htl_rooms WHERE room_no = ?", {roomNo});
        if (!taken.empty()) {
            // The unit's own room from an earlier hotel run comes back, when it is out of use and no other
            // unit points at it; any other room of that number keeps the number taken.
            const std::int64_t oldRoom = taken.front().integer("id");
            const bool free = taken.front().integer("is_active") == 0 &&
                              queryInt(g, "SELECT COUNT(*) FROM prop_units WHERE room_id = ? AND id <> ?", {oldRoom, unitId}) == 0;
            if (!free) throw ValidationError("في الفندق غرفةٌ برقم " + roomNo);
            // The returning room takes the type and floor given now, since both may have changed
            // while it was out of use.
            g.execute("UPDATE htl_rooms SET is_active = 1, type_id = ?, floor = ? WHERE id = ?", {roomTypeId, floor, oldRoom});
            roomId = oldRoom;
        } else {
            roomId = g.execute("INSERT INTO htl_rooms (room_no, floor, type_id, hk_status) VALUES (?, ?, ?, 'clean')",
                               {roomNo, floor, roomTypeId});
        }
        // Unit and room are tied in the same transaction that made or revived the room, so a
        // failure does not leave a room that no unit points to.
        g.execute("UPDATE prop_units SET room_id = ?, furnished = 1, status = 'hotel' WHERE id = ?", {roomId, unitId});
        return roomId;
    });
}

// Does nothing for a unit that is missing or has no room. Reservations that are tentative,
// confirmed or in house block the change, since their room would go out of use under them.
void PropertyRepository::unlinkUnitFromHotelRoom(std::int64_t unitId) {
    context_.requireRight("property.setup");
    DataGateway& g = gateway();
    g.transaction([&] {
        const std::optional<Row> unit = getPropertyUnit(unitId);
        if (!unit || (*unit)["room_id"].isNull()) return;
        const std::int64_t roomId = unit->integer("room_id");
        if (queryInt(g, "SELECT COUNT(*) FROM htl_reservations WHERE room_id = ? AND status IN ('tentative', 'confirmed', 'in_house')",
                     {roomId}) > 0)
            throw ValidationError("على الغرفة حجوزاتٌ قائمة");
        // The room is switched off and not deleted, so past reservations keep their room, and
        // linking the unit again finds it by number and revives it. The unit becomes vacant but
        // stays marked as furnished.
        g.execute("UPDATE htl_rooms SET is_active = 0 WHERE id = ?", {roomId});
        g.execute("UPDATE prop_units SET room_id = NULL, status = 'vacant' WHERE id = ?", {unitId});
    });
}

}  // namespace tesvar
