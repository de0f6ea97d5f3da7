// Physiotherapy plans on a real company file: the session dates as a table; a package and a per-session
// plan with their orders; the refusals, each leaving the file as it was; a failure half way through opening
// or recording leaving nothing behind; the status flow with replacements, completion and cancellation; and
// one session recorded by two desks on one file and by two synced devices of the data server, charged once.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <functional>
#include <thread>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/test_server.h"
#include "health/physio/physio_screen_state.h"
#include "health/physio/physio_store.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Runs the action and hands back the text of what it threw. An action that throws nothing gives an
// empty string, so comparing the result with a refusal text also fails when the refusal did not
// happen. Only exceptions derived from std::exception are turned into text; others pass through.
std::string physioErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

std::string physioCell(DataGateway& db, const std::string& sql, const Args& args = {}) {
    const auto value = queryScalar(db, sql, args);
    return value ? value->toText() : "<none>";
}

// Takes the first column of the result, one entry per row in the query's order. Tests that compare
// a whole list therefore need an ORDER BY unless one row is expected.
std::vector<std::string> physioColumn(DataGateway& db, const std::string& sql, const Args& args = {}) {
    std::vector<std::string> out;
    for (const Row& r : db.query(sql, args)) out.push_back(r[std::size_t{0}].toText());
    return out;
}

// A clinic with one therapist, one patient and the session service at 150.
struct PhysioClinic {
    // The clock is set before anything is added: 5 March 2025 is a Wednesday, and the expected
    // dates and the done_at and ended_at times below are worked out from it. The price is set
    // twice, in the catalogue row and in the entry that goes into the requests, and a later test
    // changes only the row to tell the two apart.
    PhysioClinic() {
        file.setNow("2025-03-05 09:00:00");
        therapist.id = file.addDoctor({.name = "أ. ريم"});
        patient = file.addPatient("P-1");
        service.id = file.addService({.code = "PT", .name = "جلسة علاج طبيعي", .category = "physio", .price = 150});
        service.price = 150;
    }
    // A valid request by default, so a test changes just the part it is about. packagePrice is
    // left unset, which makes the package cost sessions times service price: 10 x 150 = 1500.
    PhysioPlanRequest request(int sessions = 10, const std::string& mode = "package", int perWeek = 3) const {
        PhysioPlanRequest r;
        r.patientId = patient;
        r.therapist = therapist;
        r.service = service;
        r.sessions = sessions;
        r.perWeek = perWeek;
        r.priceMode = mode;
        r.startDate = "2025-03-05";
        r.startTime = "10:30";
        return r;
    }
    // Builds a new store over the same file on each call, optionally with a limited set of rights.
    // Two stores with different rights can so work on one plan, and a test that moves the clock
    // takes a fresh store afterwards.
    PhysioStore store(std::optional<std::set<std::string>> rights = std::nullopt) const { return PhysioStore(file.context(rights)); }
    // Tests name a session by its number within the plan, because the row id depends on how many
    // plans were opened before it.
    std::int64_t sessionOf(std::int64_t plan, int number) {
        return queryInt(file.db(), "SELECT id FROM physio_sessions WHERE plan_id = ? AND session_no = ?", {plan, number});
    }

    HealthCompany file;
    Doctor therapist;
    ServiceCatalogEntry service;
    std::int64_t patient = 0;
};

// Checks the date rules as plain functions, without a file. Today's date is passed in as the last
// argument, so the results do not depend on the day the test runs.
TEST(PhysioDates, SessionsFallOnTheWeekRuleWithFridaysMovedOn) {
    struct Case {
        std::string start;
        int count, perWeek;
        std::vector<std::string> dates;
    };
    // Three a week from Wednesday the 5th steps 0, 2, 4, 7 days: the 5th, Friday the 7th moved to
    // Saturday the 8th, Sunday the 9th, Wednesday the 12th. Moving one date off the Friday does
    // not push the ones after it. At six a week the result is every day but Friday, and a start on
    // Friday the 7th begins on the 8th.
    const std::vector<Case> cases{
        {"2025-03-05", 10, 3,
         {"2025-03-05", "2025-03-08", "2025-03-09", "2025-03-12", "2025-03-15", "2025-03-16", "2025-03-19", "2025-03-22",
          "2025-03-23", "2025-03-26"}},
        {"2025-03-06", 8, 6,
         {"2025-03-06", "2025-03-08", "2025-03-09", "2025-03-10", "2025-03-11", "2025-03-12", "2025-03-13", "2025-03-15"}},
        {"2025-03-07", 3, 1, {"2025-03-08", "2025-03-15", "2025-03-22"}},
        {"2025-03-05", 5, 4, {"2025-03-05", "2025-03-06", "2025-03-08", "2025-03-10", "2025-03-12"}},
        // Out of range rates are clamped for the schedule only: 0 is once a week, 9 is six.
        {"2025-03-05", 3, 0, {"2025-03-05", "2025-03-12", "2025-03-19"}},
        {"2025-03-06", 3, 9, {"2025-03-06", "2025-03-08", "2025-03-09"}},
        // Not a date: the schedule starts from today (a Wednesday here).
        {"غدا", 2, 2, {"2025-03-05", "2025-03-08"}},
    };
    // The fixed "2025-03-05" is the today that the unreadable start date falls back to. The start
    // and rate are printed with a failure, since the cases share this one line.
    for (const Case& c : cases)
        EXPECT_EQ(physioSessionDates(c.start, c.count, c.perWeek, "2025-03-05"), c.dates) << c.start << " " << c.perWeek;

    // The distance in days between a plan's latest session and one appended to it, by weekly rate.
    struct Gap {
        int perWeek, days;
    };
    // The values agree with 7 divided by the rate in whole numbers, with the rate held between 1
    // and 6: 7/2 gives 3, 7/3 gives 2, and 4 or more gives 1. Rates 0 and 9 behave as 1 and 6.
    for (const Gap& g : std::vector<Gap>{{0, 7}, {1, 7}, {2, 3}, {3, 2}, {4, 1}, {6, 1}, {9, 1}})
        EXPECT_EQ(physioAppendGapDays(g.perWeek), g.days) << g.perWeek;
    // The latest session is Wednesday the 26th; two days on is a Friday, so the appended one is Saturday.
    EXPECT_EQ(physioAppendedSessionDate("2025-03-26", 3, "2025-01-01"), "2025-03-29");
    // With no latest session the gap counts from today: once a week from the 5th gives the 12th.
    EXPECT_EQ(physioAppendedSessionDate(std::nullopt, 1, "2025-03-05"), "2025-03-12");
    EXPECT_EQ(physioPackageOrderNotes(10, 7), "باقة 10 جلسة — PT7");
}

