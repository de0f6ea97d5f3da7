// The laboratory service on a real company file: the worklist and its filters, samples from collection to
// verification, results with flags and history, the rights each write re-tests, and the test components.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/schema.h"
#include "health/lab/lab_service.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

// Holds owned strings, because the audit hook receives string_views that need not outlive the
// call.
struct AuditRow {
    std::string action, entity;
    std::optional<std::int64_t> id;
    std::string details;
};

// Every test starts from one female patient with a waiting visit, two lab services and one
// radiology service. Only CBC has components; tests that need components for the urine service add
// their own.
class LabServiceTest : public ::testing::Test {
protected:
    testing::HealthCompany file_;
    std::int64_t doctor_ = 0, patient_ = 0, visit_ = 0, cbc_ = 0, urine_ = 0, xray_ = 0;
    std::int64_t hb_ = 0, wbc_ = 0;
    // Shared ownership lets each context's audit hook append to the same list, so services built
    // separately within one test leave a single trail in call order.
    std::shared_ptr<std::vector<AuditRow>> audit_ = std::make_shared<std::vector<AuditRow>>();

    // The order matters: visitOf() reads doctor_, and the components need the id of their service.
    void SetUp() override {
        doctor_ = file_.addDoctor({});
        patient_ = file_.addPatient("F-1");
        file_.db().execute("UPDATE patients SET gender = 'female' WHERE id = ?", {patient_});
        visit_ = visitOf(patient_, "2025-06-15");
        cbc_ = file_.addService({.code = "CBC", .name = "صورة دم", .category = "lab"});
        urine_ = file_.addService({.code = "UA", .name = "تحليل بول", .category = "lab"});
        xray_ = file_.addService({.code = "XR", .name = "أشعة صدر", .category = "radiology"});
        // Women have their own lower bound, 12, and no upper one. Her range is then "≥ 12" and
        // does not borrow the general upper bound of 17, which the flag tests depend on.
        hb_ = component(cbc_, 1, "Hb", 13, 17, 12, std::nullopt, "g/dL");
        // WBC has no bounds for women at all, so the general range 4 to 11 applies to her.
        wbc_ = component(cbc_, 2, "WBC", 4, 11, std::nullopt, std::nullopt, "x10^9/L");
    }

