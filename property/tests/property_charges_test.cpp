// Utility bills, owners, association fees, owner statements and payouts on a real company file: who bears a
// bill and what it posts, the meter made with its first bill and only then, the owner's statement and his
// ledger account telling the same figure, each unit billed once a period even from two desks at once,
// refusals leaving the file as it was, rights and the audit trail.

#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "property/charges/property_charges.h"
#include "property/leases/lease_service.h"
#include "property/testing/property_fixture.h"

namespace tesvar {
namespace {

using testing::PropertyFixture;

// Gives the refusal's message, or "(accepted)" when the action goes through. Other exceptions are
// not caught, so a DbException fails the test instead of being compared as text.
std::string chargeRefusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "(accepted)";
}

// Wraps a gateway owned elsewhere in the shared_ptr that a context needs. The deleter does
// nothing, so the caller must keep the gateway alive for as long as the context is used.
std::shared_ptr<DataGateway> borrowedGateway(DataGateway& gateway) {
    return std::shared_ptr<DataGateway>(&gateway, [](DataGateway*) {});
}

// The base of most tests here: a company with one unit of 120 m² and a tenant who has no lease
// yet. Tests that need a lease or owners add them, because several refusals depend on their
// absence.
class Charges : public ::testing::Test {
protected:
    void SetUp() override {
        property.addWarehouse();
        building = property.addBuilding("برج النخيل", "B001");
        unit = property.addUnit(building, "101", {.area = 120});
        tenant = property.addTenant("سالم");
        context = property.context();
        // The audit hook is replaced by one that keeps each entry as a line of text, "action
        // entity details", so a test can compare the newest. The views are copied into strings
        // because they may not outlive the call. The record's id is left out.
        context.audit = [this](std::string_view action, std::string_view entity, std::optional<std::int64_t>,
                               std::string_view details) {
            audits.push_back(std::string(action) + " " + std::string(entity) + " " + std::string(details));
        };
    }
    // Built from the current context at each call, with the recording audit hook in it. Tests of
    // other rights build their own service from another context.
    PropertyChargesService service() { return PropertyChargesService(context); }
    // Saved through the service, not as a bare row, so the owner gets his vendor partner and
    // ledger account. Without them neither a payout nor a charge could be posted to him.
    std::int64_t owner(const std::string& name, double rate = 0) {
        return service().saveOwner({.name = name, .mobile = "0555555555", .mgmtFeeRate = rate});
    }
    std::int64_t ownerPartner(std::int64_t ownerId) {
        return queryInt(property.db(), "SELECT partner_id FROM prop_owners WHERE id = ?", {ownerId});
    }
    // What the office owes the partner in its ledger: credits less debits of the partner's account.
    double owed(std::int64_t partnerId) {
        // An account without lines sums to NULL, which COALESCE turns into 0.
        return queryDouble(property.db(),
                           "SELECT COALESCE(SUM(jl.credit - jl.debit), 0) FROM journal_lines jl JOIN partners p ON p.account_id = "
                           "jl.account_id WHERE p.id = ?",
                           {partnerId});
    }
    double accountDebit(const std::string& code) {
        return queryDouble(property.db(),
                           "SELECT COALESCE(SUM(jl.debit - jl.credit), 0) FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id "
                           "WHERE a.code = ?",
                           {code});
    }
    // Joins the counts of the tables these operations write to into one text. Equal texts before
    // and after an operation mean that it added no row to them and removed none.
    std::string footprint() {
        std::string out = property.invoicingFootprint();
        for (const char* t : {"prop_meters", "prop_utility_bills", "prop_assoc_charges", "prop_owner_payouts", "prop_owners",
                              "partners"})
            out += std::string(" ") + t + "=" + std::to_string(property.count(t));
        return out;
    }
    // The lease covers the whole of 2025 and so is running on the fixture's day, 2025-06-15. The
    // commercial flag decides whether the rent collected later carries VAT.
    std::int64_t activeLease(std::int64_t unitId, bool commercial = false) {
        return property.addLease({.unitId = unitId, .tenantId = tenant, .startDate = "2025-01-01", .endDate = "2025-12-31",
                                  .annualRent = 12000, .commercial = commercial});
    }

