// The stay page's state over a real company file, without a widget: only its newest load shows and a failed
// one keeps what was shown; every act it starts (a table, run in the order a desk would) changes the file as
// the desk means; the acts the services refuse leave every table as it was; and the dialog forms turn what
// was chosen and typed into their requests.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "database/gateway/data_gateway.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/folio/folio_service.h"
#include "hotel/folio/reservation_folio_state.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/setup/hotel_setup_service.h"
#include "trade/partners/partner_service.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/testing/no_guest_reports.h"
#include "hotel/tests/folio_test_support.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

using NoReports = testing::NoGuestReports;

// Every test gets its own company file holding one stay in room 204, arriving 2 March and leaving
// 12 March, with the business date at 5 March. Room 205 is left free. The tests rest on these
// numbers: the last night is 11 March, and a check-out on the business date is an early one.
struct FolioStateActs : ::testing::Test {
    HotelFixture hotel;
    // The full set of rights a stay page needs here. A test that wants a refusal passes its own
    // smaller set to stateOf instead of changing this one.
    std::set<std::string> rights = {"hotel.view", "hotel.reserve", "hotel.frontdesk", "hotel.cashier", "hotel.rates",
                                    "hotel.void"};
    std::int64_t type = 0, room = 0, spare = 0, stay = 0;
    std::int64_t company = 0;

    void SetUp() override {
        testing::seedCompany(hotel);
        hotel.setBusinessDate("2024-03-05");
        // The guests here are added by name alone, so check-in must not ask for an identity
        // document.
        hotel.setSetting("hotel.require_id", "0");
        type = hotel.addRoomType("STD", 300);
        room = hotel.addRoom("204", type);
        spare = hotel.addRoom("205", type);
        // A company with its own ledger account, as the customers screen saves it, and codes with their items,
        // so a company window's invoice posts.
        LedgerContext ledger;
        // The ledger context grants the one right that saving a partner is given here; any other
        // key is answered with false.
        ledger.hasPermission = [](std::string_view key) { return key == "partners.edit"; };
        Partner partner;
        partner.name = "شركة الأفق";
        partner.code = "CO-1";
        company = PartnerService(&hotel.db(), ledger).savePartner(partner);
        HotelSetupService(hotel.context()).ensureTransactionCodeItems(HotelActor::system);
        // Because this stay holds 204, room 205 is the single candidate when the move is tested.
        // The rate of 300 is also what the payment for the nights is worked out from.
        stay = hotel.addStay({.guest = "منصور", .status = "in_house", .typeId = type, .roomId = room, .rate = 300,
                              .arrival = "2024-03-02", .departure = "2024-03-12"});
    }
    // The state receives a function that builds a context, not a finished context. The lambda
    // keeps a copy of the keys but only a pointer to the fixture, so a state must not outlive the
    // test that made it.
    ReservationFolioState stateOf(std::int64_t id, std::set<std::string> keys) {
        return ReservationFolioState([this, keys] { return hotel.contextWith(keys); }, id, std::make_shared<NoReports>());
    }
    ReservationFolioState stateOf(std::int64_t id) { return stateOf(id, rights); }
    // loadWork() builds the work and the second pair of parentheses runs it, here on the test's
    // own thread. The assertion leaves this helper alone when it fails; the calling test carries
    // on.
    static void load(ReservationFolioState& state) { ASSERT_TRUE(state.finishLoad(state.beginLoad(), state.loadWork()())); }
    // The first row of a query as "a|b|c".
    std::string row(const std::string& sql, const Args& args = {}) {
        // An empty result becomes "(none)", so a row that is missing shows up as a readable
        // mismatch instead of an index past the end. Later rows are ignored, so a query that can
        // return several must aggregate or name an id.
        const Rows rows = hotel.db().query(sql, args);
        if (rows.empty()) return "(none)";
        std::string out;
        for (std::size_t i = 0; i < rows[0].size(); ++i) out += (i ? "|" : "") + rows[0][i].toText();
        return out;
    }
    // Takes the highest line id over all windows of the stay, so it names the line an act just
    // added only when called right after that act.
    std::int64_t lastLine() { return queryInt(hotel.db(), "SELECT MAX(id) FROM htl_folio_lines WHERE res_id = ?", {stay}); }
    // Turns a window's number on the stay into its row id. Both are in use: setPayerWork takes the
    // row id, while moveLineWork takes the number.
    std::int64_t windowId(std::int64_t win) {
        return queryInt(hotel.db(), "SELECT id FROM htl_folios WHERE res_id = ? AND win = ?", {stay, win});
    }
};

