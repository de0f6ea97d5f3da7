// The reservation editor's state on a real company file: its modes, the load and the quote with a stale quote
// dropped, the rate typed by hand and the right it needs, the guest search, and the save with its deposit and
// check-in — a second press after a refused step books nothing twice — and the walk-in.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hotel/booking/reservation_editor_state.h"
#include "hotel/checkin/check_in_service.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/tests/folio_test_support.h"
#include "hotel/testing/no_guest_reports.h"

namespace tesvar {
namespace {

using testing::HotelFixture;
using testing::refusalOf;
using testing::tablesState;

using NoReporting = testing::NoGuestReports;

// Snapshots the five tables a booking can touch, the change log and the journals included. A test
// takes it before a refused save and compares it afterwards, so even a stray log row counts as a
// write.
std::string bookingTables(HotelFixture& hotel) {
    return tablesState(hotel, {"htl_reservations", "htl_folios", "htl_folio_lines", "htl_changes", "journals"});
}

// Type STD at 350 with rooms 101 (clean) and 102 (dirty), SUITE at 900 with 201; a guest with an identity
// number; business date 2024-03-05.
class Editor : public ::testing::Test {
protected:
    // Types come before rooms because a room needs its type's id. The difference between 101 and
    // 102 matters later: both count as free for a booking, but check-in refuses 102 while it is
    // dirty.
    void SetUp() override {
        testing::seedCompany(hotel);
        hotel.setBusinessDate("2024-03-05");
        standard = hotel.addRoomType("STD", 350, 1);
        suite = hotel.addRoomType("SUITE", 900, 2);
        room101 = hotel.addRoom("101", standard);
        room102 = hotel.addRoom("102", standard, {.hkStatus = "dirty"});
        room201 = hotel.addRoom("201", suite);
        guest = hotel.addGuest("عبدالله", {.idNo = "1012345678"});
    }
    // Runs the dialog's opening in one go: construct, load from the request the state itself
    // builds, apply the answer. The date handed to the constructor, 2024-03-09, is deliberately
    // not the business date 2024-03-05, so a form starting on the 5th shows that the loaded
    // business date wins.
    ReservationEditorState opened(bool walkIn = false, std::optional<Reservation> edited = std::nullopt,
                                  bool rates = true) {
        ReservationEditorState state(edited, std::nullopt, walkIn, "2024-03-09", rates);
        state.applyLoad(ReservationEditorState::load(hotel.context(), state.loadRequest()));
        return state;
    }
    // Answers a ticket the way the dialog does: the query runs on the form copied into the ticket,
    // and the sequence tells the state which request the answer belongs to. ASSERT_TRUE here ends
    // only this helper when it fails; the calling test goes on.
    void quote(ReservationEditorState& state, const ReservationEditorState::QuoteTicket& ticket) {
        ASSERT_TRUE(state.applyQuote(ticket.sequence, ReservationEditorState::quote(hotel.context(), ticket.form)));
    }
    // Picks the fixture's guest through the service, so the state receives the full record with
    // its identity number.
    void chooseGuest(ReservationEditorState& state) {
        state.chooseGuest(*ReservationService(hotel.context()).loadGuest(guest));
    }
    // One press of the button; the progress is kept as the dialog keeps it.
    std::string press(ReservationEditorState& state, bool checkIn, const HotelContext& context) {
        // A refusal found on the form alone returns here, before anything reaches the database and
        // with the earlier progress left as it was.
        if (auto refusal = state.saveRefusal()) return *refusal;
        // Each press starts with an empty progress object, so what earlier presses finished can
        // reach save only through the request that the state builds.
        ReservationEditorProgress progress;
        std::string outcome = "(accepted)";
        try {
            // save fills progress by reference as its steps complete, so the steps done before a
            // throw are still known in the catch path.
            ReservationEditorState::save(context, state.saveRequest(checkIn), progress, reporting);
        } catch (const std::exception& e) {
            outcome = e.what();
        }
        // Runs after a throw as well as after success. Without it the state would forget a stay
        // already saved, and the next press would book a second one.
        state.applyProgress(progress);
        return outcome;
    }
    std::int64_t count(const std::string& sql) { return queryInt(hotel.db(), sql); }