    PropertyFixture property;
    PropertyContext context;
    std::vector<std::string> audits;
    std::int64_t building = 0, unit = 0, tenant = 0;
};

// ---- Utility bills ----

TEST_F(Charges, ABillOfAHundredPostsByWhoBearsIt) {
    struct Case {
        const char* name;
        std::string chargeTo;
        // An absent value means that the setting is not there at all, which is a different case
        // from a setting with unusable text.
        std::optional<std::string> vatSetting;
        bool with502;
        double expectedNet;  // the tenant's invoice total
        const char* debitCode;  // the expense account debited, for the company
    };
    // VAT is 15 % when the setting is missing or not a number, so 100 becomes 115; only a real "0"
    // takes it off. A bill on the company goes to account 502 when the chart has it and otherwise
    // falls back to 512.
    const std::vector<Case> cases{
        {"tenant, no VAT setting", "tenant", std::nullopt, false, 115, nullptr},
        {"tenant, VAT 0", "tenant", std::string("0"), false, 100, nullptr},
        {"tenant, VAT not a number", "tenant", std::string("abc"), false, 115, nullptr},
        {"owner", "owner", std::nullopt, false, 0, nullptr},
        {"company with 502", "company", std::nullopt, true, 0, "502"},
        {"company without 502", "company", std::nullopt, false, 0, "512"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own company file, so the account 502 or the postings of one case
        // cannot affect the next. The fixture's own file is not used in this test.
        PropertyFixture fresh;
        fresh.addWarehouse();
        const std::int64_t b = fresh.addBuilding("برج", "B001");
        const std::int64_t u = fresh.addUnit(b, "7");
        const std::int64_t t = fresh.addTenant("سالم");
        fresh.addLease({.unitId = u, .tenantId = t, .startDate = "2025-01-01", .endDate = "2025-12-31", .annualRent = 12000});
        if (c.with502) fresh.company().addAccount("502", "كهرباء وماء", "5", "expense");
        PropertyContext ctx = fresh.context();
        auto settings = std::make_shared<PropertySettings>();
        if (c.vatSetting) (*settings)["prop.utility_vat"] = *c.vatSetting;
        ctx.settings = settings;
        PropertyChargesService charges(ctx);
        const std::int64_t big = charges.saveOwner({.name = "الأكبر"});
        const std::int64_t small = charges.saveOwner({.name = "الأصغر"});
        // The smaller share is entered first, so choosing the payer by order of entry would pick
        // the wrong owner.
        fresh.addShare(u, small, 30);
        fresh.addShare(u, big, 70);

        const std::int64_t bill =
            charges.recordUtilityBill({.unitId = u, .kind = "water", .meterNo = "W-1", .period = "2025-06", .amount = 100,
                                       .chargeTo = c.chargeTo});
        const Row row = fresh.db().query("SELECT * FROM prop_utility_bills WHERE id = ?", {bill}).front();
        EXPECT_EQ(row.text("charge_to"), c.chargeTo);
        EXPECT_DOUBLE_EQ(toDoubleOrZero(row["amount"]), 100);
        if (c.chargeTo == "tenant") {
            // A bill carries either an invoice or a journal, not both: the tenant is invoiced,
            // while the owner and the company get a journal. It is an ASSERT because the id is
            // used in the queries that follow.
            ASSERT_FALSE(row["invoice_id"].isNull());
            EXPECT_TRUE(row["journal_id"].isNull());
            const Row inv = fresh.db().query("SELECT * FROM invoices WHERE id = ?", {row["invoice_id"]}).front();
            EXPECT_EQ(toIntOrZero(inv["partner_id"]), t);
            // The tenant's invoice is on credit: he owes the amount, and nothing is received at
            // the time of the bill.
            EXPECT_EQ(inv.text("payment_method"), "credit");
            EXPECT_NEAR(toDoubleOrZero(inv["net_total"]), c.expectedNet, 0.001);
            // The note is made up of the kind in Arabic, the building, the unit and the period, so
            // the tenant can tell what he is billed for.
            EXPECT_EQ(inv.text("notes"), "ماء برج وحدة 7 — 2025-06");
            const Rows lines = fresh.db().query(
                "SELECT i.code FROM invoice_lines l JOIN items i ON i.id = l.item_id WHERE l.invoice_id = ?", {row["invoice_id"]});
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].text("code"), "PRP-UTIL");
        } else {
            EXPECT_TRUE(row["invoice_id"].isNull());
            ASSERT_FALSE(row["journal_id"].isNull());
            const Rows lines = fresh.db().query(
                "SELECT a.code, jl.debit, jl.credit, jl.partner_id FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id "
                "WHERE jl.journal_id = ? ORDER BY jl.debit DESC",
                {row["journal_id"]});
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_DOUBLE_EQ(toDoubleOrZero(lines[0]["debit"]), 100);
            EXPECT_EQ(lines[1].text("code"), "1311");
            EXPECT_DOUBLE_EQ(toDoubleOrZero(lines[1]["credit"]), 100);
            // The whole 100 goes to the owner with the largest share. A utility bill is not split
            // among the owners as a maintenance cost is.
            if (c.chargeTo == "owner") {
                const std::int64_t partner = queryInt(fresh.db(), "SELECT partner_id FROM prop_owners WHERE id = ?", {big});
                EXPECT_EQ(toIntOrZero(lines[0]["partner_id"]), partner);
                EXPECT_EQ(lines[0]["code"].toText(),
                          queryScalar(fresh.db(), "SELECT a.code FROM partners p JOIN accounts a ON a.id = p.account_id WHERE p.id = ?",
                                      {partner})
                              ->toText());
            } else {
                EXPECT_EQ(lines[0].text("code"), c.debitCode);
                // The company's own expense belongs to nobody's account, so its line has no
                // partner.
                EXPECT_TRUE(lines[0]["partner_id"].isNull());
            }
        }
    }
}

