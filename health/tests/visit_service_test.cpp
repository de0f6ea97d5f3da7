// The visits on a real company file: check-in in one transaction with its queue number, two desks on one file
// and two data-server clients checking in at once, the queue index's schema step, "call next" taken once, the
// status flow, the workspace's writes with their rights and audit rows, vitals parsing, the follow-up, sick
// leave and prior-authorisation rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <thread>

#include "core/errors/errors.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "core/testing/temp_folder.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/test_server.h"
#include "health/testing/health_fixture.h"
#include "health/visits/visit_service.h"
#include "health/visits/visit_workspace_state.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Tests that need a different day write it as a literal next to this one: an appointment dated
// 2025-06-14 is one day old, and a card expiring 2025-01-01 has run out.
constexpr const char* kToday = "2025-06-15";  // the fixture's clock

// Turns a refusal into its message so that a test can compare it with the exact text or look for a
// part of it. An empty result means the action finished, so comparing with "" checks that nothing
// was refused. Something thrown that does not derive from std::exception passes through and fails
// the test.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Gives every test its own company file with one doctor, one patient and a consultation priced 200
// that is set as the doctor's. Googletest builds a new fixture object per test, so rows, queue
// numbers and collected audit lines do not carry over from one test to the next.
class Visits : public ::testing::Test {
protected:
    Visits() {
        // The service comes first because its id is written into the doctor's row two lines below.
        // Check-ins through this doctor can then add the consultation order that several tests
        // count.
        consult_ = file_.addService({.code = "CON", .price = 200});
        doctorId_ = file_.addDoctor({});
        file_.db().execute("UPDATE doctors SET consult_service_id = ? WHERE id = ?", {consult_, doctorId_});
        patient_ = file_.addPatient("F-1");
        context_ = withAudit(file_.context());
    }
    // Replaces the context's audit callback with one that stores each call as a single line,
    // "action entity id details", with "-" when no id is given. The lambda keeps a pointer to the
    // fixture, so a context made here must not be used after the test ends, nor from two threads
    // at once.
    HealthContext withAudit(HealthContext c) {
        c.audit = [this](std::string_view action, std::string_view entity, std::optional<std::int64_t> id, std::string_view details) {
            audits_.push_back(std::string(action) + " " + std::string(entity) + " " + (id ? std::to_string(*id) : "-") + " " +
                              std::string(details));
        };
        return c;
    }
    // Builds a new service on each call, so what one call leaves for the next has to be in the
    // company file or the context. The tests therefore also check that nothing depends on keeping
    // one service object alive.
    VisitService service() { return VisitService(context_); }
    // Built by hand instead of being read from the file. The consultation id must stay the one the
    // constructor wrote into the doctor's row, or the struct and the row would disagree.
    Doctor doctor() {
        Doctor d;
        d.id = doctorId_;
        d.name = "د. سالم";
        d.consultServiceId = consult_;
        return d;
    }
    std::int64_t count(const std::string& sql) { return queryInt(file_.db(), sql); }
    // Checks in the fixture's patient as a cash visit: the empty first argument is the card. Each
    // such visit starts with one consultation order at 200, which the order, status and
    // prior-authorisation tests rely on when they count orders.
    std::int64_t checkIn(std::optional<std::int64_t> appointment = {}, std::string type = "new") {
        return service().registerVisit({}, doctor(), patient_, 1, type, true, appointment);
    }

    HealthCompany file_;
    HealthContext context_;
    std::int64_t consult_ = 0, doctorId_ = 0, patient_ = 0;
    std::vector<std::string> audits_;
};