    // GoogleTest builds a new fixture object for each test, so rows, ids and the business date
    // never carry over from one test to the next.
    HotelFixture hotel;
    std::shared_ptr<NoReporting> reporting = std::make_shared<NoReporting>();
    std::int64_t standard = 0, suite = 0, room101 = 0, room102 = 0, room201 = 0, guest = 0;
};

TEST_F(Editor, ModesTitlesAndTheirButtons) {
    ReservationEditorState fresh = opened();
    EXPECT_EQ(fresh.title(), "حجز جديد");
    EXPECT_EQ(fresh.mainButtonText(), "حفظ");
    EXPECT_EQ(fresh.form().arrival, "2024-03-05") << "a new booking opened ahead starts on the business date";
    // One night is the default length: arrival on the 5th, departure on the 6th.
    EXPECT_EQ(fresh.form().departure, "2024-03-06");
    EXPECT_EQ(fresh.form().roomTypeId, standard) << "the first active type";
    EXPECT_EQ(fresh.form().source, "direct");
    EXPECT_EQ(fresh.arrivalMinimum(), "2024-03-05");
    EXPECT_TRUE(fresh.showsDeposit());
    EXPECT_EQ(fresh.depositLabel(), "عربون");
    EXPECT_EQ(fresh.nightsText(), "ليلة واحدة");

    EXPECT_FALSE(fresh.showsSaveAndCheckIn()) << "no room yet";
    fresh.chooseRoom(room101);
    EXPECT_TRUE(fresh.showsSaveAndCheckIn());
    // Moving the arrival to the 6th would leave zero nights against the old departure of the 6th,
    // so the departure moves on to the 7th. The chosen room is still free, which leaves the late
    // arrival as the reason the check-in button goes away.
    quote(fresh, fresh.setArrival("2024-03-06"));
    EXPECT_FALSE(fresh.showsSaveAndCheckIn()) << "arriving after the business date";
    EXPECT_EQ(fresh.form().departure, "2024-03-07");

    ReservationEditorState walkIn = opened(true);
    EXPECT_EQ(walkIn.title(), "حضور مباشر وتسكين");
    EXPECT_EQ(walkIn.mainButtonText(), "تسكين");
    EXPECT_FALSE(walkIn.showsArrival());
    EXPECT_EQ(walkIn.depositLabel(), "دفعة مقدمة");
    EXPECT_EQ(walkIn.form().source, "walk_in");
    walkIn.chooseRoom(room101);
    // A room is chosen and the arrival is today, yet there is no second button: in this mode the
    // main button already checks the guest in.
    EXPECT_FALSE(walkIn.showsSaveAndCheckIn());

    const std::int64_t id = hotel.addStay({.guestId = guest, .typeId = standard, .roomId = room101,
                                           .arrival = "2024-03-08", .departure = "2024-03-10"});
    ReservationEditorState edit = opened(false, ReservationService(hotel.context()).loadReservation(id));
    EXPECT_EQ(edit.title(), "تعديل الحجز R" + std::to_string(id));
    EXPECT_FALSE(edit.showsDeposit());
    EXPECT_FALSE(edit.showsSaveAndCheckIn());
    // An edited stay has no lower bound on its arrival, unlike a new booking, which is held to the
    // business date.
    EXPECT_FALSE(edit.arrivalMinimum());
    EXPECT_EQ(edit.guest()->id, guest);
    EXPECT_FALSE(edit.canClearGuest());
    // A call that must change nothing: canClearGuest only reports the rule, and clearGuest has to
    // keep it by itself.
    edit.clearGuest();
    EXPECT_TRUE(edit.guest()) << "an edited stay keeps its guest";
}

TEST_F(Editor, CountersKeepTheirMinimums) {
    ReservationEditorState state = opened();
    // A new form starts at one adult and no children, which are also the minimums. Decrementing
    // there is silently ignored rather than refused.
    EXPECT_FALSE(state.canDecrementAdults());
    state.decrementAdults();
    state.decrementChildren();
    EXPECT_EQ(state.form().adults, 1);
    EXPECT_EQ(state.form().children, 0);
    state.incrementAdults();
    state.incrementChildren();
    EXPECT_TRUE(state.canDecrementAdults());
    EXPECT_TRUE(state.canDecrementChildren());
    EXPECT_EQ(state.form().adults, 2);
}

// The estimate is what the night audit will charge: each night at its own price of the plan, where the first
// night's price times the nights said 1,050.00 for nights charged 1,000.00; a typed rate every night.
TEST_F(Editor, TheEstimateIsTheSumOfTheNightsTheAuditCharges) {
    const std::int64_t plan = hotel.addPlan("BAR");
    hotel.addPrice(plan, standard, std::nullopt, 350);
    // The season starts and ends on the same day, 2024-03-07, and still covers that night, so its
    // end date is inclusive. The price without a season applies to the other nights.
    hotel.addPrice(plan, standard, hotel.addSeason("منتصف الأسبوع", "2024-03-07", "2024-03-07"), 300);
    ReservationEditorState state = opened();
    quote(state, state.chooseRatePlan(plan));
    quote(state, state.setDeparture("2024-03-08"));
    // The nights are the 5th, 6th and 7th; the departure day, the 8th, is not charged. They add up
    // to 350 + 350 + 300 = 1,000, and 1,000 / 3 gives the average of 333.33.
    ASSERT_EQ(state.form().nightlyRates, (std::vector<double>{350, 350, 300}));
    EXPECT_EQ(state.summaryText(true), "متوسط الليلة 333.33 · الإجمالي التقديري 1,000.00 شامل الضريبة");
    // The typed rate replaces each night's price in the total, 3 × 320 = 960, while the average
    // goes on showing the quoted nights at 333.33.
    state.typeRate("320");
    EXPECT_EQ(state.summaryText(true), "متوسط الليلة 333.33 · الإجمالي التقديري 960.00 شامل الضريبة");
}

TEST_F(Editor, TheQuoteFollowsTheStayAndAStaleOneIsDropped) {
    ReservationEditorState state = opened();
    EXPECT_EQ(state.rateText(), "350.0");
    // The count comes from the loaded availability, while the name comes from the RoomType passed
    // in. The dirty room 102 is counted: housekeeping status marks a room in the list but does not
    // take it out.
    EXPECT_EQ(state.typeEntryText(RoomType{.id = standard, .name = "قياسية"}), "قياسية  (متاح 2)");
    ASSERT_EQ(state.form().freeRooms.size(), 2u);
    EXPECT_EQ(ReservationEditorState::roomEntryText(state.form().freeRooms[1]), "102 (متسخة)");
    quote(state, state.setDeparture("2024-03-08"));
    EXPECT_EQ(state.nightsText(), "3 ليالٍ");
    EXPECT_EQ(state.summaryText(true), "متوسط الليلة 350.00 · الإجمالي التقديري 1,050.00 شامل الضريبة");
    // The flag changes only the wording about tax; the amount, 3 × 350 = 1,050, is the same either
    // way.
    EXPECT_EQ(state.summaryText(false), "متوسط الليلة 350.00 · الإجمالي التقديري 1,050.00 قبل الضريبة");

    // A typed rate survives the dates and the room; a new type drops it and clears the room.
    state.chooseRoom(room101);
    state.typeRate("400");
    // Two nights remain, the 5th and the 6th, so the total is 2 × 400 = 800 while the average
    // keeps the quoted 350. The typed text stays "400" as entered, where a quoted rate is shown as
    // "350.0".
    quote(state, state.setDeparture("2024-03-07"));
    EXPECT_EQ(state.rateText(), "400");
    EXPECT_TRUE(state.rateByHand());
    EXPECT_EQ(state.form().roomId, room101);
    EXPECT_EQ(state.summaryText(true), "متوسط الليلة 350.00 · الإجمالي التقديري 800.00 شامل الضريبة");
    // This ticket is kept unanswered so that its quote can come back late. Room and hand rate are
    // dropped at once, before any quote arrives, because both belonged to the old type.
    const auto older = state.chooseRoomType(suite);
    EXPECT_FALSE(state.form().roomId);
    EXPECT_FALSE(state.rateByHand());
    const auto newer = state.chooseRoomType(standard);
    quote(state, newer);
    // The later ticket has already been answered, so this sequence is out of date and applyQuote
    // returns false without touching the form. Had it been applied, the rate would be the suite's
    // 900 and the free rooms would be 201 alone.
    EXPECT_FALSE(state.applyQuote(older.sequence, ReservationEditorState::quote(hotel.context(), older.form)))
        << "the suite's quote came back after the standard one was asked for";
    EXPECT_EQ(state.rateText(), "350.0");
    EXPECT_EQ(state.form().freeRooms.size(), 2u);
}

TEST_F(Editor, AnEditedStaysBusyOwnRoomStaysFirstAnyOtherTakenRoomIsCleared) {
    // The two stays in 101 do not overlap when they are added: this one leaves on the 7th and the
    // other arrives on the 10th. The clash appears only when the departure is moved.
    const std::int64_t id = hotel.addStay({.guestId = guest, .typeId = standard, .roomId = room101,
                                           .arrival = "2024-03-05", .departure = "2024-03-07"});
    ReservationEditorState edit = opened(false, ReservationService(hotel.context()).loadReservation(id));
    // Another stay takes 101 and 102 from the 10th; the edited stay moves there.
    hotel.addStay({.guest = "آخر", .typeId = standard, .roomId = room101, .arrival = "2024-03-10", .departure = "2024-03-12"});
    // Extending to the 11th takes in the night of the 10th, when 101 belongs to the other stay.
    // The edited stay's own room is still listed first and stays chosen, so the quote does not
    // quietly take it away.
    quote(edit, edit.setDeparture("2024-03-11"));
    ASSERT_FALSE(edit.form().freeRooms.empty());
    EXPECT_EQ(edit.form().freeRooms.front().id, room101);
    EXPECT_EQ(edit.form().roomId, room101);

    ReservationEditorState fresh = opened();
    fresh.chooseRoom(room101);
    quote(fresh, fresh.setArrival("2024-03-10"));
    EXPECT_FALSE(fresh.form().roomId) << "a room taken meanwhile is dropped";
}

TEST_F(Editor, AHandTypedRateNeedsTheRatesRight) {
    ReservationEditorState state = opened(false, std::nullopt, false);
    EXPECT_FALSE(state.rateEditable());
    // Without the right, typing is ignored: the quoted 350.0 stays and the rate is not marked as
    // typed by hand.
    state.typeRate("10");
    EXPECT_EQ(state.rateText(), "350.0");
    EXPECT_FALSE(state.rateByHand());

    // The service tests it again, whatever the screen sent.
    const std::set<std::string> desk = {"hotel.reserve", "hotel.frontdesk"};
    Reservation r;
    r.guest_id = guest;
    r.type_id = standard;
    r.arrival = "2024-03-05";
    r.departure = "2024-03-06";
    r.rate_fixed = true;
    // For a user without hotel.rates, a fixed rate of 0 gets the message that a rate is required,
    // not the one about the right. The same booking at 120 then gets the refusal for hotel.rates.
    r.rate = 0;
    const std::string before = bookingTables(hotel);
    EXPECT_EQ(refusalOf([&] { ReservationService(hotel.contextWith(desk)).saveReservation(r, 1); }), kRateRequired);
    r.rate = 120;
    EXPECT_EQ(refusalOf([&] { ReservationService(hotel.contextWith(desk)).saveReservation(r, 1); }),
              hotelRightRefusal("hotel.rates"));
    // One comparison covers both refusals, since the snapshot was taken before the first of them.
    EXPECT_EQ(bookingTables(hotel), before);
    // A rates holder may price a night by hand, even at 0; an unchanged stored hand rate saves without it.
    r.rate = 0;
    EXPECT_EQ(refusalOf([&] { ReservationService(hotel.contextWith({"hotel.reserve", "hotel.rates"})).saveReservation(r, 1); }),
              "(accepted)");
    Reservation priced;
    priced.guest_id = guest;
    priced.type_id = standard;
    priced.arrival = "2024-03-05";
    priced.departure = "2024-03-06";
    priced.rate_fixed = true;
    priced.rate = 200;
    ReservationService(hotel.context()).saveReservation(priced, 1);
    // Only the number of adults changes; the rate of 200 equals the stored one, so a desk user
    // without hotel.rates may save. The right guards setting or changing a hand rate, not every
    // save of a stay that has one.
    priced.adults = 2;
    EXPECT_EQ(refusalOf([&] { ReservationService(hotel.contextWith(desk)).saveReservation(priced, 1); }), "(accepted)");
}

TEST_F(Editor, TheGuestSearchShowsSixAndNothingForBlanks) {
    for (int i = 0; i < 8; ++i) hotel.addGuest("سعد " + std::to_string(i));
    ReservationEditorState state = opened();
    const auto blank = state.setSearchText("   ");
    // The blank search is answered and accepted as the current request, yet shows nobody, although
    // the company has guests: spaces alone do not count as a search for everyone.
    EXPECT_TRUE(state.applySearch(blank.sequence, ReservationEditorState::searchGuests(hotel.context(), blank.text)));
    EXPECT_TRUE(state.shownResults().empty());
    const auto older = state.setSearchText("سع");
    const auto newer = state.setSearchText("سعد");
    EXPECT_TRUE(state.applySearch(newer.sequence, ReservationEditorState::searchGuests(hotel.context(), newer.text)));
    // The empty list would wipe the results of the newer search if it were accepted. Searches
    // follow the same sequence rule as quotes.
    EXPECT_FALSE(state.applySearch(older.sequence, {}));
    const auto shown = state.shownResults();
    // Eight guests match and six are shown. The first is number 7, the last one added, so the
    // newest come first and the cut falls on the oldest.
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown.front().name, "سعد 7");
    state.chooseGuest(shown.front());
    EXPECT_EQ(state.guestLine(), "سعد 7 · بلا هوية");
    // Choosing replaces the current guest directly; no clearGuest is needed in between.
    chooseGuest(state);
    EXPECT_EQ(state.guestLine(), "عبدالله · 1012345678");
    state.clearGuest();
    EXPECT_FALSE(state.guest());
}

TEST_F(Editor, ASaveWithoutGuestOrTypeWritesNothingAndKeepsTheForm) {
    ReservationEditorState state = opened();
    const std::string before = bookingTables(hotel);
    state.setNotes("قرب المصعد");
    // The load has already chosen the first type, so the guest is the only thing missing. The
    // second press reverses this, with a guest but no type, so each message is tested by itself.
    EXPECT_EQ(press(state, false, hotel.context()), kEditorChooseGuest);
    chooseGuest(state);
    const auto ticket = state.chooseRoomType(std::nullopt);
    // A form without a type still gets a ticket, and its answer must be accepted, because the
    // helper asserts that applyQuote returns true.
    quote(state, ticket);
    EXPECT_EQ(press(state, false, hotel.context()), kEditorChooseType);
    EXPECT_EQ(bookingTables(hotel), before);
    EXPECT_EQ(state.form().notes, "قرب المصعد");
}

TEST_F(Editor, ADepositIsBookedOnWindowOneAsTheBookingsDeposit) {
    ReservationEditorState state = opened();
    chooseGuest(state);
    state.chooseRoom(room101);
    state.depositText = "500";
    // Notes made only of spaces are stored as NULL, not as an empty or blank string.
    state.setNotes("  ");
    EXPECT_EQ(press(state, false, hotel.context()), "(accepted)");
    const std::int64_t id = *state.progress().savedId;
    const Row stay = hotel.db().query("SELECT * FROM htl_reservations WHERE id = ?", {id})[0];
    EXPECT_EQ(stay.text("status"), "confirmed");
    // The quoted 350 is stored as the rate, but rate_fixed stays 0 because nobody typed it. That
    // flag is what separates a hand rate from a quoted one.
    EXPECT_EQ(stay["rate_fixed"].intValue(), 0);
    EXPECT_EQ(stay["rate"].realValue(), 350);
    EXPECT_TRUE(stay["notes"].isNull());
    // The folio is joined only for its window number. Exactly one line must exist for the stay:
    // the deposit, with no room charge beside it.
    const Rows lines = hotel.db().query(
        "SELECT l.*, f.win FROM htl_folio_lines l JOIN htl_folios f ON f.id = l.folio_id WHERE l.res_id = ?", {id});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["win"].intValue(), 1);
    EXPECT_EQ(lines[0]["total"].realValue(), 500);
    // The deposit note is looked up in the journal the line points to through journal_id, which
    // also shows that line and journal are linked.
    EXPECT_NE(hotel.db().query("SELECT description FROM journals WHERE id = ?", {lines[0]["journal_id"]})[0]
                  .text("description").find(kDepositNote), std::string::npos);
    // The text follows the argument, that is, which button was pressed: the same state, saved
    // without check-in, gives both messages.
    EXPECT_EQ(state.successText(false), "تم حفظ الحجز");
    EXPECT_EQ(state.successText(true), "تم التسكين");