TEST_F(Charges, TheSecondBillOfAKindReusesTheMeterWhateverNumberIsTyped) {
    activeLease(unit);
    PropertyChargesService charges = service();
    // The first bill makes the meter and stores its number trimmed, as E-100. The next bill of the
    // same kind on this unit finds that meter, so the number typed with it, OTHER, is not used.
    const std::int64_t first = charges.recordUtilityBill({.unitId = unit, .kind = "electricity", .meterNo = "  E-100 ", .period = "2025-05", .amount = 80});
    const std::int64_t second = charges.recordUtilityBill({.unitId = unit, .kind = "electricity", .meterNo = "OTHER", .period = "2025-06", .amount = 90});
    // Another kind gets a meter of its own. The empty period is accepted and kept as it is.
    charges.recordUtilityBill({.unitId = unit, .kind = "water", .meterNo = "W-1", .period = "", .amount = 10});
    const Rows meters = charges.listUnitMeters(unit);
    ASSERT_EQ(meters.size(), 2u);
    EXPECT_EQ(meters[0].text("kind"), "electricity");
    EXPECT_EQ(meters[0].text("meter_no"), "E-100");
    EXPECT_EQ(queryInt(property.db(), "SELECT meter_id FROM prop_utility_bills WHERE id = ?", {first}),
              queryInt(property.db(), "SELECT meter_id FROM prop_utility_bills WHERE id = ?", {second}));
    const Rows bills = charges.listUtilityBills();
    ASSERT_EQ(bills.size(), 3u);
    EXPECT_EQ(bills[0].text("kind"), "water");  // newest first
    EXPECT_EQ(bills[0].text("period"), "");
    EXPECT_EQ(bills[2].text("unit_no"), "101");
    EXPECT_EQ(bills[2].text("building_name"), "برج النخيل");
    // A bill on a known meter goes through the same posting.
    charges.recordUtilityBill("tenant", toIntOrZero(meters[0]["id"]), "2025-07", 50);
    // This is the fourth bill, but still on the two meters, as the meter was given by its id.
    EXPECT_EQ(property.count("prop_utility_bills"), 4);
    EXPECT_EQ(property.count("prop_meters"), 2);
    // The audit line carries the amount with two decimals, and it is written for a bill on a known
    // meter too.
    EXPECT_EQ(audits.back(), "utility_bill prop_utility_bills amount 50.00");
}

TEST_F(Charges, ARefusedBillLeavesTheFileAsItWasAndNoMeterBehind) {
    // A lease that has ended gives no tenant to bill. Unit 103 below has no owner, for the
    // matching refusal on the owner's side.
    const std::int64_t ended = property.addUnit(building, "102");
    property.addLeaseRow(ended, tenant, "2024-01-01", "2024-12-31", 12000, "ended");
    const std::int64_t noOwners = property.addUnit(building, "103");
    const std::string before = footprint();
    PropertyChargesService charges = service();
    struct Case {
        UtilityBillEntry entry;
        const char* message;
    };
    // The amount that is not a number needs a case of its own: comparing it with 0 is false either
    // way, so a plain "amount <= 0" would let it through. It must be refused with the same message
    // as 0.
    const std::vector<Case> cases{
        {{.unitId = std::nullopt, .amount = 10}, "اختر الوحدة"},
        {{.unitId = ended, .kind = "steam", .amount = 10}, "نوع عداد غير معروف"},
        {{.unitId = ended, .amount = 0}, "أدخل المبلغ"},
        {{.unitId = ended, .amount = -5}, "أدخل المبلغ"},
        {{.unitId = ended, .amount = std::nan("")}, "أدخل المبلغ"},
        {{.unitId = 9999, .amount = 10}, "الوحدة غير موجودة"},
        {{.unitId = ended, .amount = 10, .chargeTo = "tenant"}, "لا مستأجر ساري على الوحدة"},
        {{.unitId = noOwners, .amount = 10, .chargeTo = "owner"}, "لا مالك للوحدة"},
    };
    for (const Case& c : cases) EXPECT_EQ(chargeRefusal([&] { charges.recordUtilityBill(c.entry); }), c.message);
    // The form that takes a meter's id checks the meter first, and adding a meter directly tests
    // the kind just as a bill does.
    EXPECT_EQ(chargeRefusal([&] { charges.recordUtilityBill("company", 9999, "2025-06", 10); }), "العداد غير موجود");
    EXPECT_EQ(chargeRefusal([&] { charges.addUnitMeter(unit, "steam", "1"); }), "نوع عداد غير معروف");
    // One comparison is enough for the whole list, because each attempt was refused. The count of
    // meters is part of the footprint, so a meter made before a later check failed would show.
    EXPECT_EQ(footprint(), before);
}

TEST_F(Charges, AnInvoiceThatFailsTakesTheNewMeterBackWithIt) {
    // Without a warehouse the tenant's invoice cannot be saved: the meter made for the bill goes too.
    PropertyFixture bare;
    const std::int64_t b = bare.addBuilding("برج", "B001");
    // The unit and its running lease are in order, so the request passes the earlier checks and
    // fails only when the invoice is saved.
    const std::int64_t u = bare.addUnit(b, "1");
    const std::int64_t t = bare.addTenant("سالم");
    bare.addLeaseRow(u, t, "2025-01-01", "2025-12-31", 12000);
    EXPECT_EQ(chargeRefusal([&] {
                  PropertyChargesService(bare.context()).recordUtilityBill({.unitId = u, .meterNo = "E-1", .amount = 100});
              }),
              "عرّف مستودعاً واحداً على الأقل في تسفار");
    EXPECT_EQ(bare.count("prop_meters"), 0);
    EXPECT_EQ(bare.count("prop_utility_bills"), 0);
}

TEST_F(Charges, RightsAreTestedByEachOperation) {
    activeLease(unit);
    const std::int64_t o = owner("مالك");
    // The owner and his share are there so that the payout and the bill below are complete in
    // themselves and the missing right is what stops them.
    property.addShare(unit, o, 100);
    const std::int64_t b2 = building;
    const std::string before = footprint();
    // This user may collect but not manage owners, and the next one the reverse. Each operation is
    // tried by the user who holds the other right, which shows that it tests its own.
    PropertyContext viewer = property.contextWith({"property.view", "property.collect"});
    PropertyChargesService collectOnly(viewer);
    const std::string noOwners = propertyRightRefusal("property.owners");
    EXPECT_EQ(chargeRefusal([&] { collectOnly.saveOwner({.name = "س"}); }), noOwners);
    EXPECT_EQ(chargeRefusal([&] { collectOnly.billAssociationCharges(b2, "2025-Q1", 0, 50); }), noOwners);
    EXPECT_EQ(chargeRefusal([&] { collectOnly.recordOwnerPayout(o, "cash", "", 10); }), noOwners);
    PropertyChargesService ownersOnly(property.contextWith({"property.view", "property.owners"}));
    const std::string noCollect = propertyRightRefusal("property.collect");
    EXPECT_EQ(chargeRefusal([&] { ownersOnly.recordUtilityBill({.unitId = unit, .amount = 10}); }), noCollect);
    // There is no charge with id 1 in this file. The answer is still the missing right, so rights
    // are tested before the charge is looked up.
    EXPECT_EQ(chargeRefusal([&] { ownersOnly.collectAssociationCharge(1); }), noCollect);
    EXPECT_EQ(footprint(), before);
}

