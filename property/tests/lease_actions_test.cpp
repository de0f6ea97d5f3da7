// The lease card's actions on a real company file: the deposit received and given back with its journals,
// the renewal that moves the deposit to the new lease, the termination on an eviction date, their refusals
// leaving the file unchanged and their audit rows.

#include <gtest/gtest.h>

#include <set>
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

// Every test gets a new fixture, hence its own company file, with one unit let for 2025 at 12000 a
// year and a deposit of 5000 agreed but not yet received. The helpers read the tables directly, so
// the tests check what was written and not what the service reports.
class LeaseActions : public ::testing::Test {
protected:
    void SetUp() override {
        property.addWarehouse();
        building = property.addBuilding("برج النخيل", "B001");
        unit = property.addUnit(building, "101");
        tenant = property.addTenant("سالم");
        lease = property.addLease({.unitId = unit, .tenantId = tenant, .startDate = "2025-01-01", .endDate = "2025-12-31",
                                   .annualRent = 12000, .deposit = 5000});
        context = property.context();
        // The recorder is attached after the lease is made, and addLease uses a context of its
        // own, so creation leaves nothing in `audit`. Entries are kept as the action, a space and
        // the details.
        context.audit = [this](std::string_view action, std::string_view, std::optional<std::int64_t>, std::string_view details) {
            audit.push_back(std::string(action) + " " + std::string(details));
        };
    }
    // Debit less credit on the account of that code over every journal.
    double balance(const std::string& code) {
        // An account without lines gives 0 through COALESCE. Credits count as negative, so 5000 of
        // deposits held on 227 reads as -5000.
        return queryDouble(property.db(),
                           "SELECT COALESCE(SUM(jl.debit - jl.credit), 0) FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id "
                           "WHERE a.code = ?",
                           {code});
    }
    double held(std::int64_t id) { return queryDouble(property.db(), "SELECT deposit_paid FROM prop_leases WHERE id = ?", {id}); }
    // Keeps only the deposit, renewal and termination entries, in order, so tests can use the
    // first or last one whatever else was audited.
    std::vector<std::string> actions() {
        std::vector<std::string> out;
        for (const std::string& a : audit)
            if (a.starts_with("deposit") || a.starts_with("renew") || a.starts_with("terminate")) out.push_back(a);
        return out;
    }

    // Declared before `context` so that it is destroyed after it; the context's clock and gateway
    // point into this fixture.
    PropertyFixture property;
    PropertyContext context;
    std::vector<std::string> audit;
    std::int64_t building = 0, unit = 0, tenant = 0, lease = 0;
};

TEST_F(LeaseActions, TheDepositIsReceivedOn227AndGivenBackWithOrWithoutADeduction) {
    struct Case {
        double deduction;
        double revenue414;  // credit to 414
        double cashBack;    // paid out of the box
    };
    for (const Case& c : std::vector<Case>{{700, 700, 4300}, {0, 0, 5000}, {5000, 5000, 0}}) {
        SCOPED_TRACE(c.deduction);
        // The cases run in turn on the same lease and file, so the balances are taken afresh each
        // round. Each refund brings the held amount back to 0, which lets the next round start
        // clean.
        const double cash0 = balance("1311"), revenue0 = balance("414"), deposits0 = balance("227");
        LeaseService(context).receiveDeposit(lease, "cash", 5000);
        EXPECT_NEAR(held(lease), 5000, 1e-9);
        EXPECT_NEAR(balance("227") - deposits0, -5000, 0.001);
        LeaseService(context).refundDeposit(lease, "cash", "كسر زجاج", c.deduction);
        EXPECT_NEAR(held(lease), 0, 1e-9);
        EXPECT_NEAR(balance("227") - deposits0, 0, 0.001);
        // Revenue is a credit and lowers the debit-less-credit balance, hence the start minus the
        // end.
        EXPECT_NEAR(revenue0 - balance("414"), c.revenue414, 0.001);
        // With a deduction of 700, 5000 comes in and 4300 goes out, so the box keeps 700; with
        // 5000 deducted nothing is paid out and it keeps everything.
        EXPECT_NEAR(balance("1311") - cash0, 5000 - c.cashBack, 0.001);
    }
    EXPECT_EQ(actions().front().substr(0, 11), "deposit_in ");
    // The second entry is the first round's refund: 5000 less 700 is 4,300.00.
    EXPECT_EQ(actions()[1], "deposit_out refund 4,300.00 deduction 700.00");
}

