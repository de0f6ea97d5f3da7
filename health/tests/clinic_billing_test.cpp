// The visit billing on a real company file: the worked figures of an insured, an exempt and a limited visit
// and of paid-now and points; the refusals in their order and a failure at every step leaving the file as
// it was; two desks, two data-server clients and two synced devices checking out one visit; the points of
// one patient spent once; the claim draft; the hand-over of the posted sales after the commit.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/test_server.h"
#include "health/billing/clinic_billing.h"
#include "health/billing/loyalty_store.h"
#include "health/tests/billing_fixture.h"
#include "einvoice/generation/invoice_rows.h"
#include "einvoice/xml/ubl_invoice.h"
#include "trade/documents/einvoice_handover.h"

namespace tesvar {
namespace {

using testing::BillingClinic;

// Turns an action's outcome into a string that can be compared: the text of the exception it
// threw, or an empty string when it returned. Tests use both sides, so an expected "" means the
// action must succeed. Only exceptions derived from std::exception are caught; anything else
// passes through to the test.
std::string billingErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Flattens a result so that one string comparison checks a whole query: columns joined with "|",
// rows with a line break. No rows gives an empty string, so a missing record fails any non-empty
// expectation. Real columns print with their decimal, as in "200.0", and integers without, so the
// expected texts depend on the stored type too. Rows keep the order of the SQL, which is why
// queries with several rows carry an ORDER BY.
std::string cells(DataGateway& db, const std::string& sql, const Args& args = {}) {
    std::string out;
    for (const Row& r : db.query(sql, args)) {
        std::string line;
        for (std::size_t i = 0; i < r.size(); ++i) line += (i ? "|" : "") + r[i].toText();
        out += (out.empty() ? "" : "\n") + line;
    }
    return out;
}

// One cashier's place over a clinic: it records what the service hands to the e-invoice queue and
// to the audit. The services it makes hold a pointer to its queue and a callback bound to the
// desk, so the desk must outlive them and stay where it is. The clinic is held by reference and
// must outlive the desk.
struct Desk {
    BillingClinic& clinic;
    RecordingEInvoiceQueue queue;
    std::vector<std::string> audits;
    HealthContext context() {
        HealthContext c = clinic.file.context();
        // The optional id is ignored on purpose: an audit entry is kept as action, entity and
        // details in one string, which the tests search for what must and must not appear.
        c.audit = [this](std::string_view action, std::string_view entity, std::optional<std::int64_t>, std::string_view details) {
            audits.push_back(std::string(action) + " " + std::string(entity) + " " + std::string(details));
        };
        return c;
    }
    // Each call builds a new service. A fault hook therefore belongs to one object only, and tests
    // that set one keep the returned service in a variable instead of going through bill().
    ClinicBillingService service() { return ClinicBillingService(context(), &queue); }
    // The default payment of 1e9 stands for paying in full: it is far above any amount due here
    // and the checkout cuts it to the due, so a 46 sale is recorded as 46 paid in cash. Points
    // stay at zero unless a test passes them.
    std::int64_t bill(std::int64_t visit, std::string method = "cash", double paid = 1e9, double points = 0, double value = 0) {
        ClinicBillRequest r;
        r.visitId = visit;
        r.paymentMethod = std::move(method);
        r.paidNow = paid;
        r.points = points;
        r.pointsValue = value;
        return service().writeClinicBill(r);
    }
};

// One consultation of 200 at 15 % VAT and 20 % co-pay: insured, for an exempt citizen, and within a limit of 100.
TEST(ClinicBill, TheWorkedFiguresOfAnInsuredVisit) {
    // The expected texts are laid out the way cells() prints them, columns in the order of the
    // query that reads them, so a change to a SELECT below must be matched in the table.
    struct Case {
        const char* name;
        bool citizen;
        double limit;
        const char* bill;          // gross|payer|patient|vat_payer|vat_patient
        const char* patientSale;   // net_total|vat exemption|buyer id type|buyer id
        const char* payerSale;     // net_total|payment|paid
        const char* status;
        const char* claim;         // total|vat|patient_share|status
    };
    // Insured: 20 % of 200 is 40 for the patient and 160 for the payer, with VAT of 6 and 24, so
    // the sales are 46 and 184. Exempt: the patient's VAT falls to 0 and the sale to 40, while the
    // payer's half keeps its 24. Limit 100: the payer stops at 100, the patient takes the other
    // 100, and each side bears 15 of VAT, giving two sales of 115.
    const Case cases[] = {
        {"insured", false, 0, "200.0|160.0|40.0|24.0|6.0", "46.0|||", "184.0|credit|0.0", "covered", "160.0|24.0|40.0|draft"},
        {"exempt citizen", true, 0, "200.0|160.0|40.0|24.0|0.0", "40.0|VATEX-SA-HEA|NAT|1012345678", "184.0|credit|0.0", "covered",
         "160.0|24.0|40.0|draft"},
        {"limit 100", false, 100, "200.0|100.0|100.0|15.0|15.0", "115.0|||", "115.0|credit|0.0", "over_limit",
         "100.0|15.0|100.0|draft"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clinic for each case, since billing changes the file. An annual limit of 0 leaves
        // the payer's share uncapped, as the first two cases show.
        BillingClinic clinic({.annualLimit = c.limit});
        if (c.citizen) clinic.makeCitizen();
        const std::int64_t visit = clinic.addVisit(true);
        clinic.addOrder(visit, clinic.consultation);
        Desk desk{clinic};
        // The split is read before the bill is written, because a billed order no longer counts as
        // open. The size is asserted first so that reading shares[0] cannot run past an empty
        // list.
        const VisitBilling billing = desk.service().loadVisitBilling(visit);
        ASSERT_EQ(billing.split.shares.size(), 1u);
        EXPECT_EQ(billing.split.shares[0].status, c.status);
        const std::int64_t id = desk.bill(visit);
        DataGateway& db = clinic.file.db();
        EXPECT_EQ(cells(db, "SELECT gross, payer_share, patient_share, vat_payer, vat_patient FROM clinic_bills WHERE id = ?", {id}),
                  c.bill);
        // The bill number is the letter B followed by the bill's own row id, so it can only be
        // settled once the row exists.
        EXPECT_EQ(cells(db, "SELECT bill_no FROM clinic_bills WHERE id = ?", {id}), "B" + std::to_string(id));
        // COALESCE turns NULL into an empty cell, so "46.0|||" says that an ordinary patient's
        // sale carries neither an exemption code nor a buyer identity.
        EXPECT_EQ(cells(db,
                        "SELECT i.net_total, COALESCE(i.vat_exempt_code, ''), COALESCE(i.buyer_id_type, ''), COALESCE(i.buyer_id_no, '') "
                        "FROM invoices i JOIN clinic_bills b ON b.patient_invoice_id = i.id WHERE b.id = ?",
                        {id}),
                  c.patientSale);
        // The payer's sale is on credit with nothing paid, even though the desk passed 1e9 as paid
        // now: the cashier's money counts towards the patient's sale alone.
        EXPECT_EQ(cells(db,
                        "SELECT i.net_total, i.payment_method, i.paid_amount FROM invoices i JOIN clinic_bills b ON "
                        "b.payer_invoice_id = i.id WHERE b.id = ?",
                        {id}),
                  c.payerSale);
        // The insurer's sale has to be traceable to the visit, so its note holds the visit number,
        // the patient's file number and the membership number, and its partner is the one linked
        // to the payer.
        EXPECT_EQ(cells(db, "SELECT i.notes, i.partner_id FROM invoices i JOIN clinic_bills b ON b.payer_invoice_id = i.id WHERE b.id = ?",
                        {id}),
                  "زيارة V" + std::to_string(visit) + " — ملف 1001 — عضوية M-77|" + std::to_string(clinic.payerPartner));
        // The line's price is the patient's share before VAT: 40, or 100 when the limit is hit.
        // The exemption changes the rate to 0 and leaves the price alone.
        EXPECT_EQ(cells(db,
                        "SELECT l.line_name, l.price, l.tax_rate FROM invoice_lines l JOIN clinic_bills b ON b.patient_invoice_id = "
                        "l.invoice_id WHERE b.id = ?",
                        {id}),
                  std::string("خدمة CON (حصة المريض)|") + (c.limit > 0 ? "100.0" : "40.0") + "|" + (c.citizen ? "0.0" : "15.0"));
        EXPECT_EQ(cells(db, "SELECT c.total, c.vat, c.patient_share, c.status FROM claims c JOIN clinic_bills b ON b.claim_id = c.id WHERE b.id = ?",
                        {id}),
                  c.claim);
        // Bill and claim point at each other. The claim is found here by its bill_id and its
        // number is checked against the claim_id kept on the bill, so a link missing on either
        // side fails.
        EXPECT_EQ(cells(db, "SELECT claim_no FROM claims WHERE bill_id = ?", {id}),
                  "CL" + cells(db, "SELECT claim_id FROM clinic_bills WHERE id = ?", {id}));
        // The order keeps the id of the bill that took it, and its status is what closes it to a
        // second checkout.
        EXPECT_EQ(cells(db, "SELECT status, bill_id FROM visit_orders WHERE visit_id = ?", {visit}), "billed|" + std::to_string(id));
        EXPECT_EQ(cells(db, "SELECT status FROM visits WHERE id = ?", {visit}), "billed");
        // Both posted sales reached the queue after the commit; the audit names figures, never a service.
        EXPECT_EQ(desk.queue.calls().size(), 2u);
        ASSERT_EQ(desk.audits.size(), 1u);
        EXPECT_EQ(desk.audits[0].find("CON"), std::string::npos);
        EXPECT_NE(desk.audits[0].find("B" + std::to_string(id)), std::string::npos);
    }
}

// The insured visit's due of 46: card 20 keeps the card for the paid part (20 to the bank's account, 26 left on
// the patient's); 60 in cash is cut to the due and sold for cash; nothing typed leaves it all on the patient.
TEST(ClinicBill, PaidNowKeepsTheCashiersMethodForThePaidPart) {
    struct Case {
        const char* method;
        double paid;
        const char* sale;  // payment_method|paid_amount|has partner
        const char* journal;
    };
    // The journal column lists account, debit and credit. With the card, 121 is debited 46 and
    // credited 20, and 1321 receives the 20. In cash the sale has no partner, so 1311 is debited
    // 46 directly and 121 is not touched. With nothing paid the whole 46 rests on 121. The credit
    // side is the same in each case: 6 of VAT on 224 and 40 of revenue on 411.
    const Case cases[] = {
        {"card", 20, "credit|20.0|1", "121|46.0|0.0\n121|0.0|20.0\n1321|20.0|0.0\n224|0.0|6.0\n411|0.0|40.0"},
        {"cash", 60, "cash|46.0|0", "1311|46.0|0.0\n224|0.0|6.0\n411|0.0|40.0"},
        {"transfer", 0, "credit|0.0|1", "121|46.0|0.0\n224|0.0|6.0\n411|0.0|40.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        BillingClinic clinic;
        const std::int64_t visit = clinic.addVisit(true);
        clinic.addOrder(visit, clinic.consultation);
        Desk desk{clinic};
        const std::int64_t id = desk.bill(visit, c.method, c.paid);
        DataGateway& db = clinic.file.db();
        EXPECT_EQ(cells(db,
                        "SELECT i.payment_method, i.paid_amount, i.partner_id IS NOT NULL FROM invoices i JOIN clinic_bills b ON "
                        "b.patient_invoice_id = i.id WHERE b.id = ?",
                        {id}),
                  c.sale);
        // The journal by account (the patient's own account sits under 121).
        EXPECT_EQ(cells(db,
                        "SELECT CASE WHEN a.code LIKE '121%' THEN '121' ELSE a.code END, SUM(l.debit), SUM(l.credit) FROM journal_lines l "
                        "JOIN journals j ON j.id = l.journal_id JOIN accounts a ON a.id = l.account_id JOIN clinic_bills b ON "
                        "b.patient_invoice_id = j.source_id WHERE b.id = ? AND j.source_type <> 'manual' "
                        "GROUP BY 1, l.debit > 0 ORDER BY 1, 2 DESC",
                        {id}),
                  c.journal);
    }
    // A cash visit: one sale for the whole amount at the service's VAT, no payer sale, no card, no claim.
    BillingClinic clinic;
    // A visit added with false has no coverage, so the patient bears the full 200 plus 30 of VAT.
    const std::int64_t visit = clinic.addVisit(false);
    clinic.addOrder(visit, clinic.consultation);
    Desk desk{clinic};
    const std::int64_t id = desk.bill(visit);
    // The IS NULL conditions are part of the check: if the bill had a payer sale, a coverage or a
    // claim, no row would match and the comparison would meet an empty string. The line name has
    // no share suffix, since nothing was split.
    EXPECT_EQ(cells(clinic.file.db(),
                    "SELECT i.net_total, i.payment_method, l.line_name FROM clinic_bills b JOIN invoices i ON i.id = b.patient_invoice_id "
                    "JOIN invoice_lines l ON l.invoice_id = i.id WHERE b.id = ? AND b.payer_invoice_id IS NULL AND b.coverage_id IS NULL "
                    "AND b.claim_id IS NULL",
                    {id}),
              "230.0|cash|خدمة CON");
    EXPECT_EQ(desk.queue.calls().size(), 1u);
}

// Follows one redemption from the preview to the stored rows. The discount is taken before VAT:
// the services come to 100, the points are worth 10, and (100 - 10) x 1.15 is 103.5, not 115 - 10.
TEST(ClinicBill, PointsAreSpreadOverThePatientsLinesAndRedeemedOnce) {
    BillingClinic clinic({.copayPct = 0});
    // The balance is the sum of the patient's rows in this table. Starting with 300, a redemption
    // of 200 leaves 100, which the second checkout below relies on.
    clinic.file.db().execute("INSERT INTO crm_loyalty (patient_id, points, reason, created_at) VALUES (?, 300, 'invoice', '2025-06-01')",
                             {clinic.patient});
    const std::int64_t a = clinic.addService("A", 30), b = clinic.addService("B", 70);
    const std::int64_t visit = clinic.addVisit(false);
    clinic.addOrder(visit, a);
    clinic.addOrder(visit, b);
    Desk desk{clinic};
    HealthContext context = desk.context();
    // Redemption is refused unless "crm.loyalty" is "1". The setting goes into a context of the
    // test's own, and the service is built from that, because desk.service() would make a new
    // context without it.
    auto settings = std::make_shared<LedgerSettings>(LedgerSettings{{"crm.loyalty", "1"}});
    context.settings = settings;
    ClinicBillingService service(context, &desk.queue);
    const VisitBilling billing = service.loadVisitBilling(visit);
    EXPECT_EQ(coveragePatientTotal(billing.split), 115.0);
    // The 10 is spread in proportion to the patient's shares and keyed by the share's position: 10
    // x 30 / 100 is 3 for the first line and 10 x 70 / 100 is 7 for the second.
    const auto shares = spreadPointsOverShares(billing.split, 10.0);
    EXPECT_EQ(shares.at(0), 3.0);
    EXPECT_EQ(shares.at(1), 7.0);
    EXPECT_DOUBLE_EQ(checkoutAmountDue(billing.split, 10.0), 103.5);
    // The points and their value travel separately in the request; 200 points at 0.05 each make
    // the 10 given here.
    ClinicBillRequest r{.visitId = visit, .paymentMethod = "cash", .paidNow = 1e9, .points = 200, .pointsValue = 10};
    const std::int64_t id = service.writeClinicBill(r);
    DataGateway& db = clinic.file.db();
    // Each sale line carries its own part of the discount, so the VAT of a line is worked out on
    // what is left of that line. The order by id follows the order of the shares.
    EXPECT_EQ(cells(db, "SELECT l.discount_value FROM invoice_lines l JOIN clinic_bills b ON b.patient_invoice_id = l.invoice_id "
                        "WHERE b.id = ? ORDER BY l.id", {id}),
              "3.0\n7.0");
    EXPECT_EQ(cells(db, "SELECT i.net_total FROM invoices i JOIN clinic_bills b ON b.patient_invoice_id = i.id WHERE b.id = ?", {id}),
              "103.5");
    // The bill keeps the split's shares; the points show only in the patient's sale.
    EXPECT_EQ(cells(db, "SELECT patient_share, vat_patient FROM clinic_bills WHERE id = ?", {id}), "100.0|15.0");
    // Spending points adds a negative row tied to the bill and leaves the earned row untouched.
    // The time is checked by its length only, 19 characters being a date and time to the second,
    // so the test does not depend on the moment it runs.
    EXPECT_EQ(cells(db, "SELECT points, reason, ref_type, ref_id, note, length(created_at) FROM crm_loyalty WHERE reason = 'redeem'"),
              "-200.0|redeem|bill|" + std::to_string(id) + "|خصم 10.00 على B" + std::to_string(id) + "|19");

    // A second checkout of the same patient cannot spend the points the first took: 100 are left.
    const std::int64_t second = clinic.addVisit(false);
    clinic.addOrder(second, a);
    // Taken after the second visit and its order are added, so the comparison covers just the
    // refused checkout.
    const std::string before = clinic.file.dump();
    ClinicBillRequest again{.visitId = second, .paymentMethod = "cash", .paidNow = 1e9, .points = 200, .pointsValue = 10};
    // The requested 200 exceeds the 100 left, and the message names the real balance, not the
    // amount asked for.
    EXPECT_EQ(billingErrorOf([&] { service.writeClinicBill(again); }), "رصيد النقاط 100 فقط");
    EXPECT_EQ(clinic.file.dump(), before);
}

// Every refusal before anything is written, in the order the checkout meets them.
TEST(ClinicBill, RefusalsComeFirstInTheirOrderAndLeaveTheFileAsItWas) {
    // Each case breaks one precondition, either through the fixture's options or through a setup
    // step on the finished visit. An empty setup is allowed and skipped.
    struct Case {
        const char* name;
        BillingClinic::Options options;
        std::function<void(BillingClinic&, std::int64_t visit)> setup;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing unbilled", {}, [](BillingClinic& c, std::int64_t v) {
             c.file.db().execute("UPDATE visit_orders SET status = 'billed' WHERE visit_id = ?", {v});
         }, std::string(kNothingUnbilled)},
        {"no warehouse", {.warehouse = false}, {}, std::string(kNoWarehouseForBill)},
        {"payer without account", {.payerAccount = false}, {}, std::string(kPayerWithoutAccount)},
        // An order whose service row is gone drops out of the visit's orders (they join the catalogue): the
        // visit has nothing to bill rather than a bill without a price.
        {"service gone", {}, [](BillingClinic& c, std::int64_t) {
             // The order row itself stays in the file; only the catalogue row it refers to is
             // removed.
             c.file.db().execute("DELETE FROM service_catalog WHERE id = ?", {c.consultation});
         }, std::string(kNothingUnbilled)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BillingClinic clinic(c.options);
        const std::int64_t visit = clinic.addVisit(true);
        clinic.addOrder(visit, clinic.consultation);
        if (c.setup) c.setup(clinic, visit);
        Desk desk{clinic};
        // The dump follows the setup, so the damage a case does on purpose is part of the expected
        // state and only traces of the refused bill would show.
        const std::string before = clinic.file.dump();
        const std::string error = billingErrorOf([&] { desk.bill(visit); });
        EXPECT_EQ(error, c.expected);
        EXPECT_EQ(clinic.file.dump(), before);
        EXPECT_TRUE(desk.queue.calls().empty());
    }
}

// The billing right answers for the sales of a bill: a cashier with it and no sales right bills; a user with
// the sales right and not the billing one is refused before anything is written.
TEST(ClinicBill, TheBillingRightIsTestedAgainAndAnswersForTheSales) {
    // Both users work on the same visit and share one queue. The final count of 2 therefore also
    // proves that the refused attempt queued nothing.
    BillingClinic clinic;
    const std::int64_t visit = clinic.addVisit(true);
    clinic.addOrder(visit, clinic.consultation);
    RecordingEInvoiceQueue queue;
    const std::string before = clinic.file.dump();
    // This user holds a single right, the one for editing sales. It must not open the billing
    // checkout, even though a bill produces sales.
    ClinicBillingService seller(clinic.file.context(std::set<std::string>{"inv.sale.edit"}), &queue);
    EXPECT_EQ(billingErrorOf([&] { seller.writeClinicBill({.visitId = visit}); }), missingPermissionText(kBillingRight));
    EXPECT_EQ(clinic.file.dump(), before);
    ClinicBillingService cashier(clinic.file.context(std::set<std::string>{"clinic.billing"}), &queue);
    const std::int64_t id = cashier.writeClinicBill({.visitId = visit, .paymentMethod = "cash", .paidNow = 20});
    // Counts only posted invoices that the bill refers to as its patient or payer sale. Two means
    // that both were posted by a user who has no sales right.
    EXPECT_EQ(cells(clinic.file.db(), "SELECT COUNT(*) FROM invoices i JOIN clinic_bills b ON i.id IN (b.patient_invoice_id, "
                                      "b.payer_invoice_id) WHERE b.id = ? AND i.is_posted = 1", {id}),
              "2");
    EXPECT_EQ(queue.calls().size(), 2u);
}

// A failure after each step of the write: the file as it was, no document number kept, nothing queued.
TEST(ClinicBill, AFailureAtAnyStepLeavesNothing) {
    // These are the names the service passes to its fault hook while writing. The clinic is
    // rebuilt for each one because the loop ends with a successful bill. The second service makes
    // the number of bill lines, 2, differ from the number of bills, 1.
    for (const char* at : {"bill", "orders", "checks", "patient_sale", "payer_sale", "bill_lines", "claim"}) {
        SCOPED_TRACE(at);
        BillingClinic clinic;
        const std::int64_t visit = clinic.addVisit(true);
        clinic.addOrder(visit, clinic.consultation);
        clinic.addOrder(visit, clinic.addService("LAB", 100));
        Desk desk{clinic};
        ClinicBillingService service = desk.service();
        // The hook throws from inside the save at the named step, which imitates a lost connection
        // after that much work. It has to be set on the same service object that writes.
        service.setFaultHook([at](std::string_view step) {
            if (step == at) throw DbException("انقطع الاتصال");
        });
        const std::string before = clinic.file.dump();
        // The message is searched for and not compared whole, so words placed around the
        // database's own text do not matter.
        EXPECT_NE(billingErrorOf([&] { service.writeClinicBill({.visitId = visit, .paymentMethod = "cash", .paidNow = 20}); })
                      .find("انقطع الاتصال"),
                  std::string::npos);
        EXPECT_EQ(clinic.file.dump(), before);
        EXPECT_TRUE(desk.queue.calls().empty());
        EXPECT_TRUE(desk.audits.empty());
        // And the next attempt bills it once, with the first numbers.
        service.setFaultHook({});
        // The same service object is used again after the failure, so the retry also shows that a
        // broken save leaves nothing behind in the service, not only in the file.
        const std::int64_t id = service.writeClinicBill({.visitId = visit, .paymentMethod = "cash", .paidNow = 20});
        EXPECT_EQ(cells(clinic.file.db(), "SELECT COUNT(*) FROM clinic_bills"), "1");
        EXPECT_EQ(cells(clinic.file.db(), "SELECT COUNT(*) FROM invoices"), "2");
        EXPECT_EQ(cells(clinic.file.db(), "SELECT COUNT(*) FROM clinic_bill_lines WHERE bill_id = ?", {id}), "2");
    }
}

// What another desk changes between the checkout's load and its write refuses the whole save.
TEST(ClinicBill, AnOrderBilledOrALimitUsedMeanwhileRefusesTheSave) {
    struct Case {
        const char* name;
        const char* sql;
        std::string expected;
    };
    // In the second case the limit is 1000 and another claim takes 50, which leaves 950, still
    // plenty for a payer share of 160. The save is refused all the same: what counts is that the
    // limit figure used for the split has changed, not whether the share would still fit.
    const Case cases[] = {
        {"order billed", "UPDATE visit_orders SET status = 'billed'", std::string(kBilledElsewhere)},
        {"limit used", "INSERT INTO claims (patient_id, coverage_id, payer_id, status, total, created_at) "
                       "SELECT patient_id, id, payer_id, 'submitted', 50, '2025-06-10T09:00:00' FROM patient_coverages",
         std::string(kAnnualLimitChanged)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BillingClinic clinic({.annualLimit = 1000});
        const std::int64_t visit = clinic.addVisit(true);
        clinic.addOrder(visit, clinic.consultation);
        Desk desk{clinic};
        ClinicBillingService service = desk.service();
        // The other desk's write lands after the load, inside the save's own transaction.
        service.setFaultHook([&](std::string_view step) {
            if (step == "bill") clinic.file.db().execute(c.sql);
        });
        const std::string before = clinic.file.dump();
        EXPECT_EQ(billingErrorOf([&] { service.writeClinicBill({.visitId = visit}); }), c.expected);
        EXPECT_EQ(clinic.file.dump(), before);
    }
}

// Runs the same race with real threads. Whichever desk commits first wins, and the test does not
// care which one it is.
TEST(ClinicBill, TwoDesksOnOneFileCheckingOutOneVisitMakeOneBill) {
    BillingClinic clinic;
    const std::int64_t visit = clinic.addVisit(true);
    clinic.addOrder(visit, clinic.consultation);
    std::barrier start(2);
    std::atomic<int> billed{0}, refused{0};
    // Each thread opens its own connection to the same file and has its own context and queue, so
    // the file is the only thing the two share. Everything is prepared before the barrier, which
    // leaves only the checkout itself to overlap.
    auto desk = [&] {
        HealthContext c = clinic.file.context();
        auto own = std::make_shared<LocalDatabase>(clinic.file.path(), LocalDatabase::Options{.separateConnection = true});
        own->open();
        c.gateway = own;
        RecordingEInvoiceQueue queue;
        ClinicBillingService service(c, &queue);
        start.arrive_and_wait();
        try {
            service.writeClinicBill({.visitId = visit});
            ++billed;
        } catch (const BusinessRuleError& e) {
            const std::string text = e.what();
            // The loser may get either text. If it loaded the visit before the winner committed,
            // the order turns out to be billed elsewhere; if it loaded afterwards, it finds
            // nothing to bill. Another business error is counted nowhere, so the check on refused
            // would fail.
            if (text == kBilledElsewhere || text == kNothingUnbilled) ++refused;
        }
    };
    std::thread a(desk), b(desk);
    a.join();
    b.join();
    // The counters and the rows are read after both joins. Two invoices and one claim show that
    // the losing desk left no half of a bill.
    EXPECT_EQ(billed, 1);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(cells(clinic.file.db(), "SELECT COUNT(*) FROM clinic_bills"), "1");
    EXPECT_EQ(cells(clinic.file.db(), "SELECT COUNT(*) FROM invoices"), "2");
    EXPECT_EQ(cells(clinic.file.db(), "SELECT COUNT(*) FROM claims"), "1");
}

// The server-side fixture of one billing visit: chart, warehouse, service with item, insurer with account.
void seedServerClinic(DataGateway& db) {
    // The rows below refer to each other by fixed ids such as 1 and 3, so this expects a database
    // without earlier rows and an unchanged order of inserts.
    ensureSchema(db);
    // Parents are listed before their children, because each insert looks up its parent's id by
    // code. The top accounts pass an empty parent, which matches no account and leaves parent_id
    // NULL. The level is the length of the code: "1" is level 1 and "1311" is level 4.
    for (const auto& [code, name, parent, category] :
         std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
             {"1", "الأصول", "", "asset"},           {"12", "الذمم", "1", "asset"},         {"121", "العملاء", "12", "asset"},
             {"13", "النقدية", "1", "asset"},        {"131", "الصناديق", "13", "asset"},    {"1311", "الصندوق", "131", "asset"},
             {"2", "الخصوم", "", "liability"},       {"224", "ضريبة المخرجات", "2", "liability"},
             {"4", "الإيرادات", "", "revenue"},      {"411", "المبيعات", "4", "revenue"}}) {
        db.execute("INSERT INTO accounts (code, name, parent_id, category, level, nature) VALUES (?, ?, (SELECT id FROM accounts WHERE code = ?), ?, ?, "
                   "'debit')",
                   {code, name, parent, category, static_cast<std::int64_t>(code.size())});
    }
    db.execute("INSERT INTO warehouses (code, name) VALUES ('W1', 'المستودع')");
    db.execute("INSERT INTO items (code, name, item_type) VALUES ('SRV-CON', 'كشف', 'service')");
    db.execute("INSERT INTO service_catalog (code, name, category, price, vat_rate, item_id, is_active) VALUES ('CON', 'كشف', "
               "'consultation', 200, 15, 1, 1)");
    db.execute("INSERT INTO doctors (name) VALUES ('د. سالم')");
    db.execute("INSERT INTO patients (file_no, name) VALUES ('1001', 'منى')");
    // Account 3 is the third row of the chart above, code 121, the customers' account. A payer
    // needs a partner with an account before its share can be billed.
    db.execute("INSERT INTO partners (code, name, kind, account_id) VALUES ('INS-1', 'بوبا', 'customer', 3)");
    db.execute("INSERT INTO payers (code, name, kind, gateway, is_active, partner_id) VALUES ('', 'بوبا', 'insurer', 'manual', 1, 1)");
    db.execute("INSERT INTO insurance_policies (payer_id, policy_no, name) VALUES (1, 'P-1', 'وثيقة')");
    // The 20 % co-pay here gives the same split as the file tests: 40 for the patient and 160 for
    // the payer out of 200.
    db.execute("INSERT INTO policy_classes (policy_id, name, copay_pct) VALUES (1, 'A', 20)");
    db.execute("INSERT INTO patient_coverages (patient_id, payer_id, policy_id, class_id, member_no, is_primary, is_active) "
               "VALUES (1, 1, 1, 1, 'M-77', 1, 1)");
    db.execute("INSERT INTO visits (visit_no, patient_id, doctor_id, visit_date, coverage_id, status, queue_no) VALUES "
               "('V1', 1, 1, '2025-06-15', 1, 'done', 1)");
    // The single open order. No status is given, so it takes the column's default and the visit
    // can be billed once.
    db.execute("INSERT INTO visit_orders (visit_id, service_id, qty, unit_price) VALUES (1, 1, 1, 200)");
}

// A context that grants each right to user 1 and sets neither settings nor an audit callback, so
// the tests on the server are about concurrency and not about permissions.
HealthContext serverContext(std::shared_ptr<DataGateway> gateway) {
    HealthContext c;
    c.gateway = std::move(gateway);
    c.hasPermission = [](std::string_view) { return true; };
    c.userId = 1;
    return c;
}

// The same race through two separate client connections to one data server. The loser's message is
// not examined here; what must hold is that exactly one call returns and one set of rows exists.
TEST(ClinicBillOnTheServer, TwoClientsCheckingOutOneVisitAtOnceMakeOneBill) {
    testing::TestDataServer server;
    auto first = std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    auto second = std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    seedServerClinic(*first);
    std::barrier start(2);
    std::atomic<int> billed{0};
    // The gateway is taken by value, so each thread holds its own share of its client for as long
    // as it runs. An exception is swallowed because a refusal is expected, and billed is raised
    // only after the write has returned.
    auto desk = [&](std::shared_ptr<DataGateway> gateway) {
        RecordingEInvoiceQueue queue;
        ClinicBillingService service(serverContext(gateway), &queue);
        start.arrive_and_wait();
        try {
            service.writeClinicBill({.visitId = 1});
            ++billed;
        } catch (const std::exception&) {
        }
    };
    std::thread a(desk, first), b(desk, second);
    a.join();
    b.join();
    EXPECT_EQ(billed, 1);
    EXPECT_EQ(queryInt(*first, "SELECT COUNT(*) FROM clinic_bills"), 1);
    // Checks the link as well as the status: the order must carry the id of the one bill there is.
    EXPECT_EQ(queryInt(*first, "SELECT COUNT(*) FROM visit_orders WHERE status = 'billed' AND bill_id = (SELECT id FROM clinic_bills)"), 1);
    EXPECT_EQ(queryInt(*first, "SELECT COUNT(*) FROM claims"), 1);
}

TEST(ClinicBillOnTheServer, TwoSyncedDevicesBillOneVisitOnce) {
    testing::TestDataServer server;
    // A plain client without a local copy. The assertions read through it, so they see what the
    // server holds and not what a device believes.
    ServerDatabase direct(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    seedServerClinic(direct);
    testing::TempFolder folder;
    // Builds a device with its own code and its own folder, so the two local copies stay apart.
    // The scheduler is off and pauses return at once, which keeps timed work and real waiting out
    // of the test.
    const auto device = [&](const std::string& code, const std::string& name) {
        testing::ManualClock time;
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        options.deviceCode = [code] { return code; };
        const std::filesystem::path where = folder.path() / name;
        options.branchFolder = [where] { return where; };
        options.pause = [](std::chrono::milliseconds) {};
        auto gateway = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany), options);
        gateway->open();
        // Opening may start work in the background. Waiting for it here means that the device is
        // settled before the test reads or bills through it.
        gateway->waitForBackgroundWork();
        return gateway;
    };
    auto first = device("BILLAAAABILLAAAABILL", "one");
    auto second = device("BILLBBBBBILLBBBBBILL", "two");
    RecordingEInvoiceQueue queue;
    ClinicBillingService one(serverContext(first), &queue), two(serverContext(second), &queue);
    // The second device sees the open order before the first one bills it, which establishes that
    // its copy holds the visit.
    const VisitBilling seenByTwo = two.loadVisitBilling(1);
    ASSERT_EQ(seenByTwo.orders.size(), 1u);
    // The checks that follow read the server straight after this call with no sync step between,
    // so the bill must already be there when the call returns.
    const std::int64_t id = one.writeClinicBill({.visitId = 1, .paymentMethod = "cash", .paidNow = 20});
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM clinic_bills"), 1);
    EXPECT_EQ(direct.query("SELECT gross, payer_share, patient_share FROM clinic_bills").front().text("patient_share"), "40.0");
    // The patient's sale is 40 plus 6 of VAT with 20 of it paid, and the insurer's is 160 plus 24.
    EXPECT_DOUBLE_EQ(queryDouble(direct, "SELECT net_total FROM invoices WHERE id = (SELECT patient_invoice_id FROM clinic_bills)"), 46.0);
    EXPECT_DOUBLE_EQ(queryDouble(direct, "SELECT paid_amount FROM invoices WHERE id = (SELECT patient_invoice_id FROM clinic_bills)"), 20.0);
    EXPECT_DOUBLE_EQ(queryDouble(direct, "SELECT net_total FROM invoices WHERE id = (SELECT payer_invoice_id FROM clinic_bills)"), 184.0);
    // Every journal of the two sales balances on the server.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM (SELECT journal_id FROM journal_lines GROUP BY journal_id "
                               "HAVING ABS(SUM(debit) - SUM(credit)) > 0.001)"),
              0);
    // The id returned on the device is used to search the server, so it must be the server's id of
    // the bill and not one that is valid only locally.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM claims WHERE bill_id = ?", {id}), 1);
    // The other device's copy still shows the order open; the server refuses the second bill whole.
    EXPECT_EQ(billingErrorOf([&] { two.writeClinicBill({.visitId = 1}); }), kBilledElsewhere);
    // Still one bill and two invoices: the refused device added neither a bill nor a sale.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM clinic_bills"), 1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM invoices"), 2);
}

