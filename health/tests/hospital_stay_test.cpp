// The admission file's writes on a real company file: stay days as a table of stays, transfer, discharge
// and cancel in one transaction (a failure at any statement leaves the file as it was), two data-server
// devices charging the same days once; nursing measures and doses; the emergency arrival and its status
// moves; the operating rooms' clashes and the surgery charged once; rights with the seeded roles; audit rows
// without patient text.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>

#include "access/audit/audit_log.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/state/status_colors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/schema/role_permissions.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/forwarding_gateway.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/test_server.h"
#include "health/hospital/admission_file_state.h"
#include "health/hospital/bed_board_state.h"
#include "health/hospital/emergency_board_state.h"
#include "health/hospital/hospital_service.h"
#include "health/hospital/inpatient_records.h"
#include "health/hospital/wards_setup_state.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Turns a business refusal into its message, so one comparison covers both outcomes: the expected
// text for a refused action, the empty string for an accepted one. Other exceptions, such as
// DbException, are not caught here and end the calling test as errors.
std::string stayRefusalOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const BusinessRuleError& e) {
        return e.what();
    }
    return {};
}

// Passes everything to the file and fails the n-th statement.
class StayFailingGateway : public testing::ForwardingGateway {
public:
    using ForwardingGateway::ForwardingGateway;
};

// Two wards with their day prices (A 500, B 800), two free beds in each and a patient.
struct StayHospital {
    // The initializers below run in declaration order and build on each other: services first,
    // then the wards that take their ids, then the beds that take the ward ids. Moving a member
    // above one it uses would read an id that is not set yet.
    HealthCompany file;
    std::int64_t dayA = file.addService({.code = "STAY-A", .category = "other", .price = 500});
    std::int64_t dayB = file.addService({.code = "STAY-B", .category = "other", .price = 800});
    std::int64_t wardA = file.addWard({.name = "الباطنة", .serviceId = dayA});
    std::int64_t wardB = file.addWard({.name = "الجراحة", .kind = "surgical", .serviceId = dayB});
    // The beds are added in the order A1, A2, B1, B2. The transfer test lists bed statuses ordered
    // by id and relies on this sequence.
    std::int64_t bedA1 = file.addBed(wardA, "B-01"), bedA2 = file.addBed(wardA, "B-02");
    std::int64_t bedB1 = file.addBed(wardB, "SUR-01"), bedB2 = file.addBed(wardB, "SUR-02");
    std::int64_t patient = file.addPatient("F-1");
    std::int64_t doctor = file.addDoctor({});

    // A bed of 0 stands for bedA1, so a test that does not care about the bed passes only the
    // time. The admission is written by the fixture, not by HospitalService, so it goes through
    // none of the service's checks.
    std::int64_t admit(const std::string& at, std::int64_t bed = 0) {
        return file.addAdmission({.patientId = patient, .doctorId = doctor, .bedId = bed ? bed : bedA1, .admitAt = at});
    }
    std::int64_t visitOf(std::int64_t admission) {
        return queryInt(file.db(), "SELECT visit_id FROM admissions WHERE id = ?", {admission});
    }
    // The visit's orders as "qty×price notes" lines in order.
    std::string orders(std::int64_t admission) {
        // Each order ends with a newline, and empty notes leave two spaces in a row: a service of
        // 2 at 500 without notes reads "2×500  ordered". Expected strings must match this exactly.
        std::string out;
        for (const Row& r : file.db().query("SELECT qty, unit_price, notes, status FROM visit_orders WHERE visit_id = ? ORDER BY id",
                                            {visitOf(admission)}))
            out += formatCompactNumber(toDoubleOrZero(r["qty"])) + "×" + formatCompactNumber(toDoubleOrZero(r["unit_price"])) +
                   " " + r.text("notes") + " " + r.text("status") + "\n";
        return out;
    }
    std::string column(std::string_view sql, std::int64_t id) {
        const auto v = queryScalar(file.db(), sql, {id});
        return v ? v->toText() : std::string("<none>");
    }
};

// The admission file's state on the file: a load overtaken by a newer one is dropped, an admission gone since
// leaves the file as it was, and the open stay's doctor, visit and actions come from what was read.
TEST(HospitalStay, TheAdmissionFileStateKeepsTheNewestLoadAndReadsItsAdmission) {
    StayHospital h;
    const std::int64_t stay = h.admit("2025-06-10T09:00:00");
    // The state is built for one admission but reads nothing by itself. Data arrives through three
    // steps: beginLoad gives a ticket, the static read fetches, and apply stores the result if the
    // ticket is still the newest.
    AdmissionFileState state(h.file.context(), stay);
    EXPECT_FALSE(state.isOpen()) << "nothing read yet";
    EXPECT_EQ(state.actions(), AdmissionFileActions{.bill = true}) << "only the invoice, which needs no open stay";
    const auto early = state.beginLoad();
    const AdmissionFile first = AdmissionFileState::read(h.file.context(), stay);
    ASSERT_TRUE(first.admission);
    // The second beginLoad makes the first ticket stale at once, before any answer has been
    // applied. That is why the next apply is refused although it carries a complete file.
    const auto late = state.beginLoad();
    EXPECT_FALSE(state.apply(early, first)) << "overtaken";
    // A refused apply must leave the state as unread as it was, not half filled.
    EXPECT_FALSE(state.file().admission);
    EXPECT_TRUE(state.apply(late, AdmissionFileState::read(h.file.context(), stay)));
    EXPECT_TRUE(state.isOpen());
    EXPECT_EQ(state.doctorId(), h.doctor);
    EXPECT_EQ(state.visitId(), h.visitOf(stay));
    const AdmissionFileActions all = state.actions();
    EXPECT_TRUE(all.transfer && all.note && all.order && all.bill);
    // The same unread state offers the invoice with the full context above. With only the nursing
    // right nothing remains, so the invoice also depends on the user's rights.
    EXPECT_EQ(AdmissionFileState(h.file.context(std::set<std::string>{"hosp.nursing"}), stay).actions(), AdmissionFileActions{})
        << "before a load the status is unknown";

    EXPECT_DOUBLE_EQ(state.unbilledTotal(), 0) << "nothing on the account yet";
    // Works on a copy of the loaded file, so the admission stays valid while the service list is
    // replaced: 2 × 150 = 300 still open, and 1 × 500 already billed. The expected 300 shows that
    // only the first line counts.
    AdmissionFile withServices = state.file();
    VisitOrder open, billed;
    open.qty = 2;
    open.unitPrice = 150;
    billed.qty = 1;
    billed.unitPrice = 500;
    billed.status = "billed";
    withServices.visitOrders = {open, billed};
    // The edited file goes through a new ticket like any other load.
    ASSERT_TRUE(state.apply(state.beginLoad(), withServices));
    EXPECT_DOUBLE_EQ(state.unbilledTotal(), 300) << "the billed service is left out";
    // Only a given dose leads to the question about a recent one; a held dose puts nothing into
    // the patient.
    EXPECT_TRUE(AdmissionFileState::doseAsksAboutRecent("given"));
    EXPECT_FALSE(AdmissionFileState::doseAsksAboutRecent("held"));
    // A reason typed for a given dose is dropped, while the reason for a refused dose is kept.
    EXPECT_FALSE(AdmissionFileState::doseReason("given", std::string("late")));
    EXPECT_EQ(AdmissionFileState::doseReason("refused", std::string("nausea")), "nausea");

    // This ticket is the newest, so the refusal below comes from the missing admission and not
    // from an overtaken load.
    const auto gone = state.beginLoad();
    EXPECT_FALSE(state.apply(gone, AdmissionFileState::read(h.file.context(), stay + 100))) << "a missing admission";
    EXPECT_TRUE(state.file().admission) << "the file stays as it was";
    EXPECT_FALSE(AdmissionFileState::freeBeds(h.file.context()).empty());
    // The status is changed directly in the table, behind the state's back. The state shows it
    // only after the next read and apply, which is why a new load follows.
    h.file.db().execute("UPDATE admissions SET status = 'discharged' WHERE id = ?", {stay});
    const auto again = state.beginLoad();
    ASSERT_TRUE(state.apply(again, AdmissionFileState::read(h.file.context(), stay)));
    EXPECT_FALSE(state.isOpen());
    EXPECT_FALSE(state.actions().transfer);
    EXPECT_TRUE(state.actions().bill) << "a closed stay is still billed";
}

