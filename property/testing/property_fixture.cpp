/*
 * Seeds a company file with property data for tests, mostly by direct inserts that return the new
 * row's id, so a test can set up states the services would not produce in one step. Leases come
 * two ways: through LeaseService with its rules, or straight into the tables. Callers pass ids
 * along, so a building comes before its units, and a unit before its lease. The contexts handed
 * out all point back into this object and must not outlive it.
 */
#include "property/testing/property_fixture.h"

#include "database/gateway/data_gateway.h"
#include "property/records/rent_schedule.h"

namespace tesvar::testing {

// The chart goes in before any builder runs, because addTenant opens accounts under 121 and no
// builder here creates that parent.
PropertyFixture::PropertyFixture() { company_.addStandardChart(); }

std::shared_ptr<DataGateway> PropertyFixture::gateway() {
    // The database belongs to company_, so the deleter does nothing; a default one would delete a
    // member when the last copy goes.
    return std::shared_ptr<DataGateway>(&company_.db(), [](DataGateway*) {});
}

PropertyContext PropertyFixture::contextOn(std::shared_ptr<DataGateway> gateway) {
    PropertyContext context = contextWith({"property.view", "property.leases", "property.collect", "property.maintenance",
                                           "property.owners", "property.setup"});
    // Only the gateway is replaced, so user, clock and rights stay those of the standard context.
    context.gateway = std::move(gateway);
    return context;
}

PropertyContext PropertyFixture::context() { return contextOn(gateway()); }

PropertyContext PropertyFixture::contextWith(std::set<std::string> rights) {
    PropertyContext context;
    context.gateway = gateway();
    // Keys match exactly, and an empty set refuses every right.
    context.hasPermission = [rights = std::move(rights)](std::string_view key) { return rights.contains(std::string(key)); };
    context.userId = 1;
    // The clock reads the members at each call, so a test that changes `today` also moves contexts
    // it already holds. `now` is a separate string and must be changed along with it.
    context.clock.today = [this] { return today; };
    context.clock.now = [this] { return now; };
    return context;
}

std::int64_t PropertyFixture::addBuilding(const std::string& name, const std::string& code, bool active) {
    return db().execute("INSERT INTO prop_buildings (code, name, is_active) VALUES (?, ?, ?)", {code, name, active ? 1 : 0});
}

std::int64_t PropertyFixture::addUnit(std::int64_t buildingId, const std::string& unitNo, const UnitFields& f) {
    return db().execute(
        "INSERT INTO prop_units (building_id, unit_no, kind, floor, area, rent_amount, status, is_active) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {buildingId, unitNo, f.kind, f.floor, f.area, f.rent, f.status, f.active ? 1 : 0});
}

std::int64_t PropertyFixture::addOwner(const std::string& name, double feeRate) {
    return db().execute("INSERT INTO prop_owners (name, mgmt_fee_rate) VALUES (?, ?)", {name, feeRate});
}

void PropertyFixture::addShare(std::int64_t unitId, std::int64_t ownerId, double share) {
    db().execute("INSERT INTO prop_unit_owners (unit_id, owner_id, share) VALUES (?, ?, ?)", {unitId, ownerId, share});
}

std::int64_t PropertyFixture::addTenant(const std::string& name, std::optional<std::string> code) {
    // The counter moves only when no code is given.
    const std::string c = code ? *code : formatPartnerCode("TST", ++tenants_);
    const std::int64_t id = company_.addPartner(c, "customer", std::nullopt);
    // Its receivable account under customers, as a tenant saved through the partners service has one.
    const std::int64_t account = company_.addAccount("121" + std::to_string(9000 + id), name, "121", "asset");
    // The account code is built from the partner's id (partner 7 gets 1219007), so the partner
    // must exist first and is linked to its account afterwards.
    db().execute("UPDATE partners SET name = ?, mobile = '0500000000', account_id = ? WHERE id = ?", {name, account, id});
    return id;
}

std::int64_t PropertyFixture::addTechnician(const std::string& name, const std::string& specialty,
                                            std::optional<std::int64_t> partnerId) {
    return db().execute("INSERT INTO prop_technicians (name, mobile, specialty, partner_id) VALUES (?, '0511111111', ?, ?)",
                        {name, specialty, partnerId});
}

std::int64_t PropertyFixture::addLease(NewLease lease) {
    // A tenantId of 0 means none was given. The name takes tenants_ + 1 before addTenant raises
    // the counter, so name and generated code carry the same number.
    if (lease.tenantId == 0) lease.tenantId = addTenant("مستأجر " + std::to_string(tenants_ + 1));
    return LeaseService(context()).createLease(lease);
}

std::int64_t PropertyFixture::addLeaseRow(std::int64_t unitId, std::int64_t tenantId, const std::string& start,
                                          const std::string& end, double rent, const std::string& status,
                                          const std::string& frequency) {
    // No service rule runs here and the unit's own status is left alone. The number is the count
    // of leases plus one, so with two leases on file the next is numbered 3.
    const std::int64_t id = db().execute(
        "INSERT INTO prop_leases (lease_no, unit_id, tenant_partner_id, start_date, end_date, rent, frequency, status) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {formatLeaseNumber(start, count("prop_leases") + 1), unitId, tenantId, start, end, rent, frequency, status});
    // The schedule is written in full whatever the status, so an ended lease has its later
    // instalments too.
    for (const RentScheduleRow& r : buildRentSchedule(false, end, frequency, start, rent, 0))
        db().execute(
            "INSERT INTO prop_rent_schedule (lease_id, no, due_date, period_from, period_to, amount, services, vat) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {id, r.no, r.dueDate, r.periodFrom, r.periodTo, r.amount, r.services, r.vat});
    return id;
}

std::int64_t PropertyFixture::addRoomType(const std::string& code, const std::string& name) {
    return db().execute("INSERT INTO htl_room_types (code, name) VALUES (?, ?)", {code, name});
}

// A table name cannot be bound as a parameter, so it is joined into the text; pass a literal name.
std::int64_t PropertyFixture::count(const std::string& table) {
    return queryInt(db(), "SELECT COUNT(*) FROM " + table);
}

std::int64_t PropertyFixture::addWarehouse(const std::string& code) {
    return db().execute("INSERT INTO warehouses (code, name) VALUES (?, ?)", {code, "المستودع " + code});
}

std::string PropertyFixture::invoicingFootprint() {
    std::string out;
    for (const char* table : {"invoices", "invoice_lines", "journals", "journal_lines", "items", "accounts"})
        out += std::string(table) + "=" + std::to_string(count(table)) + " ";
    // Catches an instalment linked to an invoice, which changes no row count.
    out += "invoiced=" + std::to_string(queryInt(db(), "SELECT COUNT(*) FROM prop_rent_schedule WHERE invoice_id IS NOT NULL"));
    // A number drawn from a sequence shows here even when no row was kept; the ordering makes two
    // footprints comparable as text.
    for (const Row& r : db().query("SELECT name, next_no FROM sequences ORDER BY name"))
        out += " " + r.text("name") + ":" + r.text("next_no");
    return out;
}

}  // namespace tesvar::testing