// Follows one package plan through every table it touches, reading the rows back by SQL, then
// opens a second plan to compare typed and computed prices and to give the lists something to tell
// apart.
TEST(PhysioPlan, APackagePlanOpensItsVisitSessionsAndOneOrderTogether) {
    PhysioClinic clinic;
    PhysioStore store = clinic.store();
    const std::int64_t plan = store.createPhysioPlan(clinic.request());
    DataGateway& db = clinic.file.db();
    const Row row = *store.physioPlanById(plan);
    // The plan number is "PT" and the plan's own row id, as the visit number below is "V" and the
    // visit's id, so the expected texts are built from the ids.
    EXPECT_EQ(row.text("plan_no"), "PT" + std::to_string(plan));
    EXPECT_EQ(toDoubleOrZero(row["package_price"]), 1500.0);
    EXPECT_EQ(row.text("left_count"), "10");
    EXPECT_EQ(row.text("done_count"), "0");
    EXPECT_EQ(row.text("next_date"), "2025-03-05");
    EXPECT_EQ(row.text("therapist_name"), "أ. ريم");
    EXPECT_EQ(row.text("service_name"), "جلسة علاج طبيعي");
    const std::int64_t visit = toIntOrZero(row["visit_id"]);
    // The visit is already in progress when the plan opens, and its queue number is 0. Its date is
    // the plan's start date.
    EXPECT_EQ(physioCell(db, "SELECT visit_no || '|' || visit_type || '|' || status || '|' || queue_no || '|' || visit_date "
                             "FROM visits WHERE id = ?",
                         {visit}),
              "V" + std::to_string(visit) + "|physio|in_progress|0|2025-03-05");
    // The stored dates are compared with physioSessionDates for the same start, count and rate, so
    // the table in the dates test also vouches for what the store writes.
    EXPECT_EQ(physioColumn(db, "SELECT date FROM physio_sessions WHERE plan_id = ? ORDER BY session_no", {plan}),
              physioSessionDates("2025-03-05", 10, 3, "2025-03-05"));
    EXPECT_EQ(physioCell(db, "SELECT COUNT(*) FROM physio_sessions WHERE plan_id = ? AND start_time = '10:30' "
                             "AND status = 'scheduled' AND therapist_id = ?",
                         {plan, *clinic.therapist.id}),
              "10");
    // A package is one order of quantity 1 at the full 1500, not ten at 150, and its note carries
    // the session count and the plan id.
    EXPECT_EQ(physioCell(db, "SELECT unit_price || '|' || qty || '|' || status || '|' || notes FROM visit_orders WHERE visit_id = ?",
                         {visit}),
              "1500.0|1.0|ordered|" + physioPackageOrderNotes(10, plan));
    // Counted without a condition: the ten sessions of the package brought no orders of their own.
    EXPECT_EQ(physioCell(db, "SELECT COUNT(*) FROM visit_orders"), "1");

    // A typed price is the package's price; the rate is stored as typed.
    PhysioPlanRequest typed = clinic.request(12, "package", 9);
    // Twelve sessions at 150 would come to 1800; the typed 1200 must win in the plan and in its
    // order alike. The rate 9 stays 9 in the row although the schedule treats it as 6.
    typed.packagePrice = 1200;
    const std::int64_t second = store.createPhysioPlan(typed);
    EXPECT_EQ(physioCell(db, "SELECT package_price || '|' || per_week FROM physio_plans WHERE id = ?", {second}), "1200.0|9");
    EXPECT_EQ(physioCell(db, "SELECT unit_price FROM visit_orders WHERE visit_id = (SELECT visit_id FROM physio_plans WHERE id = ?)",
                         {second}),
              "1200.0");

    // The plan lists, and the day's sessions leave out cancelled plans.
    EXPECT_EQ(store.listPhysioPlans("active").size(), 2u);
    // Both plans start on the 5th, so each puts its first session on that day.
    EXPECT_EQ(store.physioSessionsOfDay("2025-03-05").size(), 2u);
    store.cancelPhysioPlan(plan);
    EXPECT_EQ(store.listPhysioPlans("active").size(), 1u);
    // Without a status the list still holds the cancelled plan, which left only the active list.
    EXPECT_EQ(store.listPhysioPlans().size(), 2u);
    const Rows day = store.physioSessionsOfDay("2025-03-05");
    // Stops the test here if the list is empty, since front() on an empty list is undefined.
    ASSERT_EQ(day.size(), 1u);
    EXPECT_EQ(day.front().text("plan_no"), "PT" + std::to_string(second));
    EXPECT_EQ(day.front().text("patient_name"), "مريض P-1");
}

