// Loyalty moves on a real company file: the earning on paid bills and referrals, the reversal of points of a
// cancelled bill, the expiry of unspent points, manual adjustments with their audit rows, and one credit per
// bill when two connections run the earning at once.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "core/errors/errors.h"
#include "crm/loyalty/loyalty_programme.h"
#include "crm/testing/crm_fixture.h"
#include "database/gateway/local_database.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// Patients, invoices and bills are written into a company file by plain SQL, a LoyaltyProgramme is
// run over a context on that same file, and the crm_loyalty rows are read back, so the checks
// cover what was stored as well as the counts returned. The rows must be in place before a run,
// and several tests run the programme again to show that a repeat finds nothing left to do. The
// arithmetic test needs no file, and the last test adds a second connection to the same path.
class LoyaltyProgrammeTest : public ::testing::Test {
protected:
    CrmCompany company;  // today is 2025-06-15

    // The given map replaces the context's settings as a whole. With an empty map the programme
    // falls back on its own defaults, which is why a net of 200 earns 200 points in the reversal
    // test.
    CrmContext context(LedgerSettings settings = {}) {
        CrmContext c = company.crmContext();
        c.settings = std::make_shared<LedgerSettings>(std::move(settings));
        return c;
    }
    // A clinic bill with its patient invoice; `paid` of `net` paid.
    std::int64_t addBill(std::int64_t patient, double net, double paid, const std::string& billStatus = "posted",
                         const std::string& invoiceStatus = "posted") {
        // The running number comes from the invoices already there, so each bill gets its own
        // document number as long as a test removes no invoice: INV-L1 first, then INV-L2.
        const std::int64_t n = queryInt(company.db(), "SELECT COUNT(*) FROM invoices") + 1;
        // The invoice goes in first because the bill stores its id. is_posted stays 1 even for a
        // cancelled invoice, so the cancelled cases differ from a normal one by status alone.
        const std::int64_t invoice = company.db().execute(
            "INSERT INTO invoices (doc_no, kind, doc_date, net_total, paid_amount, is_posted, status) "
            "VALUES (?, 'sale', '2025-06-01', ?, ?, 1, ?)",
            {"INV-L" + std::to_string(n), net, paid, invoiceStatus});
        // The id returned is the bill's, not the invoice's. A test that later changes the invoice
        // has to reach it through patient_invoice_id.
        return company.db().execute(
            "INSERT INTO clinic_bills (visit_id, patient_id, bill_date, gross, patient_invoice_id, status) "
            "VALUES (1, ?, '2025-06-01', ?, ?, ?)",
            {patient, net, invoice, billStatus});
    }
    // Ordered by id, the rows come in the order they were written, and the tests rely on that when
    // they pick a move by its position.
    Rows moves(std::int64_t patient) {
        return company.db().query(
            "SELECT points, reason, ref_type, ref_id, note, expires_at FROM crm_loyalty WHERE patient_id = ? ORDER BY id",
            {patient});
    }
    // SUM over no rows is NULL in SQL; COALESCE turns that into 0 for a patient without moves.
    double balance(std::int64_t patient) {
        return queryDouble(company.db(), "SELECT COALESCE(SUM(points), 0) FROM crm_loyalty WHERE patient_id = ?", {patient});
    }
};

TEST(LoyaltyArithmetic, PointsOfANetAndOfATypedText) {
    struct Case {
        double net, rate, points;
    };
    // A part of a point is dropped: 345.70 × 0.5 = 172.85 gives 172, and 0.4 gives 0. As doubles,
    // 90.00 × 0.7 and 0.29 × 100 land just under 63 and 29, so a bare truncation would lose a
    // point on both.
    for (const Case& c : {Case{90.00, 0.7, 63}, Case{0.29, 100, 29}, Case{345.70, 1, 345}, Case{345.70, 0.5, 172},
                          Case{149.9, 1, 149}, Case{0.4, 1, 0}}) {
        EXPECT_EQ(loyaltyPointsForNet(c.net, c.rate), c.points) << c.net << " × " << c.rate;
    }
    struct TextCase {
        const char* text;
        double points;
    };
    // The minus sign written as UTF-8 bytes stands in its own literal because a hex escape takes
    // in every hex digit that follows it, so the 20 would become part of the escape. Text that is
    // no number gives 0, the amount a manual adjustment refuses.
    for (const TextCase& c : {TextCase{"1,000", 1000}, TextCase{" 50 ", 50}, TextCase{"-50", -50},
                              TextCase{"\xE2\x88\x92" "20", -20}, TextCase{"١٢٠", 120}, TextCase{"abc", 0},
                              TextCase{"", 0}}) {
        EXPECT_EQ(loyaltyPointsFromText(c.text), c.points) << c.text;
    }
}

