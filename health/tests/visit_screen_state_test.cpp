// What the visits' screens show and ask, from their states on a real company file: which workspace actions a
// visit's status allows, the header's marks, the services and diagnoses found for the pickers, the vitals
// dialog's save and refusal, the prescription dialog's typed line, the prior-authorisation items, the check-in
// dialog's follow-up mark, alert and buttons, and which queue rows can be called.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "health/testing/health_fixture.h"
#include "health/visits/visit_service.h"
#include "health/visits/visit_workspace_state.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Checks the visit screens' state classes without widgets: a test writes rows by SQL or through
// VisitService, builds a state on the same company file and compares its answers. The fixture's
// constructor makes one consultation service, one doctor tied to it and one patient; checkIn
// registers a visit for them, and loaded hands back a workspace state that has read the file.
// After a change to the file the tests build a new state rather than ask the old one. The
// VisitScreenRules tests use no company file: they call static functions on values made in the
// test.
class VisitScreenStates : public ::testing::Test {
protected:
    // The service comes first because the doctor's row needs its id. The link is written by
    // UPDATE, and doctor() repeats the same id, so the file and the Doctor handed to registerVisit
    // agree.
    VisitScreenStates() {
        consult_ = file_.addService({.code = "CON", .price = 200});
        doctorId_ = file_.addDoctor({});
        file_.db().execute("UPDATE doctors SET consult_service_id = ? WHERE id = ?", {consult_, doctorId_});
        patient_ = file_.addPatient("F-1");
    }
    // Returns a new service by value on each call, over the company's context with its default
    // rights.
    VisitService service() { return VisitService(file_.context()); }
    // Filled by hand, not read from the doctors table, so the id and the consultation service must
    // stay those the constructor stored.
    Doctor doctor() {
        Doctor d;
        d.id = doctorId_;
        d.name = "د. سالم";
        d.consultServiceId = consult_;
        return d;
    }
    // Each call registers one more visit for the same patient. Without a card the visit is a cash
    // one, which the header and diagnosis tests rely on.
    std::int64_t checkIn(std::optional<std::int64_t> card = {}) { return service().registerVisit(card, doctor(), patient_, 1, "new"); }
    // Reads the visit's row at the time of the call, so a status written by SQL just before is
    // what the state sees. The rights narrow the state's context alone; the row itself is fetched
    // with the default rights. The visit must exist, as the optional is dereferenced unchecked.
    VisitWorkspaceState loaded(std::int64_t visit, std::optional<std::set<std::string>> rights = std::nullopt) {
        VisitWorkspaceState state(file_.context(std::move(rights)), *service().visitById(visit));
        state.load();
        return state;
    }

    // gtest constructs the fixture anew for each test, so this company object and the ids below
    // start over each time.
    HealthCompany file_;
    std::int64_t consult_ = 0, doctorId_ = 0, patient_ = 0;
};