TEST_F(FolioStateActs, OnlyTheNewestLoadShowsAndAFailedOneKeepsWhatWasShown) {
    ReservationFolioState state = stateOf(stay);
    // Two loads are open at once. Beginning the second overtakes the first immediately, before
    // either has answered.
    const LatestLoad::Ticket first = state.beginLoad();
    const auto firstWork = state.loadWork();
    const LatestLoad::Ticket second = state.beginLoad();
    EXPECT_FALSE(state.isLatestLoad(first));
    EXPECT_TRUE(state.finishLoad(second, state.loadWork()()));
    // firstWork was built before the second load began and is run after it finished, which is the
    // late answer of a slow read. Its ticket is old, so the result is dropped.
    EXPECT_FALSE(state.finishLoad(first, firstWork())) << "an overtaken answer never paints over the newer one";
    ASSERT_TRUE(state.loaded());
    EXPECT_EQ(state.reservation->status, "in_house");
    // nullopt stands for a load that failed. Its ticket is the newest, so the refusal here comes
    // from the missing result and not from the order of the loads.
    EXPECT_FALSE(state.finishLoad(state.beginLoad(), std::nullopt));
    EXPECT_TRUE(state.loaded()) << "a failed load keeps the stay shown";
    EXPECT_TRUE(state.rights().cashier);
    EXPECT_FALSE(stateOf(stay, {"hotel.view"}).rights().cashier);
    EXPECT_FALSE(ReservationFolioState(stay).rights().frontdesk) << "no source, no rights";
}

