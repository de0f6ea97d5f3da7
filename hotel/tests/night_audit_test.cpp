// The night audit on the worked example of a Thursday: what the run posts, who becomes a no-show and what
// the fee takes, the day's row and its report, the refusals that leave the file as it was, and two desks
// starting the run at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <latch>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/testing/forwarding_gateway.h"
#include "hotel/audit/night_audit_state.h"
#include "hotel/folio/folio_service.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/records/business_date.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/tests/folio_test_support.h"
#include "tourism/queue/gov_reporting_service.h"

namespace tesvar {
namespace {

using testing::HotelFixture;
using testing::refusalOf;

// One string holding the contents of ten tables. Tests take it before and after a refused or
// failed run and compare the two, so a table the audit starts writing to has to be added here, or
// a leftover in it goes unnoticed.
std::string auditTables(HotelFixture& hotel) {
    return testing::tablesState(hotel, {"htl_reservations", "htl_folio_lines", "htl_folios", "htl_fixed_charges",
                                        "htl_changes", "htl_audit_days", "htl_rooms", "htl_gov_queue", "invoices",
                                        "journals"});
}

// Rights, gateway and clock all come from the context passed in, which is how a test plays a user
// with fewer rights or a second desk.
NightAuditService auditService(const HotelContext& context) {
    return NightAuditService(context,
                             std::make_shared<GovReportingService>(context.gateway, *context.settings, context.clock));
}

// gtest builds a new object for each test, so each starts from a fresh hotel with the 7th still
// open. Tests that loop over cases build their own HotelFixture inside the loop for the same
// reason.
class NightAudit : public ::testing::Test {
protected:
    void SetUp() override {
        testing::seedCompany(hotel);
        e = buildNightAuditExample(hotel);
    }
    NightAuditService service(const HotelContext& context) { return auditService(context); }
    // Passes no date, so the run closes whatever the business date is at that moment; a second
    // call in the same test therefore tries the following day.
    NightAuditResult run() { return service(hotel.context()).runNightAudit(); }
    // Selects by the stay whose folio holds the line, so a routed night appears under the
    // receiving stay. Voided lines and other dates are not filtered out, and the id order is the
    // order of posting.
    Rows lines(std::int64_t res, const char* code) {
        return hotel.db().query(
            "SELECT l.* FROM htl_folio_lines l JOIN htl_trx_codes c ON c.id = l.code_id WHERE l.res_id = ? AND c.code = ? "
            "ORDER BY l.id",
            {res, std::string(code)});
    }
    // The result is dereferenced without a check, so the id must belong to an existing
    // reservation.
    std::string status(std::int64_t res) {
        return queryScalar(hotel.db(), "SELECT status FROM htl_reservations WHERE id = ?", {res})->toText();
    }
    // Amount, VAT, municipality fee and total joined as the database returns them, so 20.70 reads
    // "20.7" and one comparison covers the whole tax split.
    std::string figures(const Row& line) {
        return line.text("amount") + "/" + line.text("vat") + "/" + line.text("muni") + "/" + line.text("total");
    }