TEST_F(Visits, CheckInWritesVisitNumberQueueAppointmentLeadsAndConsultationInOneUnit) {
    const std::int64_t appt = file_.db().execute(
        "INSERT INTO appointments (patient_id, doctor_id, appt_date, start_time, end_time, status) "
        "VALUES (?, ?, '2025-06-14', '09:00', '09:20', 'booked')",
        {patient_, doctorId_});
    // The two leads differ only in their stage. The booked one has to move to 'visited' with the
    // check-in, while the lost one must keep its stage, which the two counts below tell apart.
    file_.db().execute("INSERT INTO leads (received_at, name, mobile, patient_id, stage) VALUES ('x', 'منى', '05', ?, 'booked')",
                       {patient_});
    file_.db().execute("INSERT INTO leads (received_at, name, mobile, patient_id, stage) VALUES ('x', 'منى', '05', ?, 'lost')",
                       {patient_});
    const std::int64_t id = checkIn(appt);
    const Row v = file_.db().query("SELECT * FROM visits WHERE id = ?", {id}).front();
    EXPECT_EQ(v.text("visit_no"), "V" + std::to_string(id));
    EXPECT_EQ(v.text("visit_date"), kToday);  // yesterday's appointment, today's visit
    EXPECT_EQ(v.text("status"), "waiting");
    // First visit of the day for this doctor, so numbering starts at 1.
    EXPECT_EQ(toIntOrZero(v["queue_no"]), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM appointments WHERE status = 'arrived' AND visit_id = " + std::to_string(id)), 1);
    // Stage and status are separate columns of a lead. One count checks both, so a lead that got
    // only one of the two values would make it 0.
    EXPECT_EQ(count("SELECT COUNT(*) FROM leads WHERE stage = 'visited' AND status = 'booked'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM leads WHERE stage = 'lost'"), 1);
    // The count has no visit condition, so it also shows that the check-in wrote a single order in
    // the whole file, priced from the consultation service.
    EXPECT_EQ(count("SELECT COUNT(*) FROM visit_orders WHERE unit_price = 200 AND qty = 1 AND status = 'ordered'"), 1);

    // The same appointment again: refused, and the file is left exactly as it was.
    const std::string before = file_.dump();
    EXPECT_EQ(errorOf([&] { checkIn(appt); }), kAlreadyCheckedIn);
    // Comparing the whole dump covers the tables together: a queue number drawn, an order added or
    // an appointment changed before the refusal would show up here without a query for each.
    EXPECT_EQ(file_.dump(), before);
    // After the first visit is cancelled a new check-in passes and takes the next number.
    file_.db().execute("UPDATE visits SET status = 'cancelled' WHERE id = ?", {id});
    const std::int64_t again = checkIn(appt);
    // The number is 2 although the visit holding 1 is cancelled, because a cancelled visit keeps
    // its number.
    EXPECT_EQ(queryInt(file_.db(), "SELECT queue_no FROM visits WHERE id = ?", {again}), 2);
}

// A patient registered at the desk, not booked from his lead: his open clinic lead, found by the mobile however
// it was typed, becomes his and «حضر» at his arrival; a sales lead, a lost one, another number and a lead of
// another patient stay as they were.
TEST_F(Visits, ACheckInTakesTheOpenClinicLeadOfThePatientsMobile) {
    // The mobile is stored in the local form, while the matching leads below hold "+966 55 123
    // 4567" and "966551234567". All three share the digits 551234567 once the prefix and the
    // spaces are gone, so a plain text comparison would find neither lead.
    file_.db().execute("UPDATE patients SET mobile = '0551234567' WHERE id = ?", {patient_});
    const std::int64_t other = file_.addPatient("F-2");
    // One lead and its expected outcome. The linked flag stands for two results at once: the lead
    // gets the patient's id, and its stage becomes 'visited'.
    struct Lead {
        const char* name;
        const char* mobile;
        const char* module;
        const char* stage;
        std::optional<std::int64_t> patient;
        bool linked;
    };
    // A lead with an empty module counts as a clinic lead like the one marked 'clinic'. Each
    // unlinked row breaks one condition: the module, the stage, the number or the owner. The wrong
    // number 0559999567 still ends in 567, so matching on the last few digits alone would wrongly
    // take it.
    const std::vector<Lead> leads = {
        {"بالجوال", "+966 55 123 4567", "", "contacted", std::nullopt, true},
        {"عيادة", "966551234567", "clinic", "new", std::nullopt, true},
        {"مبيعات", "0551234567", "sales", "interested", std::nullopt, false},
        {"خسارة", "0551234567", "clinic", "lost", std::nullopt, false},
        {"رقم آخر", "0559999567", "clinic", "new", std::nullopt, false},
        {"مريض آخر", "0551234567", "clinic", "booked", other, false},
    };
    for (const Lead& l : leads)
        file_.db().execute("INSERT INTO leads (received_at, name, mobile, module, stage, patient_id) VALUES ('x', ?, ?, ?, ?, ?)",
                           {std::string(l.name), std::string(l.mobile), std::string(l.module), std::string(l.stage),
                            l.patient ? Value(*l.patient) : Value()});
    // No appointment is passed, so the leads can only be reached through the patient's mobile.
    service().registerVisit({}, doctor(), patient_, 1, "new", false);
    for (const Lead& l : leads) {
        const Row row = file_.db().query("SELECT * FROM leads WHERE name = ?", {std::string(l.name)}).front();
        // Compared as equality with the flag, so the check works in both directions: a lead that
        // should be taken must carry this patient's id, and one that should stay must not. The
        // last lead belongs to the other patient and has to come out false here.
        EXPECT_EQ(row["patient_id"] == Value(patient_), l.linked) << l.name;
        EXPECT_EQ(row.text("stage") == "visited", l.linked) << l.name;
    }
}

TEST_F(Visits, QueueNumbersNeverComeBackAndTheRightIsRetested) {
    // 1, 2, cancel 2 → 3; another doctor starts at 1.
    EXPECT_EQ(queryInt(file_.db(), "SELECT queue_no FROM visits WHERE id = ?", {checkIn()}), 1);
    const std::int64_t second = checkIn();
    EXPECT_EQ(queryInt(file_.db(), "SELECT queue_no FROM visits WHERE id = ?", {second}), 2);
    file_.db().execute("UPDATE visits SET status = 'cancelled' WHERE id = ?", {second});
    // Counting only the visits that are not cancelled would give 2 here, a number already handed
    // to a patient. The next number has to go past the highest one given, cancelled visits
    // included, which makes it 3.
    EXPECT_EQ(queryInt(file_.db(), "SELECT queue_no FROM visits WHERE id = ?", {checkIn()}), 3);
    const std::int64_t other = file_.addDoctor({.name = "د. هند"});
    Doctor d;
    d.id = other;
    // Numbers run per doctor and day, so the second doctor's first patient gets 1 even though the
    // first doctor is already at 3.
    EXPECT_EQ(queryInt(file_.db(), "SELECT queue_no FROM visits WHERE id = ?",
                       {service().registerVisit({}, d, patient_, 1, "new")}),
              1);

    // The service tests the right itself, so a caller that reaches it past the check-in screen is
    // refused too. Being a doctor is not enough for a check-in. The message is matched in part,
    // which leaves its remaining words free to change.
    HealthContext doctorOnly = file_.context(std::set<std::string>{"clinic.doctor"});
    EXPECT_NE(errorOf([&] { VisitService(doctorOnly).registerVisit({}, doctor(), patient_, 1, "new"); }).find("لا تملك صلاحية"),
              std::string::npos);
}

TEST_F(Visits, AFreeFollowUpWithTheBoxTickedAddsNoConsultation) {
    // A new visit ten days before the fixture's day lies inside the free period, so the dialog
    // state has to propose a follow-up by itself.
    file_.db().execute("INSERT INTO visits (patient_id, doctor_id, visit_date, visit_type, status) VALUES (?, ?, '2025-06-05', 'new', 'billed')",
                       {patient_, doctorId_});
    // The state stands for the check-in dialog: load() reads the patient's past visits and cards,
    // the setters follow the user's choices, and registerVisit() writes the visit from them.
    // Loading has to succeed before the proposals mean anything, hence the ASSERT.
    CheckInState state(context_, doctor(), patient_);
    ASSERT_TRUE(state.load());
    EXPECT_EQ(state.visitType(), "follow_up");
    EXPECT_TRUE(state.freeFollowUp());
    EXPECT_TRUE(state.freeFollowUpOffered());
    const std::int64_t free = state.registerVisit();
    EXPECT_EQ(queryInt(file_.db(), "SELECT COUNT(*) FROM visit_orders WHERE visit_id = ?", {free}), 0);
    // Unticking the free follow-up is the only change between the two registrations. The first
    // visit has no order at all, not one priced 0, and the second has the consultation at 200.
    state.setFreeFollowUp(false);
    const std::int64_t paid = state.registerVisit();
    EXPECT_EQ(queryInt(file_.db(), "SELECT COUNT(*) FROM visit_orders WHERE visit_id = ? AND unit_price = 200", {paid}), 1);
}

TEST(VisitRules, FollowUpDaysAndStatus) {
    // One row per setting and date of the last new visit. An empty setting means the key is
    // missing altogether, and a null text means the sentence is not compared for that row.
    struct Case {
        std::optional<std::string> setting;
        const char* lastNew;
        bool free;
        std::optional<std::string> until;
        const char* text;
    };
    // The last free day is the visit's date plus the period, and it still counts as free. Asked on
    // 2025-03-20 with 14 days, a visit on 03-06 is free until 03-20, while one on 03-05 ended on
    // 03-19. A missing or unreadable setting falls back to 14 days; zero and negative values
    // switch the free period off, so there is no end date.
    const std::vector<Case> cases = {
        {"14", "2025-03-06", true, "2025-03-20", "آخر زيارة عند الطبيب 2025-03-06 — المراجعة مجانية حتى 2025-03-20"},
        {"14", "2025-03-05", false, "2025-03-19", "آخر زيارة عند الطبيب 2025-03-05 — انتهت المراجعة المجانية في 2025-03-19"},
        {"abc", "2025-03-06", true, "2025-03-20", nullptr},
        {std::nullopt, "2025-03-06", true, "2025-03-20", nullptr},
        {"0", "2025-03-05", false, std::nullopt, "آخر زيارة عند الطبيب 2025-03-05"},
        {"-3", "2025-03-05", false, std::nullopt, "آخر زيارة عند الطبيب 2025-03-05"},
    };
    for (const auto& c : cases) {
        // A new company for each row, because visits left from an earlier case would change which
        // one is the last.
        HealthCompany file;
        file.setNow("2025-03-20 10:00:00");
        const std::int64_t doctor = file.addDoctor({});
        const std::int64_t patient = file.addPatient();
        // A follow-up after the new visit and a cancelled new one do not move the period.
        file.db().execute("INSERT INTO visits (patient_id, doctor_id, visit_date, visit_type) VALUES (?, ?, ?, 'new')",
                          {patient, doctor, std::string(c.lastNew)});
        // If this follow-up counted, the period would run to 2025-03-24, and the cancelled visit
        // below would push it to 2025-03-26. Both dates would make the expired case free again.
        file.db().execute("INSERT INTO visits (patient_id, doctor_id, visit_date, visit_type) VALUES (?, ?, '2025-03-10', 'follow_up')",
                          {patient, doctor});
        file.db().execute(
            "INSERT INTO visits (patient_id, doctor_id, visit_date, visit_type, status) VALUES (?, ?, '2025-03-12', 'new', 'cancelled')",
            {patient, doctor});
        HealthContext context = file.context();
        // A fresh settings map replaces the fixture's own, so the period comes from this case
        // alone, or from the service's default when the key is absent.
        auto settings = std::make_shared<LedgerSettings>();
        if (c.setting) settings->emplace("clinic.followup_days", *c.setting);
        context.settings = settings;
        const FollowUpStatus status = VisitService(context).followUpStatus(patient, doctor, "2025-03-20");
        // The assertions are the same lines for every case, so the setting and date are added to a
        // failure message to tell which row failed.
        SCOPED_TRACE(c.setting.value_or("none") + " " + c.lastNew);
        EXPECT_EQ(status.free, c.free);
        EXPECT_EQ(status.lastVisit, std::optional<std::string>(c.lastNew));
        EXPECT_EQ(status.freeUntil, c.until);
        if (c.text) EXPECT_EQ(followUpText(status), c.text);
    }
    // A status with no last visit gives no sentence, which is what a patient new to the doctor
    // would show.
    EXPECT_EQ(followUpText({}), "");
}

TEST_F(Visits, TheCardPreselectionKeepsValidCardsAndPrefersThePrimary) {
    const std::int64_t payer = file_.addPayer({});
    // The three cards separate two rules. This one is valid but not primary, the next is valid and
    // primary, and the last is primary but expired. The expired card is added last, so choosing a
    // primary card before dropping expired ones could pick the wrong one.
    file_.addCoverage({.patientId = patient_, .payerId = payer, .primary = false});
    const std::int64_t primary = file_.addCoverage({.patientId = patient_, .payerId = payer, .primary = true});
    file_.addCoverage({.patientId = patient_, .payerId = payer, .expiry = "2025-01-01", .primary = true});
    CheckInState state(context_, doctor(), patient_);
    ASSERT_TRUE(state.load());
    // Two cards remain once the expired one is dropped, and the non-primary card stays available
    // for the user to choose.
    EXPECT_EQ(state.cards().size(), 2u);
    EXPECT_EQ(state.selectedCard(), primary);

    // A manual check recorded in the dialog belongs to the visit registered from it.
    const EligibilityAnswer answer = state.checkSelectedCard();
    // For this payer the check gives no verdict of its own. "manual" tells the dialog to let the
    // user enter the outcome, which recordOutcome() then stores.
    EXPECT_EQ(answer.outcome, "manual");
    // The reference is given with spaces around it and looked up below as 'REF-1', so it has to be
    // trimmed before it is stored.
    state.recordOutcome(answer, "not_eligible", std::string("  REF-1 "));
    EXPECT_EQ(state.outcome(), std::optional<std::string>("not_eligible"));
    // A card found not eligible is not used silently: the dialog has to ask whether the visit goes
    // on as cash.
    EXPECT_TRUE(state.needsCashConfirmation());
    const std::int64_t visit = state.registerVisit();
    EXPECT_TRUE(queryScalar(file_.db(), "SELECT coverage_id FROM visits WHERE id = ?", {visit})->isNull());  // cash
    // The check was recorded before the visit existed, so registerVisit() has to write the new
    // visit's id into that row afterwards. Without this link the answer could not be traced to the
    // visit, whose card is empty.
    EXPECT_EQ(count("SELECT COUNT(*) FROM eligibility_checks WHERE payer_ref = 'REF-1' AND visit_id = " + std::to_string(visit)), 1);
    EXPECT_EQ(service().eligibilityOutcomeOfVisit(visit), std::optional<std::string>("not_eligible"));
    // Changing the card choice drops the recorded outcome, so an answer given for one card cannot
    // decide the visit under another.
    state.selectCard(std::nullopt);
    EXPECT_FALSE(state.outcome());

    // The bill of another visit on that card reads a check dated its day, never an older one.
    const std::int64_t insured = service().registerVisit(primary, doctor(), patient_, 1, "new");
    // The REF-1 check is on this same card but is tied to the cash visit, so it does not answer
    // for the insured one.
    EXPECT_FALSE(service().eligibilityOutcomeOfVisit(insured));
    file_.db().execute("INSERT INTO eligibility_checks (coverage_id, patient_id, checked_at, outcome) VALUES (?, ?, '2025-06-01T09:00:00', 'eligible')",
                       {primary, patient_});
    EXPECT_FALSE(service().eligibilityOutcomeOfVisit(insured));
    // This check names no visit. It is accepted by its card and because its date is the visit's
    // own day, 2025-06-15, whereas the one from 06-01 above was passed over.
    file_.db().execute("INSERT INTO eligibility_checks (coverage_id, patient_id, checked_at, outcome) VALUES (?, ?, '2025-06-15T09:00:00', 'eligible')",
                       {primary, patient_});
    EXPECT_EQ(service().eligibilityOutcomeOfVisit(insured), std::optional<std::string>("eligible"));
}

TEST_F(Visits, AfterActionsFollowTheRights) {
    CheckInState reception(file_.context(std::set<std::string>{"clinic.reception"}), doctor(), patient_);
    // The lists are compared as a whole, so the order of the choices is part of the rule.
    // Reception gets the first two, and "pay" is appended only when the billing right is held as
    // well.
    EXPECT_EQ(reception.afterActions(), (std::vector<std::string>{"none", "ticket"}));
    CheckInState billing(file_.context(std::set<std::string>{"clinic.reception", "clinic.billing"}), doctor(), patient_);
    EXPECT_EQ(billing.afterActions(), (std::vector<std::string>{"none", "ticket", "pay"}));
}

TEST_F(Visits, TwoDesksOnOneFileCheckInAtOnceAndGetTwoNumbers) {
    std::atomic<int> passed{0};
    // Holds both threads until each has opened its database, so that the two registrations start
    // together rather than one after the other.
    std::barrier start(2);
    auto desk = [&] {
        HealthContext c = context_;
        // Each desk opens its own connection to the same file, as two separate programs would.
        // With one shared gateway the test would not show that the number draw holds between
        // connections.
        auto own = std::make_shared<LocalDatabase>(file_.path(), LocalDatabase::Options{.separateConnection = true});
        own->open();
        c.gateway = own;
        // The fixture's audit callback appends to one vector without a lock, so it is switched off
        // while two threads write.
        c.audit = {};
        VisitService desk(c);
        start.arrive_and_wait();
        desk.registerVisit({}, doctor(), patient_, 1, "new");
        // Reached only when the registration did not throw. An exception leaving the thread
        // function would end the whole test program.
        ++passed;
    };
    std::thread a(desk), b(desk);
    a.join();
    b.join();
    EXPECT_EQ(passed, 2);
    // Two distinct numbers with a highest of 2 mean 1 and 2: neither desk got the other's number,
    // and no number was skipped.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT queue_no) FROM visits"), 2);
    EXPECT_EQ(count("SELECT MAX(queue_no) FROM visits"), 2);
}

TEST(VisitsOnTheServer, TwoClientsCheckingInAtOnceGetTwoNumbers) {
    testing::TestDataServer server;
    auto first = std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    auto second = std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    // The tables have to be there before the inserts below. One client creates them, and both
    // clients work on the same server company.
    ensureSchema(*first);
    // The doctor and the patient are the first rows of their tables, which is why id 1 stands for
    // both of them in the calls below.
    first->execute("INSERT INTO doctors (name) VALUES ('د. سالم')");
    first->execute("INSERT INTO patients (file_no, name) VALUES ('F-1', 'منى')");
    HealthContext a;
    a.gateway = first;
    a.hasPermission = [](std::string_view) { return true; };
    a.userId = 1;
    HealthContext b = a;
    // The second context is a copy of the first with its own client put in, so the two desks share
    // the user and rights but not the connection.
    b.gateway = second;
    Doctor doctor;
    doctor.id = 1;
    std::barrier start(2);
    std::atomic<int> passed{0};
    // The context is taken by value, so each thread works on its own copy.
    auto desk = [&](HealthContext c) {
        start.arrive_and_wait();
        VisitService(c).registerVisit({}, doctor, 1, 1, "new");
        ++passed;
    };
    std::thread ta(desk, a), tb(desk, b);
    ta.join();
    tb.join();
    EXPECT_EQ(passed, 2);
    EXPECT_EQ(queryInt(*first, "SELECT COUNT(DISTINCT queue_no) FROM visits"), 2);
    // Past the number draw: the server's index refuses a doubled number.
    EXPECT_THROW(second->execute("INSERT INTO visits (patient_id, doctor_id, visit_date, queue_no) "
                                 "SELECT patient_id, doctor_id, visit_date, queue_no FROM visits LIMIT 1"),
                 std::exception);

    // Two desks press "نداء التالي" for one waiting patient: one takes it, the other finds nobody.
    first->execute("UPDATE visits SET status = 'in_progress' WHERE queue_no = 1");
    // The date is asked from the context, since these visits were registered outside the fixture
    // and its fixed day does not apply to them.
    const std::string today = VisitService(a).context().today();
    const auto taken = VisitService(a).callNext(1, today);
    ASSERT_TRUE(taken);
    // Number 1 was just set to in progress, so the lowest number still waiting is 2.
    EXPECT_EQ(taken->queueNo, 2);
    EXPECT_FALSE(VisitService(b).callNext(1, today));
    // The desk that found nobody must not leave a call behind; only the successful call writes a
    // row.
    EXPECT_EQ(queryInt(*first, "SELECT COUNT(*) FROM queue_calls"), 1);
}

// Two synced devices of the data server check one patient in for one doctor: two visits, two numbers, and
// the second check-in of one appointment is refused on the other device.
TEST(VisitsOnTheServer, TwoSyncedDevicesCheckInWithTwoNumbers) {
    testing::TestDataServer server;
    // This client talks to the server without a local copy. The counts at the end go through it,
    // so they show what reached the server and not what a device believes.
    ServerDatabase direct(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    ensureSchema(direct);
    direct.execute("INSERT INTO doctors (name) VALUES ('د. سالم')");
    direct.execute("INSERT INTO patients (file_no, name) VALUES ('F-1', 'منى')");
    // The appointment was booked before the devices opened their copies.
    HealthContext clock;
    direct.execute("INSERT INTO appointments (patient_id, doctor_id, appt_date, start_time, end_time) VALUES (1, 1, ?, '09:00', '09:20')",
                   {clock.today()});
    testing::TempFolder folder;
    // Opens one synced device with its own code and its own folder, so the two devices do not
    // share a local copy. The scheduler is off, which leaves the timing to the test's own calls.
    const auto device = [&](const std::string& code, const std::string& name) {
        testing::ManualClock time;
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        // The code and the folder are captured by value, because the gateway keeps these callbacks
        // after the lambda's arguments are gone.
        options.deviceCode = [code] { return code; };
        const std::filesystem::path where = folder.path() / name;
        options.branchFolder = [where] { return where; };
        // Replaces waiting with nothing, so a pause inside the gateway does not slow the test
        // down.
        options.pause = [](std::chrono::milliseconds) {};
        auto gateway = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany),
            options);
        gateway->open();
        // Waits until the work started by open() is finished, so the device is ready before it is
        // used for a check-in.
        gateway->waitForBackgroundWork();
        return gateway;
    };
    auto first = device("VISTAAAAVISTAAAAVIST", "one");
    auto second = device("VISTBBBBVISTBBBBVIST", "two");
    HealthContext a;
    a.gateway = first;
    a.hasPermission = [](std::string_view) { return true; };
    a.userId = 1;
    HealthContext b = a;
    b.gateway = second;
    Doctor doctor;
    doctor.id = 1;
    // The last argument is the appointment's id, 1 because it is the first row of its table. The
    // second device passes the same id.
    VisitService(a).registerVisit({}, doctor, 1, 1, "new", true, 1);
    // Only a business rule refusal is accepted here. errorOf() would also take other exceptions,
    // while this form lets a connection or database error fail the test by itself.
    try {
        VisitService(b).registerVisit({}, doctor, 1, 1, "new", true, 1);
        ADD_FAILURE() << "one appointment checked in twice";
    } catch (const BusinessRuleError& e) {
        EXPECT_EQ(std::string(e.what()), kAlreadyCheckedIn);
    }
    // The refusal concerns the appointment, not the patient: without one, the same patient can be
    // checked in again with the same doctor on the same day.
    VisitService(b).registerVisit({}, doctor, 1, 1, "new");
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM visits"), 2);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(DISTINCT queue_no) FROM visits"), 2);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM appointments WHERE status = 'arrived'"), 1);
}