TEST_F(LeaseActions, DepositRefusalsLeaveTheFileUnchanged) {
    // The footprint counts rows and would miss a change to deposit_paid on an existing lease, so
    // the held amount is added.
    const auto footprint = [&] { return property.invoicingFootprint() + " held=" + std::to_string(held(lease)); };
    const std::string before = footprint();
    EXPECT_THROW(LeaseService(context).refundDeposit(lease, "cash", "", 0), ValidationError);  // nothing held
    EXPECT_THROW(LeaseService(context).receiveDeposit(lease, "cash", -1), ValidationError);
    // These rights lack property.collect; managing leases is not enough to take money.
    EXPECT_THROW(LeaseService(property.contextWith({"property.view", "property.leases"})).receiveDeposit(lease, "cash", 100),
                 ValidationError);
    PropertyContext narrow = context;
    // An empty set allows no cash box, so the receipt is refused although the rights are complete.
    narrow.scopes.allowedCashBoxes = std::set<std::int64_t>{};
    EXPECT_THROW(LeaseService(narrow).receiveDeposit(lease, "cash", 100), ValidationError);
    EXPECT_EQ(footprint(), before);
    LeaseService(context).receiveDeposit(lease, "cash", 1000);
    // The receipt itself changes the file, so the next refusal needs a new baseline.
    const std::string received = footprint();
    // One hundredth above the 1000 held is refused, while deducting the whole deposit is allowed,
    // as the 5000 case above shows.
    EXPECT_THROW(LeaseService(context).refundDeposit(lease, "cash", "", 1000.01), ValidationError);
    EXPECT_EQ(footprint(), received);
}

TEST_F(LeaseActions, ARenewalStartsTheDayAfterTheEndAndTakesTheDeposit) {
    LeaseService(context).receiveDeposit(lease, "cash", 5000);
    // Only the new end date is passed; the start follows from the old end, 2025-12-31.
    const std::int64_t next = LeaseService(context).renewLease(lease, std::string("EJ-2"), "2026-12-31", 13200);
    const Row n = *LeaseService(context).getLease(next);
    EXPECT_EQ(n.text("start_date"), "2026-01-01");
    EXPECT_EQ(n.text("end_date"), "2026-12-31");
    EXPECT_EQ(toIntOrZero(n["renew_of"]), lease);
    // The deposit is moved, not copied: the new lease holds 5000 and the old one 0, so it cannot
    // be refunded twice.
    EXPECT_NEAR(held(next), 5000, 1e-9);
    EXPECT_NEAR(held(lease), 0, 1e-9);
    EXPECT_EQ(LeaseService(context).getLease(lease)->text("status"), "renewed");
    EXPECT_EQ(queryInt(property.db(), "SELECT COUNT(*) FROM prop_rent_schedule WHERE lease_id = ?", {next}), 12);
    // A lease already renewed cannot be renewed again, and the refusal adds no audit entry, so the
    // last one still names the first renewal.
    EXPECT_THROW(LeaseService(context).renewLease(lease, std::nullopt, "2026-12-31", 13200), ValidationError);
    EXPECT_EQ(actions().back(), "renew new lease " + std::to_string(next));
}