    HotelFixture hotel;
    testing::NightAuditExample e;
};

TEST_F(NightAudit, TheThursdayOfTheExampleIsClosedAsWorkedOut) {
    const NightAuditResult result = run();
    EXPECT_EQ(result.date, "2024-03-07");
    // Counts the nights this run posted, R1's and R2's. R4's hand-posted night is missing here but
    // is part of the revenue: 414.08 + 289.86 + 248.45 = 952.39.
    EXPECT_EQ(result.nights, 2);
    EXPECT_DOUBLE_EQ(result.roomRevenue, 952.39);
    EXPECT_DOUBLE_EQ(result.occupancy, 60.0);
    EXPECT_EQ(NightAuditState::resultToast(result), "أُقفل 2024-03-07: ليلتان · إشغال 60.0% · إيراد الغرف 952.39");
    EXPECT_TRUE(result.zeroRateStays.empty());

    // R1 at the Thursday price with its breakfast; R3 shares its room and gets nothing; R4's night was posted
    // by hand; R2 at its fixed rate.
    const Rows r1 = lines(e.r1, "ROOM");
    ASSERT_EQ(r1.size(), 1u);
    // The price of 500 includes the taxes: 414.08 plus 5% (20.70) is 434.78, and 15% VAT on that
    // sum is 65.22, which together make 500.00.
    EXPECT_EQ(figures(r1[0]), "414.08/65.22/20.7/500.0");
    EXPECT_EQ(r1[0].text("description"), "إقامة ليلة 2024-03-07");
    EXPECT_EQ(r1[0].text("by_audit"), "1");
    ASSERT_EQ(lines(e.r1, "BRKF").size(), 1u);
    EXPECT_EQ(figures(lines(e.r1, "BRKF")[0]), "50.0/7.5/0.0/57.5");
    // The fixed charge remembers the last day it was posted for, in the same run that posts its
    // line.
    EXPECT_EQ(queryScalar(hotel.db(), "SELECT last_posted FROM htl_fixed_charges WHERE res_id = ?", {e.r1})->toText(),
              "2024-03-07");
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_folio_lines WHERE res_id = ?", {e.r3}), 0);
    EXPECT_EQ(lines(e.r4, "ROOM").size(), 1u);
    ASSERT_EQ(lines(e.r2, "ROOM").size(), 1u);
    EXPECT_EQ(figures(lines(e.r2, "ROOM")[0]), "289.86/45.65/14.49/350.0");

    // R5 paid a deposit of 250: the fee takes it, on window 1, invoiced at once. R6 paid nothing.
    EXPECT_EQ(status(e.r5), "no_show");
    EXPECT_EQ(status(e.r6), "no_show");
    const Rows fee = lines(e.r5, "NOSHOW");
    ASSERT_EQ(fee.size(), 1u);
    // The deposit is the gross amount of the fee: 250 / 1.15 = 217.39, and the remaining 32.61 is
    // VAT. Unlike a room night, it carries no municipality fee.
    EXPECT_EQ(figures(fee[0]), "217.39/32.61/0.0/250.0");
    EXPECT_FALSE(fee[0]["invoice_id"].isNull());
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1);
    // With no deposit to take, R6 becomes a no-show without a fee line and without an invoice.
    EXPECT_TRUE(lines(e.r6, "NOSHOW").empty());
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_changes WHERE action = 'no_show' AND res_id IN (?, ?)",
                       {e.r5, e.r6}),
              2);

    const Row day = hotel.db().query("SELECT * FROM htl_audit_days WHERE biz_date = '2024-03-07'")[0];
    // Counts rooms, not stays: R1 and R3 share one, so the occupied rooms are 101, 102 and 103.
    EXPECT_EQ(day.text("rooms_sold"), "3");
    EXPECT_EQ(day.text("rooms_available"), "5");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(day["room_revenue"]), 952.39);
    // All revenue of the day before tax: rooms 952.39, breakfast 50.00 and the no-show fee 217.39.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(day["total_revenue"]), 1219.78);
    EXPECT_EQ(day.text("no_shows"), "2");
    // The time comes from the fixture's clock, so it can be compared exactly.
    EXPECT_EQ(day.text("run_at"), hotel.now);
    EXPECT_EQ(day.text("user_id"), "1");
    EXPECT_EQ(hotelBusinessDate(hotel.context()), "2024-03-08");

    const Rows dirty = hotel.db().query("SELECT room_no FROM htl_rooms WHERE hk_status = 'dirty' ORDER BY room_no");
    ASSERT_EQ(dirty.size(), 3u);
    // The three numbers are joined into one string, which checks the rooms and their order
    // together; the occupied rooms need cleaning, the empty ones stay as they were.
    EXPECT_EQ(dirty[0].text("room_no") + dirty[1].text("room_no") + dirty[2].text("room_no"), "101102103");

    const Rows tourism = hotel.db().query("SELECT * FROM htl_gov_queue WHERE target = 'tourism'");
    // The run leaves the report in the queue as pending; sending it is a separate step.
    ASSERT_EQ(tourism.size(), 1u);
    EXPECT_EQ(tourism[0].text("event"), "daily");
    EXPECT_EQ(tourism[0].text("ref_date"), "2024-03-07");
    EXPECT_EQ(tourism[0].text("status"), "pending");
    const auto payload = nlohmann::json::parse(tourism[0].text("payload"));
    EXPECT_EQ(payload["rooms_sold"], 3);
    EXPECT_EQ(payload["rooms_available"], 5);
    EXPECT_DOUBLE_EQ(payload["room_revenue"].get<double>(), 952.39);
    EXPECT_DOUBLE_EQ(payload["occupancy_pct"].get<double>(), 60.0);

    // The next day cannot close while R2, due to leave on the 8th, is still in house.
    EXPECT_EQ(refusalOf([&] { run(); }), "مغادرون لم يُغادَروا: 102 — سجّل مغادرتهم أو مدّد إقامتهم");
}