// The beds board's state: a tap does what the bed's status, admission and the user's right allow; the ready
// question names the bed and its answer frees it; the inpatients list starts on those admitted now, its
// discharged list on the last 30 days.
TEST(HospitalStay, TheBedBoardAndInpatientsStatesReadTheWardsAndKeepTheNewestLoad) {
    StayHospital h;
    // Fixes today for the whole test. The inpatients list counts its default period back from this
    // day: 30 days before 2025-06-15 is 2025-05-16.
    h.file.setNow("2025-06-15 10:00:00");
    const std::int64_t stay = h.admit("2025-06-10T09:00:00", h.bedA1);
    // Bed statuses are written directly so that the board holds one occupied bed, one in cleaning
    // and two free ones, a different tap answer for each kind.
    h.file.db().execute("UPDATE beds SET status = 'occupied' WHERE id = ?", {h.bedA1});
    h.file.db().execute("UPDATE beds SET status = 'cleaning' WHERE id = ?", {h.bedB1});
    BedBoardState board(h.file.context());
    const auto early = board.beginLoad();
    const auto late = board.beginLoad();
    EXPECT_EQ(board.latestLoad(), late);
    EXPECT_TRUE(board.apply(late, BedBoardState::read(h.file.context())));
    // An empty board offered with the older ticket would wipe the four beds if it were accepted;
    // the size check below would then fail.
    EXPECT_FALSE(board.apply(early, BedBoard{})) << "overtaken";
    ASSERT_EQ(board.board().beds.size(), 4u);
    // tap takes a row index, not a bed id, so this finds the row by id and keeps the test
    // independent of the board's order. An unknown bed gives the list size, which is one past the
    // last row.
    const auto rowOf = [&](std::int64_t bed) {
        for (std::size_t i = 0; i < board.board().beds.size(); ++i)
            if (toIntOrZero(board.board().beds[i]["id"]) == bed) return i;
        return board.board().beds.size();
    };
    // An occupied bed opens the file of its admission, a free bed starts an admission, and a bed
    // in cleaning asks whether it is ready.
    EXPECT_EQ(board.tap(rowOf(h.bedA1)), BedTap::openFile);
    EXPECT_EQ(board.tap(rowOf(h.bedA2)), BedTap::admit);
    EXPECT_EQ(board.tap(rowOf(h.bedB1)), BedTap::confirmReady);
    EXPECT_EQ(board.tap(99), BedTap::nothing) << "a row not on the board";
    // This board is filled from the same full read and differs only in the user's rights. The free
    // bed that offered an admission above now offers nothing, so the right alone decides.
    BedBoardState nurse(h.file.context(std::set<std::string>{"hosp.view"}));
    nurse.apply(nurse.beginLoad(), BedBoardState::read(h.file.context()));
    EXPECT_EQ(nurse.tap(rowOf(h.bedA2)), BedTap::nothing) << "admitting needs its right";
    EXPECT_EQ(BedBoardState::readyQuestion(board.board().beds[rowOf(h.bedB1)]), "السرير SUR-01 جاهز؟ يصير شاغراً");
    EXPECT_TRUE(BedBoardState::showsPatient("occupied"));
    EXPECT_FALSE(BedBoardState::showsPatient("cleaning"));
    // Every status except occupied may be changed in the wards setup.
    for (const auto& [status, changeable] : std::vector<std::pair<std::string, bool>>{
             {"occupied", false}, {"free", true}, {"cleaning", true}, {"maintenance", true}})
        EXPECT_EQ(WardsSetupState::bedChangeable(status), changeable) << status;
    // Without a chosen ward the load picks the first one of its own list and reports it in
    // selected; with wardB given it returns the two beds of that ward.
    const WardsLoad wards = WardsSetupState::read(h.file.context(), std::nullopt);
    ASSERT_EQ(wards.wards.size(), 2u);
    EXPECT_EQ(wards.selected, toIntOrZero(wards.wards.front()["id"])) << "the first ward when none is chosen";
    EXPECT_EQ(WardsSetupState::read(h.file.context(), h.wardB).beds.size(), 2u);
    // Answering the question moves the bed from cleaning to free in the table, without going
    // through the board object.
    BedBoardState::markReady(h.file.context(), h.bedB1);
    EXPECT_EQ(h.column("SELECT status FROM beds WHERE id = ?", h.bedB1), "free");

    // The list starts on those admitted now and hides its dates, yet the period is already set, so
    // switching to the discharged list has a range to work with at once.
    InpatientsState list(h.file.context());
    EXPECT_EQ(list.status(), "admitted");
    EXPECT_FALSE(list.showsDates());
    EXPECT_EQ(list.from(), "2025-05-16");
    EXPECT_EQ(list.to(), "2025-06-15");
    const auto first = list.beginLoad();
    ASSERT_TRUE(list.apply(first, list.read()));
    ASSERT_EQ(list.rows().size(), 1u);
    EXPECT_EQ(toIntOrZero(list.rows().front()["id"]), stay);
    // A status the list does not know is ignored and the current one stays.
    list.setStatus("something else");
    EXPECT_EQ(list.status(), "admitted");
    list.setStatus("discharged");
    EXPECT_TRUE(list.showsDates());
    const auto stale = list.beginLoad();
    const auto fresh = list.beginLoad();
    // The one stay is still admitted, so the discharged list is empty. The stale answer below
    // would bring a row with it, which makes an accepted old load visible.
    EXPECT_TRUE(list.apply(fresh, list.read()));
    EXPECT_TRUE(list.rows().empty()) << "nobody discharged";
    EXPECT_FALSE(list.apply(stale, InpatientsState::read(h.file.context(), "admitted", {}, {})));
    EXPECT_TRUE(list.rows().empty());
}

// The surgery card's offers by status, admission, visit and the billing right, and the chip's colour status.
// A medication order's line keeps "500 mg PO q8h" together left to right, whatever the drug's own script; the
// parts left empty leave no gap.
TEST(HospitalRules, AMedicationOrdersDoseRouteAndFrequencyReadInOrder) {
    // Expected titles carry Unicode direction marks. The drug sits between U+2068 (first strong
    // isolate) and U+2069, so it takes the direction of its own script. Dose, route and frequency
    // share one U+2066 (left-to-right isolate) block, joined by two spaces. When all three are
    // empty the second block is left out altogether.
    struct Case {
        const char* drug;
        const char* dose;
        const char* route;
        const char* frequency;
        const char* title;
    };
    for (const Case& c : {Case{"باراسيتامول", "500 mg", "PO", "q8h", "\u2068باراسيتامول\u2069  \u2066500 mg  PO  q8h\u2069"},
                          Case{"Paracetamol", "500 mg", "", "q8h", "\u2068Paracetamol\u2069  \u2066500 mg  q8h\u2069"},
                          Case{"أموكسيسيلين", "", "", "", "\u2068أموكسيسيلين\u2069"}})
        EXPECT_EQ(medicationOrderTitle(c.drug, c.dose, c.route, c.frequency), c.title) << c.drug;
}

TEST(HospitalRules, TheSurgeryCardOffersByStatusAndADayCaseIsBilledOnce) {
    // Builds a surgery row in memory with just the three columns the offers are tested on. No
    // admission and a visit of 0 both become null values, as a row without them would have.
    const auto surgery = [](const std::string& status, std::optional<std::int64_t> admission, std::int64_t visit) {
        return Row(std::make_shared<const Row::Columns>(Row::Columns{"status", "admission_id", "visit_id"}),
                   {Value(status), admission ? Value(*admission) : Value(), visit ? Value(visit) : Value()});
    };
    // Each row names only the offers it expects; the others must be absent. The five "done" and
    // "running" rows change one condition at a time, so a failure points to the condition that
    // broke.
    const struct {
        const char* what;
        Row row;
        bool mayBill;
        SurgeryCardActions offers;
    } cases[] = {
        {"scheduled", surgery("scheduled", std::nullopt, 5), true, {.start = true, .report = true, .cancel = true}},
        {"running", surgery("in_progress", std::nullopt, 5), true, {.report = true}},
        {"a day case done", surgery("done", std::nullopt, 5), true, {.bill = true}},
        {"done without the billing right", surgery("done", std::nullopt, 5), false, {}},
        {"done in an admission: billed with the stay", surgery("done", 3, 5), true, {}},
        {"done without a visit", surgery("done", std::nullopt, 0), true, {}},
        {"cancelled", surgery("cancelled", std::nullopt, 5), true, {}},
    };
    // The label is printed on failure, since several rows share the same status and differ only in
    // admission, visit or right.
    for (const auto& c : cases) EXPECT_EQ(surgeryCardActions(c.row, c.mayBill), c.offers) << c.what;
    // A scheduled surgery borrows the colour of a confirmed appointment, because the chip's
    // colours are looked up by status name.
    EXPECT_EQ(surgeryChipStatus("scheduled"), "confirmed");
    EXPECT_EQ(surgeryChipStatus("done"), "done");
}