TEST(VisitSchema, TheQueueIndexStepKeepsAFileWithDuplicatesAndIsHarmlessTwice) {
    HealthCompany file;
    // Asks SQLite's own catalogue whether the index exists, since the upgrade may leave it out
    // without reporting an error.
    const auto hasIndex = [&] {
        return queryInt(file.db(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'ux_visit_queue'") == 1;
    };
    EXPECT_TRUE(hasIndex());
    // Brings the file back to a state without the index, which is also what allows two visits with
    // the same doctor, day and number to be inserted.
    file.db().execute("DROP INDEX ux_visit_queue");
    for (int i = 0; i < 2; ++i)
        file.db().execute("INSERT INTO visits (patient_id, doctor_id, visit_date, queue_no) VALUES (1, 1, '2025-06-14', 4)");
    // A unique index cannot be built over the two visits numbered 4. The step has to leave the
    // index out and keep both rows, instead of failing or deleting one.
    upgradeClinicSchema(file.db(), 12);
    EXPECT_FALSE(hasIndex());
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM visits"), 2);
    // Once one visit is renumbered to 5 the pair no longer clashes, so the next run can build the
    // index. The visits are the file's first two, hence id 2.
    file.db().execute("UPDATE visits SET queue_no = 5 WHERE id = 2");
    upgradeClinicSchema(file.db(), 12);
    // The second run meets an index that already exists and has to pass without an error or a
    // change to the rows.
    upgradeClinicSchema(file.db(), 12);
    EXPECT_TRUE(hasIndex());
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM visits"), 2);
}

TEST_F(Visits, CallNextTakesTheLowestWaitingNumberAndCallsRowsWithoutChangingThem) {
    DoctorQueueState queue(context_);
    queue.open();
    // With nobody waiting the call reports false, and the count below shows that no call was
    // recorded for it.
    EXPECT_FALSE(queue.callNext());
    EXPECT_EQ(count("SELECT COUNT(*) FROM queue_calls"), 0);
    // The declarations are evaluated from left to right, so the first visit holds number 1 and the
    // second number 2.
    const std::int64_t one = checkIn(), two = checkIn();
    // The queue was opened before these visits existed, so its list has to be read again before
    // one of them can be called.
    queue.reload();
    queue.callRow(two);
    queue.callRow(two);
    EXPECT_EQ(count("SELECT COUNT(*) FROM queue_calls WHERE visit_id = " + std::to_string(two)), 2);
    EXPECT_EQ(queryScalar(file_.db(), "SELECT status FROM visits WHERE id = ?", {two})->toText(), "waiting");
    // The second patient has been called twice by now, but calling a row does not move anyone
    // forward, so the next in turn is still number 1.
    ASSERT_TRUE(queue.callNext());
    EXPECT_EQ(queue.selected()->id, one);
    EXPECT_EQ(queue.selected()->status, "in_progress");
    // The newest call is the one callNext() just wrote. No room was set for it, and that is stored
    // as NULL.
    EXPECT_TRUE(queryScalar(file_.db(), "SELECT room FROM queue_calls ORDER BY id DESC LIMIT 1")->isNull());
}

TEST_F(Visits, TheStatusFlowWritesTimesAppointmentAndBilledTogether) {
    const std::int64_t appt = file_.db().execute(
        "INSERT INTO appointments (patient_id, doctor_id, appt_date, start_time, end_time, status) VALUES (?, ?, ?, '09:00', '09:20', 'booked')",
        {patient_, doctorId_, std::string(kToday)});
    const std::int64_t v = checkIn(appt);
    service().setVisitStatus(v, "in_progress");
    // Kept for comparison: a visit that is paused and resumed has to keep its first start time, or
    // the length of the consultation would be counted from the last pause.
    const std::string started = queryScalar(file_.db(), "SELECT started_at FROM visits WHERE id = ?", {v})->toText();
    service().setVisitStatus(v, "paused");
    service().setVisitStatus(v, "in_progress");
    EXPECT_EQ(queryScalar(file_.db(), "SELECT started_at FROM visits WHERE id = ?", {v})->toText(), started);
    // One order still open: the visit stays done.
    service().setVisitStatus(v, "done");
    EXPECT_EQ(queryScalar(file_.db(), "SELECT status FROM visits WHERE id = ?", {v})->toText(), "done");
    // The appointment moved to 'arrived' at the check-in and follows the visit to 'done' in the
    // same call.
    EXPECT_EQ(queryScalar(file_.db(), "SELECT status FROM appointments WHERE id = ?", {appt})->toText(), "done");
    // Every order billed with a posted bill: done moves on to billed.
    file_.db().execute("UPDATE visit_orders SET status = 'billed' WHERE visit_id = ?", {v});
    file_.db().execute("INSERT INTO clinic_bills (visit_id, patient_id, bill_date) VALUES (?, ?, ?)", {v, patient_, std::string(kToday)});
    // Asking for 'done' again is what makes the service look at the orders anew. Now that the only
    // order is billed and a bill exists, the same request ends in 'billed'.
    service().setVisitStatus(v, "done");
    EXPECT_EQ(queryScalar(file_.db(), "SELECT status FROM visits WHERE id = ?", {v})->toText(), "billed");
    // A confirmed appointment linked to a visit is left alone.
    const std::int64_t w = checkIn();
    // The link is made by hand to a visit that was checked in without an appointment, so the
    // appointment never went through 'arrived'. Finishing the visit must not turn a confirmed
    // booking into a completed one.
    file_.db().execute("UPDATE appointments SET status = 'confirmed', visit_id = ? WHERE id = ?", {w, appt});
    service().setVisitStatus(w, "done");
    EXPECT_EQ(queryScalar(file_.db(), "SELECT status FROM appointments WHERE id = ?", {appt})->toText(), "confirmed");
}

// The doctor screen lists a diagnosis by the Arabic name its code list gives it, as the picker does; a code
// without one, and the English interface, keep the English name.
TEST_F(Visits, DiagnosesCarryTheArabicNameOfTheirCode) {
    // REPLACE is used because the file may already hold these codes. The second Arabic name is two
    // spaces, to test that a blank is treated like a missing name.
    file_.db().execute("INSERT OR REPLACE INTO ref_codes (system, code, display, display_ar) VALUES ('icd10am', 'J06.9', 'URTI', "
                       "'عدوى الجهاز التنفسي العلوي'), ('icd10am', 'R50.9', 'Fever', '  ')");
    const std::int64_t v = checkIn();
    // The diagnosis is added with an id of 0 and its English name only. The Arabic name shown
    // below therefore has to come from the code list, looked up by the code.
    service().addVisitDiagnosis(v, {0, "J06.9", "URTI"});
    service().addVisitDiagnosis(v, {0, "R50.9", "Fever"});
    service().addVisitDiagnosis(v, {0, "K21.0", "GERD"});
    const auto list = service().listVisitDiagnoses(v);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(diagnosisText(list[0], true), "J06.9 — عدوى الجهاز التنفسي العلوي");
    EXPECT_EQ(diagnosisText(list[0], false), "J06.9 — URTI");
    EXPECT_EQ(diagnosisText(list[1], true), "R50.9 — Fever") << "a blank Arabic name is none";
    EXPECT_EQ(diagnosisText(list[2], true), "K21.0 — GERD");
}

TEST_F(Visits, DiagnosesKeepOnePrimaryAndDeletesPromoteTheNextWithNoCodeInTheAudit) {
    const std::int64_t v = checkIn();
    service().addVisitDiagnosis(v, {0, "J06.9", "URTI"});
    service().addVisitDiagnosis(v, {0, "R50.9", "Fever"});
    // Adding a code the visit already has is ignored without an error: the list stays at two
    // entries and the first one stays primary.
    service().addVisitDiagnosis(v, {0, "J06.9", "URTI"});
    auto list = service().listVisitDiagnoses(v);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].primary);
    EXPECT_EQ(list[0].code, "J06.9");
    EXPECT_FALSE(list[1].primary);
    service().setPrimaryDiagnosis(v, list[1].id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM visit_diagnoses WHERE is_primary = 1"), 1);
    // The primary diagnosis is listed first even though its id is higher than that of the other
    // one.
    EXPECT_EQ(service().listVisitDiagnoses(v)[0].code, "R50.9");
    // Now J06.9 has the lowest id, R50.9 is primary and K21.0 is the newest. Deleting R50.9 must
    // hand the primary mark to J06.9; choosing the newest would give K21.0.
    service().addVisitDiagnosis(v, {0, "K21.0", "GERD"});
    // Deleting the primary promotes the first remaining one by id.
    service().deleteVisitDiagnosis(list[1].id);
    list = service().listVisitDiagnoses(v);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].code, "J06.9");
    EXPECT_TRUE(list[0].primary);
    // The id in the audit line is that of the deleted row. R50.9 was stored right after J06.9, so
    // its id is one higher, which holds only because the ignored duplicate came later.
    EXPECT_EQ(audits_.back(), "delete visit_diagnoses " + std::to_string(list[0].id + 1) + " V" + std::to_string(v) + " التشخيص: حُذف");
    // Adding is logged under the visit's id, while deleting is logged under the diagnosis row's id
    // with the visit number in the details. Anything that reads the audit has to keep the two
    // apart.
    EXPECT_NE(std::find(audits_.begin(), audits_.end(), "add visit_diagnoses " + std::to_string(v) + " التشخيص: أُضيف"), audits_.end());
    // No code or name of a diagnosis in any audit text.
    for (const auto& a : audits_)
        for (const char* part : {"J06.9", "R50.9", "K21.0", "URTI", "Fever", "GERD"}) EXPECT_EQ(a.find(part), std::string::npos) << a;
}