// One visit is pushed through the six statuses by SQL, past the service's own transitions, so the
// order of the rows doesn't matter. A waiting visit may be finished but not paused; a paused one
// may be resumed or finished.
TEST_F(VisitScreenStates, TheVisitsStatusDecidesTheWorkspacesActions) {
    const std::int64_t v = checkIn();
    // The flags stand in the order of the five expectations in the loop; a new flag must be added
    // to all six rows in the same place.
    struct Case {
        std::string status;
        bool pause, resume, finish, reason, cancelOrder;
    };
    for (const Case& c : std::vector<Case>{
             {"waiting", false, false, true, false, true},
             {"in_progress", true, false, true, false, true},
             {"paused", false, true, true, false, true},
             {"done", false, false, false, false, true},
             {"billed", false, false, false, false, false},
             {"cancelled", false, false, false, false, false}}) {
        file_.db().execute("UPDATE visits SET status = ? WHERE id = ?", {c.status, v});
        const VisitWorkspaceState state = loaded(v);
        // Has to stop the test here: front() on an empty list below would be undefined.
        ASSERT_FALSE(state.orders().empty()) << "the consultation";
        EXPECT_EQ(state.mayPause(), c.pause) << c.status;
        EXPECT_EQ(state.mayResume(), c.resume) << c.status;
        EXPECT_EQ(state.mayFinish(), c.finish) << c.status;
        // False in all six rows, since this user holds the doctor's right. The case where the
        // reason is shown comes with the nurse further down.
        EXPECT_EQ(state.showsReadOnlyReason(), c.reason) << c.status << ": a closed visit speaks for itself";
        // A finished visit still lets an unbilled order be cancelled; from 'billed' on it doesn't.
        // So this answer can't be derived from mayFinish, which is already false at 'done'.
        EXPECT_EQ(state.mayCancelOrder(state.orders().front()), c.cancelOrder) << c.status;
    }
    // Without the doctor's right nothing is offered, and the reason is said.
    file_.db().execute("UPDATE visits SET status = 'in_progress' WHERE id = ?", {v});
    // The visit is set back to in_progress first, where pausing and finishing were allowed above.
    // The loop left it cancelled, and then the refusals would prove nothing about the rights.
    const VisitWorkspaceState nurse = loaded(v, std::set<std::string>{"clinic.nursing"});
    EXPECT_FALSE(nurse.mayPause());
    EXPECT_FALSE(nurse.mayFinish());
    EXPECT_TRUE(nurse.showsReadOnlyReason());
    // A billed order is never cancelled, even on an open visit.
    file_.db().execute("UPDATE visit_orders SET status = 'billed' WHERE visit_id = ?", {v});
    // The visit is still in_progress here, a status that allowed cancelling above, so the refusal
    // comes from the order's own status.
    const VisitWorkspaceState billed = loaded(v);
    EXPECT_TRUE(VisitWorkspaceState::orderBilled(billed.orders().front()));
    EXPECT_FALSE(billed.mayCancelOrder(billed.orders().front()));
}

// Both visits belong to the same patient and start without a diagnosis; the card is the one
// difference between them. Each expectation loads the file again, which is how the later ones see
// the added diagnosis.
TEST_F(VisitScreenStates, AnInsuredVisitWithoutADiagnosisAsksBeforeItIsFinished) {
    const std::int64_t payer = file_.addPayer({});
    const std::int64_t card = file_.addCoverage({.patientId = patient_, .payerId = payer});
    const std::int64_t insured = checkIn(card);
    const std::int64_t cash = checkIn();
    EXPECT_TRUE(loaded(insured).finishAsksFirst());
    EXPECT_TRUE(loaded(insured).priorAuthNeedsDiagnosis());
    EXPECT_FALSE(loaded(cash).finishAsksFirst()) << "a cash visit has no claim to lose";
    service().addVisitDiagnosis(insured, {0, "J06.9", "Acute upper respiratory infection"});
    EXPECT_FALSE(loaded(insured).finishAsksFirst());
    EXPECT_FALSE(loaded(insured).priorAuthNeedsDiagnosis());
}

TEST_F(VisitScreenStates, TheHeaderTranslatesOnlyItsFixedWordsAndMarksAllergiesChronicAndAlerts) {
    file_.db().execute("UPDATE patients SET name = 'منى', gender = 'female', allergies = 'بنسلين', chronic = 'سكري', "
                       "alert_note = 'أصم' WHERE id = ?",
                       {patient_});
    // Registered without a card, so the third part of the header reads as cash.
    const VisitWorkspaceState state = loaded(checkIn());
    const auto header = state.header();
    ASSERT_EQ(header.size(), 3u);
    // Name and file number form one part, so the whole part is left untranslated to protect the
    // name.
    EXPECT_EQ(header[0].text, "منى — ملف F-1");
    EXPECT_FALSE(header[0].translated) << "the name is the patient's";
    EXPECT_EQ(header[1].text, "أنثى");
    EXPECT_TRUE(header[1].translated);
    EXPECT_EQ(header[2].text, "نقدي");
    EXPECT_TRUE(header[2].translated);
    const auto chips = state.headerChips([](std::string_view t) { return "[" + std::string(t) + "]"; });
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(chips[0].kind, HeaderChip::Kind::allergy);
    EXPECT_EQ(chips[0].text, "[حساسية: ]بنسلين");
    EXPECT_EQ(chips[1].kind, HeaderChip::Kind::chronic);
    EXPECT_EQ(chips[1].text, "[مزمن: ]سكري");
    EXPECT_EQ(chips[2].kind, HeaderChip::Kind::alert);
    EXPECT_EQ(chips[2].text, "أصم") << "the alert is the patient's own words";
    // Covers both ways a field can be blank: an empty string for the allergies, NULL for the other
    // two. Neither may leave an empty chip behind.
    file_.db().execute("UPDATE patients SET allergies = '', chronic = NULL, alert_note = NULL WHERE id = ?", {patient_});
    EXPECT_TRUE(loaded(checkIn()).headerChips().empty());
}