    // Inserts the visit directly, so a test can choose any date and status, including a cancelled
    // visit.
    std::int64_t visitOf(std::int64_t patient, const std::string& date, const std::string& status = "waiting") {
        return file_.db().execute("INSERT INTO visits (patient_id, doctor_id, visit_date, status) VALUES (?, ?, ?, ?)",
                                  {patient, doctor_, date, status});
    }
    // Without a visit the order goes on the fixture's visit_. The insert skips the ordering
    // service, so any service and status can be combined.
    std::int64_t order(std::int64_t service, std::optional<std::int64_t> visit = std::nullopt, const std::string& status = "ordered") {
        return file_.db().execute("INSERT INTO visit_orders (visit_id, service_id, status) VALUES (?, ?, ?)",
                                  {visit.value_or(visit_), service, status});
    }
    // The bounds come as low, high, then the same pair for women; nullopt is stored as NULL,
    // meaning no such bound. The type is what a new sample of the service may take over.
    std::int64_t component(std::int64_t service, int seq, const std::string& name, std::optional<double> low,
                           std::optional<double> high, std::optional<double> lowF, std::optional<double> highF,
                           std::optional<std::string> unit, const std::string& type = "blood") {
        return file_.db().execute(
            "INSERT INTO lab_tests (service_id, seq, name, ref_low, ref_high, ref_low_f, ref_high_f, unit, sample_type) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {service, seq, name, Value(low), Value(high), Value(lowF), Value(highF), Value(unit), type});
    }
    // Without a set of rights the context passes both the clinic.lab and the clinic.lab.verify
    // checks. The audit hook captures the shared list itself and not the fixture.
    HealthContext context(std::optional<std::set<std::string>> rights = std::nullopt) {
        HealthContext c = file_.context(std::move(rights));
        c.audit = [audit = audit_](std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                                   std::string_view details) {
            audit->push_back({std::string(action), std::string(entity), id, std::string(details)});
        };
        return c;
    }
    // Returns a new service on each call. Tests that chain service() calls therefore show that the
    // state lives in the file and not in the service object.
    LabService service(std::optional<std::set<std::string>> rights = std::nullopt) { return LabService(context(std::move(rights))); }
    // Reads the stored status past the service; the sample must exist, because the result is
    // dereferenced directly.
    std::string status(std::int64_t sample) {
        return queryScalar(file_.db(), "SELECT status FROM lab_samples WHERE id = ?", {sample})->toText();
    }
    // A collected sample of a new CBC order.
    std::int64_t collected() { return service().collectLabSample(order(cbc_), 1); }
};

TEST_F(LabServiceTest, WorklistFiltersByStatusAndLeavesCancelledOrdersOut) {
    LabService lab = service();
    const std::int64_t waiting = order(cbc_);
    // A billed order still belongs to the laboratory: it appears below under "verified".
    const std::int64_t verifiedOrder = order(cbc_, std::nullopt, "billed");
    const std::int64_t rejectedOrder = order(urine_);
    const std::int64_t collectedOrder = order(urine_);
    order(cbc_, std::nullopt, "cancelled");
    // Here the order itself is open and only its visit is cancelled, which is enough to leave it
    // out.
    order(cbc_, visitOf(patient_, "2025-06-14", "cancelled"));
    order(xray_);
    // Created last, so it has the highest id, but on the earliest date. Its place at the head of
    // the list shows that the date sorts before the id.
    const std::int64_t earlier = order(cbc_, visitOf(patient_, "2025-06-10"));

    // The steps must run in this order: results need a collected sample, and verification needs a
    // result.
    const std::int64_t v = lab.collectLabSample(verifiedOrder, 1);
    lab.saveLabResults(v, {{hb_, "14"}});
    lab.verifyLabSample(v, 1);
    lab.rejectLabSample(lab.collectLabSample(rejectedOrder, 1), "متخثرة");
    lab.collectLabSample(collectedOrder, 1);

    // Reduces the list to order ids, so each case compares membership and order at once.
    const auto orders = [&](const std::optional<std::string>& filter) {
        std::vector<std::int64_t> ids;
        for (const OrderWorkRow& row : lab.listLabWorklist(filter)) ids.push_back(row.orderId);
        return ids;
    };
    struct Case {
        std::optional<std::string> filter;
        std::vector<std::int64_t> orders;
    };
    const Case cases[] = {
        {std::nullopt, {earlier, waiting, collectedOrder}},  // by visit date, then order id
        {"pending", {earlier, waiting}},
        {"collected", {collectedOrder}},
        {"verified", {verifiedOrder}},
        {"rejected", {rejectedOrder}},
        {"resulted", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(orders(c.filter), c.orders) << c.filter.value_or("(none)");

    // Without a filter the list holds open work: verified and rejected samples appear only when
    // asked for by status.
    const auto rows = lab.listLabWorklist(std::nullopt);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].docStatus, "pending");
    // This order has no sample row yet. The list still shows it, as "pending" with neither
    // document id nor barcode.
    EXPECT_FALSE(rows[1].docId);
    EXPECT_FALSE(rows[1].barcode);
    EXPECT_EQ(rows[1].patientName, "مريض F-1");
    EXPECT_EQ(rows[1].doctorName, "د. سالم");
    EXPECT_EQ(rows[2].barcode, labSampleBarcode(collectedOrder));
}

TEST_F(LabServiceTest, EnsureSampleTakesTheFirstComponentsTypeAndRefusesOtherOrders) {
    LabService lab = service();
    // The component with seq 2 is inserted before the one with seq 1, so a choice by lowest id
    // would wrongly give "serum". The first component is the one with the lowest seq.
    component(urine_, 2, "pH", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "serum");
    const std::int64_t first = component(urine_, 1, "Protein", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                         std::nullopt, "urine");
    // A service without components falls back to "blood".
    const std::int64_t noComponents = file_.addService({.code = "ESR", .name = "ترسيب", .category = "lab"});
    struct Case {
        std::int64_t service;
        const char* type;
    };
    for (const Case& c : {Case{urine_, "urine"}, Case{noComponents, "blood"}}) {
        const std::int64_t o = order(c.service);
        const std::int64_t sample = lab.ensureLabSample(o);
        EXPECT_EQ(lab.ensureLabSample(o), sample) << "a second call finds the same sample";
        const auto row = lab.labSampleById(sample);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->sampleType, c.type);
        // The barcode derives from the order id alone, so it can be computed before or without the
        // sample.
        EXPECT_EQ(row->barcode, labSampleBarcode(o));
        EXPECT_EQ(row->status, "pending");
    }
    // Deactivating the first component hands the type to the next one.
    lab.deactivateLabComponent(first);
    // A new order is needed here, because the existing sample already has its type.
    EXPECT_EQ(lab.labSampleById(lab.ensureLabSample(order(urine_)))->sampleType, "serum");