// What the physiotherapy screens offer on a session row and which colour their chips take.
TEST(PhysioScreenRules, ASessionRowOffersByItsStatusAndItsPlans) {
    // Flags not named in a row keep their defaults, and the whole struct is compared, so an offer
    // too many fails as well as one missing. Without the right for sessions a scheduled row loses
    // recording but keeps its menu. A done session shows its details in a completed plan too,
    // while a scheduled or missed one in a closed plan offers nothing.
    const struct {
        const char* session;
        const char* plan;
        bool maySessions;
        PhysioSessionOffers offers;
    } cases[] = {
        {"scheduled", "active", true, {.record = true, .menu = true}},
        {"scheduled", "active", false, {.menu = true}},
        {"no_show", "active", true, {.restore = true}},
        {"cancelled", "active", true, {.restore = true}},
        {"done", "active", true, {.details = true}},
        {"done", "completed", true, {.details = true}},
        {"scheduled", "cancelled", true, {}},
        {"no_show", "completed", true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(physioSessionOffers(c.session, c.plan, c.maySessions), c.offers) << c.session << " in " << c.plan;
    // Chips borrow status codes of their own: a scheduled session is shown as "confirmed". An
    // active plan has no chip status at all, which the check reads as an empty optional.
    EXPECT_EQ(physioSessionChipStatus("scheduled"), "confirmed");
    EXPECT_EQ(physioSessionChipStatus("done"), "done");
    EXPECT_FALSE(physioPlanChipStatus("active"));
    EXPECT_EQ(physioPlanChipStatus("completed"), "done");
    EXPECT_EQ(physioPlanChipStatus("cancelled"), "cancelled");
}

// The plan dialog's price modes, the session row's acts and the plans list's filters, by the codes the
// screens pass: an unknown or differently written code is none of them.
TEST(PhysioScreenRules, PriceModesActsAndFiltersByTheirCodes) {
    // The match is exact, upper and lower case included, so "Package" is neither mode. Both
    // questions are asked of each code, because a code that is not one mode must not be taken for
    // the other.
    const struct {
        const char* mode;
        bool package, perSession;
    } modes[] = {{"package", true, false}, {"per_session", false, true}, {"Package", false, false}, {"", false, false}};
    for (const auto& m : modes) {
        EXPECT_EQ(physioPricedAsPackage(m.mode), m.package) << m.mode;
        EXPECT_EQ(physioPricedPerSession(m.mode), m.perSession) << m.mode;
    }
    // Acts and statuses are separate sets of codes that look alike: "cancel" is an act, while
    // "cancelled" and "scheduled" are session statuses and must map to no act.
    const struct {
        const char* code;
        std::optional<PhysioSessionAct> act;
    } acts[] = {{"record", PhysioSessionAct::record},   {"reschedule", PhysioSessionAct::reschedule},
                {"no_show", PhysioSessionAct::noShow}, {"cancel", PhysioSessionAct::cancel},
                {"restore", PhysioSessionAct::restore}, {"cancelled", std::nullopt},
                {"scheduled", std::nullopt},           {"", std::nullopt}};
    for (const auto& a : acts) EXPECT_EQ(physioSessionActOf(a.code), a.act) << a.code;
    std::vector<std::string> menu;
    // Each menu entry must map to an act, otherwise choosing it could not be carried out.
    // Recording and restoring are acts but are not in this menu.
    for (const PhysioSessionMenuItem& item : physioSessionMenu()) {
        EXPECT_TRUE(physioSessionActOf(item.code)) << item.code;
        menu.emplace_back(item.code);
    }
    EXPECT_EQ(menu, (std::vector<std::string>{"reschedule", "no_show", "cancel"}));

    const auto& filters = physioPlanFilters();
    // The checks below index the filters by position, so the size is settled first and a wrong one
    // ends the test.
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0].status, std::optional<std::string>("active"));
    EXPECT_EQ(filters[1].status, std::optional<std::string>("completed"));
    EXPECT_EQ(filters[2].status, std::nullopt) << "all plans";
    // Exactly one filter may be chosen at the start; the next line pins it to the first, the
    // active plans.
    EXPECT_EQ(std::count_if(filters.begin(), filters.end(), [](const PhysioPlanFilter& f) { return f.chosenAtStart; }), 1);
    EXPECT_TRUE(filters[0].chosenAtStart);
    EXPECT_EQ(filters[2].name, "all");

    EXPECT_TRUE(physioPlanIsActive("active"));
    EXPECT_FALSE(physioPlanIsActive("completed"));
    EXPECT_FALSE(physioPlanIsActive("cancelled"));
    // The rows are made by hand to keep this test free of a file. They share one column list, and
    // each row's values must follow its order: session_no, then status.
    const auto columns = std::make_shared<const Row::Columns>(Row::Columns{"session_no", "status"});
    Rows sessions;
    for (const auto& [no, status] : std::vector<std::pair<int, const char*>>{{1, "done"}, {2, "no_show"}, {3, "done"}, {4, "scheduled"}})
        sessions.emplace_back(columns, std::vector<Value>{Value(std::int64_t{no}), Value(std::string(status))});
    // Keeps the done sessions in the order given: of 1 done, 2 no_show, 3 done and 4 scheduled, 1
    // and 3 remain.
    const Rows done = physioDoneSessions(sessions);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].integer("session_no"), 1);
    EXPECT_EQ(done[1].integer("session_no"), 3);
    EXPECT_TRUE(physioDoneSessions({}).empty());
}