// The exempt citizen's sale as the e-invoice generator writes it: zero-rated (Z) with the healthcare reason
// and the buyer's national id, not exempt (E).
TEST(ClinicBill, AnExemptPatientsSaleIsZeroRatedWithTheBuyersNationalId) {
    // Takes a stored sale through the real path to the XML: the invoice row becomes a document,
    // its rows become lines, and the UBL text is built from both. It would catch an exemption that
    // is saved correctly but lost on the way out.
    BillingClinic clinic;
    clinic.makeCitizen();
    const std::int64_t visit = clinic.addVisit(true);
    clinic.addOrder(visit, clinic.consultation);
    Desk desk{clinic};
    const std::int64_t id = desk.bill(visit);
    DataGateway& db = clinic.file.db();
    const std::int64_t invoice = queryInt(db, "SELECT patient_invoice_id FROM clinic_bills WHERE id = ?", {id});
    const EInvoiceDocument document = documentFromRow(db.query("SELECT * FROM invoices WHERE id = ?", {invoice}).front());
    std::vector<EInvoiceLine> lines;
    for (const Row& r : db.query("SELECT l.*, l.line_name AS item_name FROM invoice_lines l WHERE l.invoice_id = ?", {invoice}))
        lines.push_back(lineFromRow(r));
    const SettingsMap settings{{"company.name", "عيادة النور"}, {"company.vat_number", "300000000000003"}};
    const std::string xml = buildUblInvoiceXml(settings, std::nullopt, false, 1, document, lines, "hash", std::nullopt, false,
                                               "8e6000cf-1a98-4174-b3e7-b5d5954bc10d");
    // The whole XML is printed if this fails. Z and E are the tax category codes for zero-rated
    // and exempt, and the next check makes sure that no E appears beside the Z.
    EXPECT_NE(xml.find("<cbc:ID>Z</cbc:ID>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("<cbc:ID>E</cbc:ID>"), std::string::npos);
    EXPECT_NE(xml.find("<cbc:TaxExemptionReasonCode>VATEX-SA-HEA</cbc:TaxExemptionReasonCode>"), std::string::npos);
    EXPECT_NE(xml.find("<cbc:ID schemeID=\"NAT\">1012345678</cbc:ID>"), std::string::npos);
    // The insurer's sale of the same visit keeps the standard rate.
    const std::int64_t payer = queryInt(db, "SELECT payer_invoice_id FROM clinic_bills WHERE id = ?", {id});
    // The patient's exemption must not leak into the insurer's line: 15 % of its 160 is 24.
    EXPECT_EQ(cells(db, "SELECT tax_rate, tax_value FROM invoice_lines WHERE invoice_id = ?", {payer}), "15.0|24.0");
}

TEST(ClinicBillRules, ShareLinesClaimTypesAndTheClaimDraft) {
    VisitOrder order;
    order.qty = 2;
    order.toothNo = "14";
    ServiceCatalogEntry service;
    service.code = "FIL";
    service.name = "حشوة";
    service.itemId = 9;
    // The amount given is for the whole line, so the unit price is 230 / 2 = 115. The item code is
    // the service code after "SRV-", the suffix marks whose share it is, and the tooth number goes
    // into the note.
    const DocumentLine line = billShareLine(order, service, 230, 15, kPatientShareSuffix);
    EXPECT_EQ(line.price, 115);
    EXPECT_EQ(line.item_code, "SRV-FIL");
    EXPECT_EQ(line.item_name, "حشوة (حصة المريض)");
    EXPECT_EQ(line.note, std::optional<std::string>("سن 14"));
    EXPECT_EQ(line.unit_name, "خدمة");
    // A quantity of zero must not be divided by; the whole 230 becomes the price.
    order.qty = 0;
    EXPECT_EQ(billShareLine(order, service, 230, 15, {}).price, 230);

    struct Type {
        std::optional<std::string> specialty, visitType;
        const char* expected;
    };
    // The kind of visit outranks the specialty: a dental inpatient is institutional, and only a
    // dental visit that is not inpatient is oral. When both values are missing the result is
    // professional, the same as for a general follow-up.
    for (const Type& t : {Type{"eye", "new", "vision"}, Type{"dental", "inpatient", "institutional"}, Type{"dental", "new", "oral"},
                          Type{std::nullopt, std::nullopt, "professional"}, Type{"general", "follow_up", "professional"}})
        EXPECT_EQ(claimTypeFor(t.specialty, t.visitType), t.expected);

    // Two lines of 200 and 100 at 20 % co-pay in a dental clinic: 160 + 80 to the payer, VAT 24 + 12, the
    // patient 40 + 20; a primary diagnosis first. The draft read back from the bill gives the same.
    BillingClinic clinic;
    const std::int64_t dental = clinic.file.addClinic("الأسنان");
    clinic.file.db().execute("UPDATE clinics SET specialty = 'dental' WHERE id = ?", {dental});
    const std::int64_t visit = clinic.addVisit(true);
    clinic.file.db().execute("UPDATE visits SET clinic_id = ? WHERE id = ?", {dental, visit});
    clinic.addOrder(visit, clinic.consultation);
    clinic.addOrder(visit, clinic.addService("XR", 100), 1, {}, std::string("3"));
    // The secondary diagnosis is inserted first on purpose, so the expected order 1 for K04.0 and
    // 2 for K02.1 can only come from the primary flag and not from the order of entry.
    clinic.file.db().execute("INSERT INTO visit_diagnoses (visit_id, code, display, is_primary) VALUES (?, 'K02.1', 'x', 0)", {visit});
    clinic.file.db().execute("INSERT INTO visit_diagnoses (visit_id, code, display, is_primary) VALUES (?, 'K04.0', 'y', 1)", {visit});
    Desk desk{clinic};
    const std::int64_t bill = desk.bill(visit);
    DataGateway& db = clinic.file.db();
    const std::string claimSql =
        "SELECT c.claim_type, c.total, c.vat, c.patient_share FROM claims c WHERE c.id = ?";
    const std::int64_t claim = queryInt(db, "SELECT claim_id FROM clinic_bills WHERE id = ?", {bill});
    EXPECT_EQ(cells(db, claimSql, {claim}), "oral|240.0|36.0|60.0");
    // In a claim item net is the full price of the line, 200, while vat is only the payer's part:
    // 15 % of 160 is 24, not the 30 due on the whole service. The tooth number of the second order
    // reaches its item.
    EXPECT_EQ(cells(db, "SELECT seq, std_system, net, vat, payer_share, patient_share, COALESCE(tooth_no, '') FROM claim_items WHERE "
                        "claim_id = ? ORDER BY seq", {claim}),
              "1|sbs|200.0|24.0|160.0|40.0|\n2|sbs|100.0|12.0|80.0|20.0|3");
    EXPECT_EQ(cells(db, "SELECT seq, code, is_primary FROM claim_diagnoses WHERE claim_id = ? ORDER BY seq", {claim}),
              "1|K04.0|1\n2|K02.1|0");
    // The orders are already billed at this point, so the draft cannot come from open orders and
    // has to be rebuilt from the saved bill. The item count of 2 shows that the lines are not
    // doubled.
    const std::int64_t again = desk.service().createClaimDraft(bill);
    EXPECT_EQ(cells(db, claimSql, {again}), "oral|240.0|36.0|60.0");
    EXPECT_EQ(cells(db, "SELECT COUNT(*) FROM claim_items WHERE claim_id = ?", {again}), "2");
}

// A prior authorisation granted for less than the payer's share leaves the rest to the patient.
TEST(ClinicBillRules, APartialApprovalCapsThePayersShare) {
    BillingClinic clinic;
    const std::int64_t visit = clinic.addVisit(true);
    const std::int64_t order = clinic.addOrder(visit, clinic.consultation);
    // The request was for 160, the payer's usual share of 200, and 100 was granted. The order is
    // then tied to the authorisation through prior_auth_id.
    const std::int64_t auth = clinic.file.addPriorAuth("partial", {{.orderId = order, .amount = 160, .status = "approved", .approvedAmount = 100}});
    clinic.file.db().execute("UPDATE visit_orders SET prior_auth_id = ? WHERE id = ?", {auth, order});
    Desk desk{clinic};
    const VisitBilling billing = desk.service().loadVisitBilling(visit);
    ASSERT_EQ(billing.split.shares.size(), 1u);
    EXPECT_EQ(billing.split.shares[0].status, kShareAuthPartial);
    // The payer stops at the approved 100 and the patient's part rises from 40 to 200 - 100 = 100,
    // so the shares still add up to the service.
    EXPECT_EQ(billing.split.shares[0].payerAmount, 100);
    EXPECT_EQ(billing.split.shares[0].patientAmount, 100);
    const std::int64_t bill = desk.bill(visit);
    // The claim names the authorisation and asks for the approved 100, so the insurer is not
    // billed above its approval.
    EXPECT_EQ(cells(clinic.file.db(), "SELECT prior_auth_id, total FROM claims WHERE bill_id = ?", {bill}), std::to_string(auth) + "|100.0");
}

TEST(ClinicBillRules, LoyaltyRedemptionChecksInOrder) {
    BillingClinic clinic;
    clinic.file.db().execute("INSERT INTO crm_loyalty (patient_id, points, reason, created_at) VALUES (?, 120, 'invoice', '2025-06-01')",
                             {clinic.patient});
    struct Case {
        LedgerSettings settings;
        double points, net;
        std::string expected;
    };
    // The balance is 120, a point is worth 0.05 and the minimum is 100. The first case would pass
    // if loyalty were on. Zero points get their own message although they are also below the
    // minimum, so that check comes earlier. In the last two cases 120 points are worth 6: too much
    // against 5.99, accepted against exactly 6.
    const Case cases[] = {
        {{}, 100, 100, std::string(kLoyaltyOff)},
        {{{"crm.loyalty", "1"}}, 0, 100, std::string(kEnterPoints)},
        {{{"crm.loyalty", "1"}}, 50, 100, "أقل استبدال 100 نقطة"},
        {{{"crm.loyalty", "1"}}, 150, 100, "رصيد النقاط 120 فقط"},
        {{{"crm.loyalty", "1"}}, 120, 5.99, std::string(kPointsAboveShare)},
        {{{"crm.loyalty", "1"}}, 120, 6, ""},
    };
    for (const Case& c : cases) {
        const LoyaltyStore store(clinic.file.db(), c.settings);
        double value = 0;
        // The value stays 0 when the call throws, so the 6 is compared only for the case that must
        // succeed.
        EXPECT_EQ(billingErrorOf([&] { value = store.loyaltyRedemptionValue(clinic.patient, c.points, c.net); }), c.expected);
        if (c.expected.empty()) EXPECT_EQ(value, 6);
    }
    // The store reads the settings it is given for its whole life: they outlive it.
    const LedgerSettings none;
    const LoyaltyStore defaults(clinic.file.db(), none);
    // With no settings at all the store falls back to a minimum of 100 points and to 5 for each
    // 100. Reading the balance works as well, although redeeming is refused while loyalty is off.
    EXPECT_EQ(defaults.loyaltyMinimumRedeem(), 100);
    EXPECT_EQ(defaults.loyaltyPointsValue(100), 5);
    EXPECT_EQ(defaults.patientLoyaltyPoints(clinic.patient), 120);
}

}  // namespace
// Services whose shares or VAT end in exactly half a halala: the co-pay, the payer's and the patient's VAT
// and the claim round up as their decimal values say, the shares add up to the service, and every journal
// the bill posts balances to the halala.
TEST(ClinicBill, HalfHalalaSharesRoundUpAndEveryJournalBalances) {
    // The expected amounts are whole halalas, hundredths of the currency unit, so they are
    // compared as exact integers and not as doubles.
    struct Case {
        const char* name;
        double price, copayPct;
        Halalas payer, patient, payerVat, patientVat;
    };
    // 10 % of 100.05 is 10.005, which becomes 10.01; the payer gets the remainder, 90.04, because
    // rounding its own 90.045 up as well would make 100.06. 15 % of 6.70 is 1.005, which a double
    // stores slightly too low, so plain rounding would give 1.00 and not 1.01. 5 % of 0.10 becomes
    // 0.01 and leaves 0.09. 25 % of 1000000.10 is 250000.025, which becomes 250000.03.
    const Case cases[] = {
        {"a co-pay of 10.005", 100.05, 10, 9004, 1001, 1351, 150},
        {"a payer VAT of 1.005", 13.40, 50, 670, 670, 101, 101},
        {"a co-pay of half a halala", 0.10, 5, 9, 1, 1, 0},
        {"large", 1000000.10, 25, 75000007, 25000003, 11250001, 3750000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BillingClinic clinic({.copayPct = c.copayPct});
        const std::int64_t service = clinic.addService("HH", c.price);
        const std::int64_t visit = clinic.addVisit(true);
        clinic.addOrder(visit, service);
        Desk desk{clinic};
        const std::int64_t id = desk.bill(visit);
        DataGateway& db = clinic.file.db();
        const Row bill = db.query("SELECT gross, payer_share, patient_share, vat_payer, vat_patient, claim_id FROM clinic_bills WHERE id = ?", {id}).at(0);
        EXPECT_EQ(toHalalas(toDoubleOrZero(bill["gross"])), toHalalas(c.price));
        EXPECT_EQ(toHalalas(toDoubleOrZero(bill["payer_share"])), c.payer);
        EXPECT_EQ(toHalalas(toDoubleOrZero(bill["patient_share"])), c.patient);
        // Tests the table itself: a mistyped case whose shares did not add up to the price would
        // fail here.
        EXPECT_EQ(c.payer + c.patient, toHalalas(c.price));
        EXPECT_EQ(toHalalas(toDoubleOrZero(bill["vat_payer"])), c.payerVat);
        EXPECT_EQ(toHalalas(toDoubleOrZero(bill["vat_patient"])), c.patientVat);
        // The claim is reached through the id on the bill and must repeat the bill's rounded
        // figures; rounding them afresh could leave the two a halala apart.
        const Row claim = db.query("SELECT total, vat, patient_share FROM claims WHERE id = ?", {bill["claim_id"]}).at(0);
        EXPECT_EQ(toHalalas(toDoubleOrZero(claim["total"])), c.payer);
        EXPECT_EQ(toHalalas(toDoubleOrZero(claim["vat"])), c.payerVat);
        EXPECT_EQ(toHalalas(toDoubleOrZero(claim["patient_share"])), c.patient);
        // Sums each journal in the file, covering both sales. The check that there are any comes
        // first, since the loop would pass without testing anything on an empty result.
        const Rows journals = db.query("SELECT journal_id, SUM(debit) AS d, SUM(credit) AS c FROM journal_lines GROUP BY journal_id");
        EXPECT_FALSE(journals.empty());
        for (const Row& j : journals)
            EXPECT_EQ(toHalalas(toDoubleOrZero(j["d"])), toHalalas(toDoubleOrZero(j["c"]))) << "journal " << j.text("journal_id");
    }
}

}  // namespace tesvar
