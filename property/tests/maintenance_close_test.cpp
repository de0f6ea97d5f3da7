// Closing a maintenance request on a real company file: cost 0, billed to the tenant, split between the
// owners in halalas with the remainder on the last, borne by the company from the box or on the technician's
// account; the unit and the hotel room given back; refusals leaving the file unchanged.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "property/leases/lease_service.h"
#include "property/testing/property_fixture.h"

namespace tesvar {
namespace {

using testing::PropertyFixture;
using testing::UnitFields;

// Each test starts with the unit already in maintenance, so a status of leased or vacant
// afterwards was set by the closing. The warehouse is there because an invoice to the tenant
// cannot be saved without one.
class ClosingRequests : public ::testing::Test {
protected:
    void SetUp() override {
        property.addWarehouse();
        building = property.addBuilding("برج", "B001");
        unit = property.addUnit(building, "1", {.status = "maintenance"});
    }
    // Opens a request through the service, as the application would, and returns its id. Without
    // arguments it falls on the fixture's unit and has no technician.
    std::int64_t request(std::optional<std::int64_t> technician = std::nullopt, std::optional<std::int64_t> forUnit = std::nullopt) {
        return MaintenanceService(property.context())
            .createMaintenanceRequest({.description = "تسريب", .unitId = forUnit ? forUnit : unit, .technicianId = technician});
    }
    // addOwner alone gives an owner with no partner, hence no ledger account to debit, so a
    // partner is made and linked by hand. The partner's id is returned rather than the owner's,
    // because owed() looks up the account through the partner.
    std::int64_t owner(const std::string& name, double share) {
        const std::int64_t partner = property.addTenant(name);
        const std::int64_t id = property.addOwner(name);
        property.db().execute("UPDATE prop_owners SET partner_id = ? WHERE id = ?", {partner, id});
        property.addShare(unit, id, share);
        return partner;
    }
    // Debits less credits: a positive figure is what the partner owes the company, a negative one
    // is what the company owes him. COALESCE gives 0 for an account without lines, where SUM alone
    // would give NULL.
    double owed(std::int64_t partner) {
        return queryDouble(property.db(),
                           "SELECT COALESCE(SUM(jl.debit - jl.credit), 0) FROM journal_lines jl JOIN partners p ON p.account_id = jl.account_id "
                           "WHERE p.id = ?",
                           {partner});
    }
    // The same sign as owed(), found by account code. Paying out of the box 1311 lowers its
    // balance, so the tests take the balance before less the balance after as the money spent.
    double balance(const std::string& code) {
        return queryDouble(property.db(),
                           "SELECT COALESCE(SUM(jl.debit - jl.credit), 0) FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id "
                           "WHERE a.code = ?",
                           {code});
    }
    std::string status(std::int64_t id) {
        return queryScalar(property.db(), "SELECT status FROM prop_units WHERE id = ?", {id})->toText();
    }

