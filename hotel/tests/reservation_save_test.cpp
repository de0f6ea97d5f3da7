// The reservation save: its refusals (each leaving the company file byte for byte as it was), what a new and
// a changed stay write, the rate it takes, the rights it needs and the last room sold at once from two desks.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <latch>
#include <set>
#include <string>
#include <thread>

#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/testing/counting_gateway.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

using testing::CountingGateway;
using testing::HotelFixture;

// Opening at the end makes tellg return the file's size, so the buffer is allocated once; the read
// then starts again from the front. Binary mode prevents newline conversion, which would spoil a
// byte comparison.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Wraps a gateway that lives on the stack in the shared_ptr a context expects. The empty deleter
// leaves ownership with the caller, so the gateway must outlive the services built on it. The
// tests ensure this by declaring the database before the service.
std::shared_ptr<DataGateway> unownedGateway(DataGateway& gateway) {
    return std::shared_ptr<DataGateway>(&gateway, [](DataGateway*) {});
}

// A small hotel: type STD (base 300) with rooms 204 and 205, type SUITE (base 900) with room 305, a guest,
// a blacklisted guest, a three-night plan and a company. The business date is 2024-03-05.
struct SmallHotel {
    // Declared before the ids because the constructor fills them from rows it adds through this
    // fixture.
    HotelFixture hotel;
    std::int64_t standard = 0, suite = 0, room204 = 0, room205 = 0, room305 = 0;
    std::int64_t guest = 0, banned = 0, week = 0, company = 0;

    SmallHotel() {
        hotel.setBusinessDate("2024-03-05");
        standard = hotel.addRoomType("STD", 300, 1);
        suite = hotel.addRoomType("SUITE", 900, 2);
        room204 = hotel.addRoom("204", standard, {.floor = "2"});
        room205 = hotel.addRoom("205", standard, {.floor = "2"});
        room305 = hotel.addRoom("305", suite, {.floor = "3"});
        guest = hotel.addGuest("أحمد");
        banned = hotel.addGuest("سالم", {.blacklisted = true});
        week = hotel.addPlan("WEEK", 3);
        company = hotel.addCompany("شركة النور");
    }
    // Builds an unsaved stay in memory, with no id, room, plan or company. The default dates give
    // three nights, the 5th to the 8th, which is just enough for the WEEK plan. Tests change
    // single fields, so whatever a save does differently comes from that change.
    Reservation stay(const char* arrival = "2024-03-05", const char* departure = "2024-03-08") const {
        Reservation r;
        r.guest_id = guest;
        r.type_id = standard;
        r.arrival = arrival;
        r.departure = departure;
        return r;
    }
    // Makes a new service on the fixture's own context for each call. That context holds the right
    // to reserve, so a refusal through it is about the stay and not about rights.
    ReservationService service() { return ReservationService(hotel.context()); }
    // The reservation is passed by reference because a successful save writes the id, confirmation
    // number, type and rate back into it. Saving the same object again is therefore an edit. The 1
    // is the user recorded on the stay.
    std::int64_t save(Reservation& r) { return service().saveReservation(r, 1); }
    // The table name is joined into the text because SQL cannot bind a table name as a parameter.
    // Pass literals, as the tests here do.
    std::int64_t count(const char* table) { return queryInt(hotel.db(), std::string("SELECT COUNT(*) FROM ") + table); }
};