    // The loop below books three more STD stays for the same night. With 101 already booked, two
    // more rooms make four rooms for four stays, so a lack of rooms cannot be what decides an
    // outcome.
    hotel.addRoom("103", standard);
    hotel.addRoom("104", standard);
    // Zero, empty and unreadable amounts all mean no deposit: the booking is accepted and no folio
    // line is written.
    for (const std::string& none : {"0", "", "abc"}) {
        ReservationEditorState other = opened();
        chooseGuest(other);
        other.depositText = none;
        EXPECT_EQ(press(other, false, hotel.context()), "(accepted)");
        EXPECT_EQ(count("SELECT COUNT(*) FROM htl_folio_lines WHERE res_id = " +
                        std::to_string(*other.progress().savedId)), 0) << none;
    }
}

TEST_F(Editor, ASecondPressAfterARefusedDepositUpdatesTheStayAndBooksOneDeposit) {
    ReservationEditorState state = opened();
    chooseGuest(state);
    state.chooseRoom(room101);
    state.depositText = "200";
    // The gateway fails on the folio line insert, a step that comes after the stay is stored. The
    // press therefore reports an error while savedId is already set.
    auto failing = std::make_shared<testing::FailOnceGateway>(hotel.db(), "INSERT INTO htl_folio_lines");
    EXPECT_NE(press(state, false, hotel.contextOn(failing)).find("injected failure"), std::string::npos);
    ASSERT_TRUE(state.progress().savedId);
    EXPECT_EQ(count("SELECT COUNT(*) FROM htl_reservations"), 1) << "the stay stays saved";
    // Changing the form between the presses shows that the retry writes the current form to the
    // same stay, rather than skipping a stay that is already saved.
    state.setNotes("بعد المحاولة");
    EXPECT_EQ(press(state, false, hotel.context()), "(accepted)");
    EXPECT_EQ(count("SELECT COUNT(*) FROM htl_reservations"), 1) << "no second booking";
    EXPECT_EQ(count("SELECT COUNT(*) FROM htl_folio_lines WHERE kind = 'payment'"), 1);
    const Row stay = hotel.db().query("SELECT * FROM htl_reservations")[0];
    EXPECT_EQ(stay.text("notes"), "بعد المحاولة");
    EXPECT_EQ(stay.text("conf_no"), "R" + std::to_string(*state.progress().savedId)) << "the retry keeps its number";
    EXPECT_EQ(stay.text("status"), "confirmed");
    // The deposit text still says 200 on this third press. The recorded progress, not the form,
    // keeps the payment from being booked again.
    EXPECT_EQ(press(state, false, hotel.context()), "(accepted)");
    EXPECT_EQ(count("SELECT COUNT(*) FROM htl_folio_lines WHERE kind = 'payment'"), 1) << "no second deposit";
}

