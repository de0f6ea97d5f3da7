// The loads of the hotel screens: what they read and the choices they make by default.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "database/gateway/data_gateway.h"
#include "hotel/loads/screen_loads.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

// Runs the hotel screens' loads against a fixture company file and checks the defaults they fill
// in. The editor tests follow the screen's own path: openReservationEditor makes the form,
// loadReservationEditor fills it from the file, and the change calls then alter that same form and
// quote it again, so each check depends on the calls before it. The other tests cover the folio,
// group, setup, list and staff loads, and the last one runs loads on a context without a database.
// This helper reduces rooms to their numbers in the order given, so that order is compared too.
std::vector<std::string> roomNumbers(const std::vector<HotelRoom>& rooms) {
    std::vector<std::string> out;
    for (const HotelRoom& r : rooms) out.push_back(r.room_no);
    return out;
}

// Business date 2024-03-05 while the calendar says 2024-03-10; STD (base 300) with rooms 204 and 205,
// SUITE (base 900) with 305; plan RACK prices STD at 300, weekends 400.
class EditorLoad : public ::testing::Test {
protected:
    void SetUp() override {
        // The calendar and the business date differ on purpose: a default taken from the wrong one
        // shows up as the 10th instead of the 5th.
        hotel.today = "2024-03-10";
        hotel.setBusinessDate("2024-03-05");
        standard = hotel.addRoomType("STD", 300, 1);
        suite = hotel.addRoomType("SUITE", 900, 2);
        r204 = hotel.addRoom("204", standard);
        r205 = hotel.addRoom("205", standard);
        r305 = hotel.addRoom("305", suite);
        rack = hotel.addPlan("RACK");
        hotel.addPrice(rack, standard, std::nullopt, 300, 400);
        guest = hotel.addGuest("أحمد");
    }
    HotelFixture hotel;
    std::int64_t standard = 0, suite = 0, r204 = 0, r205 = 0, r305 = 0, rack = 0, guest = 0;
};

TEST_F(EditorLoad, ANewStayStartsOnTheBusinessDateForOneNightWithTheFirstPlanAndType) {
    const HotelContext context = hotel.context();
    ReservationEditorForm form = openReservationEditor(std::nullopt, std::nullopt, false, context.clock.todayDate());
    // Opening knows only the calendar date it is given. The business date is in the file, so the
    // load is what moves a new stay to it.
    EXPECT_EQ(form.arrival, "2024-03-10");
    EXPECT_EQ(form.source, "direct");
    loadReservationEditor(context, form);
    EXPECT_EQ(form.arrival, "2024-03-05");
    EXPECT_EQ(form.departure, "2024-03-06");
    EXPECT_EQ(form.ratePlanId, rack);
    EXPECT_EQ(form.roomTypeId, standard);
    EXPECT_EQ(form.adults, 1);
    // Free rooms are counted for each type, while the list of rooms below holds those of the
    // chosen type alone.
    EXPECT_EQ(form.freeCounts, (std::map<std::int64_t, std::int64_t>{{standard, 2}, {suite, 1}}));
    EXPECT_EQ(roomNumbers(form.freeRooms), (std::vector<std::string>{"204", "205"}));
    EXPECT_EQ(form.rate, 300);
    // Thursday and Friday at 400: an average of 350 over four nights.
    changeEditorDeparture(context, form, "2024-03-09");
    EXPECT_EQ(form.nightlyRates, (std::vector<double>{300, 300, 400, 400}));
    EXPECT_EQ(form.averageRate, 350);
    // A walk-in opened on a room takes its type and room.
    ReservationEditorForm walkIn = openReservationEditor(std::nullopt, HotelSetupService(context).loadRoom(r305), true,
                                                         context.clock.todayDate());
    loadReservationEditor(context, walkIn);
    EXPECT_EQ(walkIn.source, "walk_in");
    EXPECT_EQ(walkIn.roomTypeId, suite);
    EXPECT_EQ(walkIn.roomId, r305);
    EXPECT_EQ(walkIn.rate, 900);  // RACK has no SUITE row: the base rate
}