// Runs each refusal in a hotel of its own and checks three things: the message, the file on disk
// and the caller's reservation object.
TEST(ReservationSave, EachRefusalGivesItsMessageAndLeavesTheFileAsItWas) {
    // make prepares the hotel for the case and returns the reservation to save. rights are those
    // of the user who saves; they default to the one right needed, so a case names them just when
    // the rights are what it tests.
    struct Case {
        const char* name;
        std::function<Reservation(SmallHotel&)> make;
        const char* message;
        std::set<std::string> rights = {"hotel.reserve"};
    } cases[] = {
        {"departure on the arrival day", [](SmallHotel& h) { return h.stay("2024-03-05", "2024-03-05"); },
         "تاريخ المغادرة يجب أن يكون بعد الوصول"},
        {"no adult",
         [](SmallHotel& h) {
             Reservation r = h.stay();
             r.adults = 0;
             return r;
         },
         "عدد البالغين واحدٌ على الأقل"},
        {"no such guest",
         [](SmallHotel& h) {
             Reservation r = h.stay();
             r.guest_id = 999;
             return r;
         },
         "النزيل غير موجود"},
        {"blacklisted guest",
         [](SmallHotel& h) {
             Reservation r = h.stay();
             r.guest_id = h.banned;
             return r;
         },
         "النزيل سالم في القائمة السوداء"},
        {"shorter than the plan's minimum",
         [](SmallHotel& h) {
             // Two nights, the 5th and the 6th, against a minimum of three.
             Reservation r = h.stay("2024-03-05", "2024-03-07");
             r.rate_plan_id = h.week;
             return r;
         },
         "أقل إقامة لهذا السعر 3 ليالٍ"},
        {"a checked-out stay",
         [](SmallHotel& h) {
             Reservation r = h.stay();
             r.id = h.hotel.addStay({.guestId = h.guest, .status = "checked_out", .typeId = h.standard,
                                     .arrival = "2024-03-01", .departure = "2024-03-03"});
             return r;
         },
         "الحجز غادر — لا يُعدَّل"},
        {"a stay deleted since it was loaded",
         [](SmallHotel& h) {
             Reservation r = h.stay();
             // The id was valid when the stay was loaded. With its row gone, the save has to
             // refuse rather than insert the stay again as a new one.
             r.id = h.hotel.addStay({.guestId = h.guest, .typeId = h.standard, .arrival = "2024-03-05",
                                     .departure = "2024-03-08"});
             h.hotel.db().execute("DELETE FROM htl_reservations WHERE id = ?", {*r.id});
             return r;
         },
         "الحجز غير موجود"},
        {"the type is full",
         [](SmallHotel& h) {
             // Two stays without a room use up both STD rooms for the night of the 6th. The
             // requested stay covers the 5th to the 7th, and a single full night inside it is
             // enough to refuse.
             for (int i = 0; i < 2; ++i)
                 h.hotel.addStay({.guestId = h.guest, .typeId = h.standard, .arrival = "2024-03-06",
                                  .departure = "2024-03-07"});
             return h.stay();
         },
         "لا غرف متاحة من هذا النوع في الفترة"},
        {"no such room",
         [](SmallHotel& h) {
             Reservation r = h.stay();
             r.room_id = 999;
             return r;
         },
         "الغرفة غير موجودة"},
        {"the room is booked",
         [](SmallHotel& h) {
             // The two stays share just the night of the 7th. Room 205 is still free, so the count
             // by type passes and the refusal has to come from the test on the room itself.
             h.hotel.addStay({.guestId = h.guest, .typeId = h.standard, .roomId = h.room204, .arrival = "2024-03-07",
                              .departure = "2024-03-09"});
             Reservation r = h.stay();
             r.room_id = h.room204;
             return r;
         },
         "الغرفة 204 محجوزة أو خارج الخدمة في هذه الفترة"},
        {"no such main stay",
         [](SmallHotel& h) {
             Reservation r = h.stay();
             r.share_of = 999;
             return r;
         },
         "الحجز المشارَك غير موجود"},
        {"a new company for a window already paid on",
         [](SmallHotel& h) {
             Reservation r = h.stay();
             r.partner_id = h.company;
             // This first save creates the company's window, which the payment below is then
             // recorded on. It runs inside make, before the file is read for comparison.
             h.save(r);
             const std::int64_t window =
                 queryInt(h.hotel.db(), "SELECT id FROM htl_folios WHERE res_id = ? AND payer = 'company'", {*r.id});
             h.hotel.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, amount, total) "
                                  "VALUES (?, ?, '2024-03-05', 'payment', 100, 100)",
                                  {window, *r.id});
             // r has its id from the save above, so this is an edit that tries to change the
             // company of a window that already holds a payment.
             r.partner_id = h.hotel.addCompany("شركة الأفق");
             return r;
         },
         "على نافذة الشركة دفعاتٌ أو فواتير — لا تُغيَّر الشركة"},
        {"a user without the right to reserve", [](SmallHotel& h) { return h.stay(); },
         "لا تملك صلاحية: إنشاء الحجوزات وتعديلها وإلغاؤها", {"hotel.view", "hotel.frontdesk"}},
    };
    for (const Case& c : cases) {
        SmallHotel h;
        Reservation r = c.make(h);
        const Reservation before = r;
        // Must be read after make, which writes its own rows. Taken earlier, the comparison would
        // count the preparation as a change made by the refused save.
        const std::string bytes = fileBytes(h.hotel.path());
        try {
            // Uses a context with the case's rights instead of SmallHotel::save, whose context can
            // reserve.
            ReservationService(h.hotel.contextWith(c.rights)).saveReservation(r, 1);
            // ADD_FAILURE records the failure and goes on, so the checks below and the remaining
            // cases still run. FAIL would return from the test here.
            ADD_FAILURE() << c.name << ": saved";
        } catch (const ValidationError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
            // translateToEnglish giving back the same text is taken to mean that no translation
            // exists, so a new refusal message needs an English entry too.
            EXPECT_NE(translateToEnglish(e.what()), e.what()) << c.name << ": no English form";
        }
        // Comparing the whole file covers every table at once, including the folio windows and the
        // change log, without naming them.
        EXPECT_EQ(fileBytes(h.hotel.path()), bytes) << c.name;
        // The caller's object must be unchanged too. If a refused save left an id in it, the next
        // attempt would be treated as an edit of a stay that was not stored.
        EXPECT_EQ(r.id, before.id) << c.name;
        EXPECT_EQ(r.type_id, before.type_id) << c.name;
        EXPECT_EQ(r.rate, before.rate) << c.name;
        EXPECT_EQ(r.conf_no, before.conf_no) << c.name;
    }
}