TEST_F(LeaseActions, TerminationDropsTheUninvoicedLaterInstalmentsAndFreesTheUnit) {
    // Instalments are monthly from January, so number 7 is July's.
    const std::int64_t july = queryInt(property.db(), "SELECT id FROM prop_rent_schedule WHERE lease_id = ? AND no = 7", {lease});
    // July must be invoiced before the termination, or its row would be dropped with the later
    // ones.
    LeaseService(context).issueRentInvoice(july);
    LeaseService(context).terminateLease(lease, "2025-06-10", "نقل عمل");
    // January to June stay, July stays because it is invoiced, August to December go.
    EXPECT_EQ(queryInt(property.db(), "SELECT COUNT(*) FROM prop_rent_schedule WHERE lease_id = ?", {lease}), 7);
    const Row l = property.db().query("SELECT * FROM prop_leases WHERE id = ?", {lease}).front();
    EXPECT_EQ(l.text("status"), "ended");
    EXPECT_EQ(l.text("ended_at"), "2025-06-10");
    EXPECT_EQ(l.text("notes"), "إنهاء: نقل عمل");
    EXPECT_EQ(queryScalar(property.db(), "SELECT status FROM prop_units WHERE id = ?", {unit})->toText(), "vacant");
    // A lease that has ended cannot be ended again, and the last audit entry stays that of the
    // first termination.
    EXPECT_THROW(LeaseService(context).terminateLease(lease, "2025-06-10", ""), ValidationError);
    EXPECT_EQ(actions().back(), "terminate ended 2025-06-10");
}

// A lease renewed, then the tenancy ended on a date inside the first lease: the lease running on the date
// ends there and the renewal never runs, so nothing stays due after the vacating date on either; the
// deposit, moved to the renewal, is given back once.
TEST_F(LeaseActions, EndingARenewedTenancyEndsTheLeaseRunningOnTheDateAndItsRenewal) {
    LeaseService(context).receiveDeposit(lease, "cash", 5000);
    const std::int64_t next = LeaseService(context).renewLease(lease, std::nullopt, "2026-12-31", 13200);
    // The call names the renewal, which starts only on 2026-01-01, so the date falls inside the
    // lease it renewed and both must end.
    LeaseService(context).terminateLease(next, "2025-06-10", "إخلاء مبكر");
    for (const std::int64_t id : {lease, next}) {
        const Row l = property.db().query("SELECT status, ended_at FROM prop_leases WHERE id = ?", {id}).front();
        EXPECT_EQ(l.text("status"), "ended") << id;
        EXPECT_EQ(l.text("ended_at"), "2025-06-10") << id;
    }
    EXPECT_EQ(queryInt(property.db(), "SELECT COUNT(*) FROM prop_rent_schedule WHERE lease_id IN (?, ?) AND due_date > '2025-06-10'",
                       {lease, next}),
              0);
    // No instalment was invoiced here, so July goes too and January to June remain: 6, against 7
    // in the test before.
    EXPECT_EQ(queryInt(property.db(), "SELECT COUNT(*) FROM prop_rent_schedule WHERE lease_id = ?", {lease}), 6);
    EXPECT_EQ(queryScalar(property.db(), "SELECT status FROM prop_units WHERE id = ?", {unit})->toText(), "vacant");
    // The refund is asked of the renewal because the deposit moved there; afterwards neither lease
    // has anything to give back.
    LeaseService(context).refundDeposit(next, "cash", "", 0);
    EXPECT_THROW(LeaseService(context).refundDeposit(next, "cash", "", 0), ValidationError);
    EXPECT_THROW(LeaseService(context).refundDeposit(lease, "cash", "", 0), ValidationError);
    // Zero can be compared directly, without a starting balance, because this test's file began
    // with no deposits.
    EXPECT_NEAR(balance("227"), 0, 1e-9);
    // A renewed lease that ran out before the date keeps its course: ending its renewal leaves it renewed.
    const std::int64_t third = LeaseService(context).renewLease(
        property.addLease({.unitId = unit, .tenantId = tenant, .startDate = "2027-01-01", .endDate = "2027-12-31", .annualRent = 12000}),
        std::nullopt, "2028-12-31", 12000);
    // The first of this pair ended on 2027-12-31, before the date given, so only the renewal is
    // ended.
    LeaseService(context).terminateLease(third, "2028-03-15", "");
    // The first lease's id was not kept, so it is found through renew_of.
    EXPECT_EQ(queryScalar(property.db(), "SELECT status FROM prop_leases WHERE id = (SELECT renew_of FROM prop_leases WHERE id = ?)",
                          {third})->toText(),
              "renewed");
}

}  // namespace
}  // namespace tesvar