TEST_F(Visits, WorkspaceWritesAreForTheVisitsOwnDoctorOnOpenVisits) {
    const std::int64_t v = checkIn();
    // The signed-in user is linked to another doctor.
    const std::int64_t other = file_.addDoctor({.name = "د. هند"});
    // Linking the user to another doctor is what triggers the refusal: the visit belongs to the
    // fixture's doctor. The two updates further down turn the link around, after which the same
    // write is accepted.
    file_.db().execute("UPDATE doctors SET user_id = 1 WHERE id = ?", {other});
    EXPECT_EQ(errorOf([&] { service().saveVisitNotes(v, "سعال", {}, {}, {}); }), kOtherDoctorsVisit);
    file_.db().execute("UPDATE doctors SET user_id = 1 WHERE id = ?", {doctorId_});
    file_.db().execute("UPDATE doctors SET user_id = NULL WHERE id = ?", {other});
    // Text is trimmed before it is stored, and an empty string becomes NULL, so later reads do not
    // have to tell "empty" from "not written".
    service().saveVisitNotes(v, "  سعال منذ يومين ", "", {}, "راحة");
    const Row row = file_.db().query("SELECT * FROM visits WHERE id = ?", {v}).front();
    EXPECT_EQ(row.text("chief_complaint"), "سعال منذ يومين");
    EXPECT_TRUE(row["history"].isNull());
    // The audit names the visit, never what the doctor wrote.
    for (const auto& a : audits_) EXPECT_EQ(a.find("سعال"), std::string::npos) << a;

    HealthContext reception = file_.context(std::set<std::string>{"clinic.reception"});
    // Reception may check patients in but may not move a visit from the workspace. The status read
    // on the next line confirms that the refusal came before the write.
    EXPECT_NE(errorOf([&] { VisitService(reception).setWorkspaceStatus(v, "done"); }).find("لا تملك صلاحية"), std::string::npos);
    EXPECT_EQ(queryScalar(file_.db(), "SELECT status FROM visits WHERE id = ?", {v})->toText(), "waiting");
    file_.db().execute("UPDATE visits SET status = 'billed' WHERE id = ?", {v});
    // A billed visit is closed for diagnoses as well as for status changes, even to its own
    // doctor, so the content behind a bill stays as it was.
    EXPECT_EQ(errorOf([&] { service().addVisitDiagnosis(v, {0, "J06.9", "URTI"}); }), kVisitClosed);
    EXPECT_EQ(errorOf([&] { service().setWorkspaceStatus(v, "done"); }), kVisitClosed);
    HealthContext nurse = file_.context(std::set<std::string>{"clinic.nursing"});
    file_.db().execute("UPDATE visits SET status = 'waiting' WHERE id = ?", {v});
    EXPECT_NE(errorOf([&] { VisitService(nurse).saveVisitNotes(v, {}, {}, {}, {}); }).find("لا تملك صلاحية"), std::string::npos);
    // A nurse who may not write notes can still record vitals. An empty set is accepted and stored
    // as a row, so a measurement without values still counts as recorded.
    VisitService(nurse).addVisitVitals(v, {});
    EXPECT_EQ(count("SELECT COUNT(*) FROM visit_vitals"), 1);
}