TEST_F(LoyaltyProgrammeTest, EarningCreditsEachPaidBillAndReferralOnce) {
    const std::int64_t referrer = company.addNamedPatient("سارة", "0500000001");
    const std::int64_t patient = company.addNamedPatient("نورة", "0500000002");
    const std::int64_t self = company.addNamedPatient("هند", "0500000003");
    company.db().execute("UPDATE patients SET referred_by = ? WHERE id = ?", {referrer, patient});
    // This patient is their own referrer, so a plain join on referred_by would find a referral to
    // pay.
    company.db().execute("UPDATE patients SET referred_by = id WHERE id = ?", {self});
    const std::int64_t paid = addBill(patient, 90.00, 90.00);
    const std::int64_t almost = addBill(patient, 100.00, 99.996);  // paid + 0.005 reaches the net
    const std::int64_t short_ = addBill(patient, 100.00, 99.99);   // short by 0.01
    addBill(patient, 50, 50, "cancelled");
    addBill(patient, 50, 50, "posted", "cancelled");
    addBill(self, 40, 40);

    LoyaltyProgramme loyalty(context({{"crm.points_per_sar", "0.7"}}));
    // The three bills are `paid`, `almost` (99.996 + 0.005 passes 100) and the one of `self`.
    // `short_` reaches just 99.995, and the two cancelled cases are left out. The one referral is
    // that of `patient`.
    EXPECT_EQ(loyalty.earnLoyaltyPoints(), (LoyaltyEarning{.bills = 3, .referrals = 1}));
    const Rows earned = moves(patient);
    ASSERT_EQ(earned.size(), 2u);
    EXPECT_EQ(earned[0].text("note"), "فاتورة B" + std::to_string(paid));
    EXPECT_DOUBLE_EQ(toDoubleOrZero(earned[0]["points"]), 63);
    // No expiry setting is given, so the default applies: one year from the company's today,
    // 2025-06-15, not from the bill's date of 2025-06-01.
    EXPECT_EQ(earned[0].text("expires_at"), "2026-06-15");
    EXPECT_EQ(toIntOrZero(earned[1]["ref_id"]), almost);
    // The referred patient has two earning bills, yet the referrer gets one bonus: it is paid per
    // referred patient, not per bill.
    const Rows bonus = moves(referrer);
    ASSERT_EQ(bonus.size(), 1u);
    EXPECT_EQ(bonus[0].text("note"), "إحالة نورة");
    EXPECT_EQ(bonus[0].text("ref_type"), "referral");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(bonus[0]["points"]), 100);
    // The single move is the patient's own bill, 40 × 0.7 = 28 points.
    EXPECT_EQ(moves(self).size(), 1u) << "a patient never earns a referral for themself";

    // A second run adds nothing; the short bill earns once it is paid in full.
    EXPECT_EQ(loyalty.earnLoyaltyPoints(), LoyaltyEarning{});
    company.db().execute("UPDATE invoices SET paid_amount = 100 WHERE id = (SELECT patient_invoice_id FROM clinic_bills WHERE id = ?)",
                         {short_});
    EXPECT_EQ(loyalty.earnLoyaltyPoints(), (LoyaltyEarning{.bills = 1}));
    // The newly paid bill is the referred patient's third to earn and still brings no second
    // bonus.
    EXPECT_EQ(moves(referrer).size(), 1u);
}