    // A radiology order and an order that does not exist get the same message.
    for (std::int64_t bad : {order(xray_), std::int64_t{9999}}) {
        try {
            lab.ensureLabSample(bad);
            ADD_FAILURE() << bad;
        } catch (const BusinessRuleError& e) {
            EXPECT_EQ(std::string(e.what()), kNotLabOrder);
        }
    }
}

TEST_F(LabServiceTest, CollectTwiceRejectAndRecollect) {
    const std::int64_t o = order(cbc_);
    // User 7 collects first and user 8 tries later; the differing users and times show which call
    // was kept.
    const std::int64_t sample = service().collectLabSample(o, 7);
    const auto first = service().labSampleById(sample);
    // Moving the clock makes a rewritten collection time visible; at an unchanged time the
    // comparison below could not fail.
    file_.setNow("2025-06-15 11:45:00");
    EXPECT_EQ(service().collectLabSample(o, 8), sample);
    const auto second = service().labSampleById(sample);
    EXPECT_EQ(second->collectedAt, first->collectedAt) << "the first collection time stays";
    EXPECT_EQ(second->userId, 7);

    // A reason of blanks counts as none, and the refused rejection leaves the status alone.
    EXPECT_THROW(service().rejectLabSample(sample, "   "), BusinessRuleError);
    EXPECT_EQ(status(sample), "collected");
    service().rejectLabSample(sample, " متخثرة ");
    EXPECT_EQ(service().labSampleById(sample)->rejectReason, "متخثرة");
    // Only a rejected sample goes back; a second recollect changes nothing.
    service().recollectLabSample(sample);
    // Going back clears the reason and the collection time, so the sample must be collected again
    // before results are accepted. The barcode stays, and a label already printed from it keeps
    // its meaning.
    const auto back = service().labSampleById(sample);
    EXPECT_EQ(back->status, "pending");
    EXPECT_FALSE(back->rejectReason);
    EXPECT_FALSE(back->collectedAt);
    EXPECT_EQ(back->barcode, labSampleBarcode(o));
    service().recollectLabSample(sample);
    EXPECT_EQ(status(sample), "pending");

    // A verified sample is never rejected, and no error says so.
    service().collectLabSample(o, 7);
    service().saveLabResults(sample, {{hb_, "14"}});
    service().verifyLabSample(sample, 2);
    // The call returns normally, so a caller who needs to know whether the rejection took effect
    // has to read the status.
    service().rejectLabSample(sample, "late");
    EXPECT_EQ(status(sample), "verified");
}

TEST_F(LabServiceTest, SaveStoresFlagsWithTheRangeOfThePatientsSexAndSkipsInactiveComponents) {
    const std::int64_t sample = collected();
    // Added after the collection and then deactivated: what counts is whether the component is
    // active when results are saved.
    const std::int64_t old = component(cbc_, 3, "Old", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    service().deactivateLabComponent(old);
    // Four kinds of input in one save: Arabic-Indic digits with blanks around them, a comma as
    // decimal sign (3.9), an inactive component and an unknown id. The last two are skipped
    // without an error and do not stop the others.
    service().saveLabResults(sample, {{hb_, " ٢٠ "}, {wbc_, "3,9"}, {old, "5"}, {9999, "1"}});
    EXPECT_EQ(status(sample), "resulted");
    // The component ids rise in the order of SetUp(), so row 0 is Hb and row 1 is WBC.
    const Rows rows = file_.db().query("SELECT test_id, value, flag, unit, ref_range FROM lab_results WHERE sample_id = ? ORDER BY test_id", {sample});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text("value"), "٢٠") << "the value is kept as typed, trimmed";
    // The general range 13 to 17 would have flagged 20 as high; with her open upper end it is
    // normal.
    EXPECT_EQ(rows[0].text("flag"), "N") << "20 against her ≥ 12";
    EXPECT_EQ(rows[0].text("unit"), "g/dL");
    EXPECT_EQ(rows[0].text("ref_range"), "≥ 12");
    // 3.9 lies just below 4. Had the comma been dropped, 39 would have been flagged high.
    EXPECT_EQ(rows[1].text("flag"), "L");
    // The unit and range are stored with the result, so a row keeps the range it was judged by.
    EXPECT_EQ(rows[1].text("ref_range"), "4 - 11");

    const auto lines = service().labResultLines(sample);
    // The entry lines leave the inactive component out as well.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].component.name, "Hb");
    EXPECT_EQ(lines[0].storedRange, "≥ 12");
    EXPECT_EQ(lines[1].flag, "L");
}