TEST_F(Visits, OrdersPrescriptionAndSickLeave) {
    const std::int64_t v = checkIn();
    const auto orders = service().listVisitOrders(v);
    ASSERT_EQ(orders.size(), 1u);
    file_.db().execute("UPDATE visit_orders SET status = 'billed' WHERE id = ?", {orders[0].id});
    // An order that is already on a bill cannot be cancelled; otherwise the bill would charge for
    // a service the visit no longer has.
    EXPECT_EQ(errorOf([&] { service().cancelVisitOrder(orders[0].id); }), kOrderBilled);
    ServiceCatalogEntry lab;
    lab.id = file_.addService({.code = "LAB", .category = "lab", .price = 80});
    lab.price = 80;
    // The tooth number arrives with spaces and is stored as "14".
    const std::int64_t o = service().addVisitOrder(v, lab, std::string(" 14 "));
    EXPECT_EQ(queryScalar(file_.db(), "SELECT tooth_no FROM visit_orders WHERE id = ?", {o})->toText(), "14");
    service().cancelVisitOrder(o);
    // A cancelled order drops out of the list, which leaves the billed consultation.
    EXPECT_EQ(service().listVisitOrders(v).size(), 1u);
    // The audit line identifies the service by its id and not by its name.
    EXPECT_EQ(audits_.back(), "cancel visit_orders " + std::to_string(o) + " V" + std::to_string(v) + " service " + std::to_string(lab.id));

    PrescriptionLine line;
    line.drugName = " باراسيتامول ";
    service().addPrescriptionLine(v, line);
    line.drugName = "أموكسيسيلين";
    line.durationDays = 7;
    service().addPrescriptionLine(v, line);
    // The first line creates the visit's prescription and the second joins it, so two drugs share
    // one prescription. Its number is built from the visit's id, "RX" followed by the id.
    EXPECT_EQ(count("SELECT COUNT(*) FROM prescriptions"), 1);
    EXPECT_EQ(queryScalar(file_.db(), "SELECT rx_no FROM prescriptions")->toText(), "RX" + std::to_string(v));
    const auto lines = service().listVisitPrescriptionLines(v);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].drugName, "باراسيتامول");
    service().deletePrescriptionLine(lines[0].id);
    EXPECT_EQ(audits_.back(), "delete prescription_lines " + std::to_string(lines[0].id) + " V" + std::to_string(v));

    // One sick leave and its result. An empty day count means that NULL is stored; in the refused
    // row it is not looked at, because nothing is saved.
    struct Leave {
        const char* from;
        const char* to;
        std::optional<int> days;
        const char* error;
    };
    // Both ends count, so a leave that starts and ends on one day is 1 day. From 2024-02-28 to
    // 2024-03-01 it is 3, as 29 February exists that year. An end date that cannot be read is
    // saved without a day count, while an end before the start is refused.
    for (const Leave& c : std::vector<Leave>{{"2025-06-15", "2025-06-15", 1, ""},
                                             {"2024-02-28", "2024-03-01", 3, ""},
                                             {"2025-06-15", "x", std::nullopt, ""},
                                             {"2025-06-16", "2025-06-15", std::nullopt, "نهاية الإجازة قبل بدايتها"}}) {
        const std::int64_t before = count("SELECT COUNT(*) FROM medical_docs");
        // The checks run inside the action. A failed EXPECT does not throw, so errorOf() cannot
        // swallow it, and for a refused leave the lines after the save are skipped.
        const std::string error = errorOf([&] {
            const std::int64_t id = service().saveSickLeave(v, c.from, c.to, std::string(" راحة "));
            const Value days = *queryScalar(file_.db(), "SELECT days FROM medical_docs WHERE id = ?", {id});
            EXPECT_EQ(days.isNull() ? std::nullopt : std::optional<int>(static_cast<int>(toIntOrZero(days))), c.days) << c.from;
        });
        EXPECT_EQ(error, c.error);
        // True only when the row expects an error text. The number of documents must then be the
        // same as before the attempt.
        if (*c.error) EXPECT_EQ(count("SELECT COUNT(*) FROM medical_docs"), before);
    }
}