TEST(HospitalStay, StayDaysAsATableOfStays) {
    struct Step {
        std::string now;  // local "yyyy-MM-dd HH:mm:ss"
        std::string action;  // charge, transfer, discharge
        std::int64_t days;   // the charge's answer, -1 when the action returns nothing
    };
    // Days are counted between calendar dates, not in blocks of 24 hours: 20 minutes across
    // midnight are one day. Discharge on the admission day still charges one day, while a transfer
    // on that day charges none. For the transfer case, 1 to 3 March is 2 days at 500, then 3 to 6
    // March is 3 days at 800, so the day of the move is counted once.
    const struct {
        std::string name, admitAt;
        // The steps run in order on the same admission, so a later step sees what the earlier ones
        // charged.
        std::vector<Step> steps;
        // orders is the whole expected account as text, including the "until" date in the notes,
        // and chargedTo is the date up to which days are charged. Both are empty when nothing has
        // been charged.
        std::string orders, chargedTo;
    } cases[] = {
        {"23:50 to 00:10 is one day", "2025-03-10T23:50:00.000", {{"2025-03-11 00:10:00", "charge", 1}},
         "1×500 إقامة 1 يوم حتى 2025-03-11 ordered\n", "2025-03-11"},
        {"discharge on the admission day pays one day", "2025-03-10T09:00:00.000",
         {{"2025-03-10 17:00:00", "discharge", -1}}, "1×500 إقامة 1 يوم حتى 2025-03-10 ordered\n", "2025-03-10"},
        {"a transfer on day 3 charges 2 at the old ward's price, the rest at the new", "2025-03-01T22:00:00.000",
         {{"2025-03-03 11:00:00", "transfer", -1}, {"2025-03-06 10:00:00", "discharge", -1}},
         "2×500 إقامة 2 يوم حتى 2025-03-03 ordered\n3×800 إقامة 3 يوم حتى 2025-03-06 ordered\n", "2025-03-06"},
        {"twice a day: nothing new the second time", "2025-03-01T08:00:00.000",
         {{"2025-03-04 09:00:00", "charge", 3}, {"2025-03-04 18:00:00", "charge", 0}},
         "3×500 إقامة 3 يوم حتى 2025-03-04 ordered\n", "2025-03-04"},
        {"a transfer on the admission day charges nothing and leaves charged_to empty", "2025-03-01T08:00:00.000",
         {{"2025-03-01 12:00:00", "transfer", -1}}, "", ""},
    };
    // Every case gets its own company, so charges and bed statuses of one case cannot reach the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StayHospital h;
        const std::int64_t id = h.admit(c.admitAt);
        for (const Step& s : c.steps) {
            // The clock is set before the context is taken and the service built, so the service
            // of each step works at that step's time.
            h.file.setNow(s.now);
            HospitalService service(h.file.context());
            // Only the charge returns a number to compare. Transfers go to a bed of the ward
            // priced 800, which makes the price of each order show which ward the days went to.
            if (s.action == "charge") EXPECT_EQ(service.chargeStayDays(id), s.days) << s.now;
            else if (s.action == "transfer") service.transferPatient(id, h.bedB1, "  غرفة عمليات  ", 1);
            else service.dischargePatient(id, std::nullopt, "home");
        }
        EXPECT_EQ(h.orders(id), c.orders);
        // charged_to is what keeps a second charge on the same day at 0 days. It must move
        // together with the orders, or days would be charged twice or lost.
        EXPECT_EQ(h.column("SELECT charged_to FROM admissions WHERE id = ?", id), c.chargedTo);
    }
    // A charge of 0 days has its own message instead of reporting zero days as charged.
    EXPECT_EQ(stayChargeMessage(0), "لا أيام جديدة لاحتسابها");
    EXPECT_EQ(stayChargeMessage(3), "احتُسب 3 يوم");
}

TEST(HospitalStay, TransferDischargeAndCancelLeaveTheirMarks) {
    StayHospital h;
    h.file.setNow("2025-06-17 09:00:00");
    const std::int64_t id = h.admit("2025-06-15T08:00:00.000");
    HospitalService service(h.file.context());
    // The order is still active when the patient is discharged below, so the test can see that the
    // discharge stops it.
    const std::int64_t order = service.addMedicationOrder({.admissionId = id, .doctorId = h.doctor, .drug = " سيفترياكسون "});
    service.transferPatient(id, h.bedB1, "  ", 1);
    // The helper binds one id to its query, so "? > 0" with the value 1 is there just to use up
    // that parameter. The inner query fixes the order by id: B-01 goes to cleaning, SUR-01 becomes
    // occupied and the other two stay free.
    EXPECT_EQ(h.column("SELECT group_concat(status, ',') FROM (SELECT status FROM beds ORDER BY id) WHERE ? > 0", 1),
              "cleaning,free,occupied,free");
    // The ward must follow the bed. Stay days are priced by ward, so an admission left on the old
    // ward would be charged at the wrong price.
    EXPECT_EQ(h.column("SELECT ward_id || '|' || bed_id FROM admissions WHERE id = ?", id),
              std::to_string(h.wardB) + "|" + std::to_string(h.bedB1));
    // The history has two entries because the admission counts as the first move; the transfer is
    // the second. The blank reason is stored as empty text.
    const Rows moves = service.listBedMoves(id);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[1].text("from_bed") + "→" + moves[1].text("to_bed") + "|" + moves[1].text("reason"), "B-01→SUR-01|");
    // The bed it left is not free; a taken bed is refused by name.
    EXPECT_EQ(stayRefusalOf([&] { service.transferPatient(id, h.bedA1, std::nullopt, 1); }), kNewBedNotFree);
    EXPECT_EQ(stayRefusalOf([&] { service.transferPatient(id, 9999, std::nullopt, 1); }), kNewBedNotFree);

    // Discharge happens a day after the transfer, so the stop time checked below can come only
    // from the discharge.
    h.file.setNow("2025-06-18 12:00:00");
    service = HospitalService(h.file.context());
    service.dischargePatient(id, "  تحسن  ", "ama");
    // Shows the discharge on both records at once: the admission carries the type and the trimmed
    // summary, and its visit is done.
    const Row a = service.getAdmission(id).value();
    EXPECT_EQ(a.text("status") + "|" + a.text("discharge_type") + "|" + a.text("discharge_summary") + "|" + a.text("visit_status"),
              "discharged|ama|تحسن|done");
    // A bed left by discharge goes to cleaning, not straight to free, as it does after a transfer.
    EXPECT_EQ(h.column("SELECT status FROM beds WHERE id = ?", h.bedB1), "cleaning");
    EXPECT_EQ(h.column("SELECT status || '|' || stop_at FROM med_orders WHERE id = ?", order), "stopped|2025-06-18T12:00:00.000");
    // Every status move after that is refused and changes nothing.
    const std::string closed = h.file.dump();
    // The dose is aimed at an order that the discharge has stopped, yet the expected refusal is
    // about the admission. The check for an open admission therefore comes before the check for a
    // stopped order.
    for (const auto& action : std::vector<std::function<void()>>{
             [&] { service.transferPatient(id, h.bedB2, std::nullopt, 1); },
             [&] { service.dischargePatient(id, std::nullopt, "home"); },
             [&] { service.cancelAdmission(id); },
             [&] { service.recordMedicationDose(order, "given", std::nullopt); },
             [&] { service.addNursingNote(id, {}); },
         })
        EXPECT_EQ(stayRefusalOf(action), kAdmissionNotOpen);
    // Charging a closed stay is answered with 0 days and not with a refusal, unlike the actions
    // above.
    EXPECT_EQ(service.chargeStayDays(id), 0);
    EXPECT_EQ(h.file.dump(), closed);
}

TEST(HospitalStay, CancelFreesTheBedStopsTheOrdersAndIsRefusedWithABilledService) {
    StayHospital h;
    const std::int64_t id = h.admit("2025-06-14T08:00:00.000");
    HospitalService service(h.file.context());
    const Row svc = h.file.db().query("SELECT * FROM service_catalog WHERE id = ?", {h.dayA}).front();
    // Puts a service of 2 × 500 on the account. Its status is the only thing changed between the
    // refused cancellation and the accepted one.
    const std::int64_t billed = service.chargeServiceToAdmission(id, serviceFromRow(svc), 2);
    const std::int64_t order = service.addMedicationOrder({.admissionId = id, .drug = "باراسيتامول"});
    h.file.db().execute("UPDATE visit_orders SET status = 'billed' WHERE id = ?", {billed});
    const std::string before = h.file.dump();
    // A single billed service blocks the whole cancellation, and the dump shows that bed, visit
    // and medication order were left alone too.
    EXPECT_EQ(stayRefusalOf([&] { service.cancelAdmission(id); }), kAdmissionHasBilledOrders);
    EXPECT_EQ(h.file.dump(), before);
    h.file.db().execute("UPDATE visit_orders SET status = 'ordered' WHERE id = ?", {billed});
    service.cancelAdmission(id);
    EXPECT_EQ(h.column("SELECT status FROM admissions WHERE id = ?", id), "cancelled");
    // Cancelling frees the bed at once, where discharge and transfer send it to cleaning.
    EXPECT_EQ(h.column("SELECT status FROM beds WHERE id = ?", h.bedA1), "free");
    // The order stays on the visit as a cancelled line and is not deleted. The two spaces are its
    // empty notes.
    EXPECT_EQ(h.orders(id), "2×500  cancelled\n");
    EXPECT_EQ(h.column("SELECT status FROM visits WHERE id = ?", h.visitOf(id)), "cancelled");
    EXPECT_EQ(h.column("SELECT status FROM med_orders WHERE id = ?", order), "stopped");
    EXPECT_EQ(stayRefusalOf([&] { service.recordMedicationDose(order, "given", std::nullopt); }), kAdmissionNotOpen);
    // Confirms that the refused dose left no row behind.
    EXPECT_EQ(queryInt(h.file.db(), "SELECT COUNT(*) FROM med_admin"), 0);
}