TEST_F(LoyaltyProgrammeTest, PointsOfABillCancelledSinceAreTakenBackOnce) {
    const std::int64_t patient = company.addNamedPatient("نورة", "0500000002");
    const std::int64_t bill = addBill(patient, 200, 200);
    const std::int64_t kept = addBill(patient, 50, 50);
    LoyaltyProgramme loyalty(context());
    EXPECT_EQ(loyalty.earnLoyaltyPoints().bills, 2);
    company.db().execute("UPDATE clinic_bills SET status = 'cancelled' WHERE id = ?", {bill});
    // The count of bills stays 0 here: neither the kept bill nor the cancelled one is credited
    // again by the run that writes the reversal.
    EXPECT_EQ(loyalty.earnLoyaltyPoints(), (LoyaltyEarning{.reversals = 1}));
    EXPECT_EQ(loyalty.earnLoyaltyPoints(), LoyaltyEarning{});
    const Rows all = moves(patient);
    ASSERT_EQ(all.size(), 3u);
    // The reversal is a new row and the first credit stays. It carries the same bill reference
    // with the opposite sign, 200 - 200 = 0, and no expiry date, so a sum over the bill's moves
    // comes out right.
    EXPECT_EQ(all[2].text("reason"), "adjust");
    EXPECT_EQ(all[2].text("ref_type"), "bill");
    EXPECT_EQ(toIntOrZero(all[2]["ref_id"]), bill);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(all[2]["points"]), -200);
    EXPECT_TRUE(all[2]["expires_at"].isNull());
    EXPECT_DOUBLE_EQ(balance(patient), 50);
    // The invoice cancelled instead of the bill counts the same.
    company.db().execute("UPDATE invoices SET status = 'cancelled' WHERE id = (SELECT patient_invoice_id FROM clinic_bills WHERE id = ?)",
                         {kept});
    EXPECT_EQ(loyalty.earnLoyaltyPoints(), (LoyaltyEarning{.reversals = 1}));
    EXPECT_DOUBLE_EQ(balance(patient), 0);
}

TEST_F(LoyaltyProgrammeTest, ExpiryTakesSpentPointsFromTheOldestMovesFirst) {
    company.setNow("2025-02-01 09:00:00");
    const std::int64_t patient = company.addNamedPatient("نورة", "0500000002");
    const std::int64_t a = company.addLoyalty(patient, 200, "invoice", "2024-01-10T09:00:00");
    const std::int64_t b = company.addLoyalty(patient, 100, "invoice", "2024-06-01T09:00:00");
    company.addLoyalty(patient, -150, "redeem", "2024-08-01T09:00:00");
    company.db().execute("UPDATE crm_loyalty SET expires_at = '2025-01-09' WHERE id = ?", {a});
    company.db().execute("UPDATE crm_loyalty SET expires_at = '2025-05-31' WHERE id = ?", {b});
    // Written last but dated 2024-02-01, this move lies between the other two credits by date, so
    // the order of ids and the order of dates differ.
    const std::int64_t today = company.addLoyalty(patient, 30, "adjust", "2024-02-01T09:00:00");
    company.db().execute("UPDATE crm_loyalty SET expires_at = '2025-02-01' WHERE id = ?", {today});  // valid through today

    LoyaltyProgramme loyalty(context());
    // The 150 redeemed points are charged to the oldest credit first: 200 - 150 leaves 50 of `a`,
    // and those 50 expire. The other two credits stay whole, so the balance is 200 + 100 + 30 -
    // 150 - 50 = 130.
    EXPECT_EQ(loyalty.expireLoyaltyPoints(), 1);
    const Rows all = moves(patient);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[4].text("reason"), "expire");
    EXPECT_EQ(all[4].text("ref_type"), "loyalty");
    EXPECT_EQ(toIntOrZero(all[4]["ref_id"]), a);
    // The date in the note is the day the points were credited, not the day they ran out.
    EXPECT_EQ(all[4].text("note"), "انتهت صلاحية نقاط 2024-01-10");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(all[4]["points"]), -50);
    EXPECT_TRUE(all[4]["expires_at"].isNull());
    EXPECT_DOUBLE_EQ(balance(patient), 130);
    // The expiry row now counts against `a` together with the redemption, so nothing of it is left
    // to expire.
    EXPECT_EQ(loyalty.expireLoyaltyPoints(), 0);
}