TEST_F(Visits, IcdSearchMatchesCodeStartsAndNamesOnAFixture) {
    // Removes the codes the file came with, so that the results below depend on the three made-up
    // rows alone.
    file_.db().execute("DELETE FROM ref_codes");
    for (const auto& [code, display, ar] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"ZZ1.0", "Made-up cough", "سعال مختلق"}, {"ZZ1.1", "Made-up fever", "حمى مختلقة"}, {"QQ9", "Other 100%", "أخرى"}})
        file_.db().execute("INSERT INTO ref_codes (system, code, display, display_ar) VALUES ('icd10am', ?, ?, ?)", {code, display, ar});
    // Its code also starts with ZZ1 but it belongs to another code system, so it must be missing
    // from the search for "zz1".
    file_.db().execute("INSERT INTO ref_codes (system, code, display) VALUES ('sbs', 'ZZ1.2', 'not icd')");
    // Joins the codes found with spaces, so one comparison checks the matches and their order
    // together.
    const auto codes = [&](const std::string& text) {
        std::string out;
        for (const auto& c : service().searchIcdCodes(text)) out += (out.empty() ? "" : " ") + c.code;
        return out;
    };
    // The search text is trimmed and its case is ignored, and a code matches from its start.
    EXPECT_EQ(codes(" zz1 "), "ZZ1.0 ZZ1.1");
    EXPECT_EQ(codes("fever"), "ZZ1.1");
    EXPECT_EQ(codes("سعال"), "ZZ1.0");
    // A percent sign is looked for as a character, and only "Other 100%" contains one. Taken as a
    // LIKE wildcard it would return all three rows.
    EXPECT_EQ(codes("%"), "QQ9");
    // The quote is part of the text searched for, so it neither ends the query's string nor adds a
    // condition, and nothing matches.
    EXPECT_EQ(codes("' OR 1=1 --"), "");
}