TEST(NightAuditHistory, TheAveragesAreTheExactRevenueDividedOnce) {
    // 1 000.55 over 10 rooms sold is 100.055 a room: 100.06. Divided in doubles it was 100.05499… and showed
    // 100.05; over 20 rooms available 50.0275 shows 50.03 either way.
    HotelFixture hotel;
    // The state is filled by hand, without a service or a run, because the averages are worked out
    // from the day's row alone.
    NightAuditState state;
    // A SELECT of constants gives a row with the column names historyRows() reads, without
    // touching a table.
    state.auditDays = hotel.db().query(
        "SELECT '2024-03-07' AS biz_date, 10 AS rooms_sold, 20 AS rooms_available, 1000.55 AS room_revenue, "
        "1200 AS total_revenue, 0 AS no_shows");
    const auto rows = state.historyRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][4], "1,000.55");
    EXPECT_EQ(rows[0][5], "100.06");
    EXPECT_EQ(rows[0][6], "50.03");
}

// Another desk closing the day between this desk's reading of the business date and its run.
class DayClosedMeanwhile : public testing::ForwardingGateway {
public:
    // Wraps the real gateway and changes nothing but the start of a transaction, so the run under
    // test sees an ordinary database until that moment.
    explicit DayClosedMeanwhile(DataGateway& inner) : ForwardingGateway(inner, "day closed meanwhile") {}

protected:
    // The other desk's row lands just before this desk's run begins.
    void runTransaction(const std::function<void()>& body, const std::function<void()>& onRetry) override {
        // Only the first transaction is preceded by the insert; another one would otherwise add
        // the day a second time. The insert goes through the inner gateway before the transaction
        // opens, so it stays in the file when the run is refused.
        if (++transactions_ == 1)
            inner().execute("INSERT INTO htl_audit_days (biz_date, rooms_sold) VALUES ('2024-03-07', 0)");
        ForwardingGateway::runTransaction(body, onRetry);
    }

private:
    int transactions_ = 0;
};