TEST_F(Editor, SaveAndCheckInRetriesOnlyTheCheckIn) {
    ReservationEditorState state = opened();
    chooseGuest(state);
    state.chooseRoom(room102);  // dirty: check-in refuses it
    state.depositText = "100";
    ASSERT_TRUE(state.showsSaveAndCheckIn());
    // The booking itself succeeds and only the check-in is refused. Unlike a refused walk-in, the
    // stay remains as a confirmed booking, since it is valid without the check-in.
    const std::string refusal = press(state, true, hotel.context());
    EXPECT_NE(refusal, "(accepted)");
    ASSERT_TRUE(state.progress().savedId);
    const std::int64_t id = *state.progress().savedId;
    EXPECT_EQ(hotel.db().query("SELECT status FROM htl_reservations WHERE id = ?", {id})[0].text("status"), "confirmed");
    // The room is cleaned directly in the table, so nothing in the editor's state changes between
    // the presses. The second one succeeds on the same stay, with one reservation and one payment
    // in the end.
    hotel.db().execute("UPDATE htl_rooms SET hk_status = 'clean' WHERE id = ?", {room102});
    EXPECT_EQ(press(state, true, hotel.context()), "(accepted)");
    EXPECT_EQ(count("SELECT COUNT(*) FROM htl_reservations"), 1);
    EXPECT_EQ(hotel.db().query("SELECT status FROM htl_reservations WHERE id = ?", {id})[0].text("status"), "in_house");
    EXPECT_EQ(count("SELECT COUNT(*) FROM htl_folio_lines WHERE kind = 'payment'"), 1);
    EXPECT_EQ(hotel.db().query("SELECT conf_no FROM htl_reservations WHERE id = ?", {id})[0].text("conf_no"),
              "R" + std::to_string(id));
}