// ---- Owners ----

TEST_F(Charges, OwnersGetTheirVendorPartnerAndTheFeeRateIsBounded) {
    PropertyChargesService charges = service();
    // The rates 0 and 100 used by these two owners are both accepted, so the bounds belong to the
    // range; -0.01 and 100.5 below fall just outside it.
    const std::int64_t first = charges.saveOwner({.name = "  خالد  ", .idNo = " 1012345678 ", .mobile = "0501", .mgmtFeeRate = 0});
    const std::int64_t second = charges.saveOwner({.name = "سعد", .mgmtFeeRate = 100});
    // Joined through partner_id and ordered by owner, so the codes are checked in the order the
    // owners were saved.
    const Rows partners = property.db().query(
        "SELECT p.code, p.kind, p.name, p.account_id FROM prop_owners o JOIN partners p ON p.id = o.partner_id ORDER BY o.id");
    ASSERT_EQ(partners.size(), 2u);
    EXPECT_EQ(partners[0].text("code"), "OWN-0001");
    EXPECT_EQ(partners[1].text("code"), "OWN-0002");
    EXPECT_EQ(partners[0].text("kind"), "vendor");
    EXPECT_EQ(partners[0].text("name"), "خالد");
    EXPECT_FALSE(partners[0]["account_id"].isNull());
    const Row row = property.db().query("SELECT * FROM prop_owners WHERE id = ?", {first}).front();
    EXPECT_EQ(row.text("name"), "خالد");
    EXPECT_EQ(row.text("id_no"), "1012345678");

    // An edit keeps the partner, whose own name stays.
    const std::int64_t partner = ownerPartner(first);
    // Giving the id turns the save into an edit, and the same id comes back. The partner's id is
    // passed along as well and must still be the one linked afterwards.
    EXPECT_EQ(charges.saveOwner({.id = first, .partnerId = partner, .name = "خالد بن سعد", .mgmtFeeRate = 5}), first);
    EXPECT_EQ(ownerPartner(first), partner);
    EXPECT_EQ(queryScalar(property.db(), "SELECT name FROM partners WHERE id = ?", {partner})->toText(), "خالد");
    EXPECT_DOUBLE_EQ(queryDouble(property.db(), "SELECT mgmt_fee_rate FROM prop_owners WHERE id = ?", {first}), 5);
    EXPECT_NE(second, first);

    const std::string before = footprint();
    EXPECT_EQ(chargeRefusal([&] { charges.saveOwner({.name = "   "}); }), "اسم المالك مطلوب");
    EXPECT_EQ(chargeRefusal([&] { charges.saveOwner({.name = "س", .mgmtFeeRate = -0.01}); }), "نسبة الإدارة بين ٠ و١٠٠");
    EXPECT_EQ(chargeRefusal([&] { charges.saveOwner({.name = "س", .mgmtFeeRate = 100.5}); }), "نسبة الإدارة بين ٠ و١٠٠");
    EXPECT_EQ(footprint(), before);
}

// The office's worked example: 50 % of a residential unit whose tenant paid 2,000 and 40 % of a commercial
// one whose tenant paid 1,150, a fee of 5 %, 50 of owner maintenance and a payout of 1,000.
class OwnerMoney : public Charges {
protected:
    // The base SetUp has to run first: it makes the building, the tenant and the context that the
    // steps below use.
    void SetUp() override {
        Charges::SetUp();
        residential = property.addUnit(building, "201");
        commercial = property.addUnit(property.addBuilding("مجمع التجارة", "B002"), "S1");
        // Only this owner pays a management fee. The other has a rate of 0, so his ledger shows
        // his shares untouched.
        me = owner("خالد", 5);
        other = owner("سعد");
        property.addShare(residential, me, 50);
        property.addShare(residential, other, 50);
        // On this unit he is entered second, and on the residential one first, so his figures are
        // checked both as the first owner and as the last, who takes the remainder.
        property.addShare(commercial, other, 60);
        property.addShare(commercial, me, 40);
        LeaseService leases(property.context());
        leases.collectRent(activeLease(residential), "cash", "", 2000);
        // The 1,150 on the commercial lease includes 15 % VAT, so 1,000 is shared out and his 40 %
        // is 400. The residential 2,000 carries no VAT, and his half is 1,000.
        leases.collectRent(activeLease(commercial, true), "cash", "", 1150);
    }
    std::int64_t residential = 0, commercial = 0, me = 0, other = 0;
};