// A new stay writes to three tables: the reservation, one folio window for the guest and one entry
// in the change log. In an empty file the id is 1, and the confirmation number is built from it as
// R1.
TEST(ReservationSave, TheFirstStayGetsItsNumberItsGuestWindowAndItsLogEntry) {
    SmallHotel h;
    Reservation r = h.stay();
    EXPECT_EQ(h.save(r), 1);
    EXPECT_EQ(r.id, 1);
    EXPECT_EQ(r.conf_no, "R1");
    EXPECT_EQ(r.rate, 300);  // no plan: the type's base rate
    const Rows stored = h.hotel.db().query("SELECT conf_no, created_at, user_id FROM htl_reservations");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].text("conf_no"), "R1");
    // The fixture supplies the clock, so the stored time can be compared exactly. The log entry
    // below must carry the same time.
    EXPECT_EQ(stored[0].text("created_at"), h.hotel.now);
    EXPECT_EQ(stored[0].text("user_id"), "1");
    const Rows windows = h.hotel.db().query("SELECT res_id, win, payer, partner_id, name, status FROM htl_folios");
    // One window, because the stay names no company; the next test covers the second window.
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].text("win"), "1");
    EXPECT_EQ(windows[0].text("payer"), "guest");
    EXPECT_EQ(windows[0].text("name"), "أحمد");
    EXPECT_EQ(windows[0].text("status"), "open");
    const Rows log = h.hotel.db().query("SELECT res_id, action, detail, at FROM htl_changes");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text("action"), "create");
    // The log text gives arrival, departure and rate, the rate with two decimals.
    EXPECT_EQ(log[0].text("detail"), "2024-03-05 ← 2024-03-08 · 300.00");
    EXPECT_EQ(log[0].text("at"), h.hotel.now);
}

