// Pricing and posting of pharmacy dispenses on a real company file (real sales documents with stock and
// journals) and through two devices on the data server: the worked example of a covered prescription, the
// refusals before any write, one transaction for the whole dispense (a failure at any statement leaves the
// file as it was), a pack dispensed elsewhere meanwhile, the pharmacist's own rights, the e-invoice hand-over
// and the Wasfaty row's local status.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/net/http_client.h"
#include "core/testing/temp_folder.h"
#include "core/testing/test_home.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/testing/forwarding_gateway.h"
#include "dataserver/testing/test_server.h"
#include "health/pharmacy/dispense_posting.h"
#include "health/pharmacy/pharmacy_errors.h"
#include "health/pharmacy/rasd_store.h"
#include "health/pharmacy/wasfaty_service.h"
#include "health/testing/fake_wasfaty.h"
#include "health/testing/health_fixture.h"
#include "health/tests/server_device_pair.h"
#include "trade/documents/document_service.h"
#include "trade/documents/einvoice_handover.h"

namespace tesvar {
namespace {

// Passes everything to the file and fails the n-th statement, so a test can break a dispense at each step.
class DispenseFailingGateway : public testing::ForwardingGateway {
public:
    using ForwardingGateway::ForwardingGateway;
};

// The company of the worked example: one drug at 12.50 with 15 % VAT and ten packs in stock, an insurer
// whose customer partner carries its share, a class with a 20 % co-pay, and prescription lines of a
// covered visit.
struct PharmacyBook {
    // The ids are filled in by the constructor and then used by the tests in their own statements
    // and requests, so a test does not need to know the row numbers.
    testing::HealthCompany file;
    std::int64_t item = 0, insurerPartner = 0, payer = 0, patient = 0, coverage = 0, visit = 0;

    // Rows are made in the order they depend on each other: the chart and the warehouse before the
    // purchase that posts to them, the partner before the payer, then policy, class, patient,
    // coverage and visit. The warehouse has to be the first one, because receive and stock name it
    // by the fixed id 1.
    PharmacyBook() {
        file.addStandardChart();
        file.db().execute("INSERT INTO warehouses (code, name) VALUES ('1', 'الصيدلية')");
        item = file.db().execute("INSERT INTO items (code, name, item_type, unit1, tax_rate) VALUES ('AMX', 'Amoxil 500', 'stock', 'علبة', 15)");
        file.db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 12.5)", {item});
        // The SFDA code ends up on the claim item, and the GTIN is the one dispensePack puts on
        // each pack, so packs made by that helper belong to this item.
        file.db().execute("INSERT INTO drug_codes (item_id, sfda_code, gtin) VALUES (?, 'SF-1', '06287012345679')", {item});
        // Ten packs at a cost of 5. The selling price of 12.50 comes from item_prices, so the
        // shares checked below are worked out from 12.50 and not from the cost.
        receive(item, 10, 5);
        insurerPartner = file.addPartner("BUPA", "customer", "121");
        payer = file.addPayer({.partnerId = insurerPartner});
        const auto policy = file.addPolicy(payer);
        const auto cls = file.addClass(policy, {.copayPct = 20});
        patient = file.addPatient("F-1");
        coverage = file.addCoverage({.patientId = patient, .payerId = payer, .policyId = policy, .classId = cls});
        visit = file.addVisit(patient, "2025-06-15", coverage);
    }

    // Stock enters through a real purchase document and not as a row written to the stock table,
    // so the quantity and the journals come from the same posting code the program uses. A later
    // check that debits equal credits therefore covers the purchase too. The unit and item name
    // are fixed, so the helper suits the Amoxil item.
    void receive(std::int64_t id, double qty, double cost) {
        InventoryContext inventory;
        inventory.ledger = file.context().ledgerContext();
        DocumentService documents(&file.db(), inventory);
        TradeDocument d;
        d.kind = "purchase";
        d.doc_date = "2025-06-01";
        d.warehouse_id = 1;
        DocumentLine l;
        l.item_id = id;
        l.qty = qty;
        l.price = cost;
        l.unit_name = "علبة";
        l.item_name = "Amoxil 500";
        d.lines = {l};
        documents.saveTradeDocument(d, std::nullopt);
    }

    // A prescription of the visit with one line per quantity; its id and the line ids.
    std::pair<std::int64_t, std::vector<std::int64_t>> prescribe(const std::vector<double>& quantities,
                                                                 std::optional<std::int64_t> onVisit = std::nullopt) {
        // Each prescription gets the same number R-1, even when one test makes several; tests tell
        // them apart by row id. The lines name the drug as text and leave the item out, so the
        // item has to come from the dispense request.
        const auto rx = file.db().execute("INSERT INTO prescriptions (visit_id, rx_no) VALUES (?, 'R-1')", {onVisit.value_or(visit)});
        std::vector<std::int64_t> ids;
        // Line ids are collected in the order of the quantities, so rxLines[1] is the line made
        // from the second quantity.
        for (const double q : quantities)
            ids.push_back(file.db().execute(
                "INSERT INTO prescription_lines (prescription_id, drug_name, qty) VALUES (?, 'Amoxil', ?)", {rx, q}));
        return {rx, ids};
    }

