// The claims' own operations on a real company file: the check before sending rule by rule, the move to
// "ready", the list's filters, the payer's answer by hand, the ageing of what payers owe on a fixed clock, the
// posting of a payment with its journal, reconciliation and claims in one unit, the schema step that keeps
// deductions on the claim, and the claim and approval form data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/schema.h"
#include "health/insurance/claim_forms.h"
#include "health/insurance/claim_records.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

// Sets TZ for the life of the object.
class RiyadhZone {
public:
    // Saves whatever TZ held, then switches the process to Riyadh time. tzset() is needed after
    // each change so that the C library's local-time functions take up the new zone.
    RiyadhZone() {
        // The value is copied into a string before setenv runs, because the memory that getenv
        // points to may change once the variable is set again.
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", "Asia/Riyadh", 1);
        ::tzset();
    }
    // Puts the process back as it was, so tests that run later in the same binary keep their own
    // zone. It also runs when an ASSERT leaves the test early, since the object lives on the
    // test's stack.
    ~RiyadhZone() {
        if (previous_) ::setenv("TZ", previous_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty means TZ was not set at all, which the destructor answers with unsetenv. A TZ set to
    // empty text is a different state and is written back as such.
    std::optional<std::string> previous_;
};

// One claim that passes every rule: an NPHIES payer with its id, a patient with every field, a coverage from
// 2025-01-01 to 2025-12-31, a visit on 2025-06-10 with a licensed doctor, a primary diagnosis and one coded item.
struct ClaimFile {
    // Each ClaimFile owns its own company, so a test that builds one per case starts from the same
    // rows. The case tables rely on this when they write ids such as 1, or the claim number CL1,
    // by hand.
    testing::HealthCompany company;
    std::int64_t payer = 0, patient = 0, coverage = 0, doctor = 0, visit = 0, claim = 0;

    // The inserts run in the order in which the rows need each other: the coverage takes the
    // patient and payer ids, the visit takes the patient and doctor, the claim takes the coverage
    // and visit, and the diagnosis and item take the claim. Moving one up would store a 0 in place
    // of an id.
    ClaimFile() {
        DataGateway& db = company.db();
        payer = db.execute("INSERT INTO payers (code, name, name_en, nphies_id, gateway) VALUES ('B1', 'بوبا', 'Bupa', '7000001', "
                           "'nphies')");
        patient = db.execute(
            "INSERT INTO patients (file_no, name, name_en, id_no, gender, birth_date) VALUES ('F-1', 'أحمد', 'Ahmad', "
            "'1012345678', 'male', '1985-03-02')");
        coverage = db.execute(
            "INSERT INTO patient_coverages (patient_id, payer_id, member_no, start_date, expiry_date, is_active) VALUES (?, "
            "?, 'M-1', '2025-01-01', '2025-12-31', 1)",
            {patient, payer});
        doctor = db.execute("INSERT INTO doctors (name, license_no) VALUES ('د. سالم', '10-RM-123')");
        visit = db.execute("INSERT INTO visits (patient_id, doctor_id, visit_date) VALUES (?, ?, '2025-06-10')", {patient, doctor});
        // No status is given, so the claim starts as a draft, which the check tests expect to find
        // unchanged afterwards.
        claim = company.addClaim({.coverageId = coverage, .total = 100, .visitId = visit});
        db.execute("INSERT INTO claim_diagnoses (claim_id, seq, code, display, is_primary) VALUES (?, 1, 'J06.9', 'URTI', 1)", {claim});
        db.execute("INSERT INTO claim_items (claim_id, seq, std_system, std_code, display) VALUES (?, 1, 'sbs', '1001', 'Consult')",
                   {claim});
    }
    // Builds a new store with the default context on each call, so it judges the rows as the
    // test's last SQL left them. An empty list means the claim may be sent.
    std::vector<std::string> check() { return ClaimStore(company.context()).checkClaimForSubmission(claim); }
    // Reads the column from the table instead of through the store, so a test sees what was really
    // written. The claim row must still exist, because front() is taken straight from the result.
    std::string status() { return company.db().query("SELECT status FROM claims WHERE id = ?", {claim}).front().text("status"); }
};

TEST(ClaimCheck, EachRuleGivesItsIssueInOrder) {
    // The statements in sql spoil, or deliberately vary, the passing claim of a new ClaimFile. The
    // texts in issues are the full answer expected, in order, and an empty list means the claim
    // still passes.
    struct Case {
        const char* name;
        std::vector<std::string> sql;
        std::vector<std::string> issues;
    };
    // The UPDATEs carry no WHERE because each file holds one row of each kind. Both ends of the
    // coverage count as covered: 2025-01-01 and 2025-12-31 pass, while 2024-12-31 and 2026-01-01
    // each give one issue. Without a visit there is no day to compare, so a coverage starting in
    // 2026 raises nothing, but the doctor is lost with the visit and the licence issue appears. In
    // the dental case the issues are grouped by rule, not by line: both missing codes come first,
    // then both missing teeth.
    const std::vector<Case> cases = {
        {"passes", {}, {}},
        {"member", {"UPDATE patient_coverages SET member_no = '  '"}, {"رقم العضوية فارغ"}},
        {"id", {"UPDATE patients SET id_no = NULL"}, {"رقم هوية المريض فارغ"}},
        {"birth", {"UPDATE patients SET birth_date = ''"}, {"تاريخ ميلاد المريض فارغ"}},
        {"gender", {"UPDATE patients SET gender = NULL"}, {"جنس المريض غير محدّد"}},
        {"licence", {"UPDATE doctors SET license_no = ''"}, {"الرقم المهني للطبيب (الهيئة السعودية للتخصصات) فارغ"}},
        {"no visit skips the dates", {"UPDATE claims SET visit_id = NULL", "UPDATE patient_coverages SET start_date = '2026-01-01'"},
         {"الرقم المهني للطبيب (الهيئة السعودية للتخصصات) فارغ"}},
        {"inactive", {"UPDATE patient_coverages SET is_active = 0"}, {"التغطية موقوفة"}},
        {"start day passes", {"UPDATE visits SET visit_date = '2025-01-01'"}, {}},
        {"before start", {"UPDATE visits SET visit_date = '2024-12-31'"}, {"الزيارة قبل بداية التغطية"}},
        {"expiry day passes", {"UPDATE visits SET visit_date = '2025-12-31'"}, {}},
        {"after expiry", {"UPDATE visits SET visit_date = '2026-01-01'"}, {"البطاقة منتهية يوم الزيارة"}},
        {"nphies id", {"UPDATE payers SET nphies_id = ''"}, {"معرّف الشركة في نفيس فارغ"}},
        {"an Arabic name alone passes", {"UPDATE patients SET name_en = NULL"}, {}},
        {"no name at all", {"UPDATE patients SET name_en = NULL, name = ''"}, {"اسم المريض فارغ"}},
        {"manual payer needs neither", {"UPDATE payers SET gateway = 'manual', nphies_id = NULL", "UPDATE patients SET name_en = ''"}, {}},
        {"pending approval",
         {"INSERT INTO prior_auths (id, auth_no, patient_id, coverage_id, status) VALUES (7, 'PA7', 1, 1, 'pending')",
          "UPDATE claims SET prior_auth_id = 7"},
         {"الموافقة المسبقة غير معتمدة"}},
        {"missing approval", {"UPDATE claims SET prior_auth_id = 99"}, {"الموافقة المسبقة غير معتمدة"}},
        {"partial with a number passes",
         {"INSERT INTO prior_auths (id, auth_no, patient_id, coverage_id, status, payer_ref) VALUES (7, 'PA7', 1, 1, 'partial', 'A-1')",
          "UPDATE claims SET prior_auth_id = 7"},
         {}},
        {"approved without the payer's number",
         {"INSERT INTO prior_auths (id, auth_no, patient_id, coverage_id, status) VALUES (7, 'PA7', 1, 1, 'approved')",
          "UPDATE claims SET prior_auth_id = 7"},
         {"الموافقة المسبقة بلا رقم من الشركة"}},
        {"no diagnosis", {"DELETE FROM claim_diagnoses"}, {"لا تشخيص في المطالبة"}},
        {"no primary", {"UPDATE claim_diagnoses SET is_primary = 0"}, {"لا تشخيص رئيسي"}},
        {"no items", {"DELETE FROM claim_items"}, {"لا خدمات في المطالبة"}},
        {"dental codes before teeth",
         {"UPDATE claims SET claim_type = 'oral'", "DELETE FROM claim_items",
          "INSERT INTO claim_items (claim_id, seq, std_system, display) VALUES (1, 1, 'ada', 'Filling')",
          "INSERT INTO claim_items (claim_id, seq, std_system, display) VALUES (1, 2, 'ada', 'Scaling')"},
         {"الخدمة «Filling» بلا رمز موحّد (ada)", "الخدمة «Scaling» بلا رمز موحّد (ada)", "خدمة الأسنان «Filling» بلا رقم سن",
          "خدمة الأسنان «Scaling» بلا رقم سن"}},
        {"medication by its GTIN passes",
         {"UPDATE claim_items SET std_system = 'sfda', std_code = '6285101000249', display = 'Amoxicillin'"}, {}},
        {"medication whose GTIN is known passes",
         {"UPDATE claim_items SET std_system = 'sfda', std_code = '0412-220-03', display = 'Amoxicillin'",
          "INSERT INTO drug_codes (item_id, sfda_code, gtin) VALUES (5, '0412-220-03', '06285101000249')"},
         {}},
        {"medication by its registration number only",
         {"UPDATE claim_items SET std_system = 'sfda', std_code = '0003-116216-39502', display = 'Amoxicillin'"},
         {"الدواء «Amoxicillin» بلا رمز GTIN من 14 رقمًا"}},
        {"manual payer takes the registration number",
         {"UPDATE payers SET gateway = 'manual'", "UPDATE claim_items SET std_system = 'sfda', std_code = '0003-116216-39502'"}, {}},
        {"rows gone", {"DELETE FROM patient_coverages"}, {kClaimDataMissing}},
    };
    // A new file for each case keeps one case's changes out of the next. The checks are EXPECTs,
    // so a failing case is reported by name and the rest still run.
    for (const Case& c : cases) {
        ClaimFile f;
        // Order matters within a case: the approval cases first insert approval 7 and then point
        // the claim at it.
        for (const std::string& sql : c.sql) f.company.db().execute(sql);
        // Comparing whole vectors makes an extra issue, a missing one or a different order fail
        // alike.
        EXPECT_EQ(f.check(), c.issues) << c.name;
        EXPECT_EQ(f.status(), "draft") << c.name << ": the check writes nothing";
    }
    // An unknown claim id is an exception and not an entry in the issue list, so a caller cannot
    // take it for a claim with something to fill in.
    ClaimFile f;
    EXPECT_THROW(ClaimStore(f.company.context()).checkClaimForSubmission(999), BusinessRuleError);
    // The claim itself passes every rule here. The refusal comes from the user holding only the
    // payments right.
    EXPECT_THROW(ClaimStore(f.company.context(std::set<std::string>{"ins.payments"})).checkClaimForSubmission(f.claim),
                 BusinessRuleError);
}

TEST(ClaimCheck, ReadyOnlyFromDraftOrRejected) {
    // Each pair is the status before the call and the status after it. Only the first two move.
    // The other four keep their status although the call still returns an empty list, so an empty
    // result says that no issue was found, not that the claim has changed.
    const std::pair<const char*, const char*> cases[] = {{"draft", "ready"},         {"rejected", "ready"}, {"ready", "ready"},
                                                         {"submitted", "submitted"}, {"paid", "paid"},       {"queued", "queued"}};
    for (const auto& [from, to] : cases) {
        ClaimFile f;
        f.company.db().execute("UPDATE claims SET status = ?", {from});
        EXPECT_TRUE(ClaimStore(f.company.context()).makeClaimReady(f.claim).empty());
        EXPECT_EQ(f.status(), to) << from;
    }
    // The other side of the rule: a draft with one issue gets that issue back and stays a draft,
    // so the status moves only when the check finds nothing.
    ClaimFile f;
    f.company.db().execute("DELETE FROM claim_items");
    EXPECT_EQ(ClaimStore(f.company.context()).makeClaimReady(f.claim).size(), 1u);
    EXPECT_EQ(f.status(), "draft");
}

// Follows the path of a correction: load it as a value, edit that value, save it back and load it
// again. The same edited value is used for the refusals and for the two saves that succeed, so the
// refusals depend on the claim's status, the missing data or the user, not on the edit itself.
TEST(ClaimCorrection, OnlyADraftOrRefusedClaimTakesItsCorrectedCodesAndDiagnoses) {
    ClaimFile f;
    DataGateway& db = f.company.db();
    ClaimStore store(f.company.context());
    ClaimCorrection correction = store.loadClaimCorrection(f.claim);
    // ASSERT and not EXPECT, because the lines below index into both lists and must not run on an
    // empty one.
    ASSERT_EQ(correction.lines.size(), 1u);
    ASSERT_EQ(correction.diagnoses.size(), 1u);
    EXPECT_EQ(correction.lines[0].stdCode, "1001");
    EXPECT_EQ(correction.diagnoses[0], (ClaimDiagnosisCorrection{.code = "J06.9", .display = "URTI", .primary = true}));
    // The spaces round the code are deliberate: the saved code is expected without them further
    // down.
    correction.lines[0].stdCode = " 83600-00-10 ";
    correction.lines[0].display = "General consultation";
    // None of the three is marked primary and the middle one has only a space for its code, so a
    // single save tries both the dropping of blank rows and the choice of a main diagnosis.
    correction.diagnoses = {{.code = "J02.9", .display = "Pharyngitis"}, {.code = " ", .display = ""}, {.code = "R50.9", .display = "Fever"}};

    // Any status but draft and rejected is on its way or decided: refused, nothing written.
    for (const char* status : {"ready", "queued", "submitted", "accepted", "partial", "paid", "cancelled"}) {
        db.execute("UPDATE claims SET status = ?", {status});
        // Taken after the status update, so a difference between the two dumps can come only from
        // the refused save.
        const std::string before = f.company.dump();
        try {
            store.saveClaimCorrection(f.claim, correction);
            // Reached only when the save did not throw. Without this line a correction that was
            // wrongly accepted would get past the catch block unnoticed.
            ADD_FAILURE() << status;
        } catch (const BusinessRuleError& e) {
            EXPECT_STREQ(e.what(), kClaimNotCorrectable) << status;
        }
        EXPECT_EQ(f.company.dump(), before) << status;
    }
    // A line without a code or a claim without a diagnosis cannot go: refused before anything is written.
    db.execute("UPDATE claims SET status = 'rejected'");
    ClaimCorrection uncoded = correction;
    // Spaces alone count as no code.
    uncoded.lines[0].stdCode = "  ";
    EXPECT_THROW(store.saveClaimCorrection(f.claim, uncoded), BusinessRuleError);
    ClaimCorrection undiagnosed = correction;
    // A list holding one blank row counts as no diagnosis at all, since blank rows are dropped.
    // The rule is about what would be left, not about the size of the list passed in.
    undiagnosed.diagnoses = {{.code = "", .display = ""}};
    EXPECT_THROW(store.saveClaimCorrection(f.claim, undiagnosed), BusinessRuleError);
    EXPECT_THROW(store.saveClaimCorrection(999, correction), BusinessRuleError);
    // An empty set is a user without any right. That differs from leaving the argument out, as the
    // store above does, which gives a context that may save.
    EXPECT_THROW(ClaimStore(f.company.context(std::set<std::string>{})).saveClaimCorrection(f.claim, correction), std::exception);

    // Saving keeps the status it finds, so a rejected claim stays rejected until makeClaimReady
    // moves it. The second round saves over data that is already corrected and still expects two
    // diagnoses, which shows that the stored ones are replaced and not added to.
    for (const char* status : {"rejected", "draft"}) {
        db.execute("UPDATE claims SET status = ?", {status});
        store.saveClaimCorrection(f.claim, correction);
        EXPECT_EQ(f.status(), status);
        const ClaimCorrection saved = store.loadClaimCorrection(f.claim);
        EXPECT_EQ(saved.lines[0].stdCode, "83600-00-10");
        EXPECT_EQ(saved.lines[0].display, "General consultation");
        // The blank row is dropped; the first diagnosis is the main one when none is marked.
        EXPECT_EQ(saved.diagnoses, (std::vector<ClaimDiagnosisCorrection>{{.code = "J02.9", .display = "Pharyngitis", .primary = true},
                                                                           {.code = "R50.9", .display = "Fever"}}));
        // The corrected claim must also pass the check before sending, which asks for a primary
        // diagnosis. That holds because the save made J02.9 the main one.
        EXPECT_TRUE(f.check().empty());
    }
}

TEST(ClaimList, FiltersByStatusAndPayerAndDropsOrphans) {
    ClaimFile f;
    DataGateway& db = f.company.db();
    const std::int64_t other = f.company.addPayer({.name = "تكافل"});
    const std::int64_t otherCoverage = f.company.addCoverage({.patientId = f.patient, .payerId = other});
    const std::int64_t ready = f.company.addClaim({.coverageId = otherCoverage, .total = 50, .status = "ready"});
    // The orphan is a draft of the first payer, so it would match those filters. It is left out of
    // each list below only because its patient_id points to no patient.
    const std::int64_t orphan = f.company.addClaim({.coverageId = f.coverage, .total = 10});
    db.execute("UPDATE claims SET patient_id = 999 WHERE id = ?", {orphan});
    ClaimStore store(f.company.context());
    // Reduces the rows to their ids and keeps their order, so the comparisons check the sorting as
    // well as the filters.
    const auto ids = [](const std::vector<ClaimListRow>& rows) {
        std::vector<std::int64_t> out;
        for (const ClaimListRow& r : rows) out.push_back(r.id);
        return out;
    };
    // The newer claim comes first. With no filter the list holds both claims whose patient exists.
    EXPECT_EQ(ids(store.listClaims()), (std::vector<std::int64_t>{ready, f.claim}));
    EXPECT_EQ(ids(store.listClaims(std::string("draft"))), (std::vector<std::int64_t>{f.claim}));
    EXPECT_EQ(ids(store.listClaims(std::nullopt, other)), (std::vector<std::int64_t>{ready}));
    // The two filters apply together: the other payer's only claim is ready, so asking for its
    // drafts gives an empty list, not one filter's result.
    EXPECT_EQ(ids(store.listClaims(std::string("draft"), other)), (std::vector<std::int64_t>{}));
    const ClaimListRow row = store.listClaims(std::string("draft")).front();
    EXPECT_EQ(row.claimNo, "CL" + std::to_string(f.claim));
    EXPECT_EQ(row.payerName, "بوبا");
    EXPECT_EQ(row.visitDate, std::optional<std::string>("2025-06-10"));
    // A payer number that was not recorded arrives as an empty optional, not as empty text.
    EXPECT_EQ(row.payerRef, std::nullopt);
}

TEST(ClaimPayerReply, AppliesOnlyToSubmittedClaimsWithinTheRange) {
    // Exactly one of error and stored is set in each case. stored joins the status, approved
    // total, payer reference and note with bars.
    struct Case {
        const char* from;
        PayerReply reply;
        const char* error;  // nullptr: accepted
        const char* stored;
    };
    // The claim is 100 plus 15 VAT, so 115 is claimed. Accepted without an amount stores the full
    // 115.0, and rejected stores 0.0 even though the reply carries 50. A partial amount must lie
    // strictly between the ends: 60 is taken, while 0 and 115 are refused. A reply without a
    // reference keeps the stored R0, but one without a note clears the old note.
    const std::vector<Case> cases = {
        {"submitted", {"accepted", std::nullopt, std::nullopt, std::nullopt}, nullptr, "accepted|115.0|R0|"},
        {"submitted", {"partial", 60.0, std::string("R9"), std::string("خصم")}, nullptr, "partial|60.0|R9|خصم"},
        {"submitted", {"partial", 115.0, std::nullopt, std::nullopt}, "المقبول جزئياً بين الصفر والمطالَب (115.00)", nullptr},
        {"submitted", {"partial", 0.0, std::nullopt, std::nullopt}, "المقبول جزئياً بين الصفر والمطالَب (115.00)", nullptr},
        {"submitted", {"rejected", 50.0, std::nullopt, std::nullopt}, nullptr, "rejected|0.0|R0|"},
        {"submitted", {"paid", std::nullopt, std::nullopt, std::nullopt}, "حالة غير معروفة", nullptr},
        {"accepted", {"rejected", std::nullopt, std::nullopt, std::nullopt}, kReplyOnlyWhenSubmitted, nullptr},
        {"paid", {"accepted", std::nullopt, std::nullopt, std::nullopt}, kReplyOnlyWhenSubmitted, nullptr},
    };
    for (const Case& c : cases) {
        ClaimFile f;
        // The old reference and note are put in first so that the result shows which of them a
        // reply keeps and which it clears.
        f.company.db().execute("UPDATE claims SET status = ?, vat = 15, payer_ref = 'R0', response_note = 'قديمة'", {c.from});
        ClaimStore store(f.company.context());
        if (c.error) {
            try {
                store.applyPayerReply(f.claim, c.reply);
                ADD_FAILURE() << c.reply.status << " from " << c.from << " was not refused";
            } catch (const BusinessRuleError& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
            // A refused reply leaves the status as it was. The continue below is needed because
            // stored is a null pointer in these cases and must not reach the comparison at the end
            // of the loop.
            EXPECT_EQ(f.status(), c.from);
            continue;
        }
        store.applyPayerReply(f.claim, c.reply);
        const Row r = f.company.db().query("SELECT status, approved_total, payer_ref, response_note FROM claims").front();
        EXPECT_EQ(r.text("status") + "|" + r.text("approved_total") + "|" + r.text("payer_ref") + "|" + r.text("response_note"),
                  c.stored);
    }
}

// Ageing and payments: a payer with its customer account, bank 1321 and discounts 5105 (leaves).
struct PaymentFile : ClaimFile {
    std::int64_t bank = 0, discounts = 0, receivable = 0, partner = 0;
    // The base class has already created the payer and the claim when this runs. Accounts are
    // added parent first, because each child names its parent by code. The payer is then tied to a
    // partner whose account is 1231, and that link is how a payment finds the receivable to
    // credit.
    PaymentFile() {
        company.addAccount("1", "الأصول");
        company.addAccount("13", "النقدية", "1");
        bank = company.addAccount("1321", "بنك الرياض", "13");
        company.addAccount("5", "المصروفات", "", "expense");
        // The name holds an underscore and a percent sign on purpose: the account searches look
        // for both as plain characters.
        discounts = company.addAccount("5105", "خصومات_التأمين 10%", "5", "expense");
        receivable = company.addAccount("1231", "ذمم بوبا", "1");
        partner = company.addPartner("INS-B1", "customer", "1231");
        company.db().execute("UPDATE payers SET partner_id = ?", {partner});
        // Makes 1150 claimable (1000 plus 150 VAT), of which the payer has approved 1000. The
        // payment tests work from these two figures.
        company.db().execute("UPDATE claims SET status = 'accepted', total = 1000, vat = 150, approved_total = 1000");
    }
    // Posts with a fixed bank, date, reference and discounts account, so a test states only the
    // lines, each as paid amount, claim id and deduction. Leaving rights out uses the default
    // context. The result is the id of the payment_reconciliations row, not of the journal.
    std::int64_t pay(const std::vector<PayerPaymentLine>& lines, std::optional<std::set<std::string>> rights = std::nullopt) {
        return ClaimStore(company.context(std::move(rights)))
            .postPayerPayment(bank, "2025-07-01", lines, payer, std::string("TRX-9"), 1, discounts);
    }
    // Gives the status, paid total and deducted total as one text, read from the table, so one
    // comparison shows all three after a payment.
    std::string claimState(std::int64_t id) {
        const Row r = company.db().query("SELECT status, paid_total, adjusted_total FROM claims WHERE id = ?", {id}).front();
        return r.text("status") + "|" + r.text("paid_total") + "|" + r.text("adjusted_total");
    }
};

// The payment dialog offers the payer's open claims however many settled claims are newer: an accepted claim
// behind a thousand paid ones is still offered, newest open first, and another payer's claims are not.
TEST(PayerPayments, AnOpenClaimBehindAThousandSettledOnesIsOffered) {
    PaymentFile f;
    const std::int64_t other = f.company.db().execute("INSERT INTO payers (code, name) VALUES ('T1', 'التعاونية')");
    const std::int64_t submitted = f.company.addClaim({.coverageId = f.coverage, .total = 50, .status = "submitted"});
    // One transaction round the loop lets SQLite commit once instead of a thousand times.
    f.company.db().transaction([&] {
        for (int i = 0; i < 1000; ++i) f.company.addClaim({.coverageId = f.coverage, .total = 10, .status = "paid"});
    });
    const std::int64_t partial = f.company.addClaim({.coverageId = f.coverage, .total = 70, .status = "partial"});
    // MAX(id) is the partly accepted claim added on the line above, so this must run before the
    // next addClaim. Only the claim's payer_id changes. Its coverage still belongs to the first
    // payer, so the result shows that the claim's own payer decides who is offered it.
    f.company.db().execute("UPDATE claims SET payer_id = ? WHERE id = (SELECT MAX(id) FROM claims)", {other});
    const std::int64_t newest = f.company.addClaim({.coverageId = f.coverage, .total = 80, .status = "accepted"});
    std::vector<std::int64_t> offered;
    for (const ClaimListRow& row : ClaimStore(f.company.context()).openClaimsOfPayer(f.payer)) offered.push_back(row.id);
    // The partly accepted claim is the other payer's.
    EXPECT_EQ(offered, (std::vector<std::int64_t>{newest, submitted, f.claim}));
    // The moved claim must turn up under its new payer, which shows that it was left out above
    // because of its payer and not because of its partial status.
    ASSERT_EQ(ClaimStore(f.company.context()).openClaimsOfPayer(other).size(), 1u);
    EXPECT_EQ(ClaimStore(f.company.context()).openClaimsOfPayer(other).front().id, partial);
}

TEST(PayerPayments, WorkedExampleWritesAnAutomaticJournalWithTheReconciliation) {
    PaymentFile f;
    ClaimStore store(f.company.context());
    const ClaimListRow open = store.openClaimsOfPayer(f.payer).front();
    // The proposal is the approved 1000 as paid and the rest of the claim as the deduction: 1150 -
    // 1000 = 150. Accepting both as offered settles the claim.
    EXPECT_EQ(paymentDefaultsFor(open), (PaymentDefaults{"1000.00", "150.00"}));
    // A claims officer: the payment right without the right to write journals by hand.
    const std::int64_t recon = f.pay({{1000, f.claim, 150}}, std::set<std::string>{"ins.payments"});
    // 1000 paid and 150 deducted make up the 1150 claimed, so the claim closes as paid, with the
    // two parts kept apart.
    EXPECT_EQ(f.claimState(f.claim), "paid|1000.0|150.0");
    // Reaches the journal through the reconciliation's journal_id, while source_id is expected to
    // hold the reconciliation's id. The two records therefore point at each other, and either can
    // be found from the other.
    const Row j = f.company.db()
                      .query("SELECT j.id, j.is_auto, j.source_type, j.source_id, j.description, j.ref_no FROM journals j JOIN "
                             "payment_reconciliations r ON r.journal_id = j.id WHERE r.id = ?",
                             {recon})
                      .front();
    EXPECT_EQ(j.text("is_auto") + "|" + j.text("source_type") + "|" + j.text("source_id"), "1|ins_payment|" + std::to_string(recon));
    EXPECT_EQ(j.text("description"), "تسوية دفعة بوبا — TRX-9");
    std::vector<std::string> lines;
    // Ordering by line id fixes the sequence compared below: bank, discounts, receivable. COALESCE
    // turns a missing partner into 0, since only the receivable line is expected to carry one.
    for (const Row& l : f.company.db().query(
             "SELECT a.code, l.debit, l.credit, COALESCE(l.partner_id, 0) AS p FROM journal_lines l JOIN accounts a ON a.id = "
             "l.account_id WHERE l.journal_id = ? ORDER BY l.id",
             {j["id"]}))
        lines.push_back(l.text("code") + " " + l.text("debit") + " " + l.text("credit") + " " + l.text("p"));
    // The debits of 1000 and 150 equal the single credit of 1150. Crediting the receivable with
    // the deduction as well is what clears the payer's whole debt for the claim.
    EXPECT_EQ(lines, (std::vector<std::string>{"1321 1000.0 0.0 0", "5105 150.0 0.0 0",
                                               "1231 0.0 1150.0 " + std::to_string(f.partner)}));
    const Row r = f.company.db().query("SELECT amount, status, payer_ref FROM payment_reconciliations").front();
    EXPECT_EQ(r.text("amount") + "|" + r.text("status") + "|" + r.text("payer_ref"), "1000.0|posted|TRX-9");
}

// A payment's totals are the sums of its lines as they show, each to the halala: two lines of 100.005 show
// 100.01 each and post 200.02, not the 200.01 their stored amounts add up to; the journal balances and each
// claim is left open by what its line shows.
TEST(PayerPayments, TheTotalsAreTheSumsOfTheLinesAsTheyShow) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> lines;  // paid and deducted, one claim each
        Halalas bank, discounts;
    };
    // The expected amounts are in halalas, so 20002 is 200.02. In the third case 333.335 shows as
    // 333.34, and 333.34 + 333.34 + 333.33 gives 1000.01, although the raw values add up to
    // 1000.00. In the last case the deduction of 0.005 shows as 0.01, which together with 1149.99
    // makes exactly 1150.00 and settles the claim.
    const Case cases[] = {
        {"two payments of 100.005", {{100.005, 0}, {100.005, 0}}, 20002, 0},
        {"two deductions of 0.005", {{10, 0.005}, {10, 0.005}}, 2000, 2},
        {"333.335 twice and 333.33", {{333.335, 0}, {333.335, 0}, {333.33, 0}}, 100001, 0},
        {"a whole claim of 1 149.99 and 0.005", {{1149.99, 0.005}}, 114999, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaymentFile f;
        std::vector<std::int64_t> claims{f.claim};
        while (claims.size() < c.lines.size())
            claims.push_back(f.company.addClaim({.coverageId = f.coverage, .total = 100, .visitId = f.visit}));
        // Without a WHERE this gives each claim the same 1150, so it has to run after the loop
        // above has added them.
        f.company.db().execute("UPDATE claims SET status = 'accepted', total = 1000, vat = 150, approved_total = 1000");
        std::vector<PayerPaymentLine> lines;
        for (std::size_t i = 0; i < c.lines.size(); ++i) lines.push_back({c.lines[i].first, claims[i], c.lines[i].second});
        const std::int64_t recon = f.pay(lines);
        // Net movement per account code, with debits positive and credits negative. Adding whole
        // halalas keeps the sums exact, and a code with no journal line reads as 0, which is what
        // the cases without deductions expect of 5105.
        std::map<std::string, Halalas> posted;
        for (const Row& l : f.company.db().query(
                 "SELECT a.code, l.debit, l.credit FROM journal_lines l JOIN accounts a ON a.id = l.account_id JOIN "
                 "payment_reconciliations r ON r.journal_id = l.journal_id WHERE r.id = ?",
                 {recon}))
            posted[l.text("code")] += toHalalas(l.number("debit")) - toHalalas(l.number("credit"));
        EXPECT_EQ(posted["1321"], c.bank);
        EXPECT_EQ(posted["5105"], c.discounts);
        EXPECT_EQ(posted["1231"], -(c.bank + c.discounts)) << "the journal balances";
        EXPECT_EQ(toHalalas(queryDouble(f.company.db(), "SELECT amount FROM payment_reconciliations WHERE id = ?", {recon})), c.bank);
        // The full list is used because a settled claim is no longer among the payer's open ones,
        // and the last case settles its claim.
        const std::vector<ClaimListRow> listed = ClaimStore(f.company.context()).listClaims();
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            // The list runs newest first while claims runs oldest first, so each row is looked up
            // by its id and not by position.
            const auto row = std::find_if(listed.begin(), listed.end(), [&](const ClaimListRow& r) { return r.id == claims[i]; });
            ASSERT_NE(row, listed.end());
            // 115000 halalas are the 1150 claimed. A line of 100.005 takes off 10001 and leaves
            // 104999. Rounding each part by itself matters, since the claim turns to paid only
            // when exactly 0 is left.
            const Halalas left = 115000 - toHalalas(c.lines[i].first) - toHalalas(c.lines[i].second);
            EXPECT_EQ(row->openHalalas(), left) << "claim " << i;
            EXPECT_EQ(row->status, left == 0 ? "paid" : "accepted") << "claim " << i;
        }
    }
}

// A claim's stored paid total and the payer's ageing are sums of halalas, each line and each claim as it
// shows: two lines of 100.005 on one claim read 200.02 paid, and two claims of 100.005 age as 200.02.
TEST(PayerPayments, APaidTotalAndTheAgeingAreSumsOfWhatTheLinesShow) {
    struct Case {
        const char* name;
        std::vector<double> totals;                         // accepted claims at no VAT
        double paidBefore;                                  // the first claim's paid total, as an older file holds it
        std::vector<std::pair<std::size_t, double>> lines;  // claim index and paid
        Halalas firstPaid, balance;
    };
    // With a stored total of 100.005 and a line of 100.005, each reads 100.01, so 200.02 is paid
    // and 1000 - 200.02 = 799.98 stays open. A leftover of 0.004 shows as 0.00 and adds nothing:
    // 0.10 + 0.20 gives 30 halalas and leaves 99970.
    const Case cases[] = {
        {"two claims of 100.005", {100.005, 100.005}, 0, {}, 0, 20002},
        {"two claims of 0.004 show nothing open", {0.004, 0.004}, 0, {}, 0, 0},
        {"two lines of 100.005 on one claim", {1000}, 0, {{0, 100.005}, {0, 100.005}}, 20002, 79998},
        {"an older file's unrounded paid total and a line of 100.005", {1000}, 100.005, {{0, 100.005}}, 20002, 79998},
        {"a paid total of 0.004 left from an older file", {1000}, 0.004, {{0, 0.1}, {0, 0.2}}, 30, 99970},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaymentFile f;
        DataGateway& db = f.company.db();
        std::vector<std::int64_t> claims{f.claim};
        while (claims.size() < c.totals.size())
            claims.push_back(f.company.addClaim({.coverageId = f.coverage, .total = 100, .visitId = f.visit}));
        // VAT is set to 0 so that the total alone is what is owed. Only the first claim takes the
        // earlier paid amount, because it is the one whose paid total is read below.
        for (std::size_t i = 0; i < claims.size(); ++i)
            db.execute("UPDATE claims SET status = 'accepted', total = ?, vat = 0, approved_total = ?, paid_total = ? WHERE id = ?",
                       {c.totals[i], c.totals[i], i == 0 ? c.paidBefore : 0.0, claims[i]});
        // The first two cases test the ageing alone. A payment with an empty list would be
        // refused, so none is attempted for them.
        if (!c.lines.empty()) {
            std::vector<PayerPaymentLine> lines;
            for (const auto& [index, paid] : c.lines) lines.push_back({paid, claims[index], 0});
            f.pay(lines);
        }
        const double paid = queryDouble(db, "SELECT paid_total FROM claims WHERE id = ?", {f.claim});
        EXPECT_EQ(toHalalas(paid), c.firstPaid);
        // The comparison in halalas above would also accept an unrounded 200.015 in the table, as
        // it rounds before comparing. This one looks at the stored number itself.
        EXPECT_DOUBLE_EQ(paid, fromHalalas(c.firstPaid)) << "stored as the halalas it shows";
        const Rows aged = ClaimStore(f.company.context()).payerAgingBalances();
        // A payer whose claims show nothing open still has its row, with a balance of 0, as the
        // case of 0.004 twice expects.
        ASSERT_EQ(aged.size(), 1u);
        EXPECT_EQ(toHalalas(aged.front().number("balance")), c.balance);
    }
}

TEST(PayerPayments, DeductionsKeptSoTheRestSettlesTheClaim) {
    struct Step {
        double paid, deduction;
        const char* state;
        double open;
    };
    // A submitted claim of 1150: 500 paid and 100 deducted leave 550 open, which a payment of 550 settles.
    const Step steps[] = {{500, 100, "submitted|500.0|100.0", 550}, {550, 0, "paid|1050.0|100.0", 0}};
    // Both steps run on this one file, so the second builds on the totals the first left: 500 +
    // 550 = 1050 paid, and with the 100 deducted that makes 1150.
    PaymentFile f;
    // An approved total of 0 shows that a submitted claim's open amount is reckoned from what was
    // claimed, not from what was approved.
    f.company.db().execute("UPDATE claims SET status = 'submitted', approved_total = 0");
    for (const Step& s : steps) {
        f.pay({{s.paid, f.claim, s.deduction}});
        EXPECT_EQ(f.claimState(f.claim), s.state);
        double aged = 0;
        // Adds up the rows and takes a null balance as 0, so the settled state passes whether the
        // payer has no row, a null balance or a balance of 0.
        for (const Row& r : ClaimStore(f.company.context()).payerAgingBalances()) aged += r["balance"].isNull() ? 0 : r["balance"].realValue();
        EXPECT_DOUBLE_EQ(aged, s.open);
    }
    // A small payment on an accepted claim leaves it open.
    PaymentFile g;
    g.pay({{100, g.claim, 0}});
    EXPECT_EQ(g.claimState(g.claim), "accepted|100.0|0.0");
    // The proposal follows what has already been paid: 1000 approved less 100 leaves 900, and the
    // part that was not approved is still 150.
    EXPECT_EQ(paymentDefaultsFor(ClaimStore(g.company.context()).openClaimsOfPayer(g.payer).front()),
              (PaymentDefaults{"900.00", "150.00"}));
}

TEST(PayerPayments, RefusalsWriteNothing) {
    // prepare changes the file before the payment is tried. The lines name claim 1 directly, which
    // is the claim each new PaymentFile starts with. Leaving rights unset uses the default
    // context.
    struct Case {
        const char* name;
        std::function<void(PaymentFile&)> prepare;
        std::vector<PayerPaymentLine> lines;
        std::string error;
        std::optional<std::set<std::string>> rights = std::nullopt;
    };
    // The open amount is 1150.00, so 1000 with 150.01 is refused for a single halala. The negative
    // case pays -5 and deducts 10: the sum is positive, yet it is refused, so each amount is
    // judged by itself.
    const std::vector<Case> cases = {
        {"no lines", [](PaymentFile&) {}, {}, kNoPaymentLines},
        {"no account", [](PaymentFile& f) { f.company.db().execute("UPDATE payers SET partner_id = NULL"); }, {{10, 1, 0}},
         kPayerAccountMissing},
        {"above the open amount", [](PaymentFile&) {}, {{1000, 1, 150.01}}, "المبلغ أكبر من المتبقي على المطالبة «CL1»"},
        {"negative", [](PaymentFile&) {}, {{-5, 1, 10}}, "المبلغ لا يكون سالباً"},
        {"paid claim", [](PaymentFile& f) { f.company.db().execute("UPDATE claims SET status = 'paid'"); }, {{10, 1, 0}},
         "المطالبة «CL1» ليست مفتوحة لهذه الشركة — حدّث القائمة"},
        {"without the right", [](PaymentFile&) {}, {{10, 1, 0}}, missingPermissionText("ins.payments"),
         std::set<std::string>{"ins.claims"}},
    };
    for (const Case& c : cases) {
        PaymentFile f;
        c.prepare(f);
        // Taken after prepare, so that the case's own changes do not count as something the
        // refused payment wrote.
        const std::string before = f.company.dump();
        try {
            f.pay(c.lines, c.rights);
            ADD_FAILURE() << c.name << " was posted";
        } catch (const std::exception& e) {
            // The handler catches any standard exception, so it is the message that shows the
            // payment was refused for the expected reason and not for another one.
            EXPECT_EQ(std::string(e.what()), c.error) << c.name;
        }
        EXPECT_EQ(f.company.dump(), before) << c.name;
    }
}

TEST(PayerPayments, AFailureAfterTheJournalUndoesItAndGivesTheNumberBack) {
    PaymentFile f;
    // Makes the insert of the reconciliation's lines fail, a step that comes after the journal has
    // been written. The whole payment must then roll back as one unit.
    f.company.db().execute(
        "CREATE TRIGGER refuse_lines BEFORE INSERT ON payment_recon_lines BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // Taken with the trigger already in place, because a dump made earlier could differ by the
    // trigger itself.
    const std::string before = f.company.dump();
    EXPECT_ANY_THROW(f.pay({{1000, f.claim, 150}}));
    EXPECT_EQ(f.company.dump(), before) << "no journal, no number taken, no reconciliation";
    f.company.db().execute("DROP TRIGGER refuse_lines");
    // The same payment goes through once the trigger is gone, and the count of one shows that the
    // failed attempt left no journal behind.
    f.pay({{1000, f.claim, 150}});
    EXPECT_EQ(queryInt(f.company.db(), "SELECT COUNT(*) FROM journals"), 1);
}

TEST(PayerPayments, LeafAccountSearchTakesTheTextLiterally) {
    PaymentFile f;
    ClaimStore store(f.company.context());
    const auto codes = [&store](const std::string& text) {
        std::vector<std::string> out;
        for (const Row& r : store.searchLeafAccounts(text)) out.push_back(r.text("code"));
        return out;
    };
    EXPECT_EQ(codes("13"), (std::vector<std::string>{"1321"})) << "the parent 13 is no leaf";
    EXPECT_EQ(codes("10%"), (std::vector<std::string>{"5105"}));
    // In an SQL LIKE pattern an underscore stands for any one character and a percent sign for any
    // run of them. Unescaped, either search would return all the leaf accounts instead of the one
    // whose name holds that character.
    EXPECT_EQ(codes("_"), (std::vector<std::string>{"5105"}));
    EXPECT_EQ(codes("%"), (std::vector<std::string>{"5105"})) << "only the name holding a percent sign";
    // As a pattern this text would match the account «ذمم بوبا». Taken literally it matches
    // nothing.
    EXPECT_TRUE(codes("ذمم%بوبا").empty());
}

// The bank picker offers the cash boxes and bank accounts the user may use, the discounts picker the accounts a
// deduction is booked to (expenses, and revenue accounts that run as debits); the payment takes nothing else, and
// asks for an account only where it books an amount.
TEST(PayerPayments, ThePickersOfferTheAccountsThatFitAndThePaymentTakesOnlyThose) {
    PaymentFile f;
    f.company.addAccount("131", "الصناديق", "13");
    const std::int64_t box = f.company.addAccount("1311", "الصندوق الرئيسي", "131");
    const std::int64_t closed = f.company.addAccount("1312", "صندوق مغلق", "131");
    f.company.db().execute("UPDATE accounts SET is_active = 0 WHERE id = ?", {closed});
    f.company.addAccount("4", "الإيرادات", "", "revenue");
    f.company.addAccount("411", "إيرادات الخدمات الطبية", "4", "revenue");
    const std::int64_t returns = f.company.addAccount("42", "مردودات ومسموحات", "4", "revenue");
    // The nature decides which revenue accounts may take a deduction: 411 runs as a credit and is
    // left out, while 42 runs as a debit and is offered next to the expense account 5105.
    f.company.db().execute("UPDATE accounts SET nature = 'credit' WHERE code IN ('4', '411')");
    f.company.db().execute("UPDATE accounts SET nature = 'debit' WHERE id = ?", {returns});
    // Runs a search as a user limited to the given cash boxes. An empty optional means no limit,
    // while a set leaves only the accounts in it.
    const auto offered = [&f](ClaimStore::PaymentAccountKind kind, const std::string& text, std::optional<std::set<std::int64_t>> boxes = {}) {
        HealthContext context = f.company.context();
        context.scopes.allowedCashBoxes = std::move(boxes);
        std::vector<std::string> out;
        for (const Row& r : ClaimStore(context).searchPaymentAccounts(kind, text)) out.push_back(r.text("code"));
        return out;
    };
    using Kind = ClaimStore::PaymentAccountKind;
    EXPECT_EQ(offered(Kind::bank, ""), (std::vector<std::string>{"1311", "1321"})) << "no receivable, expense or closed box";
    EXPECT_EQ(offered(Kind::bank, "", std::set<std::int64_t>{box}), (std::vector<std::string>{"1311"})) << "the user's boxes";
    // 5105 does match this text by name but is no cash or bank account. The text narrows the
    // accounts of the chosen kind and cannot bring in others.
    EXPECT_EQ(offered(Kind::bank, "10%"), (std::vector<std::string>{}));
    EXPECT_EQ(offered(Kind::deductions, ""), (std::vector<std::string>{"42", "5105"})) << "no cash, receivable or income";
    EXPECT_EQ(offered(Kind::deductions, "10%"), (std::vector<std::string>{"5105"}));

    ClaimStore store(f.company.context());
    // Gives the refusal's message, or empty text when the payment was posted. A successful call
    // therefore changes the file, which is why the refusals and the count of 0 journals come
    // before it. An exception of another type is not caught and fails the test.
    const auto refusal = [&](std::int64_t bank, std::int64_t discounts, double paid, double deduction) -> std::string {
        try {
            store.postPayerPayment(bank, "2025-07-01", {{paid, f.claim, deduction}}, f.payer, std::nullopt, 1, discounts);
        } catch (const BusinessRuleError& e) {
            return e.what();
        }
        return {};
    };
    EXPECT_EQ(refusal(f.receivable, f.discounts, 1000, 150), kBankAccountUnfit);
    EXPECT_EQ(refusal(f.bank, box, 1000, 150), kDeductionsAccountUnfit);
    // An id of 0 stands for no account chosen. It gets a message of its own, apart from that for
    // an account of the wrong kind.
    EXPECT_EQ(refusal(0, f.discounts, 1000, 150), kBankAccountMissing);
    EXPECT_EQ(refusal(f.bank, 0, 1000, 150), kDeductionsAccountMissing);
    EXPECT_EQ(queryInt(f.company.db(), "SELECT COUNT(*) FROM journals"), 0);
    // Nothing deducted: no discounts account is needed, and the journal has no deductions line.
    EXPECT_EQ(refusal(f.bank, 0, 1150, 0), "");
    EXPECT_EQ(f.claimState(f.claim), "paid|1150.0|0.0");
    // Two lines are left: the bank's debit and the receivable's credit, each of 1150.
    EXPECT_EQ(queryInt(f.company.db(), "SELECT COUNT(*) FROM journal_lines"), 2);
}

TEST(PayerAging, BandsOnTheLocalClock) {
    // Declared before the company so that the zone is set while the company is built and, as
    // locals are destroyed in reverse order, put back only after the company is gone.
    RiyadhZone zone;
    ClaimFile f;
    // 09:00 in Riyadh is 06:00 UTC: measured against UTC every age below would be three hours off.
    f.company.setNow("2025-07-31 09:00:00");
    DataGateway& db = f.company.db();
    // Removes the claim that ClaimFile creates, so the balance holds only the amounts in the table
    // below.
    db.execute("DELETE FROM claims");
    struct Claim {
        const char* createdAt;
        const char* status;
        double total;
    };
    // Each open claim has its own power of ten, so a claim in the wrong band shows as a misplaced
    // digit, and the balance of 11111 proves that each was counted once. The three claims of 5
    // must add nothing. The second claim is 14 minutes 24 seconds older than the first, or 0.01
    // day. With the clock read as 06:00 its age would be 29.885 days and it would fall into d30.
    const Claim claims[] = {
        {"2025-07-01T09:00:00.000", "draft", 1},        // 30.0 days: d30
        {"2025-07-01T08:45:36.000", "ready", 10},       // 30.01 days: d60
        {"2025-05-02T09:00:00.000", "queued", 100},     // 90 days: d90
        {"2025-05-01T09:00:00.000", "submitted", 1000}, // 91 days: older
        {nullptr, "accepted", 10000},                   // no date: the balance only
        {"2025-07-30T09:00:00.000", "paid", 5},
        {"2025-07-30T09:00:00.000", "rejected", 5},
        {"2025-07-30T09:00:00.000", "cancelled", 5},
    };
    // A null createdAt is bound as an empty Value, so the row is stored without a date.
    for (const Claim& c : claims)
        db.execute("INSERT INTO claims (patient_id, coverage_id, payer_id, status, total, created_at) VALUES (?, ?, ?, ?, ?, ?)",
                   {f.patient, f.coverage, f.payer, c.status, c.total, c.createdAt ? Value(c.createdAt) : Value()});
    const Rows rows = ClaimStore(f.company.context()).payerAgingBalances();
    ASSERT_EQ(rows.size(), 1u);
    const Row& r = rows.front();
    EXPECT_EQ(r.text("name") + "|" + r.text("d30") + "|" + r.text("d60") + "|" + r.text("d90") + "|" + r.text("older") + "|" +
                  r.text("balance"),
              "بوبا|1.0|10.0|100.0|1000.0|11111.0");
}

TEST(ClaimSchema, StepKeepsDeductionsOnOldClaims) {
    ClaimFile f;
    DataGateway& db = f.company.db();
    // A file from before the step: no column, one reconciliation line with a deduction.
    db.execute("DROP INDEX IF EXISTS ix_claims_aging");
    db.execute("ALTER TABLE claims DROP COLUMN adjusted_total");
    db.execute("INSERT INTO payment_recon_lines (recon_id, claim_id, paid_amount, adjustment) VALUES (1, ?, 500, 100)", {f.claim});
    db.execute("INSERT INTO payment_recon_lines (recon_id, claim_id, paid_amount, adjustment) VALUES (2, ?, 10, 25.5)", {f.claim});
    upgradeClinicSchema(db, 10);
    upgradeClinicSchema(db, 10);  // a second run changes nothing
    // 100 + 25.5 from the two lines. Had the second run added the deductions again, this would
    // read 251.0.
    EXPECT_EQ(db.query("SELECT adjusted_total FROM claims WHERE id = ?", {f.claim}).front().text("adjusted_total"), "125.5");
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'ix_claims_aging'"), 1);
}

// The form's two-language cells: the known codes read in both languages, any other code stays as stored.
TEST(ClaimForms, VisitTypeAndGenderReadInBothLanguages) {
    // Holding the function as a pointer lets one table cover both the visit type and the gender
    // texts.
    struct Case {
        std::string (*text)(std::string_view);
        std::string_view code;
        std::string shown;
    };
    // The match is exact in case: "M" is a known code, while "m" comes back as it was given.
    // Unknown codes and empty text also pass through unchanged.
    for (const Case& c : {Case{claimFormVisitType, "new", "New / جديدة"}, Case{claimFormVisitType, "follow_up", "Follow-up / مراجعة"},
                          Case{claimFormVisitType, "emergency", "Emergency / طارئة"}, Case{claimFormVisitType, "referral", "referral"},
                          Case{claimFormVisitType, "", ""}, Case{claimFormGender, "M", "Male / ذكر"},
                          Case{claimFormGender, "male", "Male / ذكر"}, Case{claimFormGender, "F", "Female / أنثى"},
                          Case{claimFormGender, "female", "Female / أنثى"}, Case{claimFormGender, "m", "m"}})
        EXPECT_EQ(c.text(c.code), c.shown) << c.code;
}

// The printed form: a dental form by its kind, and a value printed blank when it is null or the text a
// stored JSON null leaves.
TEST(ClaimForms, TheKindPicksTheDentalFormAndANullPrintsBlank) {
    ClaimFormData data;
    EXPECT_FALSE(data.dental()) << "a new form is the medical one";
    data.formKind = "dcaf";
    EXPECT_TRUE(data.dental());
    // The kind is compared exactly, so the same letters in capitals do not select the dental form.
    data.formKind = "DCAF";
    EXPECT_FALSE(data.dental());
    // Only the lower-case text "null" is taken as blank. "NULL" prints as it stands, and a whole
    // number prints without decimals.
    const struct {
        Value value;
        std::string printed;
    } cases[] = {{Value(), ""}, {Value("null"), ""}, {Value("NULL"), "NULL"}, {Value("J45"), "J45"}, {Value(std::int64_t{3}), "3"}};
    for (const auto& c : cases) EXPECT_EQ(claimFormValue(c.value), c.printed) << c.printed;
}

TEST(ClaimForms, AgeKindAndDates) {
    struct Age {
        const char* birth;
        const char* on;
        const char* age;
    };
    // The age is in completed years: born 2000-03-15, the patient is 24 on 2025-03-14 and 25 a day
    // later. When the form's date cannot be read, the third argument takes its place, so
    // 2025-06-01 gives 25. A birth date that cannot be read, or that is no calendar day such as
    // 2000-02-30, gives empty text instead of a guess.
    for (const Age& a : {Age{"2000-03-15", "2025-03-14", "24"}, Age{"2000-03-14", "2025-03-14", "25"}, Age{"x", "2025-03-14", ""},
                         Age{"2000-03-15", "nonsense", "25"}, Age{"2000-02-30", "2025-03-14", ""}})
        EXPECT_EQ(formPatientAge(a.birth, a.on, "2025-06-01"), a.age) << a.birth << " on " << a.on;

    ClaimFile f;
    ClaimFormLoader loader(f.company.context());
    // Set after the loader was built and still expected in the data, so the settings are read when
    // a form is loaded.
    f.company.setSetting("company.name", "منشأتي");
    ClaimFormData data = loader.loadClaimFormDataForClaim(f.claim);
    EXPECT_EQ(data.formKind, "ucaf");
    // With a visit on the claim, the form takes the visit's date.
    EXPECT_EQ(data.formDate, "2025-06-10");
    EXPECT_EQ(data.settings.at("company.name"), "منشأتي");
    f.company.db().execute("UPDATE claim_items SET tooth_no = '16'");
    EXPECT_EQ(loader.loadClaimFormDataForClaim(f.claim).formKind, "dcaf") << "a tooth number makes it dental";
    // Cleared so that the next dental result can come only from the claim type.
    f.company.db().execute("UPDATE claim_items SET tooth_no = NULL");
    // Without a visit the form's date falls back to the day part of created_at, and the visit row
    // in the data is empty.
    f.company.db().execute("UPDATE claims SET claim_type = 'oral', visit_id = NULL, created_at = '2025-05-04T08:00:00'");
    data = loader.loadClaimFormDataForClaim(f.claim);
    EXPECT_EQ(data.formKind, "dcaf");
    EXPECT_EQ(data.formDate, "2025-05-04");
    EXPECT_EQ(data.visit.size(), 0u);
    f.company.db().execute(
        "INSERT INTO prior_auths (id, auth_no, patient_id, coverage_id, status) VALUES (7, 'PA7', 1, 1, 'approved')");
    f.company.db().execute("UPDATE claims SET prior_auth_id = 7");
    // The approval was stored without a payer reference, and the form then shows its auth_no.
    EXPECT_EQ(loader.loadClaimFormDataForClaim(f.claim).approvalNo, std::optional<std::string>("PA7"));
    try {
        loader.loadClaimFormDataForClaim(999);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), kClaimNotFound);
    }
    // An unknown approval also throws. The test fixes only the exception's type here, not its
    // text.
    EXPECT_THROW(loader.loadPriorAuthFormData(999), std::runtime_error);
}

}  // namespace
}  // namespace tesvar
