// The lease card, rent dues and maintenance screens as states, on a real company file and without a window:
// the card's buttons by status, deposit and right, the day the dues run up to, their total and overdue rows,
// the maintenance chips and which requests still take actions, and the writes those screens start.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/format/counted.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/testing/money_drift_cases.h"
#include "database/gateway/data_gateway.h"
#include "property/boards/property_dialogs_state.h"
#include "property/boards/property_forms.h"
#include "property/boards/rent_screens_state.h"
#include "property/leases/lease_service.h"
#include "property/testing/property_fixture.h"

namespace tesvar {
namespace {

using testing::PropertyFixture;

using testing::DriftCase;
using testing::driftCases;

// Builds rows in memory, without a query, each holding one number under the given column. The rows
// share a single column list through the shared pointer, so it is built once however many amounts
// there are.
Rows rowsOf(const std::string& column, const std::vector<double>& amounts) {
    const auto columns = std::make_shared<const Row::Columns>(Row::Columns{column});
    Rows rows;
    for (const double a : amounts) rows.emplace_back(columns, std::vector<Value>{Value(a)});
    return rows;
}

// GoogleTest builds a new fixture object for each test, so every test starts from its own
// building, unit, tenant and lease, and what one test writes never reaches another.
class RentScreensState : public ::testing::Test {
protected:
    // The order follows the ids: the unit needs its building, and the lease needs both unit and
    // tenant. The deposit of 5000 is what the lease asks for, not money received; a test that
    // needs it held must pay it or set deposit_paid.
    void SetUp() override {
        property.addWarehouse();
        building = property.addBuilding("برج النخيل", "B001");
        unit = property.addUnit(building, "101");
        tenant = property.addTenant("سالم");
        lease = property.addLease({.unitId = unit, .tenantId = tenant, .startDate = "2025-01-01", .endDate = "2025-12-31",
                                   .annualRent = 12000, .deposit = 5000});
    }
    // Reads the lease again on each call, so a test sees its latest writes. The id must exist, as
    // the loaded result is dereferenced without a check for empty.
    LeaseCardData card(std::int64_t id) { return *loadLeaseCard(property.context(), id); }