TEST_F(EditorLoad, TheAverageRateIsTheExactMeanRoundedOnce) {
    // A Wednesday at 300.03 and a Thursday at 300.04 average 300.035: the halala goes up. The mean of the
    // doubles is 300.034999…, which quoted 300.03.
    hotel.addPrice(rack, suite, std::nullopt, 300.03, 300.04);
    const HotelContext context = hotel.context();
    ReservationEditorForm form = openReservationEditor(std::nullopt, std::nullopt, false, "2024-03-06");
    loadReservationEditor(context, form);
    changeEditorRoomType(context, form, suite);
    // The load has put the arrival back on the business date, the 5th, so the 6th given on opening
    // must be set again. Only then do the nights run Wednesday and Thursday.
    changeEditorArrival(context, form, "2024-03-06");
    changeEditorDeparture(context, form, "2024-03-08");
    ASSERT_EQ(form.nightlyRates, (std::vector<double>{300.03, 300.04}));
    // Compared in whole halalas, since a comparison of doubles could hide the step: 30003 + 30004
    // = 60007, half of that is 30003.5, and it rounds up to 30004.
    EXPECT_EQ(toHalalas(form.averageRate), 30004);
}

TEST_F(EditorLoad, WithoutAnActivePlanEveryNightIsThePlainBaseRate) {
    // With RACK switched off its weekend price of 400 must vanish as well: Thursday and Friday
    // fall back to STD's base of 300.
    hotel.db().execute("UPDATE htl_rate_plans SET is_active = 0");
    const HotelContext context = hotel.context();
    ReservationEditorForm form = openReservationEditor(std::nullopt, std::nullopt, false, "2024-03-05");
    loadReservationEditor(context, form);
    EXPECT_FALSE(form.ratePlanId);
    changeEditorDeparture(context, form, "2024-03-09");
    EXPECT_EQ(form.nightlyRates, (std::vector<double>{300, 300, 300, 300}));
    // A stay without nights quotes without refusing.
    changeEditorDeparture(context, form, "2024-03-05");
    EXPECT_TRUE(form.nightlyRates.empty());
    EXPECT_EQ(form.averageRate, 0);
    EXPECT_EQ(form.rate, 0);
    // The free rooms are still counted for a stay without nights.
    EXPECT_EQ(form.freeCounts.at(standard), 2);
}

TEST_F(EditorLoad, AnEditedStayKeepsItsOwnRoomButLosesOneTakenMeanwhile) {
    // The stay is saved at 280 with its rate fixed, which differs from RACK's 300, so an
    // overwritten rate would be noticed. The fixed mark is what opens the form with rateByHand
    // set.
    const std::int64_t id = hotel.addStay({.guestId = guest, .typeId = standard, .roomId = r204, .ratePlanId = rack,
                                           .rate = 280, .rateFixed = true, .arrival = "2024-03-05",
                                           .departure = "2024-03-07"});
    // Someone else books both STD rooms for the 8th to the 10th.
    hotel.addStay({.guestId = guest, .typeId = standard, .roomId = r204, .arrival = "2024-03-08", .departure = "2024-03-10"});
    hotel.addStay({.guestId = guest, .typeId = standard, .roomId = r205, .arrival = "2024-03-08", .departure = "2024-03-10"});
    const HotelContext context = hotel.context();
    ReservationEditorForm form =
        openReservationEditor(ReservationService(context).loadReservation(id), std::nullopt, false, "2024-03-10");
    EXPECT_TRUE(form.rateByHand);
    loadReservationEditor(context, form);
    EXPECT_EQ(form.arrival, "2024-03-05");  // an edited stay keeps its dates
    ASSERT_TRUE(form.guest);
    EXPECT_EQ(form.guest->name, "أحمد");
    // The stay ran from the 5th to the 7th. Moving the arrival to the 8th passes the departure,
    // which becomes the 9th to keep one night.
    changeEditorArrival(context, form, "2024-03-08");
    EXPECT_EQ(form.departure, "2024-03-09");  // an arrival past the departure moves it
    // Another stay holds 204 on the 8th too, yet the room stays chosen and listed because it is
    // the edited stay's own. Room 205, booked for the same nights, is gone from the list.
    EXPECT_EQ(form.roomId, r204);
    EXPECT_EQ(roomNumbers(form.freeRooms), (std::vector<std::string>{"204"}));
    EXPECT_EQ(form.rate, 280);  // typed by hand: the quote leaves it
    // Another room taken meanwhile is dropped.
    form.roomId = r205;
    // The field was set directly, without a change call, so the quote has to be asked for. It
    // finds 205 booked from the 8th and clears it.
    quoteStay(context, form);
    EXPECT_FALSE(form.roomId);
    // A new type clears the room and the hand-typed rate.
    form.roomId = r204;
    // Room 204 is an STD room and 280 was agreed for STD, so neither may carry over to SUITE,
    // which is quoted at its base of 900.
    changeEditorRoomType(context, form, suite);
    EXPECT_FALSE(form.roomId);
    EXPECT_FALSE(form.rateByHand);
    EXPECT_EQ(form.rate, 900);
}