// The screens' reads and writes on the file: the plan with its sessions, the day's sessions with the plans
// of the filter, and a recording by a signed-in doctor naming that doctor as the therapist.
TEST(PhysioPlan, TheScreensReadThePlanAndTheDayAndRecordAsTheSignedInDoctor) {
    PhysioClinic clinic;
    const HealthContext context = clinic.file.context();
    // From here the test works through the free functions that take a context instead of holding a
    // store, so each call has to find its data in the file again.
    const std::int64_t plan = openPhysioPlan(context, clinic.request(3));
    const PhysioPlanLoad loaded = readPhysioPlan(context, plan);
    // The load holds the plan as something that may be absent; the remaining checks make no sense
    // without it.
    ASSERT_TRUE(loaded.plan);
    EXPECT_EQ(loaded.sessions.size(), 3u);
    const PhysioDayLoad day = readPhysioDay(context, "2025-03-05", std::string("active"));
    EXPECT_EQ(day.day.size(), 1u) << "the first session falls on the start date";
    EXPECT_EQ(day.plans.size(), 1u);
    // The filter narrows the list of plans only by status: the same day with "completed" gives
    // none, as the one plan is still active.
    EXPECT_TRUE(readPhysioDay(context, "2025-03-05", std::string("completed")).plans.empty());

    // No therapist is named and the user is not yet linked to a doctor, so the session falls back
    // to the plan's therapist.
    recordPhysioSessionAs(context, {.sessionId = clinic.sessionOf(plan, 1)});
    EXPECT_EQ(physioCell(clinic.file.db(), "SELECT therapist_id FROM physio_sessions WHERE id = ?", {clinic.sessionOf(plan, 1)}),
              std::to_string(*clinic.therapist.id)) << "a user who is no doctor keeps the plan's therapist";
    const std::int64_t signedIn = clinic.file.addDoctor({.name = "أ. هند"});
    // Links the context's user to the new doctor. The context was made before this and is not
    // rebuilt, so the doctor has to be looked up when the recording is made.
    clinic.file.db().execute("UPDATE doctors SET user_id = ? WHERE id = ?", {*context.userId, signedIn});
    recordPhysioSessionAs(context, {.sessionId = clinic.sessionOf(plan, 2)});
    EXPECT_EQ(physioCell(clinic.file.db(), "SELECT therapist_id FROM physio_sessions WHERE id = ?", {clinic.sessionOf(plan, 2)}),
              std::to_string(signedIn));
    // The last argument asks for a replacement: the missed third session stays in the plan and a
    // fourth is added, which leaves the plan something scheduled.
    setPhysioSessionStatusOf(context, clinic.sessionOf(plan, 3), "no_show", true);
    EXPECT_EQ(readPhysioPlan(context, plan).sessions.size(), 4u) << "a replacement at the end";
    EXPECT_GT(addPhysioSessionTo(context, plan), 0);
    cancelPhysioPlanOf(context, plan);
    EXPECT_EQ(physioCell(clinic.file.db(), "SELECT status FROM physio_plans WHERE id = ?", {plan}), "cancelled");
}

// Records the sessions out of order, 3, 1, 2, to show that the order's note follows the session
// number, while completion depends on none being left.
TEST(PhysioPlan, APerSessionPlanChargesEachRecordingOnceWithItsOwnOrder) {
    PhysioClinic clinic;
    PhysioStore store = clinic.store();
    const std::int64_t plan = store.createPhysioPlan(clinic.request(3, "per_session"));
    DataGateway& db = clinic.file.db();
    // Opening a per-session plan charges nothing; orders come with the recordings, and the package
    // price is stored as 0.
    EXPECT_EQ(physioCell(db, "SELECT COUNT(*) FROM visit_orders"), "0");
    EXPECT_EQ(physioCell(db, "SELECT package_price FROM physio_plans WHERE id = ?", {plan}), "0.0");

    // The catalogue price at recording time is charged.
    db.execute("UPDATE service_catalog SET price = 170 WHERE id = ?", {clinic.service.id});
    const std::int64_t other = clinic.file.addDoctor({.name = "أ. هند"});
    const std::int64_t third = clinic.sessionOf(plan, 3);
    // Each value tests a limit: pain 12 is stored as 10 and -1 as 0, blank notes become NULL, and
    // the named therapist replaces the plan's.
    store.recordPhysioSession({.sessionId = third, .painBefore = 12, .painAfter = -1, .modalities = "Laser, TENS, extra",
                               .notes = "  ", .therapistId = other});
    EXPECT_EQ(physioCell(db, "SELECT status || '|' || pain_before || '|' || pain_after || '|' || modalities || '|' || "
                             "therapist_id || '|' || (notes IS NULL) || '|' || done_at FROM physio_sessions WHERE id = ?",
                         {third}),
              "done|10|0|Laser, TENS, extra|" + std::to_string(other) + "|1|2025-03-05T09:00:00.000");
    // The order is reached through the session's order_id, so this also checks that the link was
    // stored.
    EXPECT_EQ(physioCell(db, "SELECT o.notes || '|' || o.unit_price FROM physio_sessions x JOIN visit_orders o ON o.id = x.order_id "
                             "WHERE x.id = ?",
                         {third}),
              "جلسة 3|170.0");

    // A second recording of one session is refused and charges nothing more.
    const std::string before = clinic.file.dump();
    EXPECT_EQ(physioErrorOf([&] { store.recordPhysioSession({.sessionId = third}); }), kPhysioSessionAlreadyDone);
    EXPECT_EQ(clinic.file.dump(), before);

    const std::int64_t first = clinic.sessionOf(plan, 1);
    store.recordPhysioSession({.sessionId = first});
    // Pain left out is stored as NULL and not as 0, which would be a real reading. Two true tests
    // and the therapist's id are joined, so with therapist 1 the text would be "111".
    EXPECT_EQ(physioCell(db, "SELECT (pain_before IS NULL) || (pain_after IS NULL) || therapist_id FROM physio_sessions WHERE id = ?",
                         {first}),
              "11" + std::to_string(*clinic.therapist.id));
    // Session 2 is still scheduled, so two recordings out of three leave the plan open.
    EXPECT_EQ(physioCell(db, "SELECT status FROM physio_plans WHERE id = ?", {plan}), "active");
    // The last one completes the plan and its visit.
    clinic.file.setNow("2025-03-09 11:00:00");
    PhysioStore later = clinic.store();
    later.recordPhysioSession({.sessionId = clinic.sessionOf(plan, 2)});
    EXPECT_EQ(physioCell(db, "SELECT status FROM physio_plans WHERE id = ?", {plan}), "completed");
    EXPECT_EQ(physioCell(db, "SELECT status || '|' || ended_at FROM visits WHERE id = (SELECT visit_id FROM physio_plans WHERE id = ?)",
                         {plan}),
              "done|2025-03-09T11:00:00.000");
    // Order ids follow the recordings, hence 3, 1, 2.
    EXPECT_EQ(physioColumn(db, "SELECT notes FROM visit_orders ORDER BY id"),
              (std::vector<std::string>{"جلسة 3", "جلسة 1", "جلسة 2"}));
}