    PropertyFixture property;
    std::int64_t building = 0, unit = 0, tenant = 0, lease = 0;
};

// Status, deposit and rights are combined: the collect right opens payments and both deposit
// buttons, the leases right opens renewing and terminating, and maintenance has a right of its
// own.
TEST_F(RentScreensState, TheLeaseCardOffersWhatTheLeaseAndTheRightsAllow) {
    const std::set<std::string> all = {"property.collect", "property.leases", "property.maintenance"};
    struct Case {
        const char* name;
        std::string status;
        double depositPaid;
        std::set<std::string> rights;
        LeaseCardButtons expected;
    };
    // Receiving and refunding a deposit do not exclude each other: with 4999.99 of 5000 held, 0.01
    // is still owed and there is already something to give back, so both buttons show. A
    // terminated lease keeps only the refund, because the tenant's money is still held after the
    // tenancy is over.
    const std::vector<Case> cases = {
        {"active, deposit owed", "active", 0, all, {true, true, false, true, true, true}},
        {"active, deposit held", "active", 5000, all, {true, false, true, true, true, true}},
        {"active, part of the deposit held", "active", 4999.99, all, {true, true, true, true, true, true}},
        {"active, collector only", "active", 5000, {"property.collect"}, {true, false, true, false, false, false}},
        {"active, leases only", "active", 0, {"property.leases"}, {false, false, false, true, true, false}},
        {"terminated with the deposit held", "terminated", 5000, all, {false, false, true, false, false, false}},
        {"ended", "ended", 0, all, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Status and deposit are written straight to the table, so one lease can pass through each
        // combination in turn without the steps that would normally lead there.
        property.db().execute("UPDATE prop_leases SET status = ?, deposit_paid = ? WHERE id = ?", {c.status, c.depositPaid, lease});
        // The card is loaded with the fixture's usual context and only the button decision gets
        // the reduced rights, so a missing button comes from that decision and not from a failed
        // load.
        const LeaseCardButtons b = leaseCardButtons(card(lease), property.contextWith(c.rights));
        EXPECT_EQ(b.collect, c.expected.collect);
        EXPECT_EQ(b.receiveDeposit, c.expected.receiveDeposit);
        EXPECT_EQ(b.refundDeposit, c.expected.refundDeposit);
        EXPECT_EQ(b.renew, c.expected.renew);
        EXPECT_EQ(b.terminate, c.expected.terminate);
        EXPECT_EQ(b.maintenance, c.expected.maintenance);
        // The owed amount is a plain difference, whatever the status or the rights: the ended
        // lease still reports 5000 although it offers no button to receive it.
        EXPECT_DOUBLE_EQ(b.owedDeposit, 5000 - c.depositPaid);
        EXPECT_EQ(b.unitId, unit);
    }
}

// The steps build on each other: choose the day, load the dues, invoice them, pay one, then load
// again to see it gone.
TEST_F(RentScreensState, DuesRunUpToATypedDayAndAreCollected) {
    RentDuesState dues(property.today);
    EXPECT_EQ(dues.upToDate(), "2025-06-15");
    struct Case {
        const char* typed;
        bool taken;
        const char* day;
    };
    // The entries run in order on the same state. A refused text leaves the day as it was, so the
    // empty one at the end keeps 2025-03-31 from the entry before it, not today's date. Spaces
    // around a good date are trimmed.
    for (const Case& c : std::vector<Case>{{"2025-13-01", false, "2025-06-15"},
                                          {"غداً", false, "2025-06-15"},
                                          {" 2025-03-31 ", true, "2025-03-31"},
                                          {"", false, "2025-03-31"}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(dues.chooseUpToDate(c.typed), c.taken);
        EXPECT_EQ(dues.upToDate(), c.day);
    }
    const Rows rows = RentDuesState::load(property.context(), dues.upToDate());
    ASSERT_FALSE(rows.empty());
    double sum = 0;
    for (const Row& r : rows) {
        sum += toDoubleOrZero(r["due"]);
        EXPECT_LE(r.text("due_date"), "2025-03-31");
        // Rows due by 31 March are all late when seen from 15 June. Being overdue is judged
        // against today, not against the day the list runs up to.
        EXPECT_TRUE(RentDuesState::overdue(r, property.today));
    }
    EXPECT_DOUBLE_EQ(RentDuesState::total(rows), sum);
    EXPECT_FALSE(RentDuesState::overdue(rows.front(), rows.front().text("due_date")));  // due today is not late

    const int invoiced = RentDuesState::invoiceAllDue(property.context(), dues.upToDate());
    // One invoice for each row listed, so the number returned can be checked against the list
    // loaded before.
    EXPECT_EQ(invoiced, static_cast<int>(rows.size()));
    EXPECT_EQ(RentDuesState::invoicedText(invoiced), "صدرت " + arabicCount(invoiced, kInvoicesNoun));
    // The count agrees with its noun as Arabic says it.
    const std::pair<int, const char*> counts[] = {
        {1, "صدرت فاتورة واحدة"}, {2, "صدرت فاتورتان"}, {4, "صدرت 4 فواتير"}, {11, "صدرت 11 فاتورة"}};
    for (const auto& [n, text] : counts) EXPECT_EQ(RentDuesState::invoicedText(n), text) << n;
    const double first = toDoubleOrZero(rows.front()["due"]);
    // The third argument says what the money is for: false pays rent, true pays the deposit.
    RentScreenActions::takePayment(property.context(), lease, false, "cash", "R-1", first);
    const Rows after = RentDuesState::load(property.context(), dues.upToDate());
    // Invoicing alone does not clear a due: the rows stay until they are paid, and paying the
    // first in full removes just that one.
    EXPECT_EQ(after.size(), rows.size() - 1);
    RentScreenActions::takePayment(property.context(), lease, true, "cash", "", 5000);
    EXPECT_DOUBLE_EQ(queryDouble(property.db(), "SELECT deposit_paid FROM prop_leases WHERE id = ?", {lease}), 5000);
    // With the full 5000 held nothing of the deposit is owed, so the button to receive it goes
    // away.
    EXPECT_FALSE(leaseCardButtons(card(lease), property.context()).receiveDeposit);
}

// A lease vacated before its term reads to the day it was vacated, as ended by the vacating; one that ran
// its term reads to its end.
TEST_F(RentScreensState, AVacatedLeaseReadsToTheDayItWasVacated) {
    // The term runs to 2025-12-31, so a last day of 2025-01-31 makes this a lease cut short.
    RentScreenActions::terminateLease(property.context(), lease, "2025-01-31", "سفر");
    Row ended = card(lease).lease;
    EXPECT_EQ(leaseLastDay(ended), "2025-01-31");
    EXPECT_EQ(leaseShownStatus(ended), "terminated");
    // Only ended_at changes here, yet the status shown turns from terminated to ended. It is
    // therefore worked out by comparing the day of leaving with the end of the term, not read from
    // the stored status alone.
    property.db().execute("UPDATE prop_leases SET ended_at = end_date WHERE id = ?", {lease});
    ended = card(lease).lease;
    EXPECT_EQ(leaseLastDay(ended), "2025-12-31");
    EXPECT_EQ(leaseShownStatus(ended), "ended");
    // A renewal whose tenancy ended before its first day reads over its own term, as never run.
    const std::int64_t renewal = LeaseService(property.context()).renewLease(
        property.addLease({.unitId = property.addUnit(building, "104"), .tenantId = tenant, .startDate = "2025-01-02",
                           .endDate = "2026-01-01", .annualRent = 1200}),
        std::nullopt, "2027-01-01", 1300);
    // This day falls before the renewal's own start. Taken as the last day it would give a period
    // that ends before it begins, so the lease shows its full term and counts as cancelled.
    RentScreenActions::terminateLease(property.context(), renewal, "2025-02-28", "");
    const Row never = card(renewal).lease;
    EXPECT_EQ(never.text("start_date"), "2026-01-02");
    EXPECT_EQ(leaseLastDay(never), "2027-01-01");
    EXPECT_EQ(leaseShownStatus(never), "cancelled");
    EXPECT_EQ(leaseShownStatus(card(property.addLease({.unitId = property.addUnit(building, "103"), .tenantId = tenant,
                                                       .startDate = "2025-02-01", .endDate = "2026-01-31", .annualRent = 1200}))
                                   .lease),
              "active");
}

// «تحصيل إيجار» names the tenant and the instalment the money goes to; a part paid moves it to what is left.
TEST_F(RentScreensState, TheRentPaymentNamesTheTenantAndTheInstalment) {
    const std::string leaseNo = queryScalar(property.db(), "SELECT lease_no FROM prop_leases WHERE id = ?", {lease})->toText();
    // The total is read before anything is paid, so it is also the amount the heading must show as
    // remaining.
    const Rows first = property.db().query("SELECT no, due_date, amount + services + vat AS total FROM prop_rent_schedule "
                                           "WHERE lease_id = ? ORDER BY no LIMIT 1", {lease});
    ASSERT_FALSE(first.empty());
    const double total = first.front().number("total");
    EXPECT_EQ(RentScreenActions::paymentHeading(property.context(), lease, false),
              "عقد " + leaseNo + " — سالم · الدفعة " + first.front().text("no") + " المستحقة " + first.front().text("due_date") +
                  " (الباقي " + formatAmount(total) + ")");
    // A deposit belongs to no instalment, so its heading stops at the tenant's name.
    EXPECT_EQ(RentScreenActions::paymentHeading(property.context(), lease, true), "عقد " + leaseNo + " — سالم");
    // «تحصيل» proposes what is due up to today, never the whole lease's rent; a lease with nothing due yet
    // proposes the instalment its heading names.
    const double dueNow = queryDouble(property.db(), "SELECT SUM(amount + services + vat - paid) FROM prop_rent_schedule "
                                                     "WHERE lease_id = ? AND due_date <= ?", {lease, property.today});
    EXPECT_NEAR(card(lease).proposed, dueNow, 0.005);
    // The margin of half a halala makes sure the proposal is really smaller than the open rent and
    // not just a rounding difference away from it.
    EXPECT_LT(card(lease).proposed + 0.005, card(lease).open);
    // This lease starts on 2025-09-01, after the fixture's today of 2025-06-15, so none of its
    // instalments is due yet.
    const std::int64_t later = property.addLease({.unitId = property.addUnit(building, "102"), .tenantId = tenant,
                                                  .startDate = "2025-09-01", .endDate = "2026-08-31", .annualRent = 24000});
    const double firstOfLater = queryDouble(property.db(), "SELECT amount + services + vat FROM prop_rent_schedule "
                                                           "WHERE lease_id = ? ORDER BY no LIMIT 1", {later});
    EXPECT_NEAR(card(later).proposed, firstOfLater, 0.005);
    EXPECT_NE(RentScreenActions::paymentHeading(property.context(), later, false).find("(الباقي " + formatAmount(firstOfLater) + ")"),
              std::string::npos);
    // A lease that does not exist gives an empty heading, not an error.
    EXPECT_EQ(RentScreenActions::paymentHeading(property.context(), 999999, false), "");
    RentDuesState::invoiceAllDue(property.context(), property.today);
    RentScreenActions::takePayment(property.context(), lease, false, "cash", "R-1", 200);
    // After a part payment of 200 the heading stays on the same instalment and shows the total
    // less 200. It moves on only when nothing is left of it.
    EXPECT_NE(RentScreenActions::paymentHeading(property.context(), lease, false).find("(الباقي " + formatAmount(total - 200) + ")"),
              std::string::npos);
}

// A collection of an instalment not invoiced yet: the tenant's statement lists the invoice before the
// receipt that pays it, so its running balance never shows the tenant in credit first (−1 200 then 800).
TEST_F(RentScreensState, ACollectionInvoicesItsInstalmentBeforeItsReceipt) {
    // Nothing was invoiced beforehand, so the payment itself has to raise the invoice it settles.
    RentScreenActions::takePayment(property.context(), lease, false, "cash", "R-1", 1200);
    const std::int64_t account = queryInt(property.db(), "SELECT account_id FROM partners WHERE id = ?", {tenant});
    // Lines sort by document date and then by journal id. The invoice and the receipt may share a
    // date, and then the id decides, so the invoice must be the journal written first.
    const Rows lines = property.db().query(
        "SELECT jl.debit, jl.credit, j.source_type FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id "
        "WHERE jl.account_id = ? ORDER BY j.doc_date, j.id, jl.id",
        {account});
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front().text("source_type"), "sale") << "the invoice first";
    Halalas running = 0;
    for (const Row& l : lines) {
        // Debits raise what the tenant owes and credits lower it. Summing whole halalas keeps the
        // balance exact, so the test against zero needs no tolerance.
        running += toHalalas(l.number("debit")) - toHalalas(l.number("credit"));
        EXPECT_GE(running, 0) << "the tenant is never shown in credit before the invoice";
    }
}

// Four requests are brought to four different states, so that one load shows which can still be
// worked on and which are finished.
TEST_F(RentScreensState, MaintenanceChipsAndRequestsThatStillTakeActions) {
    MaintenanceScreenState s;
    // Captures the screen state by reference, so each call reads the chips as they stand after the
    // latest choice. Returning a list also shows when more than one chip is lit.
    auto chosen = [&] {
        std::vector<std::string> out;
        for (const MaintenanceChip& c : s.chips())
            if (c.chosen) out.push_back(c.code);
        return out;
    };
    EXPECT_EQ(chosen(), std::vector<std::string>{"open"});
    s.chooseStatus(std::nullopt);
    // No status means no filter. It lights the chip with the empty code, so a choice is still
    // visible on the screen.
    EXPECT_EQ(chosen(), std::vector<std::string>{""});

    const std::int64_t technician = property.addTechnician("فهد");
    const std::int64_t open = RentScreenActions::createRequest(property.context(), {.description = "تسريب", .unitId = unit});
    const std::int64_t assigned = RentScreenActions::createRequest(property.context(), {.description = "مكيف", .unitId = unit});
    MaintenanceScreenState::assign(property.context(), assigned, technician);
    const std::int64_t cancelled = RentScreenActions::createRequest(property.context(), {.description = "باب", .unitId = unit});
    MaintenanceScreenState::cancel(property.context(), cancelled);
    const std::int64_t done = RentScreenActions::createRequest(property.context(), {.description = "مصباح", .unitId = unit});
    RentScreenActions::closeRequest(property.context(), done, MaintenanceClosing{}, 0);

    // Without a status the requests of all states come back. Of the four tables, the first holds
    // the requests, the second the plans and the third the technicians.
    const std::vector<Rows> tables = MaintenanceScreenState::load(property.context(), std::nullopt);
    ASSERT_EQ(tables.size(), 4u);
    ASSERT_EQ(tables[2].size(), 1u);  // the active technicians
    // For each request id, whether it still takes actions and whether it is done. These are not
    // opposites: a cancelled request is neither.
    std::map<std::int64_t, std::pair<bool, bool>> seen;
    for (const Row& r : tables[0])
        seen[toIntOrZero(r["id"])] = {MaintenanceScreenState::takesActions(r), MaintenanceScreenState::done(r)};
    EXPECT_EQ(seen[open], (std::pair<bool, bool>{true, false}));
    // Giving a request to a technician does not close it, so its actions remain.
    EXPECT_EQ(seen[assigned], (std::pair<bool, bool>{true, false}));
    EXPECT_EQ(seen[cancelled], (std::pair<bool, bool>{false, false}));
    EXPECT_EQ(seen[done], (std::pair<bool, bool>{false, true}));
    s.chooseStatus("open");
    // The filter takes the exact status: the assigned request is still active but no longer counts
    // as open, which leaves one of the four.
    EXPECT_EQ(MaintenanceScreenState::load(property.context(), s.status())[0].size(), 1u);

    // The plan's date is today, so the run that follows finds it due and creates one request.
    const std::int64_t plan = RentScreenActions::addPlan(property.context(), "فحص المصاعد", building, 30, property.today, technician);
    EXPECT_EQ(MaintenanceScreenState::runDuePlans(property.context()), 1);
    EXPECT_EQ(MaintenanceScreenState::plansRunText(1), "أُنشئ طلب واحد");
    EXPECT_EQ(MaintenanceScreenState::plansRunText(3), "أُنشئ 3 طلبات");
    EXPECT_EQ(MaintenanceScreenState::plansRunText(12), "أُنشئ 12 طلباً");
    MaintenanceScreenState::deactivatePlan(property.context(), plan);
    // A deactivated plan leaves the list of plans, which is empty because this was the only one.
    EXPECT_TRUE(MaintenanceScreenState::load(property.context(), std::nullopt)[1].empty());
}

// The last case has a kind and a status that are not known: they fall back to the building and
// circle icons, so a tile is never left without a picture. An apartment shares the building icon
// with that fallback.
TEST_F(RentScreensState, AUnitTileCarriesTheIconsOfItsKindAndStatus) {
    struct Case {
        const char* kind;
        const char* status;
        const char* kindIcon;
        const char* statusIcon;
    };
    for (const Case& c : std::vector<Case>{{"apartment", "vacant", "building", "key"},
                                          {"shop", "leased", "building-store", "user"},
                                          {"office", "maintenance", "briefcase", "tool"},
                                          {"villa", "hotel", "home", "bed"},
                                          {"warehouse", "vacant", "building-warehouse", "key"},
                                          {"room", "leased", "door", "user"},
                                          {"tent", "lost", "building", "circle"}}) {
        SCOPED_TRACE(c.kind);
        // The row is made up by the query itself, so values no real unit would have can be tried
        // without storing one. The name hides the fixture's `unit` inside the loop.
        const Row unit = property.db().query("SELECT 1 AS id, ? AS kind, ? AS status", {c.kind, c.status}).front();
        const UnitTile tile = UnitsBoardState::tileOf(unit, property.today);
        EXPECT_EQ(tile.kindIcon, c.kindIcon);
        EXPECT_EQ(tile.statusIcon, c.statusIcon);
    }
}

TEST_F(RentScreensState, TheDialogsSaveTheBuildingUnitsAndOwnersTheyShow) {
    const std::int64_t tower = PropertyDialogActions::saveBuilding(property.context(), {{"name", std::string("برج الواحة")}});
    // Both ends of the range are included: 1 to 3 makes three units.
    EXPECT_EQ(PropertyDialogActions::addUnitsInBulk(property.context(), {.buildingId = tower, .floor = "1", .first = 1, .last = 3}), 3);
    const std::int64_t owner = PropertyDialogActions::saveOwner(property.context(), {.name = "مالك أول"});
    const std::int64_t other = PropertyDialogActions::saveOwner(property.context(), {.name = "مالك ثانٍ"});
    PropertyDialogActions::assignOwnerToAllUnits(property.context(), tower, owner);
    const UnitDialogLoad load = PropertyDialogActions::unitDialog(property.context(), unit);
    // Two buildings, because the fixture's own stands beside the tower. The dialog offers both,
    // not just the one the unit belongs to.
    EXPECT_EQ(load.buildings.size(), 2u);
    EXPECT_EQ(load.owners.size(), 2u);
    std::int64_t towerUnit = 0;
    // Keeps the last unit found in the tower; which one does not matter, since the owner was given
    // to all of them. The fixture's unit belongs to the other building and is passed over.
    for (const Row& u : PropertyDialogActions::units(property.context()))
        if (toIntOrZero(u["building_id"]) == tower) towerUnit = toIntOrZero(u["id"]);
    ASSERT_GT(towerUnit, 0);
    ASSERT_EQ(PropertyDialogActions::unitOwners(property.context(), towerUnit).second.size(), 1u);
    // The shares add up to 100. Saving replaces the earlier list: the first owner is already
    // there, and appending would leave three entries instead of two.
    PropertyDialogActions::saveUnitOwners(property.context(), towerUnit, {{owner, 60}, {other, 40}});
    EXPECT_EQ(PropertyDialogActions::unitOwners(property.context(), towerUnit).second.size(), 2u);
    EXPECT_EQ(PropertyDialogActions::tenantChoices(property.context()).count(tenant), 1u);
}

// The dues screen's total is the sum of the dues its rows show, to the halala, however the doubles drift.
TEST(RentDuesTotal, IsTheSumOfTheDuesTheRowsShow) {
    for (const DriftCase& c : driftCases()) {
        SCOPED_TRACE(c.name);
        const Rows rows = rowsOf("due", c.amounts);
        Halalas shown = 0;
        // Each due is rounded to whole halalas before it is added, just as its row shows it. As
        // doubles 0.1 + 0.2 gives 0.30000000000000004, while 10 + 20 halalas is exactly 30.
        for (const Row& r : rows) shown += toHalalas(r.number("due"));
        // Checks the case's own expected figure first, so a mistake in the shared table is not
        // blamed on the screen's total.
        ASSERT_EQ(shown, c.shown);
        // Exact equality is meant here: a total that was merely close would show that the doubles
        // had been summed.
        EXPECT_EQ(RentDuesState::total(rows), fromHalalas(c.shown));
        EXPECT_EQ(formatAmount(RentDuesState::total(rows)), formatHalalas(c.shown));
    }
}

}  // namespace
}  // namespace tesvar