TEST_F(OwnerMoney, TheStatementAndTheLedgerTellTheSameRemaining) {
    PropertyChargesService charges = service();
    OwnerStatement s = charges.buildOwnerStatement(me, "2025-06-01", "2025-06-30");
    ASSERT_EQ(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[0].unitLabel, "برج النخيل — 201");
    EXPECT_EQ(s.lines[1].unitLabel, "مجمع التجارة — S1");
    EXPECT_DOUBLE_EQ(s.lines[0].collected, 1000);
    EXPECT_DOUBLE_EQ(s.lines[1].collected, 400);
    EXPECT_DOUBLE_EQ(s.lines[1].share, 40);
    // 1,000 + 400 = 1,400, and 5 % of that is the fee of 70.
    EXPECT_DOUBLE_EQ(s.collectedNet(), 1400);
    EXPECT_DOUBLE_EQ(s.managementFee(), 70);
    EXPECT_DOUBLE_EQ(s.ownerMaintenance, 0);
    // The owner's account holds his two credits less his fee.
    EXPECT_DOUBLE_EQ(owed(ownerPartner(me)), 950 + 380);
    // No fee is taken from the other owner: half of 2,000 is 1,000, and 60 % of the commercial
    // 1,000 is 600.
    EXPECT_DOUBLE_EQ(owed(ownerPartner(other)), 1000 + 600);

    const std::string before = footprint();
    charges.recordOwnerPayout(me, "cash", "TR-9", 1000);
    // The audit line writes the amount with a thousands separator and two decimals.
    EXPECT_EQ(audits.back(), "payout prop_owner_payouts owner " + std::to_string(me) + " amount 1,000.00");
    s = charges.buildOwnerStatement(me, "2025-06-01", "2025-06-30");
    EXPECT_DOUBLE_EQ(s.transferred, 1000);
    // 1,400 less the fee of 70 and the payout of 1,000. The ledger gets there by its own route,
    // 1,330 credited less 1,000 debited, and the two must agree.
    EXPECT_DOUBLE_EQ(s.remaining(), 330);
    EXPECT_DOUBLE_EQ(owed(ownerPartner(me)), s.remaining());
    // A payout is one voucher and one row; a payout outside the range leaves that range's remaining alone.
    EXPECT_NE(footprint(), before);
    EXPECT_DOUBLE_EQ(charges.buildOwnerStatement(me, "2025-07-01", "2025-07-31").transferred, 0);
    EXPECT_DOUBLE_EQ(charges.buildOwnerStatement(me, "2025-06-15", "2025-06-15").transferred, 1000);  // both ends count
}

TEST_F(OwnerMoney, MaintenanceOnTheOwnerAndHotelRevenueEnterTheNetAsTheOfficeFigures) {
    // Maintenance closed to the owners debits their accounts by their shares: 40 % of 125 is his 50.
    const std::int64_t request = MaintenanceService(property.context()).createMaintenanceRequest(
        {.description = "تسريب", .unitId = commercial});
    // The cost goes to both owners of the commercial unit, and the statement may show this owner
    // his own part only.
    MaintenanceService(property.context()).closeMaintenanceRequest(request, "owner", "cash", false, 125);
    PropertyChargesService charges = service();
    charges.recordOwnerPayout(me, "cash", "", 1000);
    const OwnerStatement s = charges.buildOwnerStatement(me, "2025-06-01", "2025-06-30");
    EXPECT_DOUBLE_EQ(s.ownerMaintenance, 50);
    // 1,400 - 70 of fee - 50 of maintenance = 1,280. The payout does not lower the net due, only
    // what remains of it.
    EXPECT_DOUBLE_EQ(s.netDue(), 1280);
    EXPECT_DOUBLE_EQ(s.remaining(), 280);
    EXPECT_DOUBLE_EQ(owed(ownerPartner(me)), 280);

    // The office's own figures with hotel revenue of 600: fee 100, net 1,850, remaining 850.
    OwnerStatement worked;
    // This statement is filled in by hand and touches no file, as the figures are worked out from
    // its fields. Hotel revenue counts towards the fee: 5 % of 1,000 + 400 + 600 is 100, then
    // 2,000 - 100 - 50 = 1,850.
    worked.lines = {{.collected = 1000}, {.collected = 400, .hotelRevenue = 600}};
    worked.mgmtFeeRate = 5;
    worked.ownerMaintenance = 50;
    worked.transferred = 1000;
    EXPECT_DOUBLE_EQ(worked.managementFee(), 100);
    EXPECT_DOUBLE_EQ(worked.netDue(), 1850);
    EXPECT_DOUBLE_EQ(worked.remaining(), 850);
}

TEST_F(Charges, EachOwnersShareIsWorkedExactlyAndTheStatementSplitsAsTheJournals) {
    // 30 % of 128.95 is 38.685: the first owner's part takes the halala (38.69) and the last owner has what is
    // left (90.26), for the rent collected and for a repair of 128.95 charged to them alike. Worked as doubles
    // the first owner's repair journal took 38.68 and his statement said 38.68 collected; and a statement that
    // rounded each share alone said 90.27 for the last, a halala off what his account was credited.
    const std::int64_t first = owner("أحمد"), last = owner("بدر");
    // The order of entry decides the rounding: the first owner's part is rounded, and the last
    // gets the rest.
    property.addShare(unit, first, 30);
    property.addShare(unit, last, 70);
    // The lease is residential and carries no VAT, so the full 128.95 is shared out and the repair
    // below splits the very same figure.
    LeaseService(property.context()).collectRent(activeLease(unit), "cash", "", 128.95);
    MaintenanceService maintenance(property.context());
    const std::int64_t request = maintenance.createMaintenanceRequest({.description = "تسريب", .unitId = unit});
    maintenance.closeMaintenanceRequest(request, "owner", "cash", false, 128.95);
    // The parts are whole halalas, so they can be compared exactly, where two doubles of the same
    // amount could differ in their last digits.
    struct Case {
        std::int64_t owner;
        Halalas part;
    };
    for (const Case& c : {Case{first, 3869}, Case{last, 9026}}) {
        SCOPED_TRACE(c.owner);
        const OwnerStatement s = service().buildOwnerStatement(c.owner, "2025-06-01", "2025-06-30");
        ASSERT_EQ(s.lines.size(), 1u);
        EXPECT_EQ(toHalalas(s.lines[0].collected), c.part);
        EXPECT_EQ(toHalalas(s.ownerMaintenance), c.part);
        // Debits alone are summed, to single out the repair: the rent reaches the account as a
        // credit, and these owners have a fee rate of 0.
        const double debited = queryDouble(property.db(),
                                           "SELECT COALESCE(SUM(jl.debit), 0) FROM journal_lines jl JOIN partners p ON "
                                           "p.account_id = jl.account_id WHERE p.id = ?",
                                           {ownerPartner(c.owner)});
        EXPECT_EQ(toHalalas(debited), c.part);
        // The rent credited and the repair debited are equal, so both figures come to 0. A split
        // that differed between the two by a single halala would leave one behind.
        EXPECT_EQ(toHalalas(owed(ownerPartner(c.owner))), toHalalas(s.remaining()));
    }
}