// Every refusal comes before any write: the file is byte for byte as it was.
TEST(PhysioPlan, RefusalsLeaveTheFileAsItWas) {
    PhysioClinic clinic;
    PhysioStore store = clinic.store();
    const std::int64_t plan = store.createPhysioPlan(clinic.request(3));
    // Prepares a state that every refusal can be met from: an active plan with one done and two
    // open sessions, a cancelled plan, and two stores that each hold one of the two rights.
    const std::int64_t done = clinic.sessionOf(plan, 1);
    store.recordPhysioSession({.sessionId = done});
    const std::int64_t closed = store.createPhysioPlan(clinic.request(2));
    store.cancelPhysioPlan(closed);
    PhysioStore sessionsOnly = clinic.store(std::set<std::string>{"physio.sessions"});
    PhysioStore plansOnly = clinic.store(std::set<std::string>{"physio.plans"});

    struct Case {
        std::string name;
        std::function<void()> action;
        std::string message;
    };
    // Each case breaks one rule and expects its exact text. "done" cannot be set as a status, only
    // reached by recording, which is where the charge is made. 2025-02-30 has the right shape but
    // is no calendar day. The actions capture by reference and look sessions up when run, so the
    // clinic and the stores must outlive the loop.
    const std::vector<Case> cases{
        {"no sessions", [&] { store.createPhysioPlan(clinic.request(0)); }, std::string(kPhysioNoSessions)},
        {"price mode", [&] { store.createPhysioPlan(clinic.request(5, "x")); }, std::string(kPhysioUnknownPriceMode)},
        {"no service",
         [&] {
             // Everything else in the request stays valid, so the missing service alone can be the
             // reason.
             PhysioPlanRequest r = clinic.request();
             r.service = {};
             store.createPhysioPlan(r);
         },
         std::string(kPhysioPickService)},
        {"plan right", [&] { sessionsOnly.createPhysioPlan(clinic.request()); }, missingPermissionText("physio.plans")},
        {"record right", [&] { plansOnly.recordPhysioSession({.sessionId = clinic.sessionOf(plan, 2)}); },
         missingPermissionText("physio.sessions")},
        {"cancel right", [&] { sessionsOnly.cancelPhysioPlan(plan); }, missingPermissionText("physio.plans")},
        {"extra right", [&] { sessionsOnly.addPhysioSession(plan); }, missingPermissionText("physio.plans")},
        {"record missing", [&] { store.recordPhysioSession({.sessionId = 999}); }, std::string(kPhysioSessionMissing)},
        {"record closed", [&] { store.recordPhysioSession({.sessionId = clinic.sessionOf(closed, 2)}); },
         std::string(kPhysioPlanClosed)},
        {"record twice", [&] { store.recordPhysioSession({.sessionId = done}); }, std::string(kPhysioSessionAlreadyDone)},
        {"status done", [&] { store.setPhysioSessionStatus(clinic.sessionOf(plan, 2), "done"); }, std::string(kPhysioBadStatus)},
        {"status missing", [&] { store.setPhysioSessionStatus(999, "no_show"); }, std::string(kPhysioSessionMissing)},
        {"status of done", [&] { store.setPhysioSessionStatus(done, "cancelled", true); }, std::string(kPhysioSessionDoneNoStatus)},
        {"move done", [&] { store.reschedulePhysioSession(done, "2025-04-01"); }, std::string(kPhysioSessionDoneNoMove)},
        {"move bad date", [&] { store.reschedulePhysioSession(clinic.sessionOf(plan, 2), "2025-02-30"); },
         invalidDateMessage("2025-02-30")},
        {"extra missing", [&] { store.addPhysioSession(999); }, std::string(kPhysioPlanMissing)},
        {"extra cancelled", [&] { store.addPhysioSession(closed); }, std::string(kPhysioPlanCancelled)},
        {"replace on cancelled", [&] { store.setPhysioSessionStatus(clinic.sessionOf(closed, 1), "no_show", true); },
         std::string(kPhysioPlanCancelled)},
        {"cancel missing", [&] { store.cancelPhysioPlan(999); }, std::string(kPhysioPlanMissing)},
    };
    for (const Case& c : cases) {
        // The dump is taken again for each case, so a case that did write is reported under its
        // own name and does not fail the ones after it.
        const std::string before = clinic.file.dump();
        EXPECT_EQ(physioErrorOf(c.action), c.message) << c.name;
        EXPECT_EQ(clinic.file.dump(), before) << c.name;
    }
    // A missing session is not rescheduled, and nothing is written.
    const std::string before = clinic.file.dump();
    // Moving an unknown session is a silent no-op, unlike changing its status, which is refused
    // with kPhysioSessionMissing.
    store.reschedulePhysioSession(999, "2025-04-01");
    EXPECT_EQ(clinic.file.dump(), before);
}