// The acts share one file and one state, and later ones use what earlier ones left: the charge
// must exist before it is moved, and must sit in window 2 before that window is invoiced. Moving
// or removing an entry changes the expected values of those after it.
TEST_F(FolioStateActs, EveryActOfTheStayPageChangesTheFileAsTheDeskMeansIt) {
    ReservationFolioState state = stateOf(stay);
    load(state);
    const std::int64_t laundry = hotel.codeId("LNDRY");
    const std::int64_t companion = hotel.addGuest("سالم");
    // The lambdas hold these by reference. They are still 0 while the table is built and are
    // filled as the acts run, so an act may use an id only if an earlier act, or its own run, has
    // set it.
    std::int64_t charge = 0, payment = 0, rule = 0, fixed = 0, note = 0;

    // observe is a function because it has to read the file after run. expected is a finished
    // string made with the table, so it can use ids known from SetUp, such as company, but none
    // that an act creates.
    struct Act {
        const char* name;
        std::function<void()> run;
        std::function<std::string()> observe;
        std::string expected;
    };
    const std::vector<Act> acts = {
        {"a charge posted with its quantity and text",
         [&] {
             // A failed ASSERT inside the lambda returns from the lambda only; the loop still
             // observes the file and goes on to the next act.
             std::optional<PostChargeForm> form = state.postChargeFormWork()();
             ASSERT_TRUE(form);
             for (std::size_t i = 0; i < form->codes.size(); ++i)
                 if (form->codes[i].code == "LNDRY") form->choose(i);
             // The request uses the code picked by choose() above. Price 100 times quantity 2
             // gives the 200.00 expected in the table.
             state.postChargeWork(form->request("100", "2", "غسيل", true))();
             charge = lastLine();
         },
         [&] { return row("SELECT kind, qty, printf('%.2f', total), description FROM htl_folio_lines WHERE id = ?", {charge}); },
         "charge|2.0|200.00|غسيل"},
        {"a payment received, no method chosen being cash and the reference trimmed",
         [&] {
             const std::optional<PaymentForm> form = state.paymentForm(false);
             ASSERT_TRUE(form);
             // The form reads the windows the page has loaded, so this depends on the reload after
             // the previous act: 200.00 charged less nothing paid.
             EXPECT_EQ(form->amountText, "200.00") << "the window's balance is offered";
             state.paymentWork(form->request("50", "", "  R-7 "))();
             payment = lastLine();
         },
         [&] { return row("SELECT kind, printf('%.2f', total), method, reference FROM htl_folio_lines WHERE id = ?", {payment}); },
         "payment|50.00|cash|R-7"},
        {"a second window", [&] { EXPECT_EQ(state.addWindowWork()(), 2); },
         [&] { return row("SELECT COUNT(*) FROM htl_folios WHERE res_id = ?", {stay}); }, "2"},
        {"the second window's payer a company", [&] { state.setPayerWork(windowId(2), company)(); },
         [&] { return row("SELECT payer, partner_id FROM htl_folios WHERE id = ?", {windowId(2)}); },
         "company|" + std::to_string(company)},
        {"the charge moved to the second window", [&] { state.moveLineWork(charge, 2)(); },
         [&] { return row("SELECT f.win FROM htl_folio_lines l JOIN htl_folios f ON f.id = l.folio_id WHERE l.id = ?", {charge}); },
         "2"},
        {"the payment corrected by a reversing line", [&] { state.correctLineWork(payment, "مبلغ خاطئ")(); },
         [&] { return row("SELECT COUNT(*), printf('%.2f', SUM(total)) FROM htl_folio_lines WHERE void_of = ?", {payment}); },
         "1|-50.00"},
        {"a routing rule added and read back",
         [&] {
             // No window is passed to the request below, so the rule falls back on the window the
             // form offers, which is why 2 ends up in to_win.
             const RoutingForm form = state.routingWork()();
             EXPECT_EQ(form.window, 2) << "the second window is offered";
             // Adding a rule returns the stay's rules as they now stand, and the new id is read
             // from there. Deleting, in the next act, runs directly without a work step and also
             // returns what remains.
             const Rows rules = state.addRoutingRuleWork(form.request(laundry, "win", std::nullopt, std::nullopt))();
             ASSERT_EQ(rules.size(), 1u);
             rule = rules[0].integer("id");
         },
         [&] { return row("SELECT code_id = ?, to_win, to_res_id IS NULL FROM htl_routing WHERE res_id = ?", {laundry, stay}); },
         "1|2|1"},
        {"the rule deleted at once", [&] { EXPECT_TRUE(state.deleteRoutingRule(rule).empty()); },
         [&] { return row("SELECT COUNT(*) FROM htl_routing"); }, "0"},
        {"a weekly fixed charge from the business date to the last night",
         [&] {
             // The form supplies the dates: from the business date, 5 March, to the last night, 11
             // March, which is one day before the departure of 12 March.
             const std::optional<FixedChargeForm> form = state.fixedChargesWork()();
             ASSERT_TRUE(form);
             const Rows charges = state.addFixedChargeWork(form->request(0, "75", "weekly"))();
             ASSERT_EQ(charges.size(), 1u);
             fixed = charges[0].integer("id");
         },
         [&] { return row("SELECT printf('%.2f', amount), freq, from_date, to_date FROM htl_fixed_charges WHERE id = ?", {fixed}); },
         "75.00|weekly|2024-03-05|2024-03-11"},
        {"the fixed charge deleted at once", [&] { EXPECT_TRUE(state.deleteFixedCharge(fixed).empty()); },
         [&] { return row("SELECT COUNT(*) FROM htl_fixed_charges"); }, "0"},
        {"a trace for a department, shown on no step",
         [&] {
             // showOn is filled in on purpose although a trace does not ask for it. The stored
             // show_on is expected to be empty, while the department is kept.
             NoteForm form;
             form.kind = "trace";
             form.showOn = "checkout";
             form.department = "الصيانة";
             form.body = "المكيّف";
             state.noteWork(form)();
             note = queryInt(hotel.db(), "SELECT MAX(id) FROM htl_notes");
         },
         [&] { return row("SELECT kind, dept, show_on, done FROM htl_notes WHERE id = ?", {note}); }, "trace|الصيانة||0"},
        {"the trace done", [&] { state.noteDoneWork(note)(); },
         [&] { return row("SELECT done FROM htl_notes WHERE id = ?", {note}); }, "1"},
        {"the company window's interim invoice",
         [&] {
             load(state);
             // The load follows the selection, so the page has to be loaded again after choosing
             // window 2. The invoice is then made for the window the page holds, the one the
             // charge was moved to and the company pays.
             state.selectedWindow = 2;
             load(state);
             state.interimInvoiceWork()();
         },
         [&] { return row("SELECT invoice_id IS NOT NULL FROM htl_folio_lines WHERE id = ?", {charge}); }, "1"},
        {"a move to the free room, a reason of spaces being none",
         [&] {
             // Room 204 is the stay's own and is not offered, which leaves 205.
             const std::vector<MoveCandidate> rooms = state.moveCandidatesWork()();
             ASSERT_EQ(rooms.size(), 1u);
             // The dialog says before the move that the rate stays.
             EXPECT_EQ(state.moveRateNote(), "يبقى سعر الليلة " + formatAmount(state.reservation->rate) +
                                                 " بعد النقل — إن تغيّر نوع الغرفة فعدّل السعر من «تعديل»");
             EXPECT_EQ(rooms[0].roomId, spare);
             // A reason made of spaces is stored as NULL, which the query below checks with IS
             // NULL.
             state.moveRoomWork(spare, "   ")();
         },
         [&] {
             return row("SELECT r.room_id = ?, m.reason IS NULL FROM htl_reservations r JOIN htl_room_moves m ON m.res_id = r.id "
                        "WHERE r.id = ?",
                        {spare, stay});
         },
         "1|1"},
        {"the departure brought forward", [&] { state.changeDepartureWork("2024-03-10")(); },
         [&] { return row("SELECT substr(departure, 1, 10) FROM htl_reservations WHERE id = ?", {stay}); }, "2024-03-10"},
        {"a companion of a stay in house, logged",
         [&] {
             load(state);
             state.companionWork(companion)();
         },
         [&] {
             // The numbered parameters let the stay's id be bound once and used in both counts.
             // The companion must be linked to the stay and also leave an entry in its change log.
             return row("SELECT (SELECT COUNT(*) FROM htl_res_guests WHERE res_id = ?1 AND guest_id = ?2), "
                        "(SELECT COUNT(*) FROM htl_changes WHERE res_id = ?1 AND action = 'companion')",
                        {stay, companion});
         },
         "1|1"},
        {"the record reads the invoice and the changes",
         [&] {
             const FolioRecord record = state.recordWork()();
             EXPECT_EQ(record.title, "سجل الحجز " + state.reservation->conf_no);
             EXPECT_EQ(record.invoiceLines.size(), 1u);
             // At least three, not exactly three, since other acts on the stay may write to the
             // log as well.
             EXPECT_GE(record.changeLines.size(), 3u) << "the move, the departure and the companion";
             EXPECT_EQ(state.stayInvoicesWork()().size(), 1u);
         },
         [&] { return std::string("read"); }, "read"},
        {"the nights to the early departure paid on the guest's window",
         [&] {
             // Back to the guest's window, because window 2 is still selected from the invoice.
             // 900 is three nights at 300: those of 2, 3 and 4 March, before the business date.
             state.selectedWindow = 1;
             load(state);
             state.paymentWork(state.paymentForm(false)->request("900", "card", ""))();
         },
         [&] { return row("SELECT method FROM htl_folio_lines WHERE id = ?", {lastLine()}); }, "card"},
        {"an early check-out after the question's read",
         [&] {
             load(state);
             // The departure was brought forward to 10 March, which is still after the business
             // date of 5 March, so leaving now counts as early. The question must name the new
             // date, not the 12 March the stay began with.
             EXPECT_TRUE(state.earlyDeparture());
             const FolioDepartureRead read = state.departureReadWork()();
             EXPECT_NE(state.departureQuestion(true, read).find("2024-03-10"), std::string::npos);
             state.checkOutWork(true)();
         },
         [&] { return row("SELECT status FROM htl_reservations WHERE id = ?", {stay}); }, "checked_out"},
    };
    for (const Act& act : acts) {
        SCOPED_TRACE(act.name);
        // An exception is turned into a failure that names the act, and the remaining acts still
        // run.
        try {
            act.run();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "refused: " << e.what();
        }
        EXPECT_EQ(act.observe(), act.expected);
        // Reloading gives the next act the page a desk would see. Without it the payment form, for
        // one, would offer the balance from before the charge.
        load(state);
    }
}