TEST(HospitalStay, AFailureAtAnyStatementOfATransferOrDischargeLeavesTheFileAsItWas) {
    for (const bool discharge : {false, true}) {
        SCOPED_TRACE(discharge ? "discharge" : "transfer");
        // A new company for each pass, because the first pass ends with a patient who has really
        // been transferred.
        StayHospital h;
        h.file.setNow("2025-06-18 09:00:00");
        const std::int64_t id = h.admit("2025-06-15T08:00:00.000");
        // An active medication order gives the discharge one more record to change, and so one
        // more thing to roll back.
        HospitalService(h.file.context()).addMedicationOrder({.admissionId = id, .drug = "هيبارين"});
        StayFailingGateway failing(h.file.db());
        HealthContext context = h.file.context();
        // The shared pointer is built with an empty owner: it points to the gateway but does not
        // own it. The gateway is a local variable and must outlive the context and the service
        // that use it, which its earlier declaration ensures.
        context.gateway = std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &failing);
        HospitalService service(context);
        const std::string before = h.file.dump();
        int failures = 0;
        // Fails the first statement, then the second, and so on, each time from the same starting
        // state. The loop ends when n is beyond the last statement and the action goes through.
        // This works only because each failed attempt is rolled back completely.
        for (int n = 1;; ++n) {
            failing.failAt(n);
            try {
                if (discharge) service.dischargePatient(id, std::nullopt, "home");
                else service.transferPatient(id, h.bedB1, std::nullopt, 1);
                break;
            } catch (const DbException&) {
                ++failures;
                // The dump is read from the file itself and not through the failing gateway, so it
                // does not use up the armed statement.
                EXPECT_EQ(h.file.dump(), before) << "failed at statement " << n;
            }
        }
        // Zero turns the planned failure off.
        failing.failAt(0);
        // Guards the test itself: if the gateway did not fail anything, the loop would end on its
        // first turn and prove nothing.
        EXPECT_GE(failures, 5);
        // From 15 to 18 June is 3 days at 500 in both passes. The single line also shows that none
        // of the failed attempts left a charge behind.
        EXPECT_EQ(h.orders(id), "3×500 إقامة 3 يوم حتى 2025-06-18 ordered\n");
    }
}

TEST(HospitalStay, TwoDevicesOfTheDataServerChargeTheDaysOnce) {
    testing::TestDataServer server;
    // A direct connection to the same company prepares the data and later checks the totals,
    // independent of either device's local copy.
    ServerDatabase direct(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    ensureSchema(direct);
    // The company is new, so each first row gets id 1, and the later inserts refer to doctor,
    // patient, service, ward, beds and visit by these numbers. The order of the inserts matters.
    direct.execute("INSERT INTO doctors (name) VALUES ('د. سالم')");
    direct.execute("INSERT INTO patients (file_no, name) VALUES ('F-1', 'منى')");
    direct.execute("INSERT INTO service_catalog (code, name, category, price, is_active) VALUES ('STAY', 'إقامة', 'other', 500, 1)");
    direct.execute("INSERT INTO wards (name, service_id) VALUES ('الباطنة', 1)");
    direct.execute("INSERT INTO beds (ward_id, code, status) VALUES (1, 'B-01', 'occupied'), (1, 'B-02', 'free')");
    direct.execute("INSERT INTO visits (patient_id, doctor_id, visit_date, visit_type, status) VALUES (1, 1, '2025-06-12', 'inpatient', 'in_progress')");
    direct.execute(
        "INSERT INTO admissions (adm_no, patient_id, visit_id, doctor_id, ward_id, bed_id, admit_at, status) "
        "VALUES ('A1', 1, 1, 1, 1, 1, '2025-06-12T08:00:00.000', 'admitted')");
    testing::TempFolder folder;
    testing::ManualClock time;
    // Builds one device: a synced database with its own folder and device code over its own
    // connection to the shared server.
    const auto device = [&](const std::string& code, const std::string& name) {
        // The scheduler is off and the clock is set by hand, so no timed work starts in the middle
        // of the test.
        SyncedDatabase::Options options{.clock = time.clock(), .scheduler = false};
        // Code and folder are captured by value because the options keep these functions after the
        // parameters of the lambda are gone.
        options.deviceCode = [code] { return code; };
        const std::filesystem::path where = folder.path() / name;
        options.branchFolder = [where] { return where; };
        // Waiting between attempts is replaced by nothing, so the test does not sleep.
        options.pause = [](std::chrono::milliseconds) {};
        auto gateway = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany),
            options);
        gateway->open();
        // Opening may start work in the background; waiting for it here means both devices begin
        // from a settled state.
        gateway->waitForBackgroundWork();
        return gateway;
    };
    auto first = device("STAYAAAASTAYAAAASTAY", "one");
    auto second = device("STAYBBBBSTAYBBBBSTAY", "two");
    HealthContext a;
    a.gateway = first;
    a.hasPermission = [](std::string_view) { return true; };
    a.userId = 1;
    // The real clock does no harm here, because every charge below passes its end date explicitly.
    a.clock = [] { return std::chrono::system_clock::now(); };
    // The second context is a copy that differs only in its gateway, so the two devices act as the
    // same user with the same rights.
    HealthContext b = a;
    b.gateway = second;
    // From 12 to 15 June is 3 days. The other device asks for the same date right afterwards and
    // gets 0, so it must take the first charge into account and not just its own copy.
    EXPECT_EQ(HospitalService(a).chargeStayDays(1, std::string("2025-06-15")), 3);
    EXPECT_EQ(HospitalService(b).chargeStayDays(1, std::string("2025-06-15")), 0);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM visit_orders"), 1);
    // 3 × 500 = 1500, read as a decimal number, hence the ".0" in the text.
    EXPECT_EQ(queryScalar(direct, "SELECT qty * unit_price FROM visit_orders")->toText(), "1500.0");
    // The other device transfers: the days after the first charge go to the old ward, once.
    EXPECT_EQ(HospitalService(b).chargeStayDays(1, std::string("2025-06-16")), 1);
    EXPECT_EQ(HospitalService(a).chargeStayDays(1, std::string("2025-06-16")), 0);
    EXPECT_EQ(queryScalar(direct, "SELECT SUM(qty) FROM visit_orders")->toText(), "4.0");
    EXPECT_EQ(queryScalar(direct, "SELECT charged_to FROM admissions")->toText(), "2025-06-16");
    // Both devices are closed while the server and the folder they use still exist.
    first->close();
    second->close();
}