TEST(ScreenLoads, TheFolioScreenFallsBackToTheFirstWindowWhenTheSelectedOneIsGone) {
    HotelFixture hotel;
    const std::int64_t type = hotel.addRoomType("STD", 300);
    const std::int64_t stay = hotel.addStay({.guest = "أحمد", .typeId = type, .arrival = "2024-03-05", .departure = "2024-03-07"});
    // The stay already has window 1 from the fixture; this adds window 2, and the returned id ties
    // the line below to it.
    const std::int64_t second =
        hotel.db().execute("INSERT INTO htl_folios (res_id, win, payer) VALUES (?, 2, 'company')", {stay});
    hotel.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, total) VALUES (?, ?, '2024-03-05', 57.5)",
                       {second, stay});
    const HotelContext context = hotel.context();
    ReservationFolioLoad load = loadReservationFolio(context, stay, 2);
    EXPECT_EQ(load.selectedWindow, 2);
    EXPECT_EQ(load.lines.size(), 1u);
    EXPECT_EQ(load.guest->name, "أحمد");
    hotel.db().execute("DELETE FROM htl_folio_lines");
    hotel.db().execute("DELETE FROM htl_folios WHERE id = ?", {second});
    // The screen may still ask for a window deleted since it was last shown. The load answers with
    // window 1 and that window's lines, here none.
    load = loadReservationFolio(context, stay, 2);
    EXPECT_EQ(load.selectedWindow, 1);
    EXPECT_TRUE(load.lines.empty());
    hotel.db().execute("DELETE FROM htl_folios");
    // Even with no folio left, the selection is window 1 and not the 3 asked for.
    EXPECT_EQ(loadReservationFolio(context, stay, 3).selectedWindow, 1);
    hotel.db().execute("DELETE FROM htl_reservations");
    // A stay that is gone is no error for this load: it returns with reservation and guest empty,
    // and the caller has to check for that.
    load = loadReservationFolio(context, stay, 1);
    EXPECT_FALSE(load.reservation);
    EXPECT_FALSE(load.guest);
}