// Shows the permitted side of the company rule: a window with nothing on it may change company,
// while the refusal table above covers one that holds a payment.
TEST(ReservationSave, AStayWithACompanyGetsTheCompanysWindowWhichFollowsANewCompanyWhileUnused) {
    SmallHotel h;
    Reservation r = h.stay();
    r.partner_id = h.company;
    h.save(r);
    // Runs the query again on each call, so the checks after the second save see the new state.
    // Ordering by win makes index 1 the company's window.
    const auto windows = [&] {
        return h.hotel.db().query("SELECT win, payer, partner_id, name FROM htl_folios WHERE res_id = ? ORDER BY win",
                                  {*r.id});
    };
    ASSERT_EQ(windows().size(), 2u);
    EXPECT_EQ(windows()[1].text("win"), "2");
    EXPECT_EQ(windows()[1].text("payer"), "company");
    EXPECT_EQ(windows()[1].text("partner_id"), std::to_string(h.company));
    EXPECT_EQ(windows()[1].text("name"), "شركة النور");
    // Nothing paid or invoiced on it yet: the window follows the new company.
    const std::int64_t other = h.hotel.addCompany("شركة الأفق");
    r.partner_id = other;
    h.save(r);
    // Still two: the existing window is updated in place, and no third one is added for the new
    // company.
    ASSERT_EQ(windows().size(), 2u);
    EXPECT_EQ(windows()[1].text("partner_id"), std::to_string(other));
    EXPECT_EQ(windows()[1].text("name"), "شركة الأفق");
}

// Each edit adds a log row, but its detail names just dates, room and rate, compared with the
// stored values. When none of them changed, the detail is null.
TEST(ReservationSave, AnEditLogsWhatChangedAgainstTheStoredStay) {
    SmallHotel h;
    Reservation r = h.stay();
    // Without this flag the save works out the rate itself, and the rates typed below would be
    // replaced.
    r.rate_fixed = true;
    r.rate = 300;
    h.save(r);
    // Takes the newest log row by id and checks that it is an edit, so the row written when the
    // stay was created cannot be read by mistake. nullopt means that the row has no detail.
    const auto lastDetail = [&] {
        const Rows rows = h.hotel.db().query("SELECT action, detail FROM htl_changes ORDER BY id DESC LIMIT 1");
        EXPECT_EQ(rows[0].text("action"), "edit");
        return rows[0].optionalText("detail");
    };
    r.notes = "سرير إضافي";
    h.save(r);
    // The notes did change, yet the entry says nothing about them.
    EXPECT_EQ(lastDetail(), std::nullopt);
    r.arrival = "2024-03-06";
    h.save(r);
    EXPECT_EQ(lastDetail(), "2024-03-05→2024-03-08 ⇐ 2024-03-06→2024-03-08");
    // Differs from 300 by less than a cent and would print as 300.00 on both sides, so it does not
    // count as a change. The step to 300.01 below does.
    r.rate = 300.003;
    h.save(r);
    EXPECT_EQ(lastDetail(), std::nullopt);
    r.rate = 300.01;
    h.save(r);
    EXPECT_EQ(lastDetail(), "السعر 300.00 ⇐ 300.01");
    r.room_id = h.room204;
    h.save(r);
    // The old value stands before the arrow and the new one after it. A dash stands for no room.
    EXPECT_EQ(lastDetail(), "الغرفة — ⇐ 204");
    // Three changes in one save go into one entry, in the fixed order dates, room, rate, joined by
    // a middle dot.
    r.room_id = h.room205;
    r.departure = "2024-03-09";
    r.rate = 280;
    h.save(r);
    EXPECT_EQ(lastDetail(), "2024-03-06→2024-03-08 ⇐ 2024-03-06→2024-03-09 · الغرفة 204 ⇐ 205 · السعر 300.01 ⇐ 280.00");
    // Six edits later the guest's window is still the single one: an edit does not open another.
    EXPECT_EQ(h.count("htl_folios"), 1);
}