TEST(HospitalNursing, MeasuresAreReadByNameOrRefused) {
    // An expected refusal means no line to compare. Rows of note: a diastolic value without a
    // systolic one prints no BP, an intake alone prints 0 for the output, and whole-number fields
    // refuse "120.0" although its value is whole. The limits are tested on both sides where it
    // matters, such as 100 and 101 for oxygen saturation.
    const struct {
        NursingNoteInput input;
        std::string refusal, line;
    } cases[] = {
        {{}, "", ""},
        {{.temp = "37.2", .pulse = " 80 ", .bpSys = "120"}, "", "T 37.2  ·  P 80  ·  BP 120/"},
        // Commas are thousands separators: "37,2" reads 372 and is caught by the range.
        {{.temp = "37,2"}, "الحرارة: بين 25 و45 °م", ""},
        {{.bpDia = "80", .intake = "500"}, "", "I/O 500/0"},
        {{.spo2 = "100", .pain = "10"}, "", "SpO₂ 100%  ·  Pain 10/10"},
        {{.pulse = "72.5"}, "النبض: اكتب عدداً صحيحاً", ""},
        {{.bpSys = "120.0"}, "الضغط الانقباضي: اكتب عدداً صحيحاً", ""},
        {{.resp = "abc"}, "التنفس: اكتب عدداً صحيحاً", ""},
        {{.output = "-5"}, "المخرج: لا تُقبل قيمة سالبة", ""},
        {{.spo2 = "101"}, "تشبع الأكسجين: من 0 إلى 100", ""},
        {{.pain = "11"}, "الألم: من 0 إلى 10", ""},
        {{.temp = "375"}, "الحرارة: بين 25 و45 °م", ""},
        {{.temp = "24.9"}, "الحرارة: بين 25 و45 °م", ""},
        {{.temp = "س"}, "الحرارة: اكتب رقماً", ""},
    };
    for (const auto& c : cases) {
        std::string line;
        // On a refusal the assignment does not happen and line stays empty, so the text is
        // compared only for accepted input.
        EXPECT_EQ(stayRefusalOf([&] { line = nursingVitalsLine(readNursingMeasures(c.input)); }), c.refusal) << c.refusal;
        if (c.refusal.empty()) EXPECT_EQ(line, c.line);
    }
    // A refused note writes nothing; an empty one keeps its time, shift and user.
    StayHospital h;
    const std::int64_t id = h.admit("2025-06-15T08:00:00.000");
    HospitalService service(h.file.context());
    // The measures are checked before anything is stored, so the note is missing as a whole and
    // not saved without its bad value.
    EXPECT_FALSE(stayRefusalOf([&] { service.addNursingNote(id, {.pulse = "72.5"}); }).empty());
    EXPECT_EQ(queryInt(h.file.db(), "SELECT COUNT(*) FROM nursing_notes"), 0);
    service.addNursingNote(id, {.shift = "ليلي"});
    // In SQL, joining text with a null gives null, so COALESCE keeps the rest of the line
    // readable. It also shows that a measure left empty is stored as null and not as 0. The time
    // is the fixture's clock, since this test does not set one.
    EXPECT_EQ(h.column("SELECT at || '|' || shift || '|' || user_id || '|' || COALESCE(pulse, 'null') FROM nursing_notes WHERE admission_id = ?", id),
              "2025-06-15T10:30:00.000|ليلي|1|null");
    // A service quantity above 0; not a number stays 1.
    EXPECT_EQ(admissionServiceQuantity("abc"), 1);
    EXPECT_EQ(admissionServiceQuantity(""), 1);
    EXPECT_EQ(admissionServiceQuantity("2.5"), 2.5);
    // A number that is zero or negative is refused, while text that is no number falls back to 1.
    // The two kinds of bad input are treated differently on purpose of the helper's contract.
    for (const char* bad : {"0", "-3"}) EXPECT_EQ(stayRefusalOf([&] { admissionServiceQuantity(bad); }), kServiceQuantityInvalid);
    // The service checks the quantity itself as well, so a caller that skips the text helper
    // cannot charge 0.
    EXPECT_EQ(stayRefusalOf([&] { service.chargeServiceToAdmission(id, {.id = h.dayA}, 0); }), kServiceQuantityInvalid);
}

TEST(HospitalNursing, DosesAskBeforeASecondOneAndNeedAReasonToHoldOrRefuse) {
    StayHospital h;
    const std::int64_t id = h.admit("2025-06-15T08:00:00.000");
    // Times the rest of the test counts from: the first dose at 10:00, the next actions at 10:12,
    // then 11:12.
    h.file.setNow("2025-06-15 10:00:00");
    HospitalService service(h.file.context());
    const std::int64_t order = service.addMedicationOrder({.admissionId = id, .drug = "مورفين", .dose = "2 mg"});
    EXPECT_EQ(stayRefusalOf([&] { service.addMedicationOrder({.admissionId = id, .drug = "  "}); }), kDrugNameRequired);
    service.recordMedicationDose(order, "given", std::nullopt);
    h.file.setNow("2025-06-15 10:12:00");
    service = HospitalService(h.file.context());
    // 10:12 minus 10:00 gives the 12 minutes that also appear in the question below.
    EXPECT_EQ(service.recentDoseMinutes(order), 12);
    EXPECT_EQ(stayRefusalOf([&] { service.recordMedicationDose(order, "given", std::nullopt); }),
              "آخر جرعة قبل 12 دقيقة — تسجيل جرعة أخرى؟");
    // A reason made only of spaces counts as no reason.
    EXPECT_EQ(stayRefusalOf([&] { service.recordMedicationDose(order, "held", "  "); }), kDoseReasonRequired);
    // A held dose is recorded without the question about the recent one, although the last dose is
    // just 12 minutes old.
    service.recordMedicationDose(order, "held", " ضغط منخفض ");
    // The final true says the user has confirmed the question, which lets the second dose through.
    service.recordMedicationDose(order, "given", std::nullopt, true);
    // Exactly 60 minutes after the confirmed dose at 10:12. The dose no longer counts as recent,
    // so the limit itself lies outside the window.
    h.file.setNow("2025-06-15 11:12:00");
    service = HospitalService(h.file.context());
    EXPECT_FALSE(service.recentDoseMinutes(order));
    const Rows orders = service.listMedicationOrders(id);
    ASSERT_EQ(orders.size(), 1u);
    // doses counts what was given, 2, while the log below holds 3 entries with the held one.
    // last_given likewise ignores the held entry.
    EXPECT_EQ(orders[0].text("doses") + "|" + orders[0].text("last_given"), "2|2025-06-15T10:12:00.000");
    const Rows log = service.listMedicationAdministrations(id);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].text("status") + "|" + log[1].text("note") + "|" + log[1].text("drug"), "held|ضغط منخفض|مورفين");
    service.stopMedicationOrder(order);
    h.file.setNow("2025-06-15 12:00:00");
    // Stopping twice is accepted and keeps the first stop time, 11:12, so a repeated tap does not
    // rewrite the record.
    HospitalService(h.file.context()).stopMedicationOrder(order);
    EXPECT_EQ(h.column("SELECT stop_at FROM med_orders WHERE id = ?", order), "2025-06-15T11:12:00.000");
    // The confirmation is passed here so that the recent-dose question cannot be the reason for
    // the refusal.
    EXPECT_EQ(stayRefusalOf([&] { service.recordMedicationDose(order, "given", std::nullopt, true); }), kMedicationOrderStopped);
    const AdmissionFile file = loadAdmissionFile(service, id);
    ASSERT_TRUE(file.admission);
    // A stopped order remains in the file, and the single move is the admission itself. An unknown
    // id gives a file without an admission instead of an exception.
    EXPECT_EQ(file.orders.size(), 1u);
    EXPECT_EQ(file.doses.size(), 3u);
    EXPECT_EQ(file.moves.size(), 1u);
    EXPECT_FALSE(loadAdmissionFile(service, 9999).admission);
}

// The label counts days between dates with a minimum of 1, and the tile counts the admission day
// too: 15 to 17 June is 2 on the label and day 3 on the tile. On the admission day both show 1,
// which hides the difference. For a closed stay the discharge date ends the count, so 15 to 16
// June stays 1 although today is the 30th.
TEST(HospitalStay, StayDaysLabelAndTheTileDayAreTwoFigures) {
    EXPECT_EQ(stayDaysText("2025-06-15T08:00:00", std::nullopt, "2025-06-15", std::nullopt), "1");
    EXPECT_EQ(bedTileDay(std::string("2025-06-15T08:00:00"), "2025-06-15"), 1);
    EXPECT_EQ(stayDaysText("2025-06-15T08:00:00", std::nullopt, "2025-06-17", 5), "2 / 5");
    EXPECT_EQ(bedTileDay(std::string("2025-06-15T08:00:00"), "2025-06-17"), 3);
    EXPECT_EQ(stayDaysText("2025-06-15T08:00:00", std::string("2025-06-16T09:00"), "2025-06-30", std::nullopt), "1");
}

struct ErHospital : StayHospital {
    std::int64_t consult = file.addService({.code = "ER-C", .price = 200});
    // Sets the consultation service in the doctors table and in the returned value, so code that
    // reads either one finds the same service. Calling it again just repeats the same update.
    Doctor erDoctor() {
        file.db().execute("UPDATE doctors SET consult_service_id = ? WHERE id = ?", {consult, doctor});
        Doctor d;
        d.id = doctor;
        d.consultServiceId = consult;
        return d;
    }
};

TEST(HospitalEmergency, AnArrivalIsOneTransactionAndAPatientArrivesOnce) {
    ErHospital h;
    StayFailingGateway failing(h.file.db());
    HealthContext context = h.file.context();
    context.gateway = std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &failing);
    HospitalService service(context);
    // The triage of 9 is outside the scale and the complaint has spaces around it. The row checked
    // below must show 5 and the trimmed text.
    const ErArrival arrival{.patientId = h.patient, .doctor = h.erDoctor(), .triage = 9, .complaint = "  ألم بطن  "};
    const std::string before = h.file.dump();
    int failures = 0;
    std::int64_t id = 0;
    // As with the transfer, each statement fails once in turn until the arrival goes through. The
    // visit, the emergency row and the consultation have to appear together or not at all.
    for (int n = 1;; ++n) {
        failing.failAt(n);
        try {
            id = service.registerErArrival(arrival);
            break;
        } catch (const DbException&) {
            ++failures;
            EXPECT_EQ(h.file.dump(), before) << "failed at statement " << n;
        }
    }
    failing.failAt(0);
    EXPECT_GE(failures, 5);
    const Row e = h.file.db().query("SELECT * FROM er_visits WHERE id = ?", {id}).front();
    EXPECT_EQ(e.text("triage") + "|" + e.text("status") + "|" + e.text("complaint") + "|" + e.text("arrival_mode"),
              "5|waiting|ألم بطن|walk_in");
    const Row v = h.file.db().query("SELECT * FROM visits WHERE id = ?", {e["visit_id"]}).front();
    // The queue number is 1 although several attempts failed before, so a rolled back arrival uses
    // up no number. The complaint is kept on the visit as well as on the emergency row.
    EXPECT_EQ(v.text("visit_type") + "|" + v.text("status") + "|" + v.text("queue_no") + "|" + v.text("chief_complaint"),
              "emergency|waiting|1|ألم بطن");
    // The single order is the doctor's consultation, charged as part of the arrival.
    EXPECT_EQ(queryInt(h.file.db(), "SELECT COUNT(*) FROM visit_orders WHERE visit_id = ?", {e["visit_id"]}), 1);
    // The same patient is refused only while still present; after the discharge below a new
    // arrival is accepted.
    EXPECT_EQ(stayRefusalOf([&] { service.registerErArrival(arrival); }), kPatientInEmergency);
    service.setErStatus(id, "discharged");
    EXPECT_NE(service.registerErArrival(arrival), 0);
}