// The fee is tested on statements filled in by hand, so only the arithmetic is at work. Rent and
// hotel revenue are added before the percentage: 100 + 28.70 = 128.70, and 15 % of it is 19.305,
// rounded to 19.31.
TEST(OwnerStatementFigures, TheFeeIsTheExactPercentOfTheNetRoundedOnce) {
    struct Case {
        double collected, hotelRevenue, rate;
        Halalas fee;
    };
    // 7.5 % of 128.20 is 9.615 and 15 % of 128.70 is 19.305: the halala goes up (the double products fell
    // below the half and gave 9.61 and 19.30).
    for (const Case& c : {Case{1000, 400, 5, 7000}, Case{128.2, 0, 7.5, 962}, Case{100, 28.7, 15, 1931}, Case{0, 0, 10, 0}}) {
        OwnerStatement s;
        s.lines = {{.collected = c.collected, .hotelRevenue = c.hotelRevenue}};
        s.mgmtFeeRate = c.rate;
        EXPECT_EQ(toHalalas(s.managementFee()), c.fee) << c.collected << " + " << c.hotelRevenue << " at " << c.rate;
    }
}

TEST_F(OwnerMoney, AnOwnerWithoutUnitsAndRefusedStatementsAndPayouts) {
    PropertyChargesService charges = service();
    const std::int64_t lonely = owner("بلا وحدات", 10);
    // A payout does not need anything to be due. With nothing collected the remaining figure
    // becomes -200: it may go below zero and shows what the owner has been paid in advance.
    charges.recordOwnerPayout(lonely, "cash", "", 200);
    const OwnerStatement s = charges.buildOwnerStatement(lonely, "2025-06-01", "2025-06-30");
    EXPECT_TRUE(s.lines.empty());
    EXPECT_DOUBLE_EQ(s.collectedNet(), 0);
    EXPECT_DOUBLE_EQ(s.managementFee(), 0);
    EXPECT_DOUBLE_EQ(s.netDue(), 0);
    EXPECT_DOUBLE_EQ(s.remaining(), -200);
    EXPECT_EQ(chargeRefusal([&] { charges.buildOwnerStatement(9999, "2025-06-01", "2025-06-30"); }), "المالك غير موجود");

    // A bare row without a partner has no ledger account to debit, so a payout to him is refused.
    // An owner who does not exist gets the same message.
    const std::int64_t bare = property.addOwner("بلا جهة");
    const std::string before = footprint();
    EXPECT_EQ(chargeRefusal([&] { charges.recordOwnerPayout(me, "cash", "", 0); }), "أدخل المبلغ");
    EXPECT_EQ(chargeRefusal([&] { charges.recordOwnerPayout(bare, "cash", "", 10); }), "المالك بلا جهة في تسفار — احفظ بطاقته");
    EXPECT_EQ(chargeRefusal([&] { charges.recordOwnerPayout(9999, "cash", "", 10); }), "المالك بلا جهة في تسفار — احفظ بطاقته");
    // A box outside the user's own is refused.
    PropertyContext limited = context;
    // The user is left with account 1312 alone, so a payout by the method "bank" falls outside his
    // boxes.
    limited.scopes.allowedCashBoxes = std::set<std::int64_t>{queryInt(property.db(), "SELECT id FROM accounts WHERE code = '1312'")};
    // Only the fact of a refusal is checked here, not its wording.
    EXPECT_NE(chargeRefusal([&] { PropertyChargesService(limited).recordOwnerPayout(me, "bank", "", 10); }), "(accepted)");
    EXPECT_EQ(footprint(), before);
}

// ---- Owners' association ----

TEST_F(Charges, AnAssociationFeeIsTheExactAreaTimesTheRate) {
    // 120.5 m² at 1.01 is 121.705: with 50 a unit, 171.71 (the double product, 121.70499…, billed 171.70).
    const std::int64_t odd = property.addUnit(building, "110", {.area = 120.5});
    property.addShare(odd, owner("أحمد"), 100);
    // Unit 101 in the same building has an area but no owner, so it is passed over and a single
    // invoice is made.
    EXPECT_EQ(service().billAssociationCharges(building, "2025-Q1", 1.01, 50).invoiced, 1);
    // Compared in halalas: 121.705 rounds up to 121.71, and with 50 added that is 171.71, or
    // 17171.
    EXPECT_EQ(toHalalas(queryDouble(property.db(), "SELECT amount FROM prop_assoc_charges WHERE unit_id = ?", {odd})), 17171);
}