    PropertyFixture property;
    std::int64_t building = 0, unit = 0;
};

TEST_F(ClosingRequests, OwnersShareTheCostInHalalasWithTheRemainderOnTheLast) {
    struct Case {
        std::vector<double> shares;
        double cost;
        std::vector<double> parts;
    };
    // Each part but the last is rounded to the halala and the last takes what is left, so the
    // parts add up to the cost. For 10 split 66.7 / 33.3 the first pays 6.67 and the last 10 -
    // 6.67 = 3.33.
    const std::vector<Case> cases{{{66.7, 33.3}, 10, {6.67, 3.33}}, {{33.33, 33.33, 33.34}, 100, {33.33, 33.33, 33.34}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cost);
        // Both cases use the same unit, so the owners of the case before must go first, or the
        // shares would add up to 200. The partners are new in each case, so their balances start
        // from 0.
        property.db().execute("DELETE FROM prop_unit_owners");
        std::vector<std::int64_t> partners;
        for (std::size_t i = 0; i < c.shares.size(); ++i) partners.push_back(owner("مالك " + std::to_string(i), c.shares[i]));
        // Read anew for each case, since the case before has already taken its cost out of the
        // box.
        const double box = balance("1311");
        MaintenanceService(property.context()).closeMaintenanceRequest(request(), "owner", "cash", false, c.cost);
        for (std::size_t i = 0; i < partners.size(); ++i) EXPECT_NEAR(owed(partners[i]), c.parts[i], 1e-6);
        EXPECT_NEAR(box - balance("1311"), c.cost, 1e-6);
    }
}

TEST_F(ClosingRequests, TheTenantIsInvoicedTheCompanyBearsItOrNothingMovesAtCostZero) {
    const std::int64_t tenant = property.addTenant("سالم");
    // The active lease is what tells the service whom to bill; without one, closing on the tenant
    // is refused, as the last test shows.
    property.addLeaseRow(unit, tenant, "2025-01-01", "2025-12-31", 12000);
    const double before = owed(tenant);
    const std::int64_t billed = request();
    MaintenanceService(property.context()).closeMaintenanceRequest(billed, "tenant", "cash", false, 100);
    // The cost of 100 is invoiced with 15 % VAT: 100 + 15 = 115. The difference is taken so that
    // anything already on the tenant's account does not count.
    EXPECT_NEAR(owed(tenant) - before, 115, 1e-6);
    const Row r = property.db().query("SELECT * FROM prop_maint_requests WHERE id = ?", {billed}).front();
    EXPECT_EQ(r.text("status"), "done");
    EXPECT_FALSE(r["invoice_id"].isNull());
    EXPECT_EQ(queryScalar(property.db(), "SELECT i.code FROM invoice_lines l JOIN items i ON i.id = l.item_id WHERE l.invoice_id = ?",
                          {r["invoice_id"]})->toText(),
              "PRP-MAINT");
    EXPECT_EQ(status(unit), "leased") << "a unit with an active lease goes back to its tenant";

    const std::int64_t techPartner = property.addTenant("فني");
    const std::int64_t technician = property.addTechnician("فهد", "سباكة", techPartner);
    // With the flag true nothing leaves the box: the expense account 512 is debited 50 and the
    // technician's partner is credited 50, which owed() shows as -50.
    MaintenanceService(property.context()).closeMaintenanceRequest(request(technician), "company", "cash", true, 50);
    EXPECT_NEAR(balance("512"), 50, 1e-6);
    EXPECT_NEAR(owed(techPartner), -50, 1e-6);
    const double box = balance("1311");
    MaintenanceService(property.context()).closeMaintenanceRequest(request(technician), "company", "cash", false, 30);
    // 512 now holds both repairs, 50 + 30 = 80, but only the second one, closed with the flag
    // false, came out of the box.
    EXPECT_NEAR(balance("512"), 80, 1e-6);
    EXPECT_NEAR(box - balance("1311"), 30, 1e-6);

    // The counts of journals and invoices are joined into one text, so one comparison covers both.
    const std::string journals = std::to_string(property.count("journals")) + "/" + std::to_string(property.count("invoices"));
    const std::int64_t free = request();
    // A cost of 0 still closes the request but has nothing to post, so neither count may move.
    MaintenanceService(property.context()).closeMaintenanceRequest(free, "company", "cash", false, 0);
    EXPECT_EQ(std::to_string(property.count("journals")) + "/" + std::to_string(property.count("invoices")), journals);
    EXPECT_EQ(queryScalar(property.db(), "SELECT status FROM prop_maint_requests WHERE id = ?", {free})->toText(), "done");
}

TEST_F(ClosingRequests, AVacantUnitAndAHotelRoomComeBackAndRefusalsChangeNothing) {
    // This unit has no lease, so it comes back vacant, where the leased unit of the test above
    // came back leased.
    const std::int64_t empty = property.addUnit(building, "2", {.status = "maintenance"});
    MaintenanceService(property.context()).closeMaintenanceRequest(request(std::nullopt, empty), "company", "cash", false, 0);
    EXPECT_EQ(status(empty), "vacant");

    const std::int64_t type = property.addRoomType("STD", "قياسية");
    // For an INSERT the gateway's execute gives back the new row's id, which is used below as the
    // room's id.
    const std::int64_t room = property.db().execute(
        "INSERT INTO htl_rooms (room_no, type_id, oos, oos_reason) VALUES ('501', ?, 'maintenance', 'تسريب')", {type});
    const std::int64_t roomRequest = MaintenanceService(property.context()).createMaintenanceRequest({.description = "مكيف", .roomId = room});
    MaintenanceService(property.context()).closeMaintenanceRequest(roomRequest, "company", "cash", false, 0);
    const Row r = property.db().query("SELECT * FROM htl_rooms WHERE id = ?", {room}).front();
    // Closing clears the out-of-service mark, but the room comes back as dirty, so it still has to
    // go through housekeeping.
    EXPECT_EQ(r.text("oos"), "");
    EXPECT_EQ(r.text("hk_status"), "dirty");

    // The fixture's unit has neither a lease nor an owner here, so billing the tenant or the owner
    // finds nobody to charge. The other two cases are a payer the service does not know and a
    // negative cost.
    const std::int64_t open = request();
    const std::string before = property.invoicingFootprint() + status(unit);
    for (const auto& [chargeTo, cost] : std::vector<std::pair<std::string, double>>{
             {"tenant", 100}, {"owner", 100}, {"someone", 100}, {"company", -1}}) {
        SCOPED_TRACE(chargeTo);
        EXPECT_THROW(MaintenanceService(property.context()).closeMaintenanceRequest(open, chargeTo, "cash", false, cost),
                     ValidationError);
    }
    // Cost and payer are valid this time, so the refusal comes from the missing right.
    EXPECT_THROW(MaintenanceService(property.contextWith({"property.view"})).closeMaintenanceRequest(open, "company", "cash", false, 1),
                 ValidationError);
    EXPECT_EQ(property.invoicingFootprint() + status(unit), before);
    // A refused closing must leave the request open, so that it can be closed again with proper
    // terms. The footprint above is not relied on for this.
    EXPECT_EQ(queryScalar(property.db(), "SELECT status FROM prop_maint_requests WHERE id = ?", {open})->toText(), "open");
}

}  // namespace
}  // namespace tesvar