// The board's state on the file: an arrival through it shows among those present, an overtaken load is
// dropped, each status offers its actions, and the writes re-test the emergency right.
TEST(HospitalEmergency, TheBoardStateListsOffersByStatusAndKeepsOnlyTheNewestLoad) {
    ErHospital h;
    EmergencyBoardState board(h.file.context());
    const std::int64_t first = board.registerArrival({.patientId = h.patient, .doctor = h.erDoctor(), .triage = 2});
    // A different patient is needed here, because one patient cannot be present twice.
    const std::int64_t second = board.registerArrival({.patientId = h.file.addPatient("F-2"), .doctor = h.erDoctor()});
    const auto early = board.beginLoad();
    // This list is read before the discharge and still holds both patients. Applied last, it would
    // bring the discharged one back onto the board.
    const Rows before = board.read();
    board.setStatus(first, "discharged");
    const auto late = board.beginLoad();
    const Rows after = board.read();
    EXPECT_TRUE(board.apply(late, after));
    EXPECT_FALSE(board.isLatestLoad(early));
    EXPECT_FALSE(board.apply(early, before)) << "the older answer arriving last";
    ASSERT_EQ(board.rows().size(), 1u) << "a discharged patient is no longer present";
    EXPECT_EQ(toIntOrZero(board.rows().front()["id"]), second);
    EXPECT_EQ(EmergencyBoardState::dischargeQuestion(board.rows().front()),
              "خروج " + board.rows().front().text("patient_name") + " من الطوارئ؟");
    EXPECT_EQ(EmergencyBoardState::leftQuestion(board.rows().front()), "غادر " + board.rows().front().text("patient_name") + " دون علاج؟");
    board.setPresentOnly(false);
    // read returns the list without storing it, so the wider filter is seen in its answer and not
    // in rows().
    EXPECT_EQ(board.read().size(), 2u) << "the whole day";
    board.setTriage(second, 1);
    EXPECT_EQ(h.column("SELECT triage FROM er_visits WHERE id = ?", second), "1");

    // A waiting patient may be started or ended, one in treatment only ended, and a closed row
    // offers neither. The chip uses the status's own colour, except that in_treatment takes the
    // colour of in_progress.
    const struct {
        const char* status;
        bool start, end;
        const char* colourOf;
    } cases[] = {{"waiting", true, true, "waiting"},
                 {"in_treatment", false, true, "in_progress"},
                 {"discharged", false, false, "discharged"},
                 {"admitted", false, false, "admitted"},
                 {"left", false, false, "left"}};
    for (const auto& c : cases) {
        EXPECT_EQ(EmergencyBoardState::mayStart(c.status), c.start) << c.status;
        EXPECT_EQ(EmergencyBoardState::mayEnd(c.status), c.end) << c.status;
        EXPECT_EQ(EmergencyBoardState::statusChipColor(c.status), statusColor(c.colourOf)) << c.status;
    }
    EXPECT_TRUE(board.mayAdmit());
    // The emergency right alone does not allow an admission; that offer depends on a further
    // right.
    EmergencyBoardState desk(h.file.context(std::set<std::string>{"hosp.er"}));
    EXPECT_FALSE(desk.mayAdmit());
    EmergencyBoardState stranger(h.file.context(std::set<std::string>{"hosp.view"}));
    // The write checks the right itself and does not rely on the board having hidden the button.
    // The status read afterwards proves that the refusal came before the update.
    EXPECT_THROW(stranger.setStatus(second, "in_treatment"), std::exception);
    EXPECT_EQ(h.column("SELECT status FROM er_visits WHERE id = ?", second), "waiting");
}