// The count by type runs when the dates change but not for a notes-only edit, and it leaves out
// the stay being saved. The test on the assigned room runs in both cases.
TEST(ReservationSave, OnlyAChangedStayIsCountedAgainstItsTypeAndNeverAgainstItself) {
    SmallHotel h;
    Reservation mine = h.stay();
    mine.room_id = h.room204;
    h.save(mine);
    // The other STD room is taken over the same nights by a stay without a room: the type is now full.
    h.hotel.addStay({.guestId = h.guest, .typeId = h.standard, .arrival = "2024-03-05", .departure = "2024-03-08"});
    mine.notes = "ملاحظة";
    EXPECT_NO_THROW(h.save(mine));  // notes only: no type check
    mine.arrival = "2024-03-06";
    EXPECT_NO_THROW(h.save(mine));  // its own nights do not count against it
    // These fill both STD rooms for the nights of the 3rd and 4th. They leave on the 5th, so that
    // night is not theirs, and just the move of the arrival to the 4th runs into them.
    for (int i = 0; i < 2; ++i)
        h.hotel.addStay({.guestId = h.guest, .typeId = h.standard, .arrival = "2024-03-03", .departure = "2024-03-05"});
    mine.arrival = "2024-03-04";
    EXPECT_THROW(h.save(mine), ValidationError);  // the night of the 4th is full
    // The room's own test still runs on a notes-only edit.
    mine = *h.service().loadReservation(*mine.id);
    // The room goes out of order from the 7th with no end date set here. The stored stay runs from
    // the 6th to the 8th, so its second night is hit. The stay was loaded again first because the
    // refused save left the 4th as the arrival in the object.
    h.hotel.db().execute("UPDATE htl_rooms SET oos = 'ooo', oos_from = '2024-03-07' WHERE id = ?", {h.room204});
    mine.notes = "ملاحظة أخرى";
    try {
        h.save(mine);
        FAIL() << "saved into an out-of-order room";
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "الغرفة 204 محجوزة أو خارج الخدمة في هذه الفترة");
    }
}

// Two equal stays under one plan, one priced by the save and one by hand, show which source the
// rate comes from.
TEST(ReservationSave, TheRateIsTheFirstNightsUnlessTypedByHand) {
    SmallHotel h;
    const std::int64_t plan = h.hotel.addPlan("RACK");
    // The plan has two prices for the type, 300 and 400. 7 March 2024 is a Thursday, and a stay
    // arriving then is expected to take the second.
    h.hotel.addPrice(plan, h.standard, std::nullopt, 300, 400);
    Reservation thursday = h.stay("2024-03-07", "2024-03-10");
    thursday.rate_plan_id = plan;
    h.save(thursday);
    EXPECT_EQ(thursday.rate, 400);
    Reservation fixed = h.stay("2024-03-07", "2024-03-10");
    fixed.rate_plan_id = plan;
    // The flag makes the typed 250 win over the plan's 400. Both the rate and the flag are stored,
    // so a later edit can tell that the rate was set by hand.
    fixed.rate_fixed = true;
    fixed.rate = 250;
    h.save(fixed);
    EXPECT_EQ(fixed.rate, 250);
    EXPECT_EQ(queryDouble(h.hotel.db(), "SELECT rate FROM htl_reservations WHERE id = ?", {*fixed.id}), 250);
    EXPECT_EQ(queryInt(h.hotel.db(), "SELECT rate_fixed FROM htl_reservations WHERE id = ?", {*fixed.id}), 1);
}

// Four rooms with an allowance of 25 percent make 4 + 1 = 5 stays that may be sold for a night.
// The four rooms are taken, so the first extra stay passes and the second is refused.
TEST(ReservationSave, TheOverbookingAllowanceSellsOneRoomMoreAndNoFurther) {
    HotelFixture hotel;
    const std::int64_t type = hotel.addRoomType("STD", 300);
    for (int i = 1; i <= 4; ++i) {
        const std::int64_t room = hotel.addRoom("10" + std::to_string(i), type);
        hotel.addStay({.typeId = type, .roomId = room, .arrival = "2024-03-05", .departure = "2024-03-07"});
    }
    hotel.setSetting("hotel.overbook_pct", "25");
    const std::int64_t guest = hotel.addGuest("أحمد");
    ReservationService service(hotel.context());
    Reservation one{.guest_id = guest, .type_id = type, .arrival = "2024-03-05", .departure = "2024-03-06"};
    EXPECT_NO_THROW(service.saveReservation(one, 1));
    Reservation two{.guest_id = guest, .type_id = type, .arrival = "2024-03-05", .departure = "2024-03-06"};
    EXPECT_THROW(service.saveReservation(two, 1), ValidationError);
}