TEST_F(VisitScreenStates, ThePickersFindServicesAndDiagnosesOnTheFile) {
    file_.addService({.code = "CBC", .name = "صورة دم", .category = "lab"});
    // Its code also begins with CB, so being inactive is all that keeps it out of the result for
    // "CB".
    file_.addService({.code = "CBX", .name = "موقوفة", .category = "lab", .active = false});
    // Empties the table so that the count of two below rests on the two rows inserted here.
    file_.db().execute("DELETE FROM ref_codes");
    file_.db().execute("INSERT INTO ref_codes (system, code, display, display_ar) VALUES ('icd10am', 'ZZ1.0', 'Made-up cough', 'سعال')");
    file_.db().execute("INSERT INTO ref_codes (system, code, display) VALUES ('icd10am', 'ZZ2', 'No Arabic')");
    VisitWorkspaceState state = loaded(checkIn());
    const auto services = state.searchServices("CB");
    ASSERT_EQ(services.size(), 1u) << "an inactive service is not offered";
    EXPECT_EQ(services.front().code, "CBC");
    // The text must be looked for as it stands. Read as part of the SQL, its OR would match rows
    // and the list would not be empty.
    EXPECT_TRUE(state.searchServices("' OR 1=1 --").empty());
    // Typed in small letters while the codes are stored as ZZ1.0 and ZZ2, so the search must
    // ignore case.
    const auto codes = state.searchDiagnoses("zz");
    ASSERT_EQ(codes.size(), 2u);
    // The Arabic name goes on a second line. The other code has none, and its text must end
    // without a line break.
    EXPECT_EQ(icdChoiceText(codes[0]), "ZZ1.0 — Made-up cough\nسعال");
    EXPECT_EQ(icdChoiceText(codes[1]), "ZZ2 — No Arabic");
}

TEST_F(VisitScreenStates, TheVitalsFormSavesOrRefusesAFractionWithNothingStored) {
    const std::int64_t v = checkIn();
    ASSERT_EQ(VitalsFormState::fieldLabels().size(), 9u);
    // The position matters beyond this list: the dialog's input for the pulse is named vital1
    // after the same index.
    EXPECT_EQ(VitalsFormState::fieldLabels()[1], "النبض");
    const VitalsFormState form(file_.context(), v);
    VitalsEntry entry;
    entry.pulse = "72.5";
    // Caught by hand instead of with EXPECT_THROW because the message is compared too. ADD_FAILURE
    // records without throwing, so the catch can't swallow it.
    try {
        form.save(entry);
        ADD_FAILURE() << "a fraction in a whole-number field";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "النبض عدد صحيح");
    }
    EXPECT_EQ(queryInt(file_.db(), "SELECT COUNT(*) FROM visit_vitals"), 0);
    // Arabic-Indic digits are read as 72. The temperature takes the fraction 37.5 that the pulse
    // refused, so the whole-number rule belongs to the field.
    entry.pulse = "٧٢";
    entry.temp = "37.5";
    form.save(entry);
    EXPECT_EQ(queryInt(file_.db(), "SELECT COUNT(*) FROM visit_vitals WHERE visit_id = ? AND pulse = 72", {v}), 1);
    // The entry is the one just saved with success, so the refusal can come from the reception
    // right alone.
    EXPECT_THROW(VitalsFormState(file_.context(std::set<std::string>{"clinic.reception"}), v).save(entry), std::exception)
        << "the save re-tests the nursing right";
}