TEST(HospitalEmergency, StatusMovesAreGuardedAndMoveTheVisitOnlyWithTheRow) {
    ErHospital h;
    HospitalService service(h.file.context());
    const Doctor d = h.erDoctor();
    // Every arrival gets a new patient, since a second arrival of one who is still present would
    // be refused.
    const auto arrive = [&](const std::string& fileNo) {
        const std::int64_t p = h.file.addPatient(fileNo);
        return service.registerErArrival({.patientId = p, .doctor = d});
    };
    // Reads the emergency row and its visit together, because the point of the table is that they
    // move together or stay together.
    const auto status = [&](std::int64_t er) {
        return h.column("SELECT e.status || '|' || v.status FROM er_visits e JOIN visits v ON v.id = e.visit_id WHERE e.id = ?", er);
    };
    // Covers allowed moves and moves repeated or made after the row has closed. Leaving cancels
    // the visit, whereas a discharge completes it. A refused second move must keep the result of
    // the first on both records.
    const struct {
        std::vector<std::string> moves;
        std::string refusal, after;
    } cases[] = {
        {{"in_treatment"}, "", "in_treatment|in_progress"},
        {{"in_treatment", "in_treatment"}, std::string(kEmergencyRowChanged), "in_treatment|in_progress"},
        {{"in_treatment", "discharged"}, "", "discharged|done"},
        {{"left"}, "", "left|cancelled"},
        {{"discharged", "left"}, std::string(kEmergencyRowChanged), "discharged|done"},
        {{"left", "in_treatment"}, std::string(kEmergencyRowChanged), "left|cancelled"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::int64_t er = arrive("E-" + std::to_string(++n));
        std::string refusal;
        // Only the last move's refusal is kept. An earlier move that was refused by mistake would
        // still show in the status compared below.
        for (const std::string& m : c.moves) refusal = stayRefusalOf([&] { service.setErStatus(er, m); });
        EXPECT_EQ(refusal, c.refusal) << n;
        EXPECT_EQ(status(er), c.after) << n;
    }
    EXPECT_EQ(stayRefusalOf([&] { service.setErStatus(9999, "left"); }), kEmergencyRecordMissing);
    // A stale board's "خروج" on a row admitted meanwhile changes nothing of the stay.
    const std::int64_t er = arrive("E-ADM");
    const std::int64_t admission = service.admitFromEmergency(er, h.bedA2, d, std::nullopt, 1);
    const std::string admitted = h.file.dump();
    EXPECT_EQ(stayRefusalOf([&] { service.setErStatus(er, "discharged"); }), kEmergencyRowChanged);
    EXPECT_EQ(stayRefusalOf([&] { service.setErStatus(er, "left"); }), kEmergencyRowChanged);
    EXPECT_EQ(h.file.dump(), admitted);
    EXPECT_EQ(h.column("SELECT status FROM admissions WHERE id = ?", admission), "admitted");
    // Leaving with a billed consultation keeps the visit and its orders.
    const std::int64_t billed = arrive("E-BILL");
    const std::int64_t visit = queryInt(h.file.db(), "SELECT visit_id FROM er_visits WHERE id = ?", {billed});
    h.file.db().execute("UPDATE visit_orders SET status = 'billed' WHERE visit_id = ?", {visit});
    // The same move cancels the visit in the table above. Here the consultation is billed, so the
    // visit stays as it was, waiting, while the emergency row still becomes left.
    service.setErStatus(billed, "left");
    EXPECT_EQ(status(billed), "left|waiting");
    // Triage is clamped; the board orders by triage then arrival.
    service.setErTriage(billed, 0);
    EXPECT_EQ(h.column("SELECT triage FROM er_visits WHERE id = ?", billed), "1");
    const Rows present = service.listErVisits(true);
    for (const Row& r : present) EXPECT_TRUE(r.text("status") == "waiting" || r.text("status") == "in_treatment");
    // The whole-day list holds the 6 patients of the table plus the 2 added after it, whatever
    // their status.
    EXPECT_EQ(service.listErVisits(false).size(), static_cast<std::size_t>(n + 2));
}

TEST(HospitalSurgery, RoomClashesAsATable) {
    StayHospital h;
    HospitalService service(h.file.context());
    // Books for the same patient and surgeon each time, so the room and the time are all that can
    // cause a clash.
    const auto book = [&](const std::string& room, const std::string& at, std::int64_t minutes, const std::string& name) {
        return service.scheduleSurgery({.durationMin = minutes, .patientId = h.patient, .procedureName = name, .room = room,
                                        .scheduledAt = at, .surgeonId = h.doctor});
    };
    book("OR-1", "2025-03-14T08:00:00", 60, "استئصال الزائدة");
    // This surgery is set to done, so its planned hour no longer holds the room.
    const std::int64_t done = book("OR-2", "2025-03-14T08:00:00", 60, "فتق");
    h.file.db().execute("UPDATE surgeries SET status = 'done' WHERE id = ?", {done});
    // 180 minutes from 23:00 run to 02:00 the next day. The check must find it from the following
    // date, and not just among the surgeries of the same day.
    book("OR-3", "2025-03-13T23:00:00", 180, "كسر الفخذ");
    const std::string booked = "الغرفة OR-1 محجوزة لعملية «استئصال الزائدة» في 2025-03-14 08:00";
    // The end of a booking does not belong to it. Against 08:00 to 09:00, a start at 07:30 for 31
    // minutes ends at 08:01 and clashes, for 30 minutes it ends at 08:00 and fits, and a start at
    // 09:00 fits too. Spaces around the room are dropped but its case counts, and an empty room
    // cannot clash. The 30th of February is refused as a time.
    const struct {
        std::string room, at;
        std::int64_t minutes;
        std::string refusal;
    } cases[] = {
        {"OR-1", "2025-03-14T08:30:00", 10, booked},
        {"OR-1", "2025-03-14T07:30:00", 31, booked},
        {" OR-1 ", "2025-03-14T07:59:00", 120, booked},
        {"OR-1", "2025-03-14T07:30:00", 30, ""},
        {"OR-1", "2025-03-14T09:00:00", 30, ""},
        {"or-1", "2025-03-14T08:30:00", 30, ""},
        {"OR-2", "2025-03-14T08:30:00", 30, ""},
        {"", "2025-03-14T08:30:00", 30, ""},
        {"OR-3", "2025-03-14T00:30:00", 30, "الغرفة OR-3 محجوزة لعملية «كسر الفخذ» في 2025-03-13 23:00"},
        {"OR-3", "2025-03-14T02:00:00", 30, ""},
        {"OR-1", "2025-03-14T12:00:00", 0, std::string(kSurgeryDurationInvalid)},
        {"OR-1", "2025-03-14T12:00:00", -30, std::string(kSurgeryDurationInvalid)},
        {"OR-1", "2025-02-30T12:00:00", 30, std::string(kSurgeryTimeInvalid)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stayRefusalOf([&] { service.checkRoomClash(c.room, c.at, c.minutes); }), c.refusal) << c.room << " " << c.at;
    const std::string before = h.file.dump();
    // Booking applies the same room check by itself, so a caller does not have to call
    // checkRoomClash first.
    EXPECT_EQ(stayRefusalOf([&] { book("OR-1", "2025-03-14T08:30:00", 10, "قسطرة"); }), booked);
    // The room OR-9 is free, so the blank name is the only thing left to refuse.
    EXPECT_EQ(stayRefusalOf([&] { book("OR-9", "2025-03-14T08:30:00", 10, "  "); }), kSurgeryNameRequired);
    EXPECT_EQ(h.file.dump(), before);
}

TEST(HospitalSurgery, TheReportChargesTheServiceOnce) {
    StayHospital h;
    const std::int64_t op = h.file.addService({.code = "OP-1", .category = "procedure", .price = 3000});
    const std::int64_t admission = h.admit("2025-06-14T08:00:00.000");
    const std::int64_t outpatient = h.file.addPatient("F-2");
    HospitalService service(h.file.context());
    // Three surgeries for three ways of charging: one in an admission, one day case with a
    // service, and one without a service. They use different rooms or none, so no clash gets in
    // the way.
    const std::int64_t inpatientOp = service.scheduleSurgery({.admissionId = admission, .patientId = h.patient,
                                                              .procedureName = "استئصال المرارة", .room = "OR-1",
                                                              .scheduledAt = "2025-06-15T08:00:00", .serviceId = op,
                                                              .surgeonId = h.doctor});
    const std::int64_t dayOp = service.scheduleSurgery({.patientId = outpatient, .procedureName = "ساد", .room = "OR-2",
                                                        .scheduledAt = "2025-06-15T09:00:00", .serviceId = op,
                                                        .surgeonId = h.doctor});
    const std::int64_t noService = service.scheduleSurgery(
        {.patientId = outpatient, .procedureName = "خزعة", .scheduledAt = "2025-06-15T11:00:00", .surgeonId = h.doctor});
    service.startSurgery(inpatientOp);
    // Starting works only from scheduled, so a second start is refused even though the surgery is
    // still running.
    EXPECT_EQ(stayRefusalOf([&] { service.startSurgery(inpatientOp); }), kSurgeryClosed);
    service.recordSurgery(inpatientOp, "  تمت بنجاح  ", 1);
    // The price goes on the visit of the admission, with the procedure's name as the note, so it
    // is billed with the stay.
    EXPECT_EQ(h.orders(admission), "1×3000 استئصال المرارة ordered\n");
    EXPECT_EQ(stayRefusalOf([&] { service.recordSurgery(inpatientOp, std::nullopt, 1); }), kSurgeryClosed);
    EXPECT_EQ(h.orders(admission), "1×3000 استئصال المرارة ordered\n");
    // Reported without having been started, which is allowed. The start time is then filled from
    // the clock, 10:30, and not from the planned 09:00.
    service.recordSurgery(dayOp, std::nullopt, 1);
    const Row s = h.file.db().query("SELECT * FROM surgeries WHERE id = ?", {dayOp}).front();
    EXPECT_EQ(s.text("status") + "|" + s.text("charged") + "|" + s.text("started_at"), "done|1|2025-06-15T10:30:00.000");
    const Row v = h.file.db().query("SELECT * FROM visits WHERE id = ?", {s["visit_id"]}).front();
    // A day case has no visit of its own before the report, so the report opens one of type
    // surgery, already done, and numbers it from its id.
    EXPECT_EQ(v.text("visit_type") + "|" + v.text("status") + "|" + v.text("visit_no"), "surgery|done|V" + v.text("id"));
    service.recordSurgery(noService, std::nullopt, 1);
    // With no service there is nothing to charge, so no visit is opened. The surgery is still
    // marked as charged.
    EXPECT_EQ(h.column("SELECT COALESCE(visit_id, 'none') || '|' || charged FROM surgeries WHERE id = ?", noService), "none|1");
    EXPECT_EQ(queryInt(h.file.db(), "SELECT COUNT(*) FROM visit_orders WHERE service_id = ?", {op}), 2);
    EXPECT_EQ(stayRefusalOf([&] { service.recordSurgery(9999, std::nullopt, 1); }), kSurgeryMissing);
    // A failure at any statement of a report leaves the surgery open and nothing charged.
    const std::int64_t again = service.scheduleSurgery({.patientId = outpatient, .procedureName = "ساد", .room = "OR-2",
                                                        .scheduledAt = "2025-06-16T09:00:00", .serviceId = op,
                                                        .surgeonId = h.doctor});
    StayFailingGateway failing(h.file.db());
    HealthContext context = h.file.context();
    context.gateway = std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &failing);
    HospitalService broken(context);
    const std::string before = h.file.dump();
    // Runs the report with each statement failing in turn. A day case is used because its report
    // also opens a visit, so more has to be rolled back.
    for (int n = 1;; ++n) {
        failing.failAt(n);
        try {
            broken.recordSurgery(again, std::nullopt, 1);
            break;
        } catch (const DbException&) {
            EXPECT_EQ(h.file.dump(), before) << "failed at statement " << n;
        }
    }
    // Two orders from the first reports and one from this surgery. A charge left by a failed
    // attempt would raise the number.
    EXPECT_EQ(queryInt(h.file.db(), "SELECT COUNT(*) FROM visit_orders WHERE service_id = ?", {op}), 3);
    // A scheduled surgery can be cancelled, while the reported one below is closed to it.
    service.cancelSurgery(service.scheduleSurgery(
        {.patientId = outpatient, .procedureName = "ساد", .scheduledAt = "2025-06-17T09:00:00", .surgeonId = h.doctor}));
    EXPECT_EQ(stayRefusalOf([&] { service.cancelSurgery(again); }), kSurgeryClosed);
    // The three surgeries of 15 June are listed whether reported or not; those of the 16th and
    // 17th are left out.
    EXPECT_EQ(service.listSurgeriesOfDay("2025-06-15").size(), 3u);
}

TEST(HospitalStayRights, TheActionTableWithTheSeededRoles) {
    // Takes the rights from the same default roles that the program seeds, so a change to those
    // roles shows up here. An unknown role gives an empty set.
    const auto rolePerms = [](std::string_view role) {
        const DefaultRole* defaults = findDefaultRole(role);
        return defaults ? std::set<std::string>(defaults->keys.begin(), defaults->keys.end()) : std::set<std::string>{};
    };
    ErHospital h;
    const std::int64_t id = h.admit("2025-06-14T08:00:00.000");
    const std::int64_t order = HospitalService(h.file.context()).addMedicationOrder({.admissionId = id, .drug = "أموكسيسيلين"});
    const std::int64_t er = HospitalService(h.file.context()).registerErArrival({.patientId = h.file.addPatient("E-1"), .doctor = h.erDoctor()});
    const std::string before = h.file.dump();
    // Each row names a role, an action it must not perform and the right whose absence is
    // reported. The text must name that exact right, not just refuse.
    const struct {
        std::string role, action, refusal;
    } cases[] = {
        {"تمريض أقسام", "transfer", "hosp.admissions"}, {"تمريض أقسام", "discharge", "hosp.admissions"},
        {"تمريض أقسام", "cancel", "hosp.admissions"},   {"تمريض أقسام", "service", "hosp.admissions"},
        {"تمريض أقسام", "stay", "hosp.admissions"},     {"تمريض أقسام", "er", "hosp.er"},
        {"تمريض أقسام", "surgery", "hosp.surgery"},     {"مكتب الدخول", "note", "hosp.nursing"},
        {"مكتب الدخول", "dose", "hosp.nursing"},        {"مكتب الدخول", "stop", "hosp.nursing"},
        {"مكتب الدخول", "order", "clinic.doctor"},      {"مكتب الدخول", "surgery", "hosp.surgery"},
        {"طبيب", "dose", "hosp.nursing"},               {"طبيب", "stop", "hosp.nursing"},
    };
    for (const auto& c : cases) {
        const std::set<std::string> rights = rolePerms(c.role);
        // Without this check a misspelt role would have no rights at all and be refused
        // everywhere, and the table would pass for the wrong reason.
        ASSERT_FALSE(rights.empty()) << c.role;
        HospitalService service(h.file.context(rights));
        // The surgery action uses id 1 though this test schedules none. The expected answer is
        // still the missing right, so rights are checked before the record is looked up.
        const std::map<std::string, std::function<void()>> actions{
            {"transfer", [&] { service.transferPatient(id, h.bedB1, std::nullopt, 1); }},
            {"discharge", [&] { service.dischargePatient(id, std::nullopt, "home"); }},
            {"cancel", [&] { service.cancelAdmission(id); }},
            {"service", [&] { service.chargeServiceToAdmission(id, {.id = h.dayA}, 1); }},
            {"stay", [&] { service.chargeStayDays(id); }},
            {"er", [&] { service.setErTriage(er, 1); }},
            {"surgery", [&] { service.startSurgery(1); }},
            {"note", [&] { service.addNursingNote(id, {}); }},
            {"dose", [&] { service.recordMedicationDose(order, "given", std::nullopt); }},
            {"stop", [&] { service.stopMedicationOrder(order); }},
            {"order", [&] { service.addMedicationOrder({.admissionId = id, .drug = "x"}); }},
        };
        EXPECT_EQ(stayRefusalOf(actions.at(c.action)), missingPermissionText(c.refusal)) << c.role << " " << c.action;
    }
    // Taken once after all rows, this shows that no refused action wrote anything.
    EXPECT_EQ(h.file.dump(), before);
    // The doctor writes orders; the ward nurse gives and stops; the admissions office charges and moves.
    EXPECT_NE(HospitalService(h.file.context(rolePerms("طبيب"))).addMedicationOrder({.admissionId = id, .drug = "x"}), 0);
    // The second half shows the other side: each role can do its own work with the seeded rights.
    // The discharge comes last because it closes the admission the other calls need.
    HospitalService(h.file.context(rolePerms("تمريض أقسام"))).recordMedicationDose(order, "given", std::nullopt);
    HospitalService(h.file.context(rolePerms("مكتب الدخول"))).setErStatus(er, "in_treatment");
    HospitalService(h.file.context(rolePerms("مكتب الدخول"))).dischargePatient(id, std::nullopt, "home");
}

TEST(HospitalStayPrivacy, AuditRowsAndTheProgramLogCarryNoPatientText) {
    ErHospital h;
    h.file.db().execute("UPDATE patients SET name = 'سارة القحطاني', id_no = '1098765432' WHERE id = ?", {h.patient});
    // The audit log is given a pointer that does not own the database, so it must be detached
    // again before the company is destroyed.
    setAuditGateway(std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &h.file.db()));
    HealthContext context = h.file.context();
    // Connects the service's audit calls to the real audit writer, so the test reads rows as they
    // are stored and not what a substitute received.
    context.audit = [](std::string_view action, std::string_view entity, std::optional<std::int64_t> id, std::string_view details) {
        writeAuditLog(action, {.entity = std::string(entity), .entityId = id, .details = std::string(details), .userId = 1});
    };
    HospitalService service(context);
    ::testing::internal::CaptureStderr();
    // From here on, text that could identify the patient or the illness goes into every free
    // field: note, drug, reasons, summary, complaint, procedure and report.
    const std::int64_t id = h.admit("2025-06-14T08:00:00.000");
    service.addNursingNote(id, {.note = "قلق ليلي"});
    const std::int64_t order = service.addMedicationOrder({.admissionId = id, .drug = "ديازيبام", .notes = "عند الحاجة"});
    service.recordMedicationDose(order, "refused", "يرفض الحقن");
    service.transferPatient(id, h.bedB1, "عزل عدوى", 1);
    service.dischargePatient(id, "التهاب رئوي متحسن", "home");
    const std::int64_t er = service.registerErArrival({.patientId = h.patient, .doctor = h.erDoctor(), .complaint = "نزيف"});
    service.setErStatus(er, "left");
    const std::int64_t op = service.scheduleSurgery({.patientId = h.patient, .procedureName = "استئصال ورم", .room = "OR-1",
                                                     .scheduledAt = "2025-06-16T08:00:00", .surgeonId = h.doctor});
    service.recordSurgery(op, "ورم حميد", 1);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Detaches the audit log while the database still exists, so that later tests do not write
    // through a dangling pointer.
    setAuditGateway(nullptr);
    const Rows rows = h.file.db().query("SELECT details FROM audit_log");
    // Nine service calls above should each leave a row. Without this minimum an empty audit log
    // would pass the search below.
    EXPECT_GE(rows.size(), 9u);
    std::string all = log;
    for (const Row& row : rows) all += row.text("details") + "\n";
    // Searches for short fragments instead of whole sentences, so a shortened or partly quoted
    // text is found as well. The file number and the identity number count as patient text too.
    for (const char* secret : {"سارة", "1098765432", "قلق", "ديازيبام", "الحاجة", "الحقن", "عدوى", "رئوي", "نزيف", "ورم", "F-1"})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;
}