TEST_F(Charges, AssociationFeesAreBilledToTheMainOwnerOncePerPeriod) {
    // No area is given for this unit, so its fee per metre comes to 0. Each of the units here
    // stands for one reason to be billed, skipped or left out.
    const std::int64_t zeroArea = property.addUnit(building, "102");
    const std::int64_t noOwner = property.addUnit(building, "103", {.area = 80});
    const std::int64_t equal = property.addUnit(building, "104", {.area = 10});
    const std::int64_t inactive = property.addUnit(building, "105", {.area = 100, .active = false});
    const std::int64_t a = owner("أحمد"), b = owner("بدر");
    // The smaller share is entered first on this unit, so the main owner must be found by share.
    // Order of entry decides only between equal shares, as on unit 104.
    property.addShare(unit, b, 30);
    property.addShare(unit, a, 70);
    property.addShare(zeroArea, a, 100);
    property.addShare(equal, b, 50);  // entered first
    property.addShare(equal, a, 50);
    property.addShare(inactive, a, 100);
    PropertyChargesService charges = service();

    // A per-metre fee only: the unit of area 0 has nothing to pay.
    const AssociationBillingResult perMetre = charges.billAssociationCharges(building, " 2025-Q1 ", 2, 0);
    // Units 101 and 104 are billed, 120 × 2 = 240 and 10 × 2 = 20. The inactive unit is in neither
    // count: it is not looked at, rather than skipped.
    EXPECT_EQ(perMetre.invoiced, 2);
    EXPECT_EQ(perMetre.skipped, 2);  // area 0, no owner

    const AssociationBillingResult both = charges.billAssociationCharges(building, "2025-Q2", 2, 50);
    // With 50 a unit the one without an area now has something to pay, so three are billed and
    // only the unit without an owner is skipped.
    EXPECT_EQ(both.invoiced, 3);
    EXPECT_EQ(both.skipped, 1);
    // The join keeps a charge only if its invoice exists, so three rows also mean three linked
    // invoices. Ordering by unit follows the order in which the units were made.
    const Rows rows = property.db().query(
        "SELECT c.*, i.net_total, i.partner_id AS invoiced_partner, i.notes FROM prop_assoc_charges c "
        "JOIN invoices i ON i.id = c.invoice_id WHERE c.period = '2025-Q2' ORDER BY c.unit_id");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows[0]["amount"]), 290);  // 120 m² × 2 + 50
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows[0]["net_total"]), 290);  // no VAT
    EXPECT_EQ(toIntOrZero(rows[0]["partner_id"]), ownerPartner(a));
    EXPECT_EQ(toIntOrZero(rows[0]["invoiced_partner"]), ownerPartner(a));
    EXPECT_EQ(rows[0].text("notes"), "رسوم جمعية — 2025-Q2");
    // The unit without an area pays the fixed part alone: 0 × 2 + 50.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows[1]["amount"]), 50);
    EXPECT_EQ(toIntOrZero(rows[2]["unit_id"]), equal);
    EXPECT_EQ(toIntOrZero(rows[2]["partner_id"]), ownerPartner(b));  // equal shares: the one entered first
    EXPECT_EQ(queryInt(property.db(), "SELECT COUNT(*) FROM prop_assoc_charges WHERE unit_id IN (?, ?)", {noOwner, inactive}), 0);

    // A second run of the period bills only the unit given an owner since.
    property.addShare(noOwner, b, 100);
    const AssociationBillingResult again = charges.billAssociationCharges(building, "2025-Q2", 2, 50);
    EXPECT_EQ(again.invoiced, 1);
    // The three units billed in the first run count as skipped in the second. Running a period
    // again is therefore harmless and picks up only what was left out.
    EXPECT_EQ(again.skipped, 3);
    EXPECT_EQ(queryInt(property.db(), "SELECT COUNT(*) FROM prop_assoc_charges WHERE period = '2025-Q2'"), 4);
    // No charge may be left without its invoice, whichever run made it.
    EXPECT_EQ(queryInt(property.db(), "SELECT COUNT(*) FROM prop_assoc_charges WHERE invoice_id IS NULL"), 0);

    const Rows listed = charges.listAssociationCharges();
    // Two charges from the first period and four from the second. The latest period is listed
    // first.
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(listed[0].text("period"), "2025-Q2");
    EXPECT_EQ(listed[0].text("unit_no"), "101");
    EXPECT_EQ(listed[0].text("owner"), "أحمد");

    const std::string before = footprint();
    // With both rates at 0 there is nothing to bill, and a period made only of spaces counts as
    // empty. Both are refused before anything is written.
    EXPECT_EQ(chargeRefusal([&] { charges.billAssociationCharges(building, "2025-Q3", 0, 0); }), "أدخل الرسم للوحدة أو للمتر");
    EXPECT_EQ(chargeRefusal([&] { charges.billAssociationCharges(building, "  ", 0, 10); }), "أدخل الفترة");
    EXPECT_EQ(footprint(), before);
}