    // Reads the quantity on hand in warehouse 1 for the fixture's own item; another item added by
    // a test is not counted.
    double stock() { return queryDouble(file.db(), "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {item}); }
    // Debits minus credits over the whole journal, the constructor's purchase included. A balanced
    // journal adds zero, and COALESCE turns the null sum of an empty table into zero.
    double trialDifference() {
        return queryDouble(file.db(), "SELECT COALESCE(SUM(debit), 0) - COALESCE(SUM(credit), 0) FROM journal_lines");
    }
};

// GTIN, batch and expiry are constant, so two packs from this helper differ by serial alone, and a
// repeated serial stands for the same pack.
DrugPack dispensePack(const std::string& serial) {
    return DrugPack{"06287012345679", serial, std::string("LOT1"), std::string("2027-01-31")};
}

// Follows three packs at 12.50 through quote, sales, dispense, claim, prescription and stock.
// Gross is 37.50; the 20 % co-pay leaves 7.50 to the patient and 30.00 to the insurer. With 15 %
// VAT these become 8.625, rounded to 8.63, and 34.50. The quote totals and paidNow include VAT,
// while the shares on the dispense and the claim are stored before it.
TEST(PharmacyPosting, TheWorkedExampleOfACoveredPrescription) {
    PharmacyBook book;
    const auto [rx, rxLines] = book.prescribe({3});
    PharmacyPosting posting(book.file.context());

    const DispenseQuote quote = posting.quoteDispense({{book.item, 3, rxLines[0]}}, rx);
    // Stops the test here if the count is wrong, because the next line indexes the first share.
    // One request line gives one share.
    ASSERT_EQ(quote.split.shares.size(), 1u);
    EXPECT_EQ(quote.split.shares[0].status, "covered");
    EXPECT_DOUBLE_EQ(coveragePatientTotal(quote.split), 8.63);
    EXPECT_DOUBLE_EQ(coveragePayerTotal(quote.split), 34.50);

    PharmacyDispenseRequest request;
    request.lines = {{book.item, 3, rxLines[0]}};
    request.prescriptionId = rx;
    // Equal to the patient total of the quote, so nothing is left owing. That is why the patient's
    // sale below is a cash sale without a partner; a smaller payment would put it on the patient's
    // account.
    request.paidNow = 8.63;
    const PharmacyDispenseResult r = posting.postPharmacyDispense(request);
    // These three ids are optional in the result and are dereferenced from here on, so the test
    // stops if one is missing.
    ASSERT_TRUE(r.patientInvoiceId && r.payerInvoiceId && r.claimId);
    auto& db = book.file.db();

    // The note is built from the prescription's row id and not from its rx_no R-1, and both sales
    // carry it.
    const std::string rxNote = "صيدلية — وصفة RX" + std::to_string(rx);
    const Row patientDoc = db.query("SELECT * FROM invoices WHERE id = ?", {*r.patientInvoiceId}).front();
    EXPECT_TRUE(patientDoc["partner_id"].isNull());
    EXPECT_EQ(patientDoc.text("payment_method"), "cash");
    EXPECT_EQ(patientDoc.text("notes"), rxNote);
    EXPECT_EQ(patientDoc.text("buyer_name"), "مريض F-1");
    const Row patientLine = db.query("SELECT * FROM invoice_lines WHERE invoice_id = ?", {*r.patientInvoiceId}).front();
    // The shares are split by quantity and not by price: 7.50 / 37.50 of 3 packs is 0.6 for the
    // patient and 30.00 / 37.50 is 2.4 for the insurer, each at the full 12.50. Together the two
    // sales move 3 packs, which is why the stock falls from 10 to 7.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(patientLine["qty"]), 0.6);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(patientLine["price"]), 12.5);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(patientLine["tax_rate"]), 15);
    EXPECT_EQ(patientLine.text("line_name"), "Amoxil 500 (حصة المريض)");

    const Row payerDoc = db.query("SELECT * FROM invoices WHERE id = ?", {*r.payerInvoiceId}).front();
    // The insurer's sale goes on credit to the partner linked to the payer. The posting cannot do
    // without that link: a payer with no partner is one of the refusals tested further down.
    EXPECT_EQ(toIntOrZero(payerDoc["partner_id"]), book.insurerPartner);
    EXPECT_EQ(payerDoc.text("payment_method"), "credit");
    EXPECT_EQ(payerDoc.text("notes"), rxNote + " — عضوية M-" + std::to_string(book.patient));
    const Row payerLine = db.query("SELECT * FROM invoice_lines WHERE invoice_id = ?", {*r.payerInvoiceId}).front();
    EXPECT_DOUBLE_EQ(toDoubleOrZero(payerLine["qty"]), 2.4);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(payerLine["price"]), 12.5);

    const Row dispense = db.query("SELECT * FROM pharmacy_dispenses WHERE id = ?", {r.dispenseId}).front();
    // The number is the prefix PH with the row's own id, so it can be known only once the row
    // exists. Claim numbers are formed the same way with CL.
    EXPECT_EQ(dispense.text("dispense_no"), "PH" + std::to_string(r.dispenseId));
    EXPECT_DOUBLE_EQ(toDoubleOrZero(dispense["gross"]), 37.5);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(dispense["payer_share"]), 30);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(dispense["patient_share"]), 7.5);
    EXPECT_EQ(toIntOrZero(dispense["coverage_id"]), book.coverage);
    EXPECT_EQ(toIntOrZero(dispense["claim_id"]), *r.claimId);
    const Row line = db.query("SELECT * FROM pharmacy_dispense_lines WHERE dispense_id = ?", {r.dispenseId}).front();
    EXPECT_DOUBLE_EQ(toDoubleOrZero(line["unit_price"]), 12.5);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(line["payer_amount"]), 30);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(line["patient_amount"]), 7.5);

    const Row claim = db.query("SELECT * FROM claims WHERE id = ?", {*r.claimId}).front();
    EXPECT_EQ(claim.text("claim_no"), "CL" + std::to_string(*r.claimId));
    EXPECT_EQ(claim.text("claim_type"), "pharmacy");
    EXPECT_EQ(claim.text("status"), "draft");
    // The claim's total is the insurer's share alone, 30.00, with the VAT on that share, 30.00 ×
    // 15 % = 4.50. The patient's 7.50 is recorded beside it and is not part of the total.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(claim["total"]), 30);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(claim["vat"]), 4.5);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(claim["patient_share"]), 7.5);
    const Row claimItem = db.query("SELECT * FROM claim_items WHERE claim_id = ?", {*r.claimId}).front();
    EXPECT_EQ(claimItem.text("std_system"), "sfda");
    EXPECT_EQ(claimItem.text("std_code"), "SF-1");
    // Net on the claim item is the whole line before the co-pay, 37.50, unlike the claim's total
    // of 30.00, while the VAT next to it covers the insurer's share alone.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(claimItem["net"]), 37.5);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(claimItem["vat"]), 4.5);

    EXPECT_EQ(queryScalar(db, "SELECT status FROM prescriptions WHERE id = ?", {rx})->toText(), "dispensed");
    // The line was written with a drug name and no item; dispensing fills in the item that was
    // handed out.
    EXPECT_EQ(toIntOrZero(*queryScalar(db, "SELECT item_id FROM prescription_lines WHERE id = ?", {rxLines[0]})), book.item);
    EXPECT_NEAR(book.stock(), 7, 1e-9);
    // The tolerance absorbs the rounding of binary fractions in the sums; the journals themselves
    // have to balance.
    EXPECT_NEAR(book.trialDifference(), 0, 1e-6);
}