TEST_F(Editor, AWalkInArrivesTodayAndARefusedCheckInLeavesItCancelledWithoutDeposit) {
    ReservationEditorState state = opened(true);
    chooseGuest(state);
    state.depositText = "300";  // no room: check-in refuses
    EXPECT_EQ(press(state, false, hotel.context()), kCheckInNoRoom);
    // The first row is enough here because only one reservation exists. After the next press there
    // are two, so the later query has to ask by id.
    const Row cancelled = hotel.db().query("SELECT * FROM htl_reservations")[0];
    EXPECT_EQ(cancelled.text("status"), "cancelled");
    EXPECT_EQ(cancelled.text("cancel_reason"), kWalkInRefused);
    EXPECT_EQ(cancelled["walk_in"].intValue(), 1);
    // A walk-in pays after the check-in, so a refused check-in leaves no money to give back on the
    // cancelled stay.
    EXPECT_EQ(count("SELECT COUNT(*) FROM htl_folio_lines"), 0);
    EXPECT_FALSE(state.progress().savedId) << "nothing live to retry: the next press books afresh";

    state.chooseRoom(room101);
    EXPECT_EQ(press(state, false, hotel.context()), "(accepted)");
    const Row stay = hotel.db().query("SELECT * FROM htl_reservations WHERE id = ?", {*state.progress().savedId})[0];
    EXPECT_EQ(stay.text("status"), "in_house");
    EXPECT_EQ(stay.text("arrival"), "2024-03-05");
    EXPECT_EQ(stay.text("departure"), "2024-03-06");
    EXPECT_EQ(count("SELECT COUNT(*) FROM htl_folio_lines WHERE kind = 'payment'"), 1);

    // The service forces the business date whatever the form held.
    Reservation r;
    r.guest_id = hotel.addGuest("زائر", {.idNo = "1099999999"});
    r.type_id = suite;
    r.room_id = room201;
    // The departure lies before the arrival and even before the business date. The service sets
    // the arrival to the 5th and the departure to the 6th, so the stay has one night whatever
    // dates were given.
    r.arrival = "2024-03-20";
    r.departure = "2024-03-01";
    const std::int64_t id = FrontDeskService(hotel.context(), reporting).checkInWalkIn(r);
    const Row walked = hotel.db().query("SELECT * FROM htl_reservations WHERE id = ?", {id})[0];
    EXPECT_EQ(walked.text("arrival"), "2024-03-05");
    EXPECT_EQ(walked.text("departure"), "2024-03-06");
    EXPECT_EQ(walked.text("status"), "in_house");
    // Room 201 is occupied by the walk-in just made, yet the refusal names the missing right: the
    // right is tested before the room.
    EXPECT_EQ(refusalOf([&] { FrontDeskService(hotel.contextWith({"hotel.reserve"}), reporting).checkInWalkIn(r); }),
              hotelRightRefusal("hotel.frontdesk"));
}