TEST_F(Charges, ACollectedFeeIsReceivedOnceAndClosesTheOwnersReceivable) {
    const std::int64_t a = owner("أحمد");
    property.addShare(unit, a, 100);
    PropertyChargesService charges = service();
    charges.billAssociationCharges(building, "2025-Q2", 2, 50);
    const std::int64_t charge = queryInt(property.db(), "SELECT id FROM prop_assoc_charges");
    EXPECT_DOUBLE_EQ(owed(ownerPartner(a)), -290);  // the invoice is his debt
    // The receipt credits the owner's account with 290, which cancels the -290 left by the invoice
    // and brings it to 0.
    charges.collectAssociationCharge(charge);
    EXPECT_DOUBLE_EQ(queryDouble(property.db(), "SELECT paid FROM prop_assoc_charges WHERE id = ?", {charge}), 290);
    EXPECT_DOUBLE_EQ(owed(ownerPartner(a)), 0);
    EXPECT_EQ(audits.back(), "assoc_collect prop_assoc_charges amount 290.00");
    const std::string before = footprint();
    // Once the fee is paid in full a second collection is refused, so the same money cannot be
    // received twice.
    EXPECT_EQ(chargeRefusal([&] { charges.collectAssociationCharge(charge); }), "الرسم مسدَّد");
    EXPECT_EQ(chargeRefusal([&] { charges.collectAssociationCharge(9999); }), "الرسم غير موجود");
    EXPECT_EQ(footprint(), before);
}

// ---- Two desks on one file ----

class ChargesOnTwoDesks : public Charges {
protected:
    // The base SetUp must come first, since it makes the company file that both desks open. Each
    // desk asks for a connection of its own; on a shared one their transactions would not compete
    // as those of two computers do.
    void SetUp() override {
        Charges::SetUp();
        deskA = std::make_unique<LocalDatabase>(property.company().path(), LocalDatabase::Options{.separateConnection = true});
        deskB = std::make_unique<LocalDatabase>(property.company().path(), LocalDatabase::Options{.separateConnection = true});
        deskA->open();
        deskB->open();
    }
    // Runs one action on both desks at the same moment and returns what each reported; an empty
    // text means success. Each thread writes only to its own string, and both are joined before
    // the strings are read, so no lock is needed.
    std::pair<std::string, std::string> atOnce(const std::function<void(DataGateway&)>& f) {
        std::latch start(2);
        std::string outA, outB;
        auto run = [&](DataGateway& g, std::string& out) {
            // Neither thread passes this point until the other has reached it, so one desk cannot
            // finish before the other has started.
            start.arrive_and_wait();
            // Exceptions must be caught inside the thread: one that left its function would end
            // the whole test program. A database error is given a prefix so that it cannot be
            // mistaken for a refusal.
            try {
                f(g);
            } catch (const ValidationError& e) {
                out = e.what();
            } catch (const DbException& e) {
                out = "DbException: " + e.message();
            }
        };
        // std::thread copies its arguments, so the desk and the result string are passed through
        // std::ref to reach the originals.
        std::thread ta(run, std::ref(*deskA), std::ref(outA));
        std::thread tb(run, std::ref(*deskB), std::ref(outB));
        ta.join();
        tb.join();
        return {outA, outB};
    }
    std::unique_ptr<LocalDatabase> deskA, deskB;
};

TEST_F(ChargesOnTwoDesks, TwoRunsOfOnePeriodAtOnceBillEachUnitOnce) {
    const std::int64_t a = owner("أحمد");
    std::vector<std::int64_t> units{unit};
    for (int i = 0; i < 5; ++i) units.push_back(property.addUnit(building, "2" + std::to_string(i), {.area = 50}));
    for (const std::int64_t u : units) property.addShare(u, a, 100);
    // Three rounds give the two desks several chances to collide. Each has a period of its own,
    // because a period already billed would leave both with nothing to do.
    for (int round = 0; round < 3; ++round) {
        const std::string period = "2025-Q" + std::to_string(round + 1);
        const auto [errA, errB] = atOnce([&](DataGateway& g) {
            PropertyChargesService(property.contextOn(borrowedGateway(g))).billAssociationCharges(building, period, 1, 10);
        });
        // Neither desk may report anything: the one that comes second finds a unit already billed
        // and skips it instead of failing.
        EXPECT_EQ(errA, "");
        EXPECT_EQ(errB, "");
        EXPECT_EQ(queryInt(property.db(), "SELECT COUNT(*) FROM prop_assoc_charges WHERE period = ?", {period}), 6);
    }
    // Six units over three periods make 18. Counting the invoices as well as the charges shows
    // that the slower desk left no invoice without a charge.
    EXPECT_EQ(property.count("invoices"), 18);
    EXPECT_EQ(queryInt(property.db(), "SELECT COUNT(DISTINCT invoice_id) FROM prop_assoc_charges"), 18);
}

TEST_F(ChargesOnTwoDesks, TwoCollectionsOfOneFeeAtOnceReceiveItOnce) {
    const std::int64_t a = owner("أحمد");
    property.addShare(unit, a, 100);
    // With no rate per metre the fee is 100 whatever the area.
    service().billAssociationCharges(building, "2025-Q2", 0, 100);
    const std::int64_t charge = queryInt(property.db(), "SELECT id FROM prop_assoc_charges");
    const std::int64_t journalsBefore = property.count("journals");
    const auto [errA, errB] = atOnce(
        [&](DataGateway& g) { PropertyChargesService(property.contextOn(borrowedGateway(g))).collectAssociationCharge(charge); });
    // Which desk wins is not known, so the two texts are joined: one must be empty and the other
    // the refusal of a fee already paid.
    EXPECT_EQ(errA + errB, "الرسم مسدَّد");
    // One journal more than before, so the money was received once. The owner's balance of 0 below
    // confirms it: a second receipt would leave him 100 in credit.
    EXPECT_EQ(property.count("journals"), journalsBefore + 1);
    EXPECT_DOUBLE_EQ(owed(ownerPartner(a)), 0);
}

}  // namespace
}  // namespace tesvar