TEST(VisitRules, VitalsParsingSummaryAndBmi) {
    struct Case {
        VitalsEntry entry;
        std::string summaryOrError;
    };
    // The entries are raw text in the order of the form's fields. In the first row, 70 kg at 175
    // cm gives 70 / 1.75² = 22.86, shown as 22.9. In the second, Arabic digits are read as 72, the
    // comma in 1,070.5 is a thousands mark, a missing lower pressure shows as "-", and a height of
    // 0 gives no BMI. Pulse and pain refuse fractions.
    const std::vector<Case> cases = {
        {{"37", "72", "", "120", "80", "98", "70", "175", ""}, "حرارة 37.0 · نبض 72 · ضغط 120/80 · أكسجين 98% · وزن 70.0 · BMI 22.9"},
        {{"٣٧٫٥", "٧٢", "", "120", "", "", "1,070.5", "0", ""}, "نبض 72 · ضغط 120/- · وزن 1070.5"},
        {{"", "72.5", "", "", "", "", "", "", ""}, "النبض عدد صحيح"},
        {{"", "", "", "", "", "", "", "", "3.5"}, "الألم عدد صحيح"},
        {{"", "", "", "", "", "", "", "", ""}, ""},
    };
    for (const auto& c : cases) {
        std::string got;
        // One string serves for both outcomes: the summary when parsing succeeds, or the refusal's
        // message when it does not.
        try {
            got = vitalsSummary(parseVitals(c.entry));
        } catch (const BusinessRuleError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.summaryOrError);
    }
}

TEST(VisitRules, AgeOnTheTwentyNinthOfFebruaryAndTheHeader) {
    // The difference in years is 25, but on 28 February the birthday has not come yet, so the age
    // is still 24. In a year without a 29th it turns on 1 March.
    EXPECT_EQ(ageInYears("2000-02-29", "2025-02-28"), 24);
    EXPECT_EQ(ageInYears("2000-02-29", "2025-03-01"), 25);
    // The day before and the day of an ordinary birthday: the new age counts from the day itself.
    EXPECT_EQ(ageInYears("1990-03-21", "2025-03-20"), 34);
    EXPECT_EQ(ageInYears("1990-03-21", "2025-03-21"), 35);
}