TEST(NightAuditRefusals, EachRefusalLeavesTheDayOpenAndTheFileAsItWas) {
    // Each case changes a fresh example, then names the rights the run has and the exact refusal
    // expected.
    struct Case {
        const char* name;
        std::function<void(HotelFixture&, const testing::NightAuditExample&)> arrange;
        std::set<std::string> rights;
        std::string message;
    };
    // Enough rights to pass the permission check, so these cases reach the refusal they are about.
    const std::set<std::string> all = {"hotel.night_audit", "hotel.cashier", "hotel.frontdesk"};
    const std::vector<Case> cases = {
        {"no right", [](HotelFixture&, const testing::NightAuditExample&) {}, {"hotel.view", "hotel.frontdesk"},
         "لا تملك صلاحية: تشغيل نهاية اليوم"},
        {"a departure due without a room, named by its confirmation number",
         [](HotelFixture& h, const testing::NightAuditExample& x) {
             // The stay has no room, so the message has no room number to show and falls back on
             // the confirmation number.
             h.addStay({.guest = "متأخر", .status = "in_house", .typeId = x.std, .rate = 300, .rateFixed = true,
                        .arrival = "2024-03-05", .departure = "2024-03-07"});
         },
         all, "مغادرون لم يُغادَروا: R{late} — سجّل مغادرتهم أو مدّد إقامتهم"},
        {"no ROOM code",
         [](HotelFixture& h, const testing::NightAuditExample&) {
             // Renaming the code hides it from a lookup by name while lines that point to its id
             // stay valid.
             h.db().execute("UPDATE htl_trx_codes SET code = 'ROOM-OLD' WHERE code = 'ROOM'");
         },
         all, "كود العملية ROOM غير معرّف — عرّفه في إعداد الفندق"},
        {"no NOSHOW code while a fee is due: nothing posted before it",
         [](HotelFixture& h, const testing::NightAuditExample&) {
             h.db().execute("UPDATE htl_trx_codes SET code = 'NOSHOW-OLD' WHERE code = 'NOSHOW'");
         },
         all, "كود العملية NOSHOW غير معرّف — عرّفه في إعداد الفندق"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HotelFixture h;
        testing::seedCompany(h);
        const testing::NightAuditExample x = buildNightAuditExample(h);
        c.arrange(h, x);
        std::string message = c.message;
        // The confirmation number is known only once the example exists. The late stay is added
        // right after it, so its id follows R6's; the 6 is the length of "{late}".
        if (const auto at = message.find("{late}"); at != std::string::npos)
            message.replace(at, 6, std::to_string(x.r6 + 1));
        // Taken after the case's own changes, so that the comparison shows only what the refused
        // run left behind.
        const std::string before = auditTables(h);
        EXPECT_EQ(refusalOf([&] { auditService(h.contextWith(c.rights)).runNightAudit(); }), message);
        EXPECT_EQ(auditTables(h), before);
        // The business date is checked as well, since moving it on is what closing a day means to
        // every desk.
        EXPECT_EQ(hotelBusinessDate(h.context()), "2024-03-07");
    }
}

TEST_F(NightAudit, ADayClosedByAnotherDeskMeanwhileIsNotClosedAgainNorTheNextOne) {
    // The codes' items exist already, so the run's own transaction is the first.
    HotelSetupService(hotel.context()).ensureTransactionCodeItems(HotelActor::system);
    DayClosedMeanwhile closing(hotel.db());
    const auto gateway = std::shared_ptr<DataGateway>(&closing, [](DataGateway*) {});
    // The run reads the 7th as the open day, then finds the other desk's row once its transaction
    // begins. It has to stop there and not go on to the 8th.
    EXPECT_EQ(refusalOf([&] { service(hotel.contextOn(gateway)).runNightAudit(); }), "نهاية يوم 2024-03-07 أُجريت");
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_audit_days"), 2);  // the 6th and the other desk's
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_folio_lines WHERE by_audit = 1"), 0);
    // The no-show step was not reached either: R5 is still an expected arrival.
    EXPECT_EQ(status(e.r5), "confirmed");
}

TEST_F(NightAudit, ADeskStillShowingADayAnotherDeskClosedIsRefusedAndTheNextDayStaysOpen) {
    // The other desk's run has finished before this desk presses the button: the day this desk showed is closed,
    // and the next day, with its own departures and arrivals, is not this user's to close unseen.
    run();
    const std::int64_t linesBefore = queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_folio_lines");
    // The date passed is the day the user was looking at. Without it the run would take the new
    // business date, the 8th, as run() does.
    EXPECT_EQ(refusalOf([&] { service(hotel.context()).runNightAudit("2024-03-07"); }), "نهاية يوم 2024-03-07 أُجريت");
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_audit_days WHERE biz_date > '2024-03-07'"), 0);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_folio_lines"), linesBefore);
    EXPECT_EQ(hotelBusinessDate(hotel.context()), "2024-03-08");
}