// A sharer adds a guest to a room already sold, so it takes the main stay's room and type in place
// of its own and skips the availability tests.
TEST(ReservationSave, ASharerRidesOnItsMainStaysRoomAndTypeWithoutAnyCheck) {
    SmallHotel h;
    Reservation main = h.stay();
    main.room_id = h.room305;  // a SUITE
    main.type_id = h.suite;
    h.save(main);
    // Every STD room is taken; a sharer is still saved, with the suite.
    for (std::int64_t room : {h.room204, h.room205})
        h.hotel.addStay({.guestId = h.guest, .typeId = h.standard, .roomId = room, .arrival = "2024-03-01",
                         .departure = "2024-03-10"});
    Reservation sharer = h.stay();
    sharer.share_of = main.id;
    // A room that is already booked for these nights. Saving with it would be refused if it were
    // tested, but the main stay's room replaces it first.
    sharer.room_id = h.room204;
    h.save(sharer);
    EXPECT_EQ(sharer.room_id, h.room305);
    EXPECT_EQ(sharer.type_id, h.suite);
    // The suite's base rate, not the 300 of STD: the type is replaced before the rate is worked
    // out.
    EXPECT_EQ(sharer.rate, 900);
}

// A stay recorded as STD with room 305 of type SUITE and no plan is priced and counted as the suite it is.
TEST(ReservationSave, TheAssignedRoomsTypeIsTakenBeforeTheRateAndTheCount) {
    SmallHotel h;
    // stay() records the type as STD, while room 305 is a SUITE. The save must correct the type in
    // the caller's object as well as in the stored row.
    Reservation r = h.stay();
    r.room_id = h.room305;
    h.save(r);
    EXPECT_EQ(r.type_id, h.suite);
    EXPECT_EQ(r.rate, 900);
    EXPECT_EQ(queryInt(h.hotel.db(), "SELECT type_id FROM htl_reservations WHERE id = ?", {*r.id}), h.suite);
    // The one suite is now held by that stay; a stay without a room fills the suites, STD stays free.
    h.hotel.db().execute("UPDATE htl_reservations SET room_id = NULL WHERE id = ?", {*r.id});
    Reservation other = h.stay();
    // Nobody is assigned to 305 any more, so the test on the room would pass. The refusal comes
    // from counting the stay as a SUITE, where one of one is sold.
    other.room_id = h.room305;
    EXPECT_THROW(h.save(other), ValidationError);  // SUITE full even though STD has rooms
    EXPECT_EQ(h.count("htl_reservations"), 1);
}

// Two options let other actions reuse the save: a system actor skips the right to reserve, and the
// type count can be turned off separately.
TEST(ReservationSave, TheSystemSavesForAnActionThatTestedItsOwnRight) {
    SmallHotel h;
    Reservation r = h.stay();
    ReservationService desk(h.hotel.contextWith({"hotel.frontdesk"}));
    // The same reservation is refused here and saved on the next line, so the actor is the only
    // thing that differs.
    EXPECT_THROW(desk.saveReservation(r, 1), ValidationError);
    EXPECT_NO_THROW(desk.saveReservation(r, 1, {.actor = HotelActor::system}));
    // Check-in turns the type count off: a full type still takes the stay it checks in.
    h.hotel.addStay({.guestId = h.guest, .typeId = h.standard, .arrival = "2024-03-05", .departure = "2024-03-08"});
    // The stay just saved and the one added above fill both STD rooms. The next line is refused
    // over availability, since h.save has the right to reserve.
    Reservation walkIn = h.stay();
    EXPECT_THROW(h.save(walkIn), ValidationError);
    EXPECT_NO_THROW(desk.saveReservation(walkIn, 1, {.checkTypeAvailability = false, .actor = HotelActor::system}));
}