TEST(VisitScreenRules, ThePrescriptionDialogsTypedLine) {
    struct Case {
        const char* what;
        PrescriptionEntry entry;
        // No value means the entry gives no prescription line at all.
        std::optional<PrescriptionLine> line;
    };
    PrescriptionLine full;
    full.drugName = "باراسيتامول";
    full.sfdaCode = "SF-1";
    full.dose = "500 mg";
    full.frequency = "3 مرات يومياً";
    full.durationDays = 5;
    full.qty = 2;
    full.instructions = "بعد الأكل";
    // Leaves all but the name at its default; the quantity of such a line is 1.
    PrescriptionLine bare;
    bare.drugName = "فيتامين";
    // Traced through the first row: the name loses its outer blanks, "٥" becomes 5 days and "٢" a
    // quantity of 2. In the third row unreadable days are dropped and an unreadable quantity falls
    // back to 1, without refusing the line. A blank drug name refuses it whatever else is filled
    // in.
    for (const Case& c : std::vector<Case>{
             {"every field", {" باراسيتامول ", "SF-1", "500 mg", "3 مرات يومياً", "٥", "٢", "بعد الأكل"}, full},
             {"blank fields left out, quantity 1", {"فيتامين", " ", "", "", "", "", "  "}, bare},
             {"days not a whole number, quantity not an amount", {"فيتامين", "", "", "", "خمسة", "كثير", ""}, bare},
             {"no drug name", {"   ", "SF-1", "", "", "5", "1", ""}, std::nullopt}})
        EXPECT_EQ(prescriptionLineFrom(c.entry), c.line) << c.what;
    // The drug's name, its code and the quantity are not among the details; the rest keep this
    // order.
    EXPECT_EQ(prescriptionDetails(full), (std::vector<std::string>{"500 mg", "3 مرات يومياً", "5 أيام", "بعد الأكل"}));
    EXPECT_TRUE(prescriptionDetails(bare).empty());
    // The days agree with their number: one and two by the noun alone, eleven in the accusative.
    for (const auto& [days, text] : {std::pair{1, "يوم واحد"}, std::pair{2, "يومان"}, std::pair{10, "10 أيام"}, std::pair{14, "14 يوماً"}}) {
        // With nothing but the days set, the details must be exactly one string.
        PrescriptionLine line;
        line.durationDays = days;
        EXPECT_EQ(prescriptionDetails(line), (std::vector<std::string>{text})) << days;
    }
}

TEST(VisitScreenRules, ThePriorAuthorisationItemsAreTheTickedCandidatesWithTheirAmounts) {
    VisitOrder a, b;
    a.id = 1;
    a.serviceId = 10;
    a.qty = 2;
    a.unitPrice = 150;
    a.stdCode = "S-1";
    b.id = 2;
    b.serviceId = 20;
    b.qty = 1;
    b.unitPrice = 80;
    // The flags run opposite to the ticks passed next: the second order is picked though its flag
    // is false, so the ticks alone decide.
    const std::vector<PriorAuthCandidate> candidates{{a, true}, {b, false}};
    const auto items = priorAuthItemsOf(candidates, {false, true});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].orderId, 2);
    EXPECT_EQ(items[0].serviceId, 20);
    EXPECT_DOUBLE_EQ(items[0].amount, 80);
    // Ticks are matched to candidates by position. The first order's amount is 2 × 150 = 300.
    const auto both = priorAuthItemsOf(candidates, {true, true});
    ASSERT_EQ(both.size(), 2u);
    EXPECT_DOUBLE_EQ(both[0].amount, 300) << "quantity times price";
    EXPECT_EQ(both[0].stdCode, "S-1");
    // A tick list shorter than the candidates counts the rest as not ticked; it must not be read
    // past its end.
    EXPECT_TRUE(priorAuthItemsOf(candidates, {}).empty());
}