TEST_F(FolioStateActs, ABookedStayIsCheckedInUndoneCancelledAndReinstated) {
    // This stay arrives on the business date and has the free room, so it can be checked in while
    // the fixture's own stay keeps 204.
    const std::int64_t booked = hotel.addStay({.guest = "هند", .status = "confirmed", .typeId = type, .roomId = spare,
                                               .rate = 300, .arrival = "2024-03-05", .departure = "2024-03-07"});
    ReservationFolioState state = stateOf(booked);
    load(state);
    struct Act {
        const char* name;
        std::function<void()> run;
        std::string status;
    };
    // The acts go round in a circle: confirmed, in house, confirmed, cancelled, confirmed. The
    // stay has no notes and no payments, so the check-in yields no alert text and the cancellation
    // no balance warning.
    const std::vector<Act> acts = {
        {"checked in", [&] { EXPECT_FALSE(ReservationFolioState::checkInAlertsText(state.checkInWork()()).has_value()); }, "in_house"},
        {"the check-in undone", [&] { state.undoCheckInWork()(); }, "confirmed"},
        {"cancelled with nothing held", [&] { EXPECT_FALSE(cancelBalanceWarning(state.cancelWork("اعتذر")()).has_value()); },
         "cancelled"},
        {"reinstated", [&] { state.reinstateWork()(); }, "confirmed"},
    };
    for (const Act& act : acts) {
        SCOPED_TRACE(act.name);
        act.run();
        EXPECT_EQ(row("SELECT status FROM htl_reservations WHERE id = ?", {booked}), act.status);
        load(state);
        // The status is checked twice, in the file above and here in the reloaded page, so a page
        // that reads something else than what was written is caught.
        EXPECT_EQ(state.reservation->status, act.status) << "the page reads what the act left";
    }
}