TEST_F(LabServiceTest, SaveRefusesSamplesNotCollectedOrVerifiedAndLeavesTheFileAsItWas) {
    LabService lab = service();
    // A sample that exists but was never collected, which saving must treat like a rejected one.
    const std::int64_t pending = lab.ensureLabSample(order(cbc_));
    const std::int64_t rejected = collected();
    lab.rejectLabSample(rejected, "hemolysed");
    const std::int64_t verified = collected();
    lab.saveLabResults(verified, {{hb_, "14"}});
    lab.verifyLabSample(verified, 1);
    struct Case {
        std::int64_t sample;
        std::string_view message;
    };
    // A dump of the whole file catches a write to any table, where a check on the results alone
    // would miss history or status changes.
    const std::string before = file_.dump();
    for (const Case& c : {Case{pending, kCollectFirst}, Case{rejected, kCollectFirst}, Case{verified, kSampleVerified},
                          Case{9999, kSampleMissing}}) {
        try {
            lab.saveLabResults(c.sample, {{hb_, "15"}});
            ADD_FAILURE() << c.sample;
        } catch (const BusinessRuleError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_EQ(file_.dump(), before);

    // A statement the file refuses halfway leaves the results, the history and the sample as they were.
    const std::int64_t sample = collected();
    lab.saveLabResults(sample, {{hb_, "14"}});
    // The Hb value is accepted and WBC is refused, so the save fails after part of its work. The
    // id is joined into the text because SQLite allows no bound parameters inside a trigger.
    file_.db().execute("CREATE TRIGGER refuse_wbc BEFORE INSERT ON lab_results WHEN NEW.test_id = " + std::to_string(wbc_) +
                       " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Taken after the trigger is created, so the trigger is part of both dumps.
    const std::string saved = file_.dump();
    // The database error reaches the caller as it is, not turned into a business rule error. Hb
    // must still be 14 afterwards, with no history row for 18.
    EXPECT_THROW(lab.saveLabResults(sample, {{hb_, "18"}, {wbc_, "5"}}), DbException);
    EXPECT_EQ(file_.dump(), saved);
}

TEST_F(LabServiceTest, AllBlankSaveResultsButNothingToVerify) {
    const std::int64_t sample = collected();
    // Blank values are stored as empty text with no flag, and the sample still moves on to
    // "resulted".
    service().saveLabResults(sample, {{hb_, ""}, {wbc_, "  "}});
    EXPECT_EQ(status(sample), "resulted");
    EXPECT_EQ(queryInt(file_.db(), "SELECT COUNT(*) FROM lab_results WHERE sample_id = ? AND value = '' AND flag IS NULL", {sample}), 2);
    try {
        // Verification therefore looks for a value that is not blank; the status alone does not
        // suffice.
        service().verifyLabSample(sample, 1);
        ADD_FAILURE();
    } catch (const BusinessRuleError& e) {
        EXPECT_EQ(std::string(e.what()), kNothingToVerify);
    }
    EXPECT_EQ(status(sample), "resulted");
}

TEST_F(LabServiceTest, VerificationNeedsItsRightAndTheStatusItWasShownIn) {
    const std::int64_t sample = collected();
    service().saveLabResults(sample, {{hb_, "14"}});
    try {
        // The right to work in the laboratory does not include verification.
        service({{"clinic.lab"}}).verifyLabSample(sample, 1);
        ADD_FAILURE();
    } catch (const BusinessRuleError& e) {
        EXPECT_EQ(std::string(e.what()), missingPermissionText(kLabVerifyRight));
        // rfind with start position 0 tests whether the text begins with the prefix. It pins the
        // Arabic wording, which a comparison with the helper's own output would not.
        EXPECT_EQ(std::string(e.what()).rfind("لا تملك صلاحية: ", 0), 0u);
    }
    EXPECT_EQ(status(sample), "resulted");
    // Rejected by another desk after the list was drawn: the verification finds no row to lock.
    service().rejectLabSample(sample, "clotted");
    // The right is present this time, so the refusal comes from the status: the sample is now
    // rejected.
    EXPECT_THROW(service({{"clinic.lab.verify"}}).verifyLabSample(sample, 1), BusinessRuleError);
    EXPECT_EQ(status(sample), "rejected");

    // One's own results may be verified (the one-technician laboratory); the history says who entered them.
    const std::int64_t own = collected();
    service().saveLabResults(own, {{hb_, "14"}});
    // clinic.lab.verify is enough without clinic.lab. User 1 both entered and verified the values.
    service({{"clinic.lab.verify"}}).verifyLabSample(own, 1);
    const auto row = service().labSampleById(own);
    EXPECT_EQ(row->status, "verified");
    EXPECT_EQ(row->verifiedBy, 1);
    EXPECT_TRUE(row->verifiedAt);

    // Every other write re-tests clinic.lab.
    LabService noLab = service({{"clinic.lab.verify"}});
    const std::int64_t o = order(cbc_);
    EXPECT_THROW(noLab.collectLabSample(o, 1), BusinessRuleError);
    EXPECT_THROW(noLab.saveLabResults(own, {{hb_, "1"}}), BusinessRuleError);
    EXPECT_THROW(noLab.rejectLabSample(own, "x"), BusinessRuleError);
    EXPECT_THROW(noLab.recollectLabSample(own), BusinessRuleError);
    // Collecting creates the sample row when there is none, so a count of 0 shows that the right
    // is tested before anything is written.
    EXPECT_EQ(queryInt(file_.db(), "SELECT COUNT(*) FROM lab_samples WHERE order_id = ?", {o}), 0);
}

TEST_F(LabServiceTest, HistoryKeepsEveryChangedValueAndTheAuditOnlyIds) {
    const std::int64_t sample = collected();
    // The first save writes one history row, for Hb. A blank first value for WBC is stored as a
    // result but is no change worth a row.
    service().saveLabResults(sample, {{hb_, "14"}, {wbc_, ""}});
    file_.setNow("2025-06-15 12:00:00");
    // The second user's context uses the same audit list, so the trail below includes that user's
    // saves.
    HealthContext other = context();
    other.userId = 5;
    // Only Hb changes here, from 14 to 11; the next call leaves Hb alone and changes WBC from
    // blank to 6. With the first save that makes three rows.
    LabService(other).saveLabResults(sample, {{hb_, "11"}, {wbc_, ""}});
    LabService(other).saveLabResults(sample, {{hb_, "11"}, {wbc_, "6"}});

    const auto history = service().labResultHistory(sample);
    ASSERT_EQ(history.size(), 3u) << "unchanged values write no history";
    EXPECT_EQ(history[0].testName, "Hb");
    // No old value means there was no result before; the empty text checked for WBC below means a
    // blank result was stored before.
    EXPECT_FALSE(history[0].oldValue);
    EXPECT_EQ(history[0].newValue, "14");
    EXPECT_EQ(history[0].newFlag, "N");
    EXPECT_EQ(history[0].userId, 1);
    EXPECT_EQ(history[1].oldValue, "14");
    EXPECT_EQ(history[1].newValue, "11");
    EXPECT_EQ(history[1].oldFlag, "N");
    EXPECT_EQ(history[1].newFlag, "L") << "below her 12";
    EXPECT_EQ(history[1].userId, 5);
    EXPECT_EQ(history[2].testName, "WBC");
    EXPECT_EQ(history[2].oldValue, "");

    service().verifyLabSample(sample, 2);
    std::vector<std::string> actions;
    for (const AuditRow& row : *audit_) {
        actions.push_back(row.action);
        EXPECT_EQ(row.entity, "lab_samples");
        EXPECT_EQ(row.id, sample);
        // The audit must not carry medical values, so none of the entered numbers may occur in its
        // details.
        for (const char* value : {"14", "11", "6"}) EXPECT_EQ(row.details.find(value), std::string::npos) << row.details;
    }
    // Each save is audited once, however many values it changed.
    EXPECT_EQ(actions, (std::vector<std::string>{"collect", "save", "save", "save", "verify"}));
}

TEST_F(LabServiceTest, ScanFindsTheSampleWithBlanksAndArabicDigits) {
    const std::int64_t o = order(cbc_);
    const std::int64_t sample = service().collectLabSample(o, 1);
    const std::string code = labSampleBarcode(o);
    // Surrounding blanks and the tab a scanner may send are trimmed before the lookup.
    EXPECT_EQ(service().findLabSampleByBarcode("  " + code + "\t"), sample);
    // A scanner set to an Arabic keyboard layout types Arabic-Indic digits.
    std::string arabic = "L";
    // A table of strings is needed because an Arabic-Indic digit takes two bytes in UTF-8 and does
    // not fit in a char.
    static const char* const kArabicDigits[] = {"٠", "١", "٢", "٣", "٤", "٥", "٦", "٧", "٨", "٩"};
    // Skips the leading "L"; the rest of the barcode must be ASCII digits, since each one is used
    // as an index into the table.
    for (char c : code.substr(1)) arabic += kArabicDigits[c - '0'];
    EXPECT_EQ(service().findLabSampleByBarcode(arabic), sample);
    EXPECT_FALSE(service().findLabSampleByBarcode("L9999999"));
    // Empty input finds nothing and raises no error.
    EXPECT_FALSE(service().findLabSampleByBarcode(""));
}

TEST_F(LabServiceTest, ComponentsSeqOrderRightsAndNames) {
    // clinic.lab.verify alone allows adding and editing components.
    LabService lab = service({{"clinic.lab.verify"}});
    LabComponent plt;
    plt.serviceId = cbc_;
    // Two active components exist, so the next seq is 3.
    plt.seq = static_cast<int>(lab.listLabComponents(cbc_).size()) + 1;
    plt.name = "  PLT ";
    plt.code = " P ";
    plt.refLow = 1500;
    const std::int64_t id = lab.saveLabComponent(plt);
    // Saving writes the new id back into the object that was passed in. A later save of the same
    // object therefore updates the row and inserts no second one.
    EXPECT_EQ(plt.id, id);
    const Rows row = file_.db().query("SELECT seq, code, name, ref_low, is_active, sample_type FROM lab_tests WHERE id = ?", {id});
    EXPECT_EQ(toIntOrZero(row[0]["seq"]), 3);
    EXPECT_EQ(row[0].text("name"), "PLT");
    EXPECT_EQ(row[0].text("code"), "P");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(row[0]["ref_low"]), 1500);
    EXPECT_EQ(toIntOrZero(row[0]["is_active"]), 1);

    // Same seq twice: by id. An update never writes is_active.
    LabComponent twin = plt;
    // Without an id the copy is saved as a new component; with the copied id it would overwrite
    // PLT.
    twin.id.reset();
    twin.name = "PLT2";
    lab.saveLabComponent(twin);
    // Switched off behind the object's back, so the save below carries no sign of it and must not
    // switch the component on again.
    file_.db().execute("UPDATE lab_tests SET is_active = 0 WHERE id = ?", {*twin.id});
    twin.name = "PLT2b";
    lab.saveLabComponent(twin);
    EXPECT_EQ(queryInt(file_.db(), "SELECT is_active FROM lab_tests WHERE id = ?", {*twin.id}), 0);
    // Active again, because the list leaves inactive components out.
    file_.db().execute("UPDATE lab_tests SET is_active = 1 WHERE id = ?", {*twin.id});
    std::vector<std::string> names;
    for (const auto& c : lab.listLabComponents(cbc_)) names.push_back(c.name);
    // PLT and PLT2b share seq 3, and the smaller id comes first.
    EXPECT_EQ(names, (std::vector<std::string>{"Hb", "WBC", "PLT", "PLT2b"}));

    LabComponent blank;
    blank.serviceId = cbc_;
    blank.name = "   ";
    try {
        lab.saveLabComponent(blank);
        ADD_FAILURE();
    } catch (const BusinessRuleError& e) {
        EXPECT_EQ(std::string(e.what()), kComponentNameRequired);
    }
    // Neither clinic.setup nor clinic.lab.verify: no add, no edit, no deactivation.
    LabService reader = service({{"clinic.lab"}});
    LabComponent more = plt;
    more.id.reset();
    EXPECT_THROW(reader.saveLabComponent(more), BusinessRuleError);
    EXPECT_THROW(reader.deactivateLabComponent(id), BusinessRuleError);
    EXPECT_EQ(queryInt(file_.db(), "SELECT is_active FROM lab_tests WHERE id = ?", {id}), 1);
    // clinic.setup alone also suffices; together with the service at the top, this covers each of
    // the two rights on its own.
    service({{"clinic.setup"}}).deactivateLabComponent(id);
    EXPECT_EQ(queryInt(file_.db(), "SELECT is_active FROM lab_tests WHERE id = ?", {id}), 0);
}

TEST_F(LabServiceTest, AnOlderFileGetsTheHistoryTableAndTheRadiologyVerifyRightWithoutLosingAnyone) {
    LocalDatabase& db = file_.db();
    // From here the current file is turned back into an older one: table, index and version
    // numbers. Without the lower versions the upgrade would have no reason to run.
    db.execute("DROP TABLE lab_result_history");
    // The samples' narrower worklist index of an older file gives way to the one that carries the barcode.
    db.execute("DROP INDEX ix_lab_samples_work");
    db.execute("CREATE INDEX ix_lab_samples_status ON lab_samples(order_id, status)");
    db.execute("UPDATE app_meta SET v = '14' WHERE k = 'clinic_schema_version'");
    db.execute("UPDATE app_meta SET v = '102' WHERE k = 'schema_version'");
    // One role has the radiology right and one does not, so the upgrade has to tell them apart.
    const std::int64_t team = db.execute("INSERT INTO roles (name) VALUES ('فريق الأشعة')");
    const std::int64_t other = db.execute("INSERT INTO roles (name) VALUES ('الاستقبال الخاص')");
    db.execute("INSERT INTO role_perms (role_id, perm, allowed) VALUES (?, 'clinic.radiology', 1), (?, 'clinic.reception', 1)", {team, other});
    // User 7 is allowed radiology, user 8 is denied it, and user 9 is allowed it but already has a
    // verify row of 0. The expected verify values are 1, 0 and 0.
    db.execute("INSERT INTO user_perms (user_id, perm, allowed) VALUES (7, 'clinic.radiology', 1), (8, 'clinic.radiology', 0), "
               "(9, 'clinic.radiology', 1), (9, 'clinic.radiology.verify', 0)");
    ensureSchema(db);
    ensureSchema(db);  // a second run adds nothing
    EXPECT_EQ(readClinicSchemaVersion(db), kClinicSchemaVersion);
    EXPECT_EQ(readSchemaVersion(db), kCoreSchemaVersion);
    // Five names and a count of 5: each object exists, including those dropped above.
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('lab_result_history', 'ix_lab_result_history', "
                           "'ix_visit_orders_service', 'ix_lab_samples_work', 'ix_rad_reports_status')"),
              5);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'ix_lab_samples_status'"), 0);
    // Table and column names cannot be bound, so they are joined into the text; the callers pass
    // only literals. nullopt means no row, which differs from 0, a stored denial.
    const auto verify = [&](const char* table, const char* who, std::int64_t id) {
        const auto v = queryScalar(db, std::string("SELECT allowed FROM ") + table + " WHERE " + who + " = ? AND perm = 'clinic.radiology.verify'", {id});
        return v ? std::optional<std::int64_t>(toIntOrZero(*v)) : std::nullopt;
    };
    EXPECT_EQ(verify("role_perms", "role_id", team), 1);
    // A role without the radiology right gets no row at all, not even a denial.
    EXPECT_EQ(verify("role_perms", "role_id", other), std::nullopt);
    EXPECT_EQ(verify("user_perms", "user_id", 7), 1);
    EXPECT_EQ(verify("user_perms", "user_id", 8), 0) << "a denial stays a denial";
    EXPECT_EQ(verify("user_perms", "user_id", 9), 0) << "a user's own row is kept";
    // The upgrade ran twice, so a copy that did not check for an existing row would show here.
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM role_perms WHERE perm = 'clinic.radiology.verify' AND role_id = ?", {team}), 1);
}

}  // namespace
}  // namespace tesvar