// Two prescriptions of one patient are each paid in part. The first dispense has to create the
// partner PT-F-1 and link it to the patient, and the second has to find that link and use it
// again, so one partner exists after the loop.
TEST(PharmacyPosting, APartPaymentGoesOnThePatientsOwnAccountMadeOnce) {
    PharmacyBook book;
    PharmacyPosting posting(book.file.context());
    for (int round = 0; round < 2; ++round) {
        const auto [rx, rxLines] = book.prescribe({1});
        PharmacyDispenseRequest request;
        request.lines = {{book.item, 1, rxLines[0]}};
        request.prescriptionId = rx;
        // One pack leaves the patient 12.50 × 20 % = 2.50, or 2.88 with VAT, so paying 1.00 leaves
        // a balance. The sale turns to credit and keeps the 1.00 as its paid amount.
        request.paidNow = 1.00;
        const auto r = posting.postPharmacyDispense(request);
        const Row doc = book.file.db().query("SELECT * FROM invoices WHERE id = ?", {*r.patientInvoiceId}).front();
        EXPECT_EQ(doc.text("payment_method"), "credit");
        EXPECT_DOUBLE_EQ(toDoubleOrZero(doc["paid_amount"]), 1.00);
        EXPECT_EQ(toIntOrZero(doc["partner_id"]),
                  toIntOrZero(*queryScalar(book.file.db(), "SELECT partner_id FROM patients WHERE id = ?", {book.patient})));
    }
    EXPECT_EQ(queryInt(book.file.db(), "SELECT COUNT(*) FROM partners WHERE code = 'PT-F-1'"), 1);
    // The open balance has to be posted somewhere, so the new partner must have a ledger account
    // and not just a row.
    EXPECT_GT(queryInt(book.file.db(), "SELECT account_id FROM partners WHERE code = 'PT-F-1'"), 0);
}