// The last STD room: desk B has made its checks when desk A's save of the same nights slips in before B's
// write. B's checks run again inside its write transaction and refuse.
TEST(ReservationRace, TwoDesksOnOneFileNeverBothTakeTheLastRoom) {
    HotelFixture hotel;
    const std::int64_t type = hotel.addRoomType("STD", 300);
    hotel.addRoom("204", type);
    const std::int64_t guest = hotel.addGuest("أحمد");
    // Separate connections give each desk its own transactions on the same file, as two programs
    // would have. On one shared connection there would be no race to test.
    LocalDatabase deskA(hotel.path(), {.separateConnection = true});
    LocalDatabase deskB(hotel.path(), {.separateConnection = true});
    deskA.open();
    deskB.open();
    // Wraps desk B's database so that the test can run code at the moment B starts a transaction.
    CountingGateway b(deskB);
    ReservationService serviceA(hotel.contextOn(unownedGateway(deskA)));
    ReservationService serviceB(hotel.contextOn(unownedGateway(b)));
    Reservation first{.guest_id = guest, .type_id = type, .arrival = "2024-03-05", .departure = "2024-03-07"};
    // Overlaps the first stay just on the night of the 6th, which is enough when there is a single
    // room.
    Reservation second{.guest_id = guest, .type_id = type, .arrival = "2024-03-06", .departure = "2024-03-08"};
    // This arms the hook without running it. Desk A's save runs inside the call to serviceB below,
    // once B is about to open its transaction, so B's earlier checks are out of date by then.
    b.beforeNextTransaction([&] { serviceA.saveReservation(first, 1); });
    try {
        serviceB.saveReservation(second, 1);
        FAIL() << "both desks sold the last room";
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "لا غرف متاحة من هذا النوع في الفترة");
    }
    EXPECT_TRUE(first.id);
    // The refused reservation must stay without an id, and the single folio counted below shows
    // that B left no window behind either.
    EXPECT_FALSE(second.id);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_reservations"), 1);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_folios"), 1);
}

// The same with two threads let go at once: whichever order the file's write lock gives them, one save
// passes and the other is refused.
TEST(ReservationRace, TwoDesksSavingAtOnceSellTheLastRoomOnce) {
    HotelFixture hotel;
    const std::int64_t type = hotel.addRoomType("STD", 300);
    hotel.addRoom("204", type);
    const std::int64_t guest = hotel.addGuest("أحمد");
    // Both threads write these counters, so they have to be atomic.
    std::atomic<int> saved{0}, refused{0};
    // Holds each thread until both have opened their database and built their stay; otherwise the
    // first could finish before the second has started.
    std::latch start(2);
    // The body of one desk, run by both threads. Connection, service and reservation are local to
    // the thread; just the latch, the counters and the hotel are shared.
    const auto desk = [&] {
        LocalDatabase db(hotel.path(), {.separateConnection = true});
        db.open();
        ReservationService service(hotel.contextOn(unownedGateway(db)));
        Reservation r{.guest_id = guest, .type_id = type, .arrival = "2024-03-05", .departure = "2024-03-07"};
        start.arrive_and_wait();
        try {
            service.saveReservation(r, 1);
            ++saved;
        } catch (const ValidationError& e) {
            EXPECT_STREQ(e.what(), "لا غرف متاحة من هذا النوع في الفترة");
            ++refused;
        }
    };
    std::thread one(desk), two(desk);
    // Both threads must have ended before the counters and the table are read, and before the
    // locals they refer to go out of scope.
    one.join();
    two.join();
    // Which desk wins is left open; the test fixes just the totals, one saved, one refused and one
    // row stored.
    EXPECT_EQ(saved.load(), 1);
    EXPECT_EQ(refused.load(), 1);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_reservations"), 1);
}

}  // namespace
}  // namespace tesvar