TEST_F(Visits, ThePriorAuthorisationRequestIsOneUnitAndTheManualChannelSendsIt) {
    const std::int64_t payer = file_.addPayer({});
    const std::int64_t card = file_.addCoverage({.patientId = patient_, .payerId = payer});
    // The visit is registered on a card, since a cash visit cannot ask for approval, as the end of
    // this test shows.
    const std::int64_t v = service().registerVisit(card, doctor(), patient_, 1, "new");
    const std::int64_t mri = file_.addService({.code = "MRI", .category = "radiology", .price = 900});
    const std::int64_t ct = file_.addService({.code = "CT", .category = "radiology", .price = 600});
    // Only these two services are marked as needing approval, so the consultation order stays out
    // of the candidates.
    file_.db().execute("UPDATE service_catalog SET needs_auth = 1, std_code = 'S-1' WHERE id IN (?, ?)", {mri, ct});
    ServiceCatalogEntry e;
    e.id = mri;
    e.price = 900;
    service().addVisitOrder(v, e);
    e.id = ct;
    e.price = 600;
    service().addVisitOrder(v, e);
    auto candidates = priorAuthCandidates(service().listVisitOrders(v));
    ASSERT_EQ(candidates.size(), 2u);  // the consultation needs none
    EXPECT_TRUE(candidates[0].ticked && candidates[1].ticked);

    EXPECT_EQ(errorOf([&] { service().createPriorAuthRequest(v, {}, {}); }), kPickOneService);
    std::vector<PriorAuthItem> items;
    // Each item asks for quantity times unit price, 900 for the MRI and 600 for the CT, which
    // gives the request total of 1500 checked below.
    for (const auto& c : candidates) items.push_back({c.order.id, c.order.serviceId, c.order.stdCode, c.order.qty, c.order.qty * c.order.unitPrice});
    // A failure inside the unit leaves no request, no items and no linked orders.
    file_.db().execute("CREATE TRIGGER tg_refuse BEFORE INSERT ON prior_auth_items WHEN NEW.order_id = -1 "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The item that the trigger refuses stands second, so the failure strikes when earlier parts
    // of the request may already be written. The three counts below then have to find all of it
    // rolled back.
    EXPECT_THROW(service().createPriorAuthRequest(v, {items[0], {-1, mri, {}, 1, 1}}, {}), std::exception);
    EXPECT_EQ(count("SELECT COUNT(*) FROM prior_auths"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM prior_auth_items"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM visit_orders WHERE prior_auth_id IS NOT NULL"), 0);
    const std::int64_t id = service().createPriorAuthRequest(v, items, std::string("  ألم شديد "));
    const Row pa = file_.db().query("SELECT * FROM prior_auths WHERE id = ?", {id}).front();
    // The number is built from the request's own id, so it is known only once the row is inserted.
    EXPECT_EQ(pa.text("auth_no"), "PA" + std::to_string(id));
    EXPECT_EQ(pa.text("status"), "draft");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(pa["total_requested"]), 1500);
    EXPECT_EQ(count("SELECT COUNT(*) FROM prior_auth_items"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM visit_orders WHERE prior_auth_id = " + std::to_string(id)), 2);
    // The reason given to the payer is clinical text, so no audit line may contain a word of it.
    for (const auto& a : audits_) EXPECT_EQ(a.find("ألم"), std::string::npos) << a;

    // This payer has no electronic link, so sending means only that the status moves from 'draft'
    // to 'sent' and the user gets the message for the manual channel.
    const PriorAuthSendResult sent = service().sendPriorAuthRequest(id);
    EXPECT_TRUE(sent.sent);
    EXPECT_EQ(sent.message, kManualPriorAuthSent);
    EXPECT_EQ(queryScalar(file_.db(), "SELECT status FROM prior_auths WHERE id = ?", {id})->toText(), "sent");
    // Approved orders are not offered again; with none left, every order is listed unticked.
    file_.db().execute("UPDATE prior_auths SET status = 'approved' WHERE id = ?", {id});
    candidates = priorAuthCandidates(service().listVisitOrders(v));
    // The three are the consultation, the MRI and the CT. Since none of them still needs a
    // request, the choice is left entirely to the user.
    ASSERT_EQ(candidates.size(), 3u);
    for (const auto& c : candidates) EXPECT_FALSE(c.ticked);

    // A payer on NPHIES: the draft stays a draft and the answer says it was not sent.
    file_.db().execute("UPDATE payers SET gateway = 'nphies' WHERE id = ?", {payer});
    // An order that already has an approved request can be put into a new one, because the user
    // may pick it from the unticked list.
    const std::int64_t second = service().createPriorAuthRequest(v, {items[0]}, {});
    // Not being able to send is returned as a result and not thrown, so the caller has to look at
    // the sent flag. The same holds for the missing payer below.
    const PriorAuthSendResult unsent = service().sendPriorAuthRequest(second);
    EXPECT_FALSE(unsent.sent);
    EXPECT_EQ(unsent.message, kNphiesNotLinked);
    EXPECT_EQ(queryScalar(file_.db(), "SELECT status FROM prior_auths WHERE id = ?", {second})->toText(), "draft");

    // A card whose payer row is gone: nothing to send through, the request stays a draft.
    file_.db().execute("DELETE FROM payers WHERE id = ?", {payer});
    const PriorAuthSendResult orphan = service().sendPriorAuthRequest(second);
    EXPECT_FALSE(orphan.sent);
    EXPECT_EQ(orphan.message, "شركة التأمين غير موجودة");
    EXPECT_EQ(queryScalar(file_.db(), "SELECT status FROM prior_auths WHERE id = ?", {second})->toText(), "draft");

    const std::int64_t cash = checkIn();
    // The item itself is one that was accepted before, so the refusal comes from the visit having
    // no card.
    EXPECT_EQ(errorOf([&] { service().createPriorAuthRequest(cash, {items[0]}, {}); }), kCashVisitNoApproval);
}

TEST_F(Visits, TheWorkspaceStateShowsHeaderVitalsAndReadOnlyReasons) {
    file_.db().execute("UPDATE patients SET name = 'منى', birth_date = '2000-02-29', gender = 'female' WHERE id = ?", {patient_});
    const std::int64_t v = checkIn();
    VisitWorkspaceState state(context_, *service().visitById(v));
    state.load();
    // Born on 2000-02-29, the patient is 25 on the fixture's day, and a visit without a card is
    // shown as cash.
    EXPECT_EQ(state.headerItems(), (std::vector<std::string>{"منى — ملف F-1", "25 سنة", "أنثى", "نقدي"}));
    EXPECT_EQ(state.vitalsText(), "لم تُسجَّل");
    service().addVisitVitals(v, {});
    // The state holds what it read last, so it has to be loaded again after each write before the
    // new values appear.
    state.load();
    // Vitals without any value give an empty text, which differs from the "not recorded" wording
    // shown while no row exists.
    EXPECT_EQ(state.vitalsText(), "");
    EXPECT_TRUE(state.editable());
    ServiceCatalogEntry dental;
    dental.category = "dental";
    // The question about the tooth depends on the service's category; the entry has neither an id
    // nor a price here.
    EXPECT_TRUE(state.asksTooth(dental));
    dental.category = "lab";
    EXPECT_FALSE(state.asksTooth(dental));
    file_.db().execute("UPDATE visits SET status = 'cancelled' WHERE id = ?", {v});
    state.load();
    EXPECT_FALSE(state.editable());
    // Cancelling closes the visit for vitals too, so both answers have to change together.
    EXPECT_FALSE(state.mayRecordVitals());
}

// The visit's verified laboratory results and radiology reports: the section appears with the first one, a
// sample or report not yet verified stays out, and each flag gets its mark and tone.
TEST_F(Visits, TheWorkspaceShowsVerifiedResultsOnlyWithFlagMarksAndTones) {
    const std::int64_t v = checkIn();
    const std::int64_t cbc = file_.addService({.code = "CBC", .name = "صورة دم", .category = "lab"});
    const std::int64_t xray = file_.addService({.code = "XR", .name = "أشعة صدر", .category = "radiology"});
    // Adds an order straight into the table and returns the highest id, which is the new row's as
    // long as nothing else is inserted in between.
    const auto order = [&](std::int64_t service) {
        file_.db().execute("INSERT INTO visit_orders (visit_id, service_id) VALUES (?, ?)", {v, service});
        return queryInt(file_.db(), "SELECT MAX(id) FROM visit_orders");
    };
    VisitWorkspaceState state(context_, *service().visitById(v));
    state.load();
    EXPECT_FALSE(state.showsResults());

    // A sample still being worked on and a report in draft are not shown.
    const std::int64_t labOrder = order(cbc);
    file_.db().execute("INSERT INTO lab_samples (order_id, visit_id, barcode, status) VALUES (?, ?, 'B1', 'resulted')", {labOrder, v});
    const std::int64_t sample = queryInt(file_.db(), "SELECT MAX(id) FROM lab_samples");
    // Tests listed in their service's order (seq), not by id.
    const std::vector<std::pair<std::string, int>> tests = {{"PLT", 5}, {"HB", 1}, {"WBC", 2}, {"MCV", 3}, {"RBC", 4}};
    for (const auto& [name, seq] : tests)
        file_.db().execute("INSERT INTO lab_tests (service_id, seq, name) VALUES (?, ?, ?)", {cbc, static_cast<std::int64_t>(seq), name});
    const auto test = [&](const std::string& name) {
        return queryInt(file_.db(), "SELECT id FROM lab_tests WHERE name = ?", {name});
    };
    file_.db().execute(
        "INSERT INTO lab_results (sample_id, test_id, value, flag, unit, ref_range) VALUES "
        "(?, ?, '16.8', 'H', 'g/dL', '12-16'), (?, ?, '3.1', 'L', 'x10^9/L', '4-11'), (?, ?, 'positive', 'A', NULL, NULL), "
        "(?, ?, '88', 'N', 'fL', '80-100'), (?, ?, '4.9', NULL, NULL, '4.2-5.4')",
        {sample, test("HB"), sample, test("WBC"), sample, test("MCV"), sample, test("RBC"), sample, test("PLT")});
    const std::int64_t radOrder = order(xray);
    file_.db().execute("INSERT INTO rad_reports (order_id, visit_id, status, impression) VALUES (?, ?, 'reported', 'No acute findings')",
                       {radOrder, v});
    state.load();
    // Both kinds have data by now, but the sample is only 'resulted' and the report only
    // 'reported', so the section stays hidden.
    EXPECT_FALSE(state.showsResults());

    // A verified report alone shows the section.
    file_.db().execute("UPDATE rad_reports SET status = 'verified'");
    state.load();
    EXPECT_TRUE(state.showsResults());
    EXPECT_TRUE(state.labResults().empty());
    ASSERT_EQ(state.resultRows().size(), 1u);
    // The first field marks a radiology row. Such a row takes its name from the service and its
    // value from the impression, and has no reference range.
    EXPECT_EQ(state.resultRows()[0], (VerifiedResultRow{true, "أشعة صدر", "", "No acute findings", VerifiedResultRow::Tone::plain}));

    file_.db().execute("UPDATE lab_samples SET status = 'verified'");
    state.load();
    using Tone = VerifiedResultRow::Tone;
    // Laboratory rows come before radiology. H gives an up arrow and the high tone, L a down arrow
    // and the low tone, and A an exclamation mark with the high tone; N and a missing flag stay
    // plain. The range and the unit are joined with a space even when one is missing, which
    // explains " " for MCV and the trailing space in "4.2-5.4 ".
    const std::vector<VerifiedResultRow> expected = {
        {false, "صورة دم — HB", "12-16 g/dL", "16.8↑", Tone::high},
        {false, "صورة دم — WBC", "4-11 x10^9/L", "3.1↓", Tone::low},
        {false, "صورة دم — MCV", " ", "positive!", Tone::high},
        {false, "صورة دم — RBC", "80-100 fL", "88", Tone::plain},
        {false, "صورة دم — PLT", "4.2-5.4 ", "4.9", Tone::plain},
        {true, "أشعة صدر", "", "No acute findings", Tone::plain},
    };
    EXPECT_EQ(state.resultRows(), expected);

    // A report verified without an impression shows an empty one; another visit's results stay out.
    file_.db().execute("UPDATE rad_reports SET impression = NULL");
    const std::int64_t other = checkIn();
    file_.db().execute("INSERT INTO visit_orders (visit_id, service_id) VALUES (?, ?)", {other, cbc});
    // This sample is verified, so only its visit keeps it out of the list. Reading results by
    // status alone would add a seventh row.
    file_.db().execute("INSERT INTO lab_samples (order_id, visit_id, barcode, status) VALUES (?, ?, 'B2', 'verified')",
                       {queryInt(file_.db(), "SELECT MAX(id) FROM visit_orders"), other});
    file_.db().execute("INSERT INTO lab_results (sample_id, test_id, value) VALUES (?, ?, '14')",
                       {queryInt(file_.db(), "SELECT MAX(id) FROM lab_samples"), test("HB")});
    state.load();
    EXPECT_EQ(state.resultRows().size(), expected.size());
    // The report is still the last row: a NULL impression becomes an empty value and does not
    // remove the report from the list.
    EXPECT_EQ(state.resultRows().back().value, "");
}

}  // namespace
}  // namespace tesvar