TEST(PharmacyPosting, PrescriptionStatusFollowsWhatIsDispensed) {
    struct Case {
        double dispensed;
        const char* status;
    };
    // The middle case is 0.00005 short of the 3 prescribed and still counts as complete, so the
    // comparison works with a tolerance. Dispensing 1 leaves 2 open and gives partial. Each case
    // builds a new book, so stock and earlier dispenses do not carry over.
    for (const Case& c : std::vector<Case>{{3, "dispensed"}, {2.99995, "dispensed"}, {1, "partial"}}) {
        SCOPED_TRACE(c.dispensed);
        PharmacyBook book;
        const auto [rx, rxLines] = book.prescribe({3});
        PharmacyDispenseRequest request;
        request.lines = {{book.item, c.dispensed, rxLines[0]}};
        request.prescriptionId = rx;
        // Above the patient's share in each case, which is 8.63 at most, so no part payment comes
        // into play.
        request.paidNow = 100;
        PharmacyPosting(book.file.context()).postPharmacyDispense(request);
        EXPECT_EQ(queryScalar(book.file.db(), "SELECT status FROM prescriptions WHERE id = ?", {rx})->toText(), c.status);
    }
}

// Each case starts from a request that would post and disturbs it in one respect, so the expected
// message has one cause. The refusal must arrive as a BusinessRuleError; an unrelated exception
// passes the catch and fails the test.
TEST(PharmacyPosting, RefusalsComeBeforeAnyWrite) {
    struct Case {
        const char* label;
        // This may change the file as well as the request. It runs before the dump is taken, so
        // its own writes, such as deleting the warehouses, belong to the state that has to stay
        // unchanged.
        std::function<void(PharmacyBook&, PharmacyDispenseRequest&)> arrange;
        std::string message;
        std::optional<std::set<std::string>> rights = std::nullopt;
    };
    const std::vector<Case> cases = {
        {"nothing with a quantity", [](PharmacyBook& b, PharmacyDispenseRequest& r) { r.lines = {{b.item, 0, std::nullopt}}; },
         "لا شيء للصرف"},
        {"unknown item", [](PharmacyBook&, PharmacyDispenseRequest& r) { r.lines = {{999, 1, std::nullopt}}; }, "الصنف غير موجود"},
        {"unknown prescription", [](PharmacyBook&, PharmacyDispenseRequest& r) { r.prescriptionId = 999; }, "الوصفة غير موجودة"},
        {"no warehouse", [](PharmacyBook& b, PharmacyDispenseRequest&) { b.file.db().execute("DELETE FROM warehouses"); },
         "عرّف مستودعاً واحداً على الأقل في تسفار"},
        {"external sale part paid", [](PharmacyBook&, PharmacyDispenseRequest& r) { r.paidNow = 10; }, "البيع الخارجي يُدفع كاملاً"},
        {"payer without partner",
         [](PharmacyBook& b, PharmacyDispenseRequest& r) {
             // The payer loses its partner while the patient's coverage still holds, so the
             // insurer's share would have no account to go to.
             b.file.db().execute("UPDATE payers SET partner_id = NULL");
             const auto [rx, lines] = b.prescribe({1});
             r.prescriptionId = rx;
             r.lines = {{b.item, 1, lines[0]}};
         },
         "شركة التأمين بلا حساب — احفظ بطاقتها من جديد"},
        {"more packs than posted",
         [](PharmacyBook& b, PharmacyDispenseRequest& r) {
             // Two packs are scanned against one unit of the item. The case after this one names
             // item 4242, which is in no request line, so even a single pack exceeds the quantity
             // posted for it and gives the same message.
             r.packs = {{dispensePack("PK1"), b.item}, {dispensePack("PK2"), b.item}};
         },
         "عدد العلب المقروءة أكبر من الكمية المصروفة"},
        {"pack of a removed row", [](PharmacyBook&, PharmacyDispenseRequest& r) { r.packs = {{dispensePack("PK1"), 4242}}; },
         "عدد العلب المقروءة أكبر من الكمية المصروفة"},
        {"more than the line has left",
         [](PharmacyBook& b, PharmacyDispenseRequest& r) {
             // Nothing was dispensed on this line before, so the whole 2 is left, and that is the
             // number in the message. The request does not say that an excess was accepted, so
             // posting 3 is refused.
             const auto [rx, lines] = b.prescribe({2});
             r.prescriptionId = rx;
             r.lines = {{b.item, 3, lines[0]}};
         },
         "الكمية أكبر من المتبقّي في الوصفة (2) — صرفٌ زائد؟"},
        {"without the pharmacy right", [](PharmacyBook&, PharmacyDispenseRequest&) {}, missingPermissionText("clinic.pharmacy"),
         std::set<std::string>{"clinic.patients.view"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PharmacyBook book;
        PharmacyDispenseRequest request;
        // One pack without a prescription, paid in full: 12.50 × 1.15 = 14.375, rounded to 14.38.
        // An external sale must be paid whole, so a smaller amount here would make other cases
        // fail for the wrong reason.
        request.lines = {{book.item, 1, std::nullopt}};
        request.paidNow = 14.38;
        c.arrange(book, request);
        const std::string before = book.file.dump();
        try {
            PharmacyPosting(book.file.context(c.rights)).postPharmacyDispense(request);
            ADD_FAILURE() << "posted";
        } catch (const BusinessRuleError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(book.file.dump(), before);
    }
}

// The statement that fails moves one step further each round until a whole dispense fits before
// it. Each failed attempt must leave the dump unchanged, so the next one starts from the same file
// and can send the same request again.
TEST(PharmacyPosting, AFailureAtAnyStatementLeavesTheFileAsItWas) {
    PharmacyBook book;
    const auto [rx, rxLines] = book.prescribe({3});
    // The request is filled so that it reaches many kinds of write: a diagnosis for the claim, a
    // Wasfaty row to close, a pack for a RASD event and both shares of a covered line. Writes that
    // this data does not trigger are not put to the test here.
    book.file.db().execute("INSERT INTO visit_diagnoses (visit_id, code_system, code, display, is_primary) VALUES (?, 'icd10am', 'J02', 'x', 1)",
                           {book.visit});
    const auto wasfaty = book.file.db().execute("INSERT INTO ext_prescriptions (ext_no, id_no, status) VALUES ('W-1', '1012345678', 'open')");
    DispenseFailingGateway failing(book.file.db());
    HealthContext context = book.file.context();
    // The aliasing constructor with an empty owner gives a pointer that owns nothing, so releasing
    // the context does not delete the gateway on the stack. In turn the gateway has to outlive the
    // context, which it does by being declared first.
    context.gateway = std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &failing);
    PharmacyDispenseRequest request;
    request.lines = {{book.item, 3, rxLines[0]}};
    request.prescriptionId = rx;
    request.paidNow = 8.63;
    request.packs = {{dispensePack("PK1"), book.item}};
    request.wasfatyId = wasfaty;
    const std::string before = book.file.dump();
    int failures = 0;
    // The loop has no end condition of its own: it leaves by break once a dispense goes through.
    // The bound of 2000 stops it when the dispense keeps failing for a reason other than the
    // chosen statement.
    for (int n = 1;; ++n) {
        failing.failAt(n);
        try {
            PharmacyPosting(context).postPharmacyDispense(request);
            break;
        } catch (const std::exception&) {
            ++failures;
            ASSERT_EQ(book.file.dump(), before) << "statement " << n;
        }
        ASSERT_LT(n, 2000);
    }
    // Had the dispense gone through in the first few rounds, hardly any rollback would have been
    // tried, and the test would prove little.
    EXPECT_GT(failures, 20);
    // The run that went through drew the first numbers: none was lost to the failed attempts.
    EXPECT_EQ(queryInt(book.file.db(), "SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 2);
    // One event for PK1, although the same pack was sent in each failed attempt. Had one of those
    // events been kept, the pack would already count as dispensed and the last run could not have
    // succeeded.
    EXPECT_EQ(queryInt(book.file.db(), "SELECT COUNT(*) FROM rasd_events WHERE event = 'dispense'"), 1);
    EXPECT_EQ(queryScalar(book.file.db(), "SELECT status FROM ext_prescriptions WHERE id = ?", {wasfaty})->toText(), "dispensed");
    EXPECT_EQ(queryInt(book.file.db(), "SELECT COUNT(*) FROM claim_diagnoses"), 1);
}

TEST(PharmacyPosting, ThePharmacistDispensesWithoutSalesOrPartnerRights) {
    PharmacyBook book;
    // For items, partners and sales the set holds view rights alone. The dispense has to write two
    // sales and a new partner all the same, so the right to the pharmacy must be enough for them.
    const std::set<std::string> pharmacist = {"clinic.patients.view", "clinic.pharmacy", "ins.eligibility", "ins.prior_auth",
                                              "items.view", "partners.view", "inv.sale.view", "clinic.wasfaty"};
    const auto [rx, rxLines] = book.prescribe({3});
    PharmacyDispenseRequest request;
    request.lines = {{book.item, 3, rxLines[0]}};
    request.prescriptionId = rx;
    request.paidNow = 0;  // on the patient's account: a new partner too
    const auto r = PharmacyPosting(book.file.context(pharmacist)).postPharmacyDispense(request);
    EXPECT_TRUE(r.patientInvoiceId && r.payerInvoiceId);
    EXPECT_EQ(queryInt(book.file.db(), "SELECT COUNT(*) FROM partners WHERE code = 'PT-F-1'"), 1);
}

class FailingEInvoiceQueue : public EInvoiceQueue {
public:
    // Throws a general runtime_error, so the posting has to turn even an exception that is not one
    // of the program's own into a warning.
    void queueZatcaSubmission(std::int64_t) override { throw std::runtime_error("queue down"); }
};

TEST(PharmacyPosting, BothSalesGoToTheEInvoiceQueueAfterTheCommit) {
    PharmacyBook book;
    // Two lines of 3, one for each dispense below; with a single line the second dispense would
    // ask for more than is left. The ten packs in stock cover both.
    const auto [rx, rxLines] = book.prescribe({3, 3});
    PharmacyDispenseRequest request;
    request.lines = {{book.item, 3, rxLines[0]}};
    request.prescriptionId = rx;
    request.paidNow = 8.63;
    RecordingEInvoiceQueue queue;
    const auto r = PharmacyPosting(book.file.context(), &queue).postPharmacyDispense(request);
    // The order counts in this comparison: the patient's sale is handed over first, then the
    // insurer's.
    EXPECT_EQ(queue.calls(), (std::vector<std::int64_t>{*r.patientInvoiceId, *r.payerInvoiceId}));
    EXPECT_TRUE(r.warnings.empty());

    FailingEInvoiceQueue down;
    request.lines = {{book.item, 3, rxLines[1]}};
    const auto again = PharmacyPosting(book.file.context(), &down).postPharmacyDispense(request);
    // One warning for each sale that could not be handed over. The commit came before the queue
    // was called, so the dispense stays in the file and the call returns normally.
    EXPECT_EQ(again.warnings.size(), 2u);
    EXPECT_EQ(queryInt(book.file.db(), "SELECT COUNT(*) FROM pharmacy_dispenses"), 2);
    EXPECT_EQ(queryScalar(book.file.db(), "SELECT status FROM prescriptions WHERE id = ?", {rx})->toText(), "dispensed");
}

TEST(PharmacyPosting, TheWasfatyReportListsWhatWasPostedPerDrug) {
    PharmacyBook book;
    // Panadol will be on the Wasfaty prescription but not in the request, so it must be absent
    // from the report.
    const auto other = book.file.db().execute("INSERT INTO items (code, name, item_type) VALUES ('PAN', 'Panadol', 'stock')");
    const auto wasfaty = book.file.db().execute(
        "INSERT INTO ext_prescriptions (ext_no, id_no, status, payload) VALUES ('W-9', '1012345678', 'open', ?)",
        {wasfatyDrugsToPayload({{"Amoxil", std::string("SF-1"), 2, std::nullopt, book.item},
                                {"Panadol", std::nullopt, 1, std::nullopt, other}})});
    PharmacyDispenseRequest request;
    request.lines = {{book.item, 1, std::nullopt}};
    request.paidNow = 14.38;
    request.wasfatyId = wasfaty;
    request.externalReference = "وصفتي W-9";
    const auto r = PharmacyPosting(book.file.context()).postPharmacyDispense(request);
    EXPECT_EQ(queryScalar(book.file.db(), "SELECT status FROM ext_prescriptions WHERE id = ?", {wasfaty})->toText(), "dispensed");
    EXPECT_EQ(queryScalar(book.file.db(), "SELECT notes FROM invoices WHERE id = ?", {*r.patientInvoiceId})->toText(),
              "صيدلية — بيع خارجي — وصفتي W-9");
    const auto items = PharmacyPosting(book.file.context()).wasfatyDispensedItems(wasfaty, r.dispenseId);
    // One entry and not two, with the quantity 1 that was posted and not the 2 on the Wasfaty row:
    // the prescription supplies the drugs, the dispense supplies the figures.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "Amoxil");
    EXPECT_DOUBLE_EQ(items[0].quantity, 1);

    // The row is closed: a second dispense of it leaves nothing.
    const std::string before = book.file.dump();
    // The same request with stock left and the full price paid is stopped by the status of the
    // Wasfaty row, which the first dispense set to dispensed.
    EXPECT_THROW(PharmacyPosting(book.file.context()).postPharmacyDispense(request), StateFailure);
    EXPECT_EQ(book.file.dump(), before);
}

TEST(PharmacyPosting, ADrugGivenAnItemInTheDialogKeepsItOnlyForAPostedItem) {
    struct Case {
        const char* name;
        std::map<std::size_t, std::int64_t> given;  // place of the drug → item, filled in below for "item"
        bool kept;                                   // the first drug keeps the dispensed item and is reported
    };
    // Item ids are known only after each case has built its book, so the table holds markers: -1
    // becomes the book's own item, and another value becomes Panadol, which the request does not
    // dispense.
    const Case cases[] = {
        {"the dispensed item", {{0, -1}}, true},
        {"an item not dispensed", {{0, -2}}, false},
        {"a place beyond the drugs", {{5, -1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PharmacyBook book;
        const auto other = book.file.db().execute("INSERT INTO items (code, name, item_type) VALUES ('PAN', 'Panadol', 'stock')");
        // The drug is stored with neither an SFDA code nor an item, so the item given in the
        // request is what can link it to the stock.
        const auto wasfaty = book.file.db().execute(
            "INSERT INTO ext_prescriptions (ext_no, id_no, status, payload) VALUES ('W-3', '1012345678', 'open', ?)",
            {wasfatyDrugsToPayload({{"Amoxicillin", std::nullopt, 2, std::nullopt, std::nullopt}})});
        PharmacyDispenseRequest request;
        request.lines = {{book.item, 2, std::nullopt}};
        // Two packs without insurance: 25.00 and 15 % VAT make 28.75, the full price an external
        // sale needs.
        request.paidNow = 28.75;
        request.wasfatyId = wasfaty;
        for (const auto& [place, which] : c.given) request.wasfatyDrugItems[place] = which == -1 ? book.item : other;
        const auto r = PharmacyPosting(book.file.context()).postPharmacyDispense(request);
        // Read back through the service, to check what was saved and not what the request held.
        // Place 5 in a list of one drug must neither add a drug nor stop the dispense.
        const auto stored = WasfatyService(book.file.context()).wasfatyPrescription(wasfaty)->drugs;
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].itemId, c.kept ? std::optional<std::int64_t>(book.item) : std::nullopt);
        EXPECT_EQ(PharmacyPosting(book.file.context()).wasfatyDispensedItems(wasfaty, r.dispenseId).size(), c.kept ? 1u : 0u);
    }
}

TEST(PharmacyPosting, ALinkedWasfatyDispenseIsReportedAfterTheCommitWithWhatWasPosted) {
    PharmacyBook book;
    testing::TempFolder folder;
    testing::FakeWasfaty fake(folder.path().string());
    fake.storePrescription("W-7", "{}");
    // The endpoint and the certificate file point the real HTTP client at the local fake. The
    // client's key comes from the map passed here and not from the environment of the test
    // process.
    WasfatyClient client(WasfatySettings({{"wasfaty.endpoint", fake.baseUrl()}, {"wasfaty.pharmacy_id", "PH-001"}},
                                         EnvironmentMap{{"TESVAR_WASFATY_SECRET", "k"}}),
                         std::make_shared<CurlHttpClient>(), WasfatyClientOptions{.caFile = fake.caFile()});
    const auto wasfaty = book.file.db().execute(
        "INSERT INTO ext_prescriptions (ext_no, id_no, status, payload) VALUES ('W-7', '1012345678', 'open', ?)",
        {wasfatyDrugsToPayload({{"Amoxil", std::string("SF-1"), 2, std::nullopt, book.item}})});
    PharmacyDispenseRequest request;
    request.lines = {{book.item, 1, std::nullopt}};
    request.paidNow = 14.38;
    request.wasfatyId = wasfaty;
    // Without this flag, as in the tests above, the row goes straight to dispensed. With it and a
    // client, the report is sent after the commit, and the row's status depends on the answer.
    request.wasfatyLinked = true;
    const auto status = [&] { return queryScalar(book.file.db(), "SELECT status FROM ext_prescriptions WHERE id = ?", {wasfaty})->toText(); };

    // The first request is answered with a 500. The failure comes back as a warning made of the
    // status code and the message, the row waits as unconfirmed, and the dispense itself stays.
    fake.script({500, R"({"message":"busy"})"});
    PharmacyPosting posting(book.file.context());
    const auto r = posting.postPharmacyDispense(request, &client);
    EXPECT_EQ(r.warnings, std::vector<std::string>{"وصفتي (500): busy"});
    EXPECT_EQ(status(), "unconfirmed");
    EXPECT_EQ(queryInt(book.file.db(), "SELECT COUNT(*) FROM pharmacy_dispenses"), 1);
    // The row is taken: it cannot be dispensed a second time while it waits for its confirmation.
    EXPECT_THROW(posting.postPharmacyDispense(request, &client), StateFailure);

    // The confirm button needs the Wasfaty right, and sends what the dispense posted, as the first try did.
    EXPECT_THROW(PharmacyPosting(book.file.context(std::set<std::string>{"clinic.pharmacy"})).confirmWasfatyReport(wasfaty, client),
                 BusinessRuleError);
    posting.confirmWasfatyReport(wasfaty, client);
    EXPECT_EQ(status(), "dispensed");
    // Two requests in all, the first report and the confirmation. The refused second dispense and
    // the confirmation without the right sent nothing.
    ASSERT_EQ(fake.count(), 2u);
    const auto body = nlohmann::json::parse(fake.requests()[1].body);
    // The confirmation has no request to work from, so it builds the items again from the stored
    // dispense. They must equal those of the first body, with the quantity 1 that was posted
    // although the prescription says 2.
    EXPECT_EQ(nlohmann::json::parse(fake.requests()[0].body)["items"], body["items"]);
    ASSERT_EQ(body["items"].size(), 1u);
    EXPECT_EQ(body["items"][0]["quantity"], 1.0);
}

TEST(PharmacyPosting, APackDispensedOnAnotherDeviceMeanwhileAbortsTheWholeDispense) {
    testing::TestHome home;
    testing::TestDataServer server;
    std::int64_t item = 0, rx = 0, rxLine = 0;
    {
        // The book lives in its own block and its database is closed before the copy, so the file
        // is not in use while it is copied. The ids stay valid because the copy keeps the rows.
        // Without overwrite_existing the copy would fail if the server already had a company file
        // in that place.
        PharmacyBook book;
        item = book.item;
        const auto [id, lines] = book.prescribe({3});
        rx = id;
        rxLine = lines[0];
        book.file.db().close();
        std::filesystem::copy_file(book.file.path(), server.companyFile(), std::filesystem::copy_options::overwrite_existing);
    }
    ServerDatabase direct{server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany};
    // The schema is ensured through the server before the two devices start. The same direct
    // connection is used for the checks below, so counts are read from the server and not through
    // the device under test.
    ensureSchema(direct);
    testing::ServerDevicePair devices(server);
    // Builds a posting for one device with a fixed clock: a start time plus the given second. Each
    // call below passes a higher second, so the dispenses have distinct times in a known order.
    // Each permission is granted, so the refusals come from the data.
    const auto on = [](const std::shared_ptr<DataGateway>& device, int second) {
        HealthContext context;
        context.gateway = device;
        context.hasPermission = [](std::string_view) { return true; };
        context.userId = 1;
        context.clock = [second] { return std::chrono::system_clock::from_time_t(1781510400) + std::chrono::seconds(second); };
        return PharmacyPosting(context);
    };
    PharmacyDispenseRequest request;
    request.lines = {{item, 2, std::nullopt}};
    request.paidNow = 28.75;
    request.packs = {{dispensePack("PK1"), item}, {dispensePack("PK2"), item}};
    EXPECT_GT(on(devices[0], 1).postPharmacyDispense(request).dispenseId, 0);

    const auto count = [&](const char* sql) { return queryInt(direct, sql); };
    // Taken after the first dispense, when 10 − 2 = 8 packs are left, and before the attempt that
    // has to fail.
    const double stock = queryDouble(direct, "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {item});
    const auto invoices = count("SELECT COUNT(*) FROM invoices"), journals = count("SELECT COUNT(*) FROM journals");
    // PK3 is new and stands before PK2, which the first device has already dispensed. A good pack
    // ahead of a repeated one shows that the whole request is dropped and not just the one pack:
    // the two events counted below are those of PK1 and PK2.
    request.packs = {{dispensePack("PK3"), item}, {dispensePack("PK2"), item}};
    try {
        on(devices[1], 2).postPharmacyDispense(request);
        ADD_FAILURE() << "the pack was dispensed twice";
    } catch (const StateFailure& e) {
        EXPECT_EQ(e.message(), "هذه العلبة صُرفت من قبل (PK2)");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM invoices"), invoices);
    EXPECT_EQ(count("SELECT COUNT(*) FROM journals"), journals);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pharmacy_dispenses"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rasd_events"), 2);
    EXPECT_DOUBLE_EQ(queryDouble(direct, "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {item}), stock);
    EXPECT_DOUBLE_EQ(stock, 8);

    // Without the pack already out, the second device dispenses; the stock stays exact.
    request.packs = {{dispensePack("PK3"), item}};
    // One pack for two units is accepted, so scanned packs may be fewer than the quantity but not
    // more. The stock goes from 8 to 6.
    EXPECT_GT(on(devices[1], 3).postPharmacyDispense(request).dispenseId, 0);
    EXPECT_DOUBLE_EQ(queryDouble(direct, "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {item}), 6);

    // A covered prescription through the server: its status and claim come out as on a file.
    PharmacyDispenseRequest covered;
    // The prescription was made before the file was copied, so its ids hold on the server too. The
    // figures are those of the worked example, and the stock falls from 6 to 3.
    covered.lines = {{item, 3, rxLine}};
    covered.prescriptionId = rx;
    covered.paidNow = 8.63;
    const auto r = on(devices[0], 4).postPharmacyDispense(covered);
    ASSERT_TRUE(r.claimId);
    EXPECT_EQ(queryScalar(direct, "SELECT status FROM prescriptions WHERE id = ?", {rx})->toText(), "dispensed");
    EXPECT_DOUBLE_EQ(queryDouble(direct, "SELECT total FROM claims WHERE id = ?", {*r.claimId}), 30);
    EXPECT_DOUBLE_EQ(queryDouble(direct, "SELECT vat FROM claims WHERE id = ?", {*r.claimId}), 4.5);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM claim_items WHERE claim_id = ?", {*r.claimId}), 1);
    EXPECT_DOUBLE_EQ(queryDouble(direct, "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {item}), 3);
    EXPECT_NEAR(queryDouble(direct, "SELECT COALESCE(SUM(debit), 0) - COALESCE(SUM(credit), 0) FROM journal_lines"), 0, 1e-6);
    // The second device, reading the line again inside its commit, is asked before dispensing more.
    EXPECT_THROW(on(devices[1], 5).postPharmacyDispense(covered), BusinessRuleError);
    // All 3 prescribed packs are already out, so nothing is left on the line, although 3 packs are
    // still in stock. The refused attempt adds no second dispense.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM pharmacy_dispenses WHERE prescription_id = ?", {rx}), 1);
}

}  // namespace
}  // namespace tesvar