TEST_F(Editor, AWalkInWhoseDepositFailedIsNotCheckedInTwice) {
    ReservationEditorState state = opened(true);
    chooseGuest(state);
    state.chooseRoom(room101);
    state.depositText = "150";
    auto failing = std::make_shared<testing::FailOnceGateway>(hotel.db(), "INSERT INTO htl_folio_lines");
    // The check-in is done before the deposit line is written, so this failure leaves a guest in
    // house without a payment. Both facts must be in the progress for the retry to skip the
    // check-in.
    EXPECT_NE(press(state, false, hotel.contextOn(failing)).find("injected failure"), std::string::npos);
    ASSERT_TRUE(state.progress().savedId);
    EXPECT_TRUE(state.progress().checkedIn);
    const std::int64_t id = *state.progress().savedId;
    EXPECT_EQ(press(state, false, hotel.context()), "(accepted)");
    EXPECT_EQ(count("SELECT COUNT(*) FROM htl_reservations"), 1);
    const Row stay = hotel.db().query("SELECT * FROM htl_reservations WHERE id = ?", {id})[0];
    EXPECT_EQ(stay.text("status"), "in_house");
    // The retry must not turn the stay into an ordinary booking: the walk-in mark and the
    // confirmation number made from its id both survive the second press.
    EXPECT_EQ(stay["walk_in"].intValue(), 1);
    EXPECT_EQ(stay.text("conf_no"), "R" + std::to_string(id));
    // Status alone could not show a repeated check-in, since it would read in_house either way;
    // the change log would hold a second entry.
    EXPECT_EQ(count("SELECT COUNT(*) FROM htl_changes WHERE action = 'checkin'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM htl_folio_lines WHERE kind = 'payment'"), 1);
}

// A screen link opens the booking dialog its kind names, and only a kind the dialog knows.
TEST(EditorKinds, ALinksKindOpensItsBookingDialog) {
    struct Case {
        std::string_view kind;
        std::optional<ReservationEditorMode> mode;
    };
    // An empty kind opens a new booking just as "new" does. The match is exact, letter case
    // included, so "Walk_in" gives no mode, and "edit" gives none although the dialog can edit a
    // stay.
    for (const Case& c : {Case{"", ReservationEditorMode::newReservation}, Case{"new", ReservationEditorMode::newReservation},
                          Case{"walk_in", ReservationEditorMode::walkIn}, Case{"edit", std::nullopt},
                          Case{"group", std::nullopt}, Case{"Walk_in", std::nullopt}})
        EXPECT_EQ(reservationEditorModeOfKind(c.kind), c.mode) << c.kind;
}

}  // namespace
}  // namespace tesvar