TEST_F(FolioStateActs, WhatTheServicesRefuseLeavesEveryTableAsItWas) {
    ReservationFolioState state = stateOf(stay);
    load(state);
    std::optional<PostChargeForm> charge = state.postChargeFormWork()();
    ASSERT_TRUE(charge);
    // The first charge of 100 is invoiced and the second of 40 is left open. The line used for the
    // refused correction is therefore not yet invoiced, and the missing right is what stops it.
    state.postChargeWork(charge->request("100", "1", "", true))();
    state.interimInvoiceWork()();
    state.postChargeWork(charge->request("40", "1", "", true))();
    const std::int64_t line = lastLine();
    EXPECT_EQ(state.addWindowWork()(), 2);
    load(state);
    // A second state on the same stay looks at window 2, which has just been opened and is empty.
    // The selection is set before the load so that the load brings that window.
    ReservationFolioState secondWindow = stateOf(stay);
    secondWindow.selectedWindow = 2;
    load(secondWindow);
    // These rights allow the page to load but include neither hotel.void nor hotel.cashier, which
    // the two refusals by right depend on.
    ReservationFolioState noVoid = stateOf(stay, {"hotel.view", "hotel.frontdesk"});
    load(noVoid);
    NoteForm empty;
    empty.body = "   ";

    // The message is compared as well, so an act refused for some other reason does not pass.
    struct Refusal {
        const char* name;
        std::function<void()> act;
        std::string message;
    };
    const std::vector<Refusal> refusals = {
        {"a charge without a price", [&] { state.postChargeWork(charge->request("", "1", "", true))(); }, kFolioAmountRefusal},
        {"a payment of letters", [&] { state.paymentWork(state.paymentForm(false)->request("abc", "cash", ""))(); },
         kFolioAmountRefusal},
        {"a note without a text", [&] { state.noteWork(empty)(); }, kNoteBodyRefusal},
        {"a fixed charge without an amount",
         [&] { state.addFixedChargeWork(state.fixedChargesWork()()->request(0, "", "daily"))(); }, kFolioAmountRefusal},
        {"a correction without hotel.void", [&] { noVoid.correctLineWork(line, "خطأ")(); }, hotelRightRefusal("hotel.void")},
        {"a window without hotel.cashier", [&] { noVoid.addWindowWork()(); }, hotelRightRefusal("hotel.cashier")},
        {"an interim invoice of a window with nothing left to invoice",
         [&] { secondWindow.interimInvoiceWork()(); }, kFolioNoUninvoiced},
        {"an interim invoice before the page holds a window",
         [&] {
             const auto work = stateOf(stay).interimInvoiceWork();  // built without a throw, refused when run
             work();
         },
         kFolioNoUninvoiced},
    };
    // The braces make this an initializer list of table names, which stays valid for as long as
    // the variable does.
    const auto tables = {"htl_folio_lines", "htl_folios", "htl_notes", "htl_fixed_charges", "htl_routing", "htl_reservations"};
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // The tables are read again before each refusal, so the writes of the preparation do not
        // count and a change is blamed on the act that made it.
        const std::string before = testing::tablesState(hotel, tables);
        const std::string message = testing::refusalOf(refusal.act);
        EXPECT_EQ(message, refusal.message);
        EXPECT_EQ(testing::tablesState(hotel, tables), before);
    }
}