TEST(ScreenLoads, TheGroupDialogSetUpAndListScreensStartFromTheirDefaults) {
    HotelFixture hotel;
    hotel.setBusinessDate("2024-03-05");
    const std::int64_t standard = hotel.addRoomType("STD", 300, 1);
    hotel.addRoomType("SUITE", 900, 2);
    hotel.addRoom("204", standard);
    const HotelContext context = hotel.context();
    GroupBookingLoad group = loadGroupBooking(context);
    EXPECT_EQ(group.arrival, "2024-03-05");
    EXPECT_EQ(group.departure, "2024-03-06");
    // One line for each room type, priced at its base rate and with 0 rooms, so nothing is booked
    // until a number is entered.
    ASSERT_EQ(group.lines.size(), 2u);
    EXPECT_EQ(group.lines[1].price, 900);
    EXPECT_EQ(group.lines[1].rooms, 0);
    // The departure lies before the arrival, so it is moved to the night after: arrival on the
    // 7th, departure on the 8th.
    changeGroupDates(context, group, "2024-03-07", "2024-03-06");
    EXPECT_EQ(group.departure, "2024-03-08");
    EXPECT_EQ(group.freeCounts.at(standard), 1);

    // RACK is not added by this test; the file already has it.
    const std::int64_t rack = queryInt(hotel.db(), "SELECT id FROM htl_rate_plans WHERE code = 'RACK'");
    const std::int64_t corp = hotel.addPlan("CORP");
    hotel.addPrice(corp, standard, std::nullopt, 250);
    // Without a choice the load picks RACK although CORP would come first by code. With a choice,
    // as below, it keeps that plan and reads that plan's prices.
    EXPECT_EQ(reloadHotelSetup(context, std::nullopt).selectedPlan, rack);
    const HotelSetupLoad setup = reloadHotelSetup(context, corp);
    EXPECT_EQ(setup.selectedPlan, corp);
    EXPECT_EQ(setup.planPrices.size(), 1u);
    // The test adds no codes itself, so this exact count has to follow any change to those the
    // file starts with.
    EXPECT_EQ(setup.codes.size(), 14u);
    hotel.db().execute("UPDATE htl_rate_plans SET is_active = 0");
    // Inactive plans are not picked by default, and without a selected plan there are no prices to
    // show.
    EXPECT_FALSE(reloadHotelSetup(context, std::nullopt).selectedPlan);
    EXPECT_TRUE(reloadHotelSetup(context, std::nullopt).planPrices.empty());

    hotel.addStay({.guest = "فاطمة", .typeId = standard, .arrival = "2024-03-09", .departure = "2024-03-10"});
    // The same list serves two purposes: with empty text it holds the upcoming stays, here the one
    // of the 9th, and with text the stays found. The spaces around the name are ignored.
    EXPECT_EQ(loadReservationList(context, "").upcomingOrFound.size(), 1u);
    EXPECT_EQ(loadReservationList(context, "  فاطمة ").upcomingOrFound.size(), 1u);
    EXPECT_TRUE(loadReservationList(context, "خالد").upcomingOrFound.empty());

    hotel.db().execute("INSERT INTO htl_staff (name, is_active) VALUES ('علي', 1), ('أنس', 0)");
    // The last argument decides whether inactive staff are included: one row without them, two
    // with them, the inactive one second.
    EXPECT_EQ(reloadHotelStaffScreen(context, std::nullopt, false).size(), 1u);
    const Rows all = reloadHotelStaffScreen(context, std::nullopt, true);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].text("name"), "أنس");
    EXPECT_EQ(loadNightAudit(context).businessDate, "2024-03-05");
    EXPECT_EQ(loadHousekeepingBoard(context).rooms.size(), 1u);
}

TEST(ScreenLoads, EveryLoadStopsWithTheMissingDatabase) {
    // A default context has no database. The loads must refuse with the one message users see,
    // rather than fail in some other way or return an empty screen.
    const HotelContext none;
    ReservationEditorForm form;
    GroupBookingLoad group;
    const std::function<void()> loads[] = {
        [&] { loadReservationList(none, ""); },
        [&] { loadReservationEditor(none, form); },
        [&] { loadGroupBooking(none); },
        [&] { changeGroupDates(none, group, "2024-03-05", "2024-03-06"); },
        [&] { loadReservationFolio(none, 1, 1); },
        [&] { loadHousekeepingBoard(none); },
        [&] { loadNightAudit(none); },
        [&] { reloadHotelSetup(none, std::nullopt); },
        [&] { reloadHotelStaffScreen(none, std::nullopt, false); },
    };
    for (const auto& load : loads) {
        try {
            load();
            // ADD_FAILURE does not leave the test, so one load that wrongly succeeds does not keep
            // the rest from being tried. An exception of another type is not caught here and fails
            // the test.
            ADD_FAILURE() << "loaded without a database";
        } catch (const DbException& e) {
            EXPECT_EQ(e.message(), "لا يوجد اتصال بقاعدة البيانات");
        }
    }
}

}  // namespace
}  // namespace tesvar