TEST_F(VisitScreenStates, TheCheckInDialogsFollowUpMarkAlertAndButtons) {
    file_.db().execute("UPDATE patients SET alert_note = 'يحتاج كرسياً' WHERE id = ?", {patient_});
    {
        // A state of its own for each step, since the marks are asked after load() has read the
        // file.
        CheckInState first(file_.context(), doctor(), patient_);
        ASSERT_TRUE(first.load());
        EXPECT_EQ(first.followUpMark(), FollowUpMark::none) << "no earlier visit";
        EXPECT_EQ(first.alertNote(), "يحتاج كرسياً");
    }
    const std::int64_t earlier = checkIn();
    // From here to the last mark just the visit's date changes: 2025-06-10 still falls within the
    // follow-up time, 2025-05-01 lies beyond it.
    file_.db().execute("UPDATE visits SET status = 'done', visit_date = '2025-06-10' WHERE id = ?", {earlier});
    {
        CheckInState within(file_.context(), doctor(), patient_);
        ASSERT_TRUE(within.load());
        EXPECT_EQ(within.followUpMark(), FollowUpMark::free);
    }
    file_.db().execute("UPDATE visits SET visit_date = '2025-05-01' WHERE id = ?", {earlier});
    CheckInState late(file_.context(), doctor(), patient_);
    ASSERT_TRUE(late.load());
    EXPECT_EQ(late.followUpMark(), FollowUpMark::ended);
    file_.db().execute("UPDATE patients SET alert_note = '' WHERE id = ?", {patient_});
    CheckInState quiet(file_.context(), doctor(), patient_);
    ASSERT_TRUE(quiet.load());
    // An empty note in the file gives no note at all, not an empty one to show.
    EXPECT_FALSE(quiet.alertNote());
    EXPECT_EQ(CheckInState::afterActionLabel("none"), "تسجيل الوصول");
    EXPECT_EQ(CheckInState::afterActionLabel("ticket"), "تسجيل وطباعة التذكرة");
    EXPECT_EQ(CheckInState::afterActionLabel("pay"), "تسجيل ودفع قبل الدخول");
}

// The check-in dialog's ways to end, by their codes: registering only is the main button, each other one is
// named after its code and does its own step; a manual eligibility answer is asked of the desk, and a
// reference typed with a pending answer is not kept.
TEST(VisitScreenRules, TheCheckInDialogsWaysToEndAndItsManualAnswer) {
    using After = CheckInState::AfterRegister;
    // The code, what follows registering and the button's name must stay in step; the loop checks
    // all three from the code alone.
    const struct {
        const char* action;
        After after;
        const char* button;
    } cases[] = {{"none", After::nothing, "register"},
                 {"ticket", After::printTicket, "register_ticket"},
                 {"pay", After::checkOut, "register_pay"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CheckInState::afterRegister(c.action), c.after) << c.action;
        EXPECT_EQ(CheckInState::afterActionButtonName(c.action), c.button) << c.action;
        EXPECT_EQ(CheckInState::isMainAfterAction(c.action), c.after == After::nothing) << c.action;
    }
    // Asking the desk and keeping the reference are separate answers: "eligible" asks nothing yet
    // keeps the reference, and of these four outcomes "pending" alone drops it.
    const struct {
        const char* outcome;
        bool asks, keepsRef;
    } outcomes[] = {{"manual", true, true}, {"eligible", false, true}, {"not_eligible", false, true}, {"pending", false, false}};
    for (const auto& o : outcomes) {
        EXPECT_EQ(CheckInState::asksManualOutcome(o.outcome), o.asks) << o.outcome;
        EXPECT_EQ(CheckInState::keepsPayerRef(o.outcome), o.keepsRef) << o.outcome;
    }
}

TEST_F(VisitScreenStates, OnlyAWaitingOrSeenPatientsRowCanBeCalled) {
    // The status is the one field set, as the rule for calling a row depends on nothing else here.
    Visit v;
    for (const auto& [status, callable] : std::vector<std::pair<std::string, bool>>{
             {"waiting", true}, {"in_progress", true}, {"paused", false}, {"done", false}, {"billed", false}, {"cancelled", false}}) {
        v.status = status;
        EXPECT_EQ(DoctorQueueState::mayCallRow(v), callable) << status;
    }
    const std::int64_t first = checkIn();
    DoctorQueueState queue(file_.context());
    queue.open();
    ASSERT_FALSE(queue.queue().empty());
    // Opening the queue selects no row by itself; choose() with the visit's id does. The one visit
    // on the file is the front row both times.
    EXPECT_FALSE(queue.isSelected(queue.queue().front()));
    queue.choose(first);
    EXPECT_TRUE(queue.isSelected(queue.queue().front()));
}

}  // namespace
}  // namespace tesvar