TEST_F(LoyaltyProgrammeTest, ManualAdjustmentsNeedTheRightAndLeaveAnAuditRow) {
    const std::int64_t patient = company.addNamedPatient("نورة", "0500000002");
    std::vector<std::string> audit;
    CrmContext c = context({{"crm.points_expiry_days", "0"}});
    c.audit = [&](std::string_view action, std::string_view entity, std::optional<std::int64_t> id, std::string_view details) {
        audit.push_back(std::string(action) + "|" + std::string(entity) + "|" + std::to_string(id.value_or(0)) + "|" +
                        std::string(details));
    };
    LoyaltyProgramme loyalty(c);
    const std::int64_t added = loyalty.adjustLoyaltyPoints(patient, "1,000", "  تعويض  ");
    const std::int64_t taken = loyalty.adjustLoyaltyPoints(patient, "-1200", "");
    EXPECT_DOUBLE_EQ(balance(patient), -200) << "a deduction beyond the balance is accepted";
    const Rows all = moves(patient);
    EXPECT_EQ(all[0].text("note"), "تعويض");
    EXPECT_TRUE(all[0]["expires_at"].isNull()) << "points do not expire at 0 days";
    EXPECT_TRUE(all[1]["note"].isNull());
    // The id in the audit row is that of the loyalty move the call returned, and the amount
    // carries its sign, a plus included.
    EXPECT_EQ(audit, (std::vector<std::string>{
                         "update|crm_loyalty|" + std::to_string(added) + "|patient " + std::to_string(patient) + ": +1000",
                         "update|crm_loyalty|" + std::to_string(taken) + "|patient " + std::to_string(patient) + ": -1200"}));

    // The last text is a number other than zero, but too small to count as points; it is refused
    // with the same message as text that is no number.
    for (const char* text : {"abc", "", "0.001"}) {
        try {
            loyalty.adjustLoyaltyPoints(patient, text, "x");
            FAIL() << text;
        } catch (const BusinessRuleError& e) {
            EXPECT_EQ(e.what(), kLoyaltyPointsZero);
        }
    }
    // This context has its own audit hook, not the one that fills `audit`. For the two refused
    // calls it is the unchanged number of moves that shows nothing was written.
    CrmContext without = company.crmContext(std::set<std::string>{"crm.tasks"});
    LoyaltyProgramme refused(without);
    EXPECT_ANY_THROW(refused.adjustLoyaltyPoints(patient, "10", "x"));
    EXPECT_ANY_THROW(refused.runLoyaltyEarning());
    EXPECT_EQ(moves(patient).size(), 2u);
    EXPECT_EQ(audit.size(), 2u);
}

TEST_F(LoyaltyProgrammeTest, TwoConnectionsEarningAtOnceCreditEachBillOnce) {
    const std::int64_t patient = company.addNamedPatient("نورة", "0500000002");
    for (int i = 0; i < 30; ++i) addBill(patient, 10 + i, 10 + i);
    LocalDatabase second(company.path());
    second.open();
    CrmContext other = context();
    // A shared pointer made from an empty owner points at `second` without owning it, so no copy
    // of it ever deletes a database that lives on the stack. `second` has to outlive the programme
    // that uses it.
    other.gateway = std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &second);
    LoyaltyProgramme one(context()), two(other);
    // Both threads wait here until the other has arrived, so the two runs overlap as far as
    // possible instead of one ending before the other starts.
    std::barrier start(2);
    std::atomic<int> credited{0};
    auto run = [&](LoyaltyProgramme& programme) {
        start.arrive_and_wait();
        credited += programme.runLoyaltyUpkeep().first.bills;
    };
    std::thread a([&] { run(one); });
    std::thread b([&] { run(two); });
    // Both joins come before the checks, so the counts are final, and before the locals the
    // threads use go out of scope.
    a.join();
    b.join();
    // How the thirty bills are split between the two runs is open, so the sum is checked. The row
    // count that follows would also show a bill credited twice but reported once.
    EXPECT_EQ(credited.load(), 30);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_loyalty WHERE reason = 'invoice'"), 30);
}

}  // namespace
}  // namespace tesvar