// Each bed status, admission type and admission status is drawn in its one mark; a code outside the tables
// falls to the quiet mark (a bed) or the ordinary one (a type, a status).
TEST(HospitalRules, StatusesAndTypesHaveTheirMarks) {
    // A function pointer in each row lets three functions with the same signature share one table.
    struct Case {
        HospitalMark (*markOf)(std::string_view);
        std::string_view code;
        HospitalMark mark;
    };
    // Codes are compared exactly: "free" is ready, but "Free" falls to the quiet mark. The
    // fallback differs by function, which is why each has a row with an unknown or empty code.
    const Case cases[]{
        {bedStatusMark, "free", HospitalMark::ready},
        {bedStatusMark, "occupied", HospitalMark::hospital},
        {bedStatusMark, "cleaning", HospitalMark::soon},
        {bedStatusMark, "maintenance", HospitalMark::quiet},
        {bedStatusMark, "Free", HospitalMark::quiet},
        {bedStatusMark, "", HospitalMark::quiet},
        {admissionTypeMark, "emergency", HospitalMark::alert},
        {admissionTypeMark, "elective", HospitalMark::hospital},
        {admissionTypeMark, "maternity", HospitalMark::hospital},
        {admissionTypeMark, "day_case", HospitalMark::hospital},
        {admissionTypeMark, "Emergency", HospitalMark::hospital},
        {admissionStatusMark, "admitted", HospitalMark::hospital},
        {admissionStatusMark, "discharged", HospitalMark::ready},
        {admissionStatusMark, "", HospitalMark::ready},
    };
    for (const Case& c : cases) EXPECT_EQ(c.markOf(c.code), c.mark) << c.code;
    // Goes through the program's own list of statuses, so a newly added one is expected to be
    // settable unless this rule is changed with it.
    for (const HospitalCode& s : bedStatuses()) EXPECT_EQ(bedStatusSettable(s.code), s.code != "occupied") << s.code;
    const auto columns = std::make_shared<const Row::Columns>(Row::Columns{"status"});
    // Only the exact text "active" counts, so a different spelling is treated like a stopped
    // order.
    for (const auto& [status, active] : {std::pair{"active", true}, std::pair{"stopped", false}, std::pair{"Active", false}})
        EXPECT_EQ(AdmissionFileState::orderActive(Row(columns, {Value(std::string(status))})), active) << status;
}

}  // namespace
}  // namespace tesvar