TEST(FolioStateForms, TheFormsTurnWhatWasChosenIntoTheirRequests) {
    // The payment: no method is cash, the reference kept as typed (the record trims it).
    FolioWindow window;
    window.win = 1;
    window.charges = 300;
    // Charges of 300 less payments of 100 leave 200, the amount used in the payment cases below.
    window.payments = 100;
    const PaymentForm payment = PaymentForm::open(false, window).request("200", "", "x");
    EXPECT_EQ(payment.method, "cash");
    // The sign carries the direction: a payment of 200 counts as 200, a refund of 20 as -20.
    EXPECT_EQ(payment.signedAmount(), 200);
    EXPECT_EQ(PaymentForm::open(true, window).request("20", "card", "").signedAmount(), -20);
    EXPECT_EQ(PaymentForm::methods().front(), (FolioChoice{"cash", "نقداً"}));

    // What the guest hands over: cash taken only, the change by the till's reckoning, less refused.
    struct Tender {
        // change and refusal are what the form should answer. Both are empty when nothing was
        // typed as handed over or when the form takes no tender at all.
        bool refund;
        const char* method;
        const char* amount;
        const char* tendered;
        std::optional<std::string> change, refusal;
    };
    // The amounts are read with Arabic digits and thousands separators too: 1,000.50 against 200
    // leaves 800.50. An exact sum still gives a change text, 0.00, and 150 is refused as 50.00
    // short. The card and refund rows pass the same 150 without change or refusal.
    const std::vector<Tender> tenders{
        {false, "cash", "200", "", std::nullopt, std::nullopt},
        {false, "cash", "200", "250", "الباقي للنزيل: 50.00", std::nullopt},
        {false, "cash", "200", "٢٠٠", "الباقي للنزيل: 0.00", std::nullopt},
        {false, "cash", "200", "1,000.50", "الباقي للنزيل: 800.50", std::nullopt},
        {false, "cash", "200", "150", std::nullopt, "المبلغ المستلم أقل من المطلوب بـ 50.00"},
        {false, "cash", "200", "abc", std::nullopt, "المبلغ المستلم ليس رقماً"},
        {false, "card", "200", "150", std::nullopt, std::nullopt},
        {true, "cash", "200", "150", std::nullopt, std::nullopt},
    };
    for (const Tender& t : tenders) {
        SCOPED_TRACE(std::string(t.method) + " " + t.tendered + (t.refund ? " refund" : ""));
        const PaymentForm form = PaymentForm::open(t.refund, window).request(t.amount, t.method, "", t.tendered);
        EXPECT_EQ(form.takesTender(), !t.refund && std::string(t.method) == "cash");
        EXPECT_EQ(form.changeText(), t.change);
        EXPECT_EQ(form.tenderRefusal(), t.refusal);
    }

    // The routing: no window chosen is window 2, a room target takes the receiver.
    const RoutingForm routing = RoutingForm::open({}, {}, 7, {}, {});
    // A receiver is passed although the target is a window; the target word decides, and the
    // missing window number becomes 2.
    const RoutingForm toWindow = routing.request(std::nullopt, "win", std::nullopt, 9);
    EXPECT_FALSE(toWindow.toRoom);
    EXPECT_EQ(toWindow.window, 2);
    const RoutingForm toRoom = routing.request(3, "room", 4, 9);
    EXPECT_TRUE(toRoom.toRoom);
    EXPECT_EQ(toRoom.codeId, 3);
    EXPECT_EQ(toRoom.receiver, 9);
    Reservation unroomed;
    unroomed.conf_no = "R12";
    unroomed.guest_name = "هند";
    EXPECT_EQ(RoutingForm::candidateLabel(unroomed), "R12 — هند");

    // The fixed charge: a code index below 0 is the first.
    FixedChargeForm fixed;
    // Two empty codes are enough to make index 1 a valid choice.
    fixed.codes.resize(2);
    EXPECT_EQ(fixed.request(-1, "10", "once").chosen, 0u);
    EXPECT_EQ(fixed.request(1, "10", "once").frequency, "once");
    EXPECT_EQ(FixedChargeForm::frequencies().size(), 3u);

    // The notes: an alert asks when it shows, a trace its department, a message neither.
    struct NoteCase {
        std::string kind;
        bool showOn, department;
    };
    for (const NoteCase& c : std::vector<NoteCase>{{"alert", true, false}, {"trace", false, true}, {"message", false, false}}) {
        EXPECT_EQ(NoteForm::asksShowOn(c.kind), c.showOn) << c.kind;
        EXPECT_EQ(NoteForm::asksDepartment(c.kind), c.department) << c.kind;
    }
    EXPECT_EQ(NoteForm::kinds().size(), 3u);
    // The last choice has an empty value, the same one a trace is stored with: shown on no step.
    EXPECT_EQ(NoteForm::showOnChoices().back().value, "");

    // The payer: the guest, the companies, then a payer no longer listed under the window's name.
    PayerForm payer;
    // Payer 40 is not among the companies, where 11 is the only one, so its label can come only
    // from currentName. That gives three choices: the guest, 11 and 40.
    payer.chosen = 40;
    payer.currentName = "شركة قديمة";
    const auto columns = std::make_shared<const Row::Columns>(Row::Columns{"id", "name"});
    payer.companies = {Row(columns, {Value(std::int64_t{11}), Value(std::string("الأفق"))})};
    const std::vector<PayerForm::Choice> choices = payer.choices();
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_FALSE(choices[0].partnerId);
    // The guest has no partner id, and its label is marked for translation.
    EXPECT_TRUE(choices[0].translate);
    EXPECT_EQ(choices[1].partnerId, 11);
    EXPECT_EQ(choices[2].partnerId, 40);
    EXPECT_EQ(choices[2].label, "شركة قديمة");
    payer.chosen = 11;
    EXPECT_EQ(payer.choices().size(), 2u) << "a listed payer is not repeated";
}