// A failure after the first write takes every write of the operation back with it.
TEST(PhysioPlan, AFailureHalfWayLeavesNoVisitPlanOrOrderBehind) {
    PhysioClinic clinic;
    PhysioStore store = clinic.store();
    DataGateway& db = clinic.file.db();
    // Opened before the triggers exist, since the later steps need sessions to record, replace and
    // cancel.
    const std::int64_t perSession = store.createPhysioPlan(clinic.request(2, "per_session"));

    // RAISE(ABORT) undoes only the statement that hit the trigger and leaves a surrounding
    // transaction open. The rows written before it disappear only if the whole operation is rolled
    // back, and that is what the dumps compare.
    db.execute("CREATE TRIGGER physio_test_no_orders BEFORE INSERT ON visit_orders BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // Taken after the trigger is in place, so the comparison covers nothing but the failing calls.
    std::string before = clinic.file.dump();
    // A package is needed here because a per-session plan inserts no order when it opens. Only a
    // non-empty text is asked for, as the failure comes from the database and not from a rule of
    // the store.
    EXPECT_NE(physioErrorOf([&] { store.createPhysioPlan(clinic.request()); }), "");
    EXPECT_EQ(clinic.file.dump(), before) << "the package order failed: no visit, plan or session is left";
    EXPECT_NE(physioErrorOf([&] { store.recordPhysioSession({.sessionId = clinic.sessionOf(perSession, 1)}); }), "");
    EXPECT_EQ(clinic.file.dump(), before) << "the session's order failed: the session stays scheduled";
    // Each trigger is dropped before the next is made, so that the next failure has a single
    // possible cause.
    db.execute("DROP TRIGGER physio_test_no_orders");

    db.execute("CREATE TRIGGER physio_test_no_sessions BEFORE INSERT ON physio_sessions BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    before = clinic.file.dump();
    // Per session this time, so the insert of the sessions is what fails and no order is involved.
    EXPECT_NE(physioErrorOf([&] { store.createPhysioPlan(clinic.request(4, "per_session")); }), "");
    // Changing the status alone would pass this trigger, as it blocks inserts and not updates. The
    // inserted replacement fails, and the change to no_show must go with it.
    EXPECT_NE(physioErrorOf([&] { store.setPhysioSessionStatus(clinic.sessionOf(perSession, 1), "no_show", true); }), "");
    EXPECT_EQ(clinic.file.dump(), before) << "the replacement failed: the session keeps its status";
    db.execute("DROP TRIGGER physio_test_no_sessions");

    // Cancelling changes sessions, plan and visit; blocking the visit alone shows that the three
    // stand or fall together.
    db.execute("CREATE TRIGGER physio_test_no_visit_change BEFORE UPDATE ON visits BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    before = clinic.file.dump();
    EXPECT_NE(physioErrorOf([&] { store.cancelPhysioPlan(perSession); }), "");
    EXPECT_EQ(clinic.file.dump(), before) << "the visit's update failed: the plan and its sessions stay as they were";
}

// Takes one package plan through its states in sequence; each step builds on the rows left by the
// one before, so the steps cannot be reordered without new numbers.
TEST(PhysioPlan, StatusChangesReplaceCompleteAndReopenAsTheyShould) {
    PhysioClinic clinic;
    PhysioStore store = clinic.store();
    DataGateway& db = clinic.file.db();
    const std::int64_t plan = store.createPhysioPlan(clinic.request(10));
    const auto planCell = [&](const std::string& column) {
        return physioCell(db, "SELECT " + column + " FROM physio_plans WHERE id = ?", {plan});
    };
    const auto visitCell = [&](const std::string& column) {
        return physioCell(db, "SELECT " + column + " FROM visits WHERE id = (SELECT visit_id FROM physio_plans WHERE id = ?)", {plan});
    };

    // A no-show with a replacement: session 11, two days after the latest (the 26th) and off the Friday.
    store.setPhysioSessionStatus(clinic.sessionOf(plan, 4), "no_show", true);
    // The total counts sessions ever added to the plan: the missed one stays in it and the
    // replacement raises 10 to 11. The replacement gets a date but no start time.
    EXPECT_EQ(planCell("sessions_total"), "11");
    EXPECT_EQ(physioCell(db, "SELECT date || '|' || status || '|' || (start_time IS NULL) FROM physio_sessions WHERE plan_id = ? "
                             "AND session_no = 11",
                         {plan}),
              "2025-03-29|scheduled|1");

    // A cancelled session rescheduled is live again on the new date with its old time.
    store.setPhysioSessionStatus(clinic.sessionOf(plan, 5), "cancelled");
    // Rescheduling alone brings the cancelled session back to scheduled; no separate restore is
    // needed. It therefore counts again among the open ones below.
    store.reschedulePhysioSession(clinic.sessionOf(plan, 5), "2025-04-02");
    EXPECT_EQ(physioCell(db, "SELECT date || '|' || status || '|' || start_time FROM physio_sessions WHERE id = ?",
                         {clinic.sessionOf(plan, 5)}),
              "2025-04-02|scheduled|10:30");

    // The visit is billed; the last scheduled session missed without a replacement completes the plan, and
    // the billed visit stays billed with its end time.
    db.execute("UPDATE visits SET status = 'billed' WHERE id = (SELECT visit_id FROM physio_plans WHERE id = ?)", {plan});
    // The list is read once before the changes and holds ten sessions: 1 to 3, 5 to 10 and the
    // replacement 11. Checking for "active" before each change proves that the plan completes on
    // the last and not earlier, although no session was ever done.
    for (const Row& r : db.query("SELECT id FROM physio_sessions WHERE plan_id = ? AND status = 'scheduled' ORDER BY session_no", {plan})) {
        EXPECT_EQ(planCell("status"), "active");
        store.setPhysioSessionStatus(toIntOrZero(r["id"]), "no_show");
    }
    EXPECT_EQ(planCell("status"), "completed");
    EXPECT_EQ(visitCell("status || '|' || ended_at"), "billed|2025-03-05T09:00:00.000");

    // Restoring a session does not reopen the plan; an extra session does.
    store.setPhysioSessionStatus(clinic.sessionOf(plan, 1), "scheduled");
    EXPECT_EQ(planCell("status"), "completed");
    store.addPhysioSession(plan);
    EXPECT_EQ(planCell("status || '|' || sessions_total"), "active|12");
}

// Cancels two plans that differ in one deciding point: the first has a billed order, the second
// has a recorded session whose order was not yet billed.
TEST(PhysioPlan, CancellingKeepsBilledWorkAndDecidesTheVisitOnTheBilledOrders) {
    PhysioClinic clinic;
    PhysioStore store = clinic.store();
    DataGateway& db = clinic.file.db();
    const std::int64_t billed = store.createPhysioPlan(clinic.request(4));
    const std::int64_t cash = store.createPhysioPlan(clinic.request(4, "per_session"));
    store.recordPhysioSession({.sessionId = clinic.sessionOf(billed, 1)});
    store.recordPhysioSession({.sessionId = clinic.sessionOf(cash, 1)});
    store.setPhysioSessionStatus(clinic.sessionOf(cash, 2), "no_show");
    // Marks the single package order of the first plan as billed; the order of the second stays as
    // recorded.
    db.execute("UPDATE visit_orders SET status = 'billed' WHERE visit_id = (SELECT visit_id FROM physio_plans WHERE id = ?)", {billed});

    store.cancelPhysioPlan(billed);
    store.cancelPhysioPlan(cash);
    const auto sessions = [&](std::int64_t plan) {
        return physioColumn(db, "SELECT status FROM physio_sessions WHERE plan_id = ? ORDER BY session_no", {plan});
    };
    const auto visitOf = [&](std::int64_t plan) {
        return physioCell(db, "SELECT status FROM visits WHERE id = (SELECT visit_id FROM physio_plans WHERE id = ?)", {plan});
    };
    const auto ordersOf = [&](std::int64_t plan) {
        return physioColumn(db, "SELECT status FROM visit_orders WHERE visit_id = (SELECT visit_id FROM physio_plans WHERE id = ?)",
                            {plan});
    };
    // Cancelling touches only the scheduled sessions: done and missed ones keep their status as a
    // record of what happened.
    EXPECT_EQ(sessions(billed), (std::vector<std::string>{"done", "cancelled", "cancelled", "cancelled"}));
    EXPECT_EQ(ordersOf(billed), std::vector<std::string>{"billed"});
    // The billed order is kept and the visit ends as done. In the second plan the unbilled order
    // is cancelled, and so is the visit, even though one of its sessions was done.
    EXPECT_EQ(visitOf(billed), "done");
    EXPECT_EQ(sessions(cash), (std::vector<std::string>{"done", "no_show", "cancelled", "cancelled"}));
    EXPECT_EQ(ordersOf(cash), std::vector<std::string>{"cancelled"});
    EXPECT_EQ(visitOf(cash), "cancelled");
    EXPECT_EQ(physioCell(db, "SELECT COUNT(*) FROM physio_plans WHERE status = 'cancelled'"), "2");

    // A no-show on a cancelled plan does not turn its cancelled visit into a done one.
    store.setPhysioSessionStatus(clinic.sessionOf(cash, 3), "no_show");
    EXPECT_EQ(visitOf(cash), "cancelled");
}

TEST(PhysioPlan, TwoDesksOnOneFileRecordingOneSessionChargeItOnce) {
    PhysioClinic clinic;
    const std::int64_t plan = clinic.store().createPhysioPlan(clinic.request(3, "per_session"));
    const std::int64_t session = clinic.sessionOf(plan, 1);
    // Holds both threads until each has its connection open and its store built, so that the two
    // recordings start as close together as possible.
    std::barrier start(2);
    // Written from both threads, hence atomic. They are read only after the joins.
    std::atomic<int> recorded{0}, refused{0};
    auto desk = [&] {
        HealthContext c = clinic.file.context();
        // Each desk gets a connection of its own to the same file, so the conflict is settled by
        // the database and not by one shared connection.
        auto own = std::make_shared<LocalDatabase>(clinic.file.path(), LocalDatabase::Options{.separateConnection = true});
        own->open();
        c.gateway = own;
        PhysioStore store(c);
        start.arrive_and_wait();
        try {
            store.recordPhysioSession({.sessionId = session, .painBefore = 6});
            ++recorded;
        } catch (const BusinessRuleError& e) {
            // A rule error with another text is counted nowhere and makes the totals below fail.
            // An exception of another type would leave the thread and end the program.
            if (std::string(e.what()) == kPhysioSessionAlreadyDone) ++refused;
        }
    };
    std::thread a(desk), b(desk);
    // Both threads use this function's locals by reference, so they must finish before the
    // counters are read or the test returns.
    a.join();
    b.join();
    EXPECT_EQ(recorded, 1);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(physioCell(clinic.file.db(), "SELECT COUNT(*) FROM visit_orders"), "1");
    // With a single order in the file, this shows that the session points to the order of the
    // recording that won.
    EXPECT_EQ(physioCell(clinic.file.db(), "SELECT order_id = (SELECT id FROM visit_orders) FROM physio_sessions WHERE id = ?", {session}),
              "1");
}

// A context for the server tests, where no company fixture supplies one: every right is granted
// and the user is number 1.
HealthContext physioServerContext(std::shared_ptr<DataGateway> gateway) {
    HealthContext c;
    c.gateway = std::move(gateway);
    c.hasPermission = [](std::string_view) { return true; };
    c.userId = 1;
    return c;
}

TEST(PhysioPlanOnTheServer, TwoSyncedDevicesOpenAndRecordAPlanOnce) {
    testing::TestDataServer server;
    // A plain connection beside the devices. It fills the tables and reads what really reached the
    // server, independent of either device's copy.
    ServerDatabase direct(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    // The tables must exist before the rows below go in. Those are the first in their tables, and
    // the request further down refers to each by id 1.
    ensureSchema(direct);
    direct.execute("INSERT INTO doctors (name) VALUES ('أ. ريم')");
    direct.execute("INSERT INTO patients (file_no, name) VALUES ('P-1', 'منى')");
    direct.execute("INSERT INTO service_catalog (code, name, category, price, is_active) VALUES ('PT', 'جلسة', 'physio', 150, 1)");
    testing::TempFolder folder;
    // Opens one device with its own code and its own folder, so that the two keep separate copies.
    const auto device = [&](const std::string& code, const std::string& name) {
        testing::ManualClock time;
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        // Captured by value, as is the folder below: the options keep these functions after the
        // lambda has returned and its locals are gone.
        options.deviceCode = [code] { return code; };
        const std::filesystem::path where = folder.path() / name;
        options.branchFolder = [where] { return where; };
        options.pause = [](std::chrono::milliseconds) {};
        auto gateway = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany), options);
        gateway->open();
        // Waits until the work begun by opening has finished, so the device is up to date before
        // the test uses it.
        gateway->waitForBackgroundWork();
        return gateway;
    };
    auto first = device("PHYSAAAAPHYSAAAAPHYS", "one");
    PhysioStore one(physioServerContext(first));
    // Leaves the weekly rate at its default; the expected dates, the 5th, 8th and 9th, are those
    // of three a week.
    PhysioPlanRequest request;
    request.patientId = 1;
    request.therapist.id = 1;
    request.service.id = 1;
    request.service.price = 150;
    request.sessions = 3;
    request.priceMode = "per_session";
    request.startDate = "2025-03-05";
    const std::int64_t plan = one.createPhysioPlan(request);
    // The id returned on the device finds the same plan on the server, and the plan number there
    // is built from that id.
    EXPECT_EQ(physioCell(direct, "SELECT plan_no FROM physio_plans WHERE id = ?", {plan}), "PT" + std::to_string(plan));
    EXPECT_EQ(physioColumn(direct, "SELECT date FROM physio_sessions WHERE plan_id = ? ORDER BY session_no", {plan}),
              (std::vector<std::string>{"2025-03-05", "2025-03-08", "2025-03-09"}));
    EXPECT_EQ(physioCell(direct, "SELECT visit_type || '|' || status FROM visits WHERE id = (SELECT visit_id FROM physio_plans)"),
              "physio|in_progress");

    // The second device opens after the plan exists, so its copy shows every session scheduled.
    auto second = device("PHYSBBBBPHYSBBBBPHYS", "two");
    PhysioStore two(physioServerContext(second));
    // The id is read from the server and used on both devices, so it must name the same session in
    // each.
    const std::int64_t session = queryInt(direct, "SELECT id FROM physio_sessions WHERE plan_id = ? AND session_no = 1", {plan});
    // A condition for the rest: the second device has to start out seeing the session as open, or
    // its refusal would prove nothing about two devices.
    ASSERT_EQ(physioCell(*second, "SELECT status FROM physio_sessions WHERE id = ?", {session}), "scheduled");
    one.recordPhysioSession({.sessionId = session, .painBefore = 5});
    EXPECT_EQ(physioErrorOf([&] { two.recordPhysioSession({.sessionId = session, .painBefore = 2}); }), kPhysioSessionAlreadyDone);
    EXPECT_EQ(physioCell(direct, "SELECT COUNT(*) FROM visit_orders"), "1");
    // The 5 of the first device stands, so the refused attempt with 2 left nothing in the session.
    EXPECT_EQ(physioCell(direct, "SELECT pain_before FROM physio_sessions WHERE id = ?", {session}), "5");

    // The other sessions are still the second device's to record.
    two.recordPhysioSession({.sessionId = queryInt(direct, "SELECT id FROM physio_sessions WHERE plan_id = ? AND session_no = 2", {plan})});
    EXPECT_EQ(physioColumn(direct, "SELECT notes FROM visit_orders ORDER BY id"), (std::vector<std::string>{"جلسة 1", "جلسة 2"}));
    // Two different orders for two sessions: neither shares nor replaces the other's.
    EXPECT_EQ(physioCell(direct, "SELECT COUNT(DISTINCT order_id) FROM physio_sessions WHERE order_id IS NOT NULL"), "2");

    // A no-show with its replacement, then the cancellation with the billed check, each whole on the server.
    const std::int64_t third = queryInt(direct, "SELECT id FROM physio_sessions WHERE plan_id = ? AND session_no = 3", {plan});
    // Session 3 was on Sunday the 9th, the latest of the plan, so the replacement comes two days
    // later, on Tuesday the 11th, as number 4.
    two.setPhysioSessionStatus(third, "no_show", true);
    EXPECT_EQ(physioCell(direct, "SELECT sessions_total FROM physio_plans WHERE id = ?", {plan}), "4");
    EXPECT_EQ(physioCell(direct, "SELECT date || '|' || status FROM physio_sessions WHERE plan_id = ? AND session_no = 4", {plan}),
              "2025-03-11|scheduled");
    // Bills only the first session's order, leaving one billed and one unbilled in the same visit.
    direct.execute("UPDATE visit_orders SET status = 'billed' WHERE notes = 'جلسة 1'");
    one.cancelPhysioPlan(plan);
    EXPECT_EQ(physioColumn(direct, "SELECT status FROM physio_sessions WHERE plan_id = ? ORDER BY session_no", {plan}),
              (std::vector<std::string>{"done", "done", "no_show", "cancelled"}));
    // The unbilled order is cancelled although its session stays done, and the one billed order is
    // enough for the visit to end as done.
    EXPECT_EQ(physioColumn(direct, "SELECT status FROM visit_orders ORDER BY id"), (std::vector<std::string>{"billed", "cancelled"}));
    EXPECT_EQ(physioCell(direct, "SELECT status FROM visits WHERE id = (SELECT visit_id FROM physio_plans WHERE id = ?)", {plan}),
              "done");
}

}  // namespace
}  // namespace tesvar