TEST_F(NightAudit, AFailureHalfwayLeavesTheDayOpenAndUnchangedAndTheNextRunClosesItOnce) {
    // The trigger lets R1's lines in and fails on R2's first one, so the run breaks off with some
    // of its work already written inside the transaction.
    hotel.db().execute("CREATE TRIGGER fail_r2 BEFORE INSERT ON htl_folio_lines WHEN NEW.res_id = " +
                       std::to_string(e.r2) + " BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // Taken with the trigger in place but before the run, so it holds the state the rollback has
    // to restore.
    const std::string before = auditTables(hotel);
    EXPECT_THROW(run(), DbException);
    hotel.db().execute("DROP TRIGGER fail_r2");
    EXPECT_EQ(auditTables(hotel), before) << "R1's night and breakfast went with the failure";
    EXPECT_EQ(hotelBusinessDate(hotel.context()), "2024-03-07");

    // Two nights again: R1's first posting was rolled back with the rest and does not count as
    // already posted. Had it stayed, this run would post R2's alone.
    EXPECT_EQ(run().nights, 2);
    for (std::int64_t res : {e.r1, e.r2, e.r4}) EXPECT_EQ(lines(res, "ROOM").size(), 1u);
    EXPECT_EQ(lines(e.r1, "BRKF").size(), 1u);
    EXPECT_EQ(lines(e.r5, "NOSHOW").size(), 1u);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_audit_days WHERE biz_date = '2024-03-07'"), 1);
}

TEST_F(NightAudit, AStayReceivingAnothersRoutedNightStillGetsItsOwn) {
    // R1 routes everything to R4 (listed after it): R4 holds R1's night and its own hand-posted one.
    hotel.addRoutingRule(e.r1, std::nullopt, 1, e.r4);
    // Takes away R4's hand-posted charge, so the run itself has to post R4's night although R1's
    // routed one lands on the same folio.
    hotel.db().execute("DELETE FROM htl_folio_lines WHERE res_id = ? AND kind = 'charge'", {e.r4});
    run();
    const Rows onR4 = lines(e.r4, "ROOM");
    ASSERT_EQ(onR4.size(), 2u);
    // from_res_id tells the two nights apart: R1's id marks the routed one, null marks R4's own. A
    // check that looked only at the folio would take the first for R4's night and skip the second.
    EXPECT_EQ(onR4[0].text("from_res_id"), std::to_string(e.r1));
    EXPECT_TRUE(onR4[1]["from_res_id"].isNull());
    EXPECT_TRUE(lines(e.r1, "ROOM").empty());

    // At check-out the same test finds R1's routed night and posts it no second time.
    hotel.db().execute("UPDATE htl_reservations SET departure = '2024-03-08' WHERE id = ?", {e.r1});
    FrontDeskService desk(hotel.context());
    // With arrival on the 7th and departure on the 8th the stay has a single night, the one
    // already on R4's folio, so nothing is left to post.
    hotel.db().execute("UPDATE htl_reservations SET arrival = '2024-03-07' WHERE id = ?", {e.r1});
    EXPECT_EQ(desk.postRemainingRoomNights(e.r1), 0);
}

// The lines already on the folios that do or do not count as R1's own night of the day, read once before the
// run: R1 ends with one live night whatever was there, and the run posts it only when none counted.
TEST(NightAuditNights, AStaysOwnNightAlreadyOnAFolioIsPostedNoSecondTime) {
    // The flags describe one line inserted before the run. It counts as R1's night only if it is
    // live, dated the 7th and belongs to R1, whichever folio holds it.
    struct Case {
        const char* name;
        bool onR4;                 // the line sits on R4's folio
        bool fromR1;               // routed: the line names R1 as its stay
        bool fromR4;               // routed: the line names R4 as its stay
        const char* date;
        int voided;
        bool reversal;             // a correction's reversing line
        int nights;                // what the run posts (R2's night, and R1's unless one counted)
    };
    const Case cases[] = {
        {"R1's night routed to R4 before the run", true, true, false, "2024-03-07", 0, false, 1},
        {"R1's night voided", false, false, false, "2024-03-07", 1, false, 2},
        {"R1's night of the day before", false, false, false, "2024-03-06", 0, false, 2},
        {"R4's night routed to R1", false, false, true, "2024-03-07", 0, false, 2},
        {"a reversing line on R1", false, false, false, "2024-03-07", 0, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HotelFixture h;
        testing::seedCompany(h);
        const testing::NightAuditExample x = buildNightAuditExample(h);
        const std::int64_t holder = c.onR4 ? x.r4 : x.r1;
        // The line needs an existing folio to sit on, so window 1 of the holder is created if it
        // is not there yet.
        const std::int64_t window = FolioService(h.context()).ensureFolioWindow(holder, 1).id;
        // A null origin means the line belongs to the stay that holds it; the two flags are not
        // set together in any case.
        const Value from = c.fromR1 ? Value(x.r1) : c.fromR4 ? Value(x.r4) : Value();
        // The amounts are arbitrary, because whether a night counts does not depend on its price.
        // A non-null void_of marks the line as a reversal.
        h.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, from_res_id, biz_date, kind, code_id, qty, amount, "
                       "vat_rate, vat, muni, total, voided, void_of) VALUES (?, ?, ?, ?, 'charge', ?, 1, 400, 0, 0, 0, 400, ?, ?)",
                       {window, holder, from, std::string(c.date), h.codeId("ROOM"), c.voided,
                        c.reversal ? Value(std::int64_t{1}) : Value()});
        // For the routed night the run posts R2's alone, 1; in the other four cases the line does
        // not count, R1's night is posted too, and the result is 2.
        EXPECT_EQ(auditService(h.context()).runNightAudit().nights, c.nights);
        // Looks for R1's night in both places it can be: on R1's own folio without an origin, or
        // on another folio with R1 as the origin. Voided and reversing lines are left out, so the
        // answer is one whatever the case inserted.
        EXPECT_EQ(queryInt(h.db(),
                           "SELECT COUNT(*) FROM htl_folio_lines WHERE ((res_id = ? AND from_res_id IS NULL) OR from_res_id = ?) "
                           "AND code_id = ? AND biz_date = '2024-03-07' AND voided = 0 AND void_of IS NULL",
                           {x.r1, x.r1, h.codeId("ROOM")}),
                  1);
    }
}

TEST_F(NightAudit, TheNoShowFeeTakesOnlyTheDepositNotYetUsed) {
    struct Case {
        const char* name;
        std::string policy;
        double paid;
        double chargedBefore;
        // Empty when no fee line is expected at all, which is different from a fee of zero.
        std::optional<double> fee;
    };
    // The fee is the smaller of the first night (500) and the deposit left over. 900 paid gives
    // 500; 250 paid with 100 already used gives 150; 250 with 250 used leaves nothing and posts no
    // line.
    const std::vector<Case> cases = {
        {"deposit below the first night", "first_night", 250, 0, 250},
        {"deposit above the first night", "first_night", 900, 0, 500},
        {"nothing paid", "first_night", 0, 0, std::nullopt},
        {"deposit already used by an earlier fee", "first_night", 250, 250, std::nullopt},
        {"deposit partly used", "first_night", 250, 100, 150},
        {"no fee policy", "none", 250, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HotelFixture h;
        testing::seedCompany(h);
        const testing::NightAuditExample x = buildNightAuditExample(h);
        // Set before the context for the run is built, so the run reads the case's policy.
        h.setSetting("hotel.no_show_charge", c.policy);
        const std::int64_t window = queryInt(h.db(), "SELECT id FROM htl_folios WHERE res_id = ? AND win = 1", {x.r5});
        // Rewrites the example's own deposit instead of adding a payment, so c.paid is all R5 has
        // paid, zero included.
        h.db().execute("UPDATE htl_folio_lines SET amount = ?, total = ? WHERE res_id = ? AND kind = 'payment'",
                       {c.paid, c.paid, x.r5});
        // The earlier fee is dated the 1st, so it uses up the deposit but stays out of the query
        // for the 7th below.
        if (c.chargedBefore > 0)
            h.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, code_id, qty, amount, vat_rate, "
                           "vat, muni, total, invoice_id) VALUES (?, ?, '2024-03-01', 'charge', ?, 1, ?, 0, 0, 0, ?, 1)",
                           {window, x.r5, h.codeId("NOSHOW"), c.chargedBefore, c.chargedBefore});
        NightAuditService(h.context(), std::make_shared<GovReportingService>(h.gateway(), *h.context().settings))
            .runNightAudit();
        const std::optional<Value> fee = queryScalar(
            h.db(), "SELECT total FROM htl_folio_lines WHERE res_id = ? AND biz_date = '2024-03-07' AND kind = 'charge'",
            {x.r5});
        // Compares presence first; the amount is looked at only when both sides have one.
        EXPECT_EQ(fee.has_value(), c.fee.has_value());
        if (fee && c.fee) EXPECT_DOUBLE_EQ(toDoubleOrZero(*fee), *c.fee);
        // The reservation becomes a no-show in all the cases, whether or not there was a fee to
        // take.
        EXPECT_EQ(queryScalar(h.db(), "SELECT status FROM htl_reservations WHERE id = ?", {x.r5})->toText(), "no_show");
    }
}

TEST_F(NightAudit, StaysAtARateOfZeroAreNamedAndASameDayStayCounts) {
    // A zero rate gives no night to post, yet the guest is still in the room: the stay is reported
    // by name and its room still counts as sold.
    hotel.db().execute("UPDATE htl_reservations SET rate = 0 WHERE id = ?", {e.r2});
    // A guest who came and left on the 7th in room 105, his night posted at check-out.
    const std::int64_t sameDay =
        hotel.addStay({.guest = "عابر", .status = "checked_out", .typeId = e.std, .roomId = e.rooms[4], .rate = 200,
                       .rateFixed = true, .arrival = "2024-03-07", .departure = "2024-03-08"});
    const std::int64_t window = queryInt(hotel.db(), "SELECT id FROM htl_folios WHERE res_id = ?", {sameDay});
    // 165.63 plus 5% (8.28) is 173.91, and 15% VAT on it is 26.09, so the total is the rate of
    // 200.
    hotel.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, code_id, qty, amount, vat_rate, "
                       "vat, muni, total) VALUES (?, ?, '2024-03-07', 'charge', ?, 1, 165.63, 15, 26.09, 8.28, 200)",
                       {window, sameDay, hotel.codeId("ROOM")});
    const NightAuditResult result = run();
    ASSERT_EQ(result.zeroRateStays.size(), 1u);
    EXPECT_EQ(result.zeroRateStays[0].name, "102");
    EXPECT_EQ(NightAuditState::resultNotes(result).front(), "لم تُرحَّل ليلتها لأن سعرها صفر: 102");
    // Only R1's night is posted by this run: R2 is at zero, and the nights of R4 and of the
    // same-day stay were there before.
    EXPECT_EQ(result.nights, 1);
    const Row day = hotel.db().query("SELECT * FROM htl_audit_days WHERE biz_date = '2024-03-07'")[0];
    EXPECT_EQ(day.text("rooms_sold"), "4");  // 101, 102, 103 and the same-day stay's 105
    // R4's 248.45, R1's 414.08 and the same-day stay's 165.63 make 828.16; room 102 adds nothing
    // to the revenue but does to the 4 rooms of 5, hence 80%.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(day["room_revenue"]), 248.45 + 414.08 + 165.63);
    EXPECT_DOUBLE_EQ(result.occupancy, 80.0);
}