TEST(FolioStateForms, LinesTotalsAndNotesCarryTheirMarksAndColours) {
    // No source and no load here: the windows, lines and notes are set by hand, so the rows are
    // worked out from the state's fields alone.
    ReservationFolioState state(7);
    FolioWindow window;
    window.win = 1;
    window.charges = 100;
    window.payments = 50;
    state.windows = {window};
    auto lineOf = [](std::int64_t id, const std::string& kind) {
        FolioLine line;
        line.id = id;
        line.kind = kind;
        line.total = 50;
        return line;
    };
    FolioLine paid = lineOf(1, "payment");
    // This line carries two marks at once, to show that they are joined with a dot and that the
    // receipt icon is the one displayed.
    FolioLine billedAndRouted = lineOf(2, "charge");
    billedAndRouted.invoice_id = 9;
    billedAndRouted.from_res_id = 8;
    FolioLine voided = lineOf(3, "charge");
    voided.voided = true;
    FolioLine plain = lineOf(4, "charge");
    state.lines = {paid, billedAndRouted, voided, plain};

    struct LineCase {
        std::string totalColour, marks, icon, iconColour;
    };
    // The cases match state.lines by position, so a line added there needs its case at the same
    // place. The size check below guards the indexing.
    const std::vector<LineCase> cases = {
        {kFolioPaidColour, "", "", ""},
        {"", "مفوتر · موجَّه من غرفة أخرى", "receipt", ""},
        {"", "مصحَّح", "x", kFolioMutedColour},
        {"", "", "", ""},
    };
    const std::vector<FolioLineRow> rows = state.lineRows();
    ASSERT_EQ(rows.size(), cases.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].totalColour, cases[i].totalColour);
        EXPECT_EQ(rows[i].marks, cases[i].marks);
        EXPECT_EQ(rows[i].markIcon, cases[i].icon);
        EXPECT_EQ(rows[i].markIconColour, cases[i].iconColour);
    }

    ASSERT_TRUE(state.totals());
    // Charges of 100 less payments of 50 leave 50 owed, which gets the owed colour.
    EXPECT_EQ(state.totals()->balanceColour(), kFolioOwedColour);
    EXPECT_EQ(state.totals()->paymentsColour, kFolioPaidColour);
    // 100 less 99.995 leaves 0.005, less than the smallest amount of 0.01, so the balance goes
    // without a colour.
    state.windows[0].payments = 99.995;
    EXPECT_EQ(state.totals()->balanceColour(), "") << "a residue below a halala is not owed";

    const auto columns = std::make_shared<const Row::Columns>(Row::Columns{"id", "kind", "done", "body", "dept"});
    // The first note is open and the second done. Being done decides the colour, and the kind
    // decides the icon; a department is added to the text after a dash.
    state.notes = {Row(columns, {Value(1), Value("trace"), Value(0), Value("المكيّف"), Value("الصيانة")}),
                   Row(columns, {Value(2), Value("alert"), Value(1), Value("المفتاح"), Value("")})};
    const std::vector<FolioNoteRow> notes = state.noteRows();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].icon, "route");
    EXPECT_EQ(notes[0].iconColour, kFolioOpenNoteColour);
    EXPECT_EQ(notes[0].text, "المكيّف — الصيانة");
    EXPECT_EQ(notes[1].icon, "bell-ringing");
    EXPECT_EQ(notes[1].iconColour, kFolioMutedColour);

    EXPECT_EQ(ReservationFolioState::checkInAlertsText({"أ", "ب"}), "أ · ب");
    // No alerts gives no value rather than an empty string, so the caller can tell that there is
    // nothing to show.
    EXPECT_FALSE(ReservationFolioState::checkInAlertsText({}).has_value());
}

}  // namespace
}  // namespace tesvar