TEST(NightAuditLists, MoreThanFiveHundredStaysInHouseAllGetTheirNight) {
    HotelFixture hotel;
    hotel.setBusinessDate("2024-03-07");
    const std::int64_t type = hotel.addRoomType("STD", 300);
    const std::int64_t guest = hotel.addGuest("نزيل");
    // One stay more than five hundred, all of one guest and without rooms, so the number of stays
    // is the only thing under test.
    for (int i = 0; i < 501; ++i)
        hotel.addStay({.guestId = guest, .status = "in_house", .typeId = type, .rate = 100, .rateFixed = true,
                       .arrival = "2024-03-06", .departure = "2024-03-09"});
    const NightAuditResult result =
        NightAuditService(hotel.context(), std::make_shared<GovReportingService>(hotel.gateway(), HotelSettings{}))
            .runNightAudit();
    EXPECT_EQ(result.nights, 501);
    // Counting distinct stays beside the 501 posted nights rules out one stay charged twice hiding
    // another that was missed.
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(DISTINCT res_id) FROM htl_folio_lines WHERE biz_date = '2024-03-07'"),
              501);
}

TEST_F(NightAudit, TwoDesksOnOneFileStartingAtOnceCloseTheDayOnce) {
    // A separate connection to the same file, so the two runs meet at the database's own locking
    // and not inside one shared connection.
    LocalDatabase second(hotel.path(), {.sharedFolder = false, .separateConnection = true});
    second.open();
    const auto secondGateway = std::shared_ptr<DataGateway>(&second, [](DataGateway*) {});
    // Neither thread goes on until both have arrived, which brings the two runs as close together
    // as possible.
    std::latch start(2);
    std::string outcomes[2];
    // Each thread has its own copy of the context and writes only its own element of outcomes; the
    // results are read after both joins.
    const auto desk = [&](int n, HotelContext context) {
        start.arrive_and_wait();
        // The date has to be given. A slower desk that took the business date after the first had
        // finished would ask for the 8th and be refused over R2's departure instead.
        outcomes[n] = refusalOf([&] { service(context).runNightAudit("2024-03-07"); });
    };
    std::thread a(desk, 0, hotel.context());
    std::thread b(desk, 1, hotel.contextOn(secondGateway));
    a.join();
    b.join();
    const std::vector<std::string> got = {outcomes[0], outcomes[1]};
    // Either desk may win, so the outcomes are counted, not tied to a thread: one accepted, one
    // told that the day is already closed.
    EXPECT_EQ(std::count(got.begin(), got.end(), "(accepted)"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "نهاية يوم 2024-03-07 أُجريت"), 1);
    // The refused desk must leave no lines of its own: one night each, one breakfast, one fee, one
    // day row and one queued report.
    for (std::int64_t res : {e.r1, e.r2, e.r4}) EXPECT_EQ(lines(res, "ROOM").size(), 1u);
    EXPECT_EQ(lines(e.r1, "BRKF").size(), 1u);
    EXPECT_EQ(lines(e.r5, "NOSHOW").size(), 1u);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_audit_days WHERE biz_date = '2024-03-07'"), 1);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_gov_queue WHERE target = 'tourism'"), 1);
}

}  // namespace
}  // namespace tesvar
