// The bookings list and the quote form as states, on a real company file and without a window: the filters,
// the row texts and colours, an overtaken load dropped, the form's lines, rooms, summary and refusals, and a
// quote saved and read back into a second form.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <variant>

#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/state/status_colors.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"
#include "core/testing/money_drift_cases.h"
#include "umrah/bookings/booking_detail_state.h"
#include "umrah/bookings/bookings_screen_state.h"
#include "umrah/pilgrims/pilgrims_screen_state.h"
#include "umrah/reports/umrah_report_service.h"
#include "umrah/journey/journey_screen_state.h"
#include "umrah/requests/requests_screen_state.h"
#include "umrah/setup/setup_screen_state.h"
#include "umrah/testing/umrah_fixture.h"

namespace tesvar {
namespace {

using testing::BookingFields;
using testing::UmrahFixture;

using testing::DriftCase;
using testing::driftCases;

// Builds one single-column row per amount, in the given order, so a totals function can be run on
// bare figures without a database. An empty list of amounts gives an empty list of rows.
Rows rowsOf(const std::string& column, const std::vector<double>& amounts) {
    // The rows share this one immutable column list through the pointer, rather than each holding
    // a copy.
    const auto columns = std::make_shared<const Row::Columns>(Row::Columns{column});
    Rows rows;
    for (const double a : amounts) rows.emplace_back(columns, std::vector<Value>{Value(a)});
    return rows;
}

// Google Test builds a new object for each test, so bookings, agents and pilgrims added in one
// test are never seen by another. The package and departure ids set up here are the ones the tests
// sell.
struct BookingsState : ::testing::Test {
    UmrahFixture f;
    std::int64_t package = 0, departure = 0;
    void SetUp() override {
        f.company().addStandardChart();
        f.db().execute("INSERT INTO warehouses (id, code, name) VALUES (1, 'W1', 'الرئيسي')");
        package = f.addPackage("باقة رمضان", 1250);
        // With the 1250 passed to addPackage, which is the quad price, this fixes the figures
        // checked further down. A quad place comes to 1250 × 1.15 = 1437.50, and a double with a
        // discount of 100 comes to (2000 − 100) × 1.15 = 2185.
        f.db().execute("UPDATE umr_packages SET price_double = 2000, vat_rate = 15 WHERE id = ?", {package});
        departure = f.addDeparture(package);
    }
    // The state receives a function that makes a context, not a context itself. The lambda
    // captures this, so the state must not outlive the test object.
    UmrahBookingsScreenState list() {
        return UmrahBookingsScreenState([this] { return f.context(); });
    }
    // Without an id the form starts a new quote; with one it edits that booking.
    UmrahQuoteFormState form(std::optional<std::int64_t> id = std::nullopt) {
        return UmrahQuoteFormState([this] { return f.context(); }, id);
    }
    // Loads as the screen does: the ticket first, then the read and its answer.
    void load(UmrahBookingsScreenState& s, const std::string& text = {}) {
        // The ticket is taken before the query runs, so a later beginLoad makes this answer stale.
        // A failed ASSERT here returns from the helper only; the calling test carries on with the
        // rows it already had.
        const auto ticket = s.beginLoad();
        ASSERT_TRUE(s.applyLoad(ticket, UmrahBookingsScreenState::load(f.context(), s.query(text))));
    }
    // Makes a pilgrim that raises no readiness warning: a passport expiring in 2030 and both
    // documents on file. Leaving one of these out would make confirmQuestion return a question in
    // the confirmation test. The passport number is built from the name, so different names give
    // different numbers.
    std::int64_t ready(const std::string& name) {
        const std::int64_t p = f.addPilgrim(name, "P" + name);
        f.db().execute("UPDATE umr_pilgrims SET passport_expiry = '2030-01-01' WHERE id = ?", {p});
        f.addDocument(p, "passport");
        f.addDocument(p, "photo");
        return p;
    }
    // An id that matches no booking still passes this assertion: the answer is accepted and
    // shown() stays false, which the check with id 9999 relies on.
    void load(UmrahBookingDetailState& s) {
        ASSERT_TRUE(s.applyLoad(s.beginLoad(), UmrahBookingDetailState::load(f.context(), s.bookingId())));
    }
    // The id must exist, because front() on an empty result is undefined behaviour.
    Row pilgrimRow(std::int64_t id) { return f.db().query("SELECT * FROM umr_pilgrims WHERE id = ?", {id}).front(); }
};

TEST_F(BookingsState, ListFiltersByStatusWithLabelsAndColours) {
    const std::int64_t quoted = f.addBooking(departure, {.status = "quote", .pilgrims = {f.addPilgrim("سالم")}});
    const std::int64_t confirmed = f.addBooking(departure, {.status = "confirmed", .pilgrims = {f.addPilgrim("فهد")}});
    // The sums are written straight into the row, so the list's texts can be checked without
    // posting a payment.
    f.db().execute("UPDATE umr_bookings SET paid = 300, total = 1150 WHERE id = ?", {confirmed});
    UmrahBookingsScreenState s = list();
    load(s);
    EXPECT_EQ(s.titleText(), "حجوزات العمرة والحج — 2");
    struct Case {
        std::optional<std::string> status;
        std::vector<std::int64_t> ids;
        std::string checkedChip;
    };
    // One state runs through all four cases, so each load also has to replace the rows of the case
    // before it. The cancelled case matches no booking and must end with an empty list, not with
    // the quote left over.
    for (const Case& c : std::vector<Case>{{std::nullopt, {quoted, confirmed}, ""},
                                          {"confirmed", {confirmed}, "confirmed"},
                                          {"quote", {quoted}, "quote"},
                                          {"cancelled", {}, "cancelled"}}) {
        SCOPED_TRACE(c.status.value_or("all"));
        // The status has to be chosen before loading, since load builds its query from the state's
        // current filter.
        s.selectStatus(c.status);
        load(s);
        std::vector<std::int64_t> ids;
        for (const auto& row : s.rowViews()) ids.push_back(row.id);
        // Sorting leaves the list's own order out of this check. The expected ids are ascending
        // because the quote was added before the confirmed booking.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids);
        // Counting the checked chips catches both none and two at once. With no status chosen, the
        // checked chip is the one whose code is empty.
        int checked = 0;
        for (const UmrahStatusChip& chip : s.chips())
            if (chip.checked) {
                ++checked;
                EXPECT_EQ(chip.code, c.checkedChip);
            }
        EXPECT_EQ(checked, 1);
    }
    s.selectStatus("confirmed");
    load(s);
    ASSERT_EQ(s.rowViews().size(), 1u);
    const UmrahBookingRowView row = s.rowViews().front();
    EXPECT_EQ(row.status, "مؤكد");
    EXPECT_EQ(row.colour, statusColor("confirmed"));
    EXPECT_EQ(row.total, "1,150.00");
    EXPECT_EQ(row.paid, "المدفوع 300.00");
    EXPECT_EQ(s.bookingIdAt(0), confirmed);
    // The list holds one row, so index 1 is past its end and gives no id instead of failing.
    EXPECT_EQ(s.bookingIdAt(1), std::nullopt);
}

TEST_F(BookingsState, AnOvertakenLoadIsDroppedAndAFailedOneKeepsTheRows) {
    f.addBooking(departure, {.status = "quote", .pilgrims = {f.addPilgrim("سالم")}});
    UmrahBookingsScreenState s = list();
    load(s);
    ASSERT_EQ(s.rows().size(), 1u);
    // A slow load of every booking is overtaken by a load of the cancelled ones, which answers first.
    const auto slow = s.beginLoad();
    // These rows are read while no filter is set and held back, to be offered after the newer load
    // has been applied.
    const Rows everything = UmrahBookingsScreenState::load(f.context(), s.query({}));
    s.selectStatus("cancelled");
    // Taking a second ticket is what makes the first one stale; the order in which the answers
    // arrive does not matter.
    const auto fast = s.beginLoad();
    EXPECT_TRUE(s.applyLoad(fast, UmrahBookingsScreenState::load(f.context(), s.query({}))));
    EXPECT_FALSE(s.applyLoad(slow, everything));
    EXPECT_TRUE(s.rows().empty());
    // Counts the answers that were applied: the first load and the fast one. The dropped answer
    // adds nothing.
    EXPECT_EQ(s.loadsShown(), 2);
    // A load that failed (its message shown by the runner) leaves the rows as they were.
    s.selectStatus(std::nullopt);
    load(s);
    ASSERT_EQ(s.rows().size(), 1u);
    // True here means the ticket was still current, not that rows arrived. An absent answer is
    // accepted without emptying the list, unlike an answer with zero rows.
    EXPECT_TRUE(s.applyLoad(s.beginLoad(), std::nullopt));
    EXPECT_EQ(s.rows().size(), 1u);
}

TEST_F(BookingsState, QuoteFormLinesRoomsAndSummary) {
    UmrahQuoteFormState s = form();
    EXPECT_EQ(s.windowTitle(), "عرض سعر جديد");
    EXPECT_EQ(s.defaultValidUntil(), "2025-03-13");
    // quote() returns either a refusal text or a finished input. std::get throws if the other
    // alternative is held, so an unexpected success would fail the test. The form has no pilgrims
    // yet either, but the missing departure is the refusal reported.
    EXPECT_EQ(std::get<std::string>(s.quote({})), "اختر الرحلة");

    f.addAgent("وكيل جدة", 5);
    f.addAgent("وكيل موقوف", 3, false);
    // A new quote has no saved fields to put into the form, so applyLoad returns nothing even on
    // success; loaded() is what tells that the lists have arrived.
    EXPECT_FALSE(s.applyLoad(UmrahQuoteFormState::load(f.context(), std::nullopt)).has_value());
    EXPECT_TRUE(s.loaded());
    const auto agents = s.agentItems();
    ASSERT_EQ(agents.size(), 2u);  // direct, then the active agent only
    EXPECT_EQ(agents[0].first, "");
    EXPECT_EQ(agents[1].second, "وكيل جدة (5.0%)");

    const Row sara = pilgrimRow(f.addPilgrim("سارة"));
    EXPECT_TRUE(s.addPilgrim(sara));
    EXPECT_FALSE(s.addPilgrim(sara));  // once per quote
    EXPECT_EQ(s.linesTitle(), "المعتمرون (1)");
    // A new line starts as a quad room, before any package is known.
    EXPECT_EQ(s.lines()[0].room, "quad");
    EXPECT_EQ(s.roomOptions(0).size(), 6u);  // no package yet: every room

    // A departure cleared while its package loads: the late answer is dropped.
    const auto first = s.selectDeparture(departure);
    // Choosing a departure returns a ticket for loading its package. Clearing it returns none, as
    // there is nothing to load, and it also invalidates the ticket handed out earlier.
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(s.selectDeparture(std::nullopt).has_value());
    EXPECT_FALSE(s.applyPackage(*first, UmrahQuoteFormState::loadPackage(f.context(), departure)));
    EXPECT_FALSE(s.package().has_value());

    const auto ticket = s.selectDeparture(departure);
    ASSERT_TRUE(s.applyPackage(*ticket, UmrahQuoteFormState::loadPackage(f.context(), departure)));
    ASSERT_TRUE(s.package().has_value());
    const auto rooms = s.roomOptions(0);
    // Of the six rooms offered before, the two that remain are those the package has a price for:
    // quad at 1,250 and double at 2,000.
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(rooms[1], (std::pair<std::string, std::string>{"double", "ثنائية — 2,000.00"}));
    EXPECT_TRUE(s.setLineRoom(0, "double"));
    // The quote has a single line, so index 4 is refused with false and nothing changes.
    EXPECT_FALSE(s.setLineRoom(4, "double"));
    // The discount comes off before tax: 2000 − 100.50 = 1899.50, of which 15% is 284.925, rounded
    // to 284.93. The total adds the rounded tax: 1899.50 + 284.93 = 2184.43.
    EXPECT_EQ(s.summaryText("100.5"), "المجموع 2,000.00 − الحسم 100.50 + الضريبة 284.93 = 2,184.43");
    // A discount that cannot be read as a number counts as zero in the summary, so tax is 15% of
    // the full 2000.
    EXPECT_EQ(s.summaryText("abc"), "المجموع 2,000.00 − الحسم 0.00 + الضريبة 300.00 = 2,300.00");
    EXPECT_FALSE(s.removeLine(3));
    EXPECT_TRUE(s.removeLine(0));
    EXPECT_EQ(s.linesTitle(), "المعتمرون (0)");
}

TEST_F(BookingsState, CustomerFillsOnlyEmptyContactFields) {
    UmrahQuoteFormState s = form();
    EXPECT_EQ(s.customerText(), "العميل في تسفار (اختياري)");
    // The row is made of literals, so no customer has to be stored; setPartner needs just the id,
    // name and mobile columns.
    const Row partner = f.db().query("SELECT 7 AS id, 'شركة الرحلة' AS name, '0509998888' AS mobile").front();
    // The second and third arguments are what the contact fields hold now. Two spaces count as
    // empty, so the mobile is filled as well as the name.
    auto fill = s.setPartner(partner, "", "  ");
    EXPECT_EQ(fill.name, "شركة الرحلة");
    EXPECT_EQ(fill.mobile, "0509998888");
    EXPECT_EQ(s.partnerId(), 7);
    EXPECT_EQ(s.customerText(), "العميل: شركة الرحلة");
    // Both fields already hold text, so the result carries no value for either and the typed text
    // stays. The partner itself is still set.
    fill = s.setPartner(partner, "سالم", "0501112222");
    EXPECT_FALSE(fill.name.has_value());
    EXPECT_FALSE(fill.mobile.has_value());
    s.setPartner(std::nullopt, "", "");
    EXPECT_EQ(s.partnerId(), std::nullopt);
    EXPECT_EQ(s.customerText(), "العميل في تسفار (اختياري)");
}

TEST_F(BookingsState, ASavedQuoteIsReadBackIntoTheEditForm) {
    const std::int64_t agent = f.addAgent("وكيل جدة", 5);
    UmrahQuoteFormState s = form();
    s.applyLoad(UmrahQuoteFormState::load(f.context(), std::nullopt));
    const auto ticket = s.selectDeparture(departure);
    s.applyPackage(*ticket, UmrahQuoteFormState::loadPackage(f.context(), departure));
    s.addPilgrim(pilgrimRow(f.addPilgrim("سارة")));
    // The double room comes after the package, which gives it its price, and after the pilgrim,
    // since the call refuses an index without a line.
    s.setLineRoom(0, "double");
    s.chooseAgent(std::to_string(agent));
    // The values are contact name, mobile, valid-until date, discount and notes. The spaces around
    // the date test trimming: the saved column must hold 2025-03-20 exactly.
    const auto quote = s.quote({"سارة", "0501112222", " 2025-03-20 ", "100", "نافذة"});
    ASSERT_TRUE(std::holds_alternative<UmrahQuoteInput>(quote));
    const std::int64_t id = UmrahQuoteFormState::save(f.context(), std::get<UmrahQuoteInput>(quote));
    // Reads the table directly, so the save is checked apart from the form's own way of reading a
    // quote back.
    const Row b = f.db().query("SELECT * FROM umr_bookings WHERE id = ?", {id}).front();
    EXPECT_EQ(b.text("quote_valid_until"), "2025-03-20");
    EXPECT_EQ(toIntOrZero(b["agent_id"]), agent);
    // (2000 − 100) × 1.15 = 2185.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(b["total"]), 2185);

    UmrahQuoteFormState edit = form(id);
    EXPECT_EQ(edit.windowTitle(), "تعديل عرض السعر");
    // For a saved quote applyLoad returns the texts for the input fields, while departure, agent
    // and lines go into the state itself.
    const auto fields = edit.applyLoad(UmrahQuoteFormState::load(f.context(), id));
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->contactMobile, "0501112222");
    // The discount comes back as the stored number turned into text, so the typed 100 reads 100.0.
    EXPECT_EQ(fields->discount, "100.0");
    EXPECT_EQ(fields->validUntil, "2025-03-20");
    EXPECT_EQ(fields->notes, "نافذة");
    EXPECT_EQ(edit.departureId(), departure);
    EXPECT_EQ(edit.agentValue(), std::to_string(agent));
    ASSERT_EQ(edit.lines().size(), 1u);
    EXPECT_EQ(edit.lines()[0].room, "double");
    const auto again = edit.quote({"سارة", "0501112222", "", "", ""});
    ASSERT_TRUE(std::holds_alternative<UmrahQuoteInput>(again));
    // The input built by an edit form carries the booking's id, which tells it apart from a new
    // quote. A blank date becomes no date, not an empty string.
    EXPECT_EQ(std::get<UmrahQuoteInput>(again).bookingId, id);
    EXPECT_EQ(std::get<UmrahQuoteInput>(again).validUntil, std::nullopt);
}

TEST_F(BookingsState, DetailOffersWhatTheStatusAndRightsAllow) {
    const std::set<std::string> all = {"umrah.view", "umrah.book", "umrah.collect", "umrah.ops", "umrah.visa"};
    // The flags after the rights follow the order in which BookingActions is checked below, with
    // the warnings last. Keep that order when adding a case, as the values are given by position.
    struct Case {
        std::string status;
        std::set<std::string> rights;
        bool edit, confirm, pay, cancel, roomsAndBus, warnings;
    };
    // The two confirmed cases differ in rights alone: with view and collect, paying remains while
    // cancelling and the rooms and bus are withdrawn. The cancelled case holds every listed right,
    // so there it is the status that closes all the actions.
    for (const Case& c : std::vector<Case>{{"quote", all, true, true, false, true, false, true},
                                          {"confirmed", all, false, false, true, true, true, true},
                                          {"confirmed", {"umrah.view", "umrah.collect"}, false, false, true, false, false, true},
                                          {"cancelled", all, false, false, false, false, false, false}}) {
        SCOPED_TRACE(c.status + " " + std::to_string(c.rights.size()));
        const std::int64_t id = f.addBooking(departure, {.status = c.status, .pilgrims = {f.addPilgrim("م")}});
        // The rights are copied into the lambda, so the context function does not depend on the
        // loop's case.
        UmrahBookingDetailState s([this, rights = c.rights] { return f.contextWith(rights); }, id);
        EXPECT_FALSE(s.shown());
        load(s);
        ASSERT_TRUE(s.shown());
        const BookingActions a = s.actions();
        EXPECT_EQ(a.edit, c.edit);
        EXPECT_EQ(a.confirm, c.confirm);
        EXPECT_EQ(a.pay, c.pay);
        EXPECT_EQ(a.cancel, c.cancel);
        EXPECT_EQ(a.roomsAndBus, c.roomsAndBus);
        // A pilgrim without passport or documents is warned of, except on a cancelled booking.
        EXPECT_EQ(!s.readinessWarnings().empty(), c.warnings);
        EXPECT_EQ(s.statusChip().colour, statusColor(c.status));
    }
    UmrahBookingDetailState missing([this] { return f.context(); }, 9999);
    load(missing);
    EXPECT_FALSE(missing.shown());
}

TEST_F(BookingsState, DetailConfirmsTakesAPaymentAndCancels) {
    UmrahQuoteInput in;
    in.departureId = departure;
    in.contactName = "سالم";
    in.pilgrims.emplace_back(ready("أ"), "quad");
    // Saved through the service instead of being inserted by the fixture, so the booking carries a
    // price computed from the package.
    const std::int64_t id = UmrahBookingService(f.context()).saveUmrahQuote(in);
    UmrahBookingDetailState s([this] { return f.context(); }, id);
    load(s);
    EXPECT_EQ(s.confirmQuestion(), std::nullopt);  // every pilgrim is ready
    EXPECT_EQ(s.statusChip().label, "عرض سعر");
    // confirm, takePayment, saveRoomsAndBus and cancel are static and write through the context;
    // they do not touch s. That is why each is followed by a load before the state is checked.
    UmrahBookingDetailState::confirm(f.context(), id, nullptr);
    load(s);
    EXPECT_EQ(s.data().booking->text("status"), "confirmed");
    // One quad place: 1250 plus 15% tax.
    EXPECT_EQ(s.remaining(), 1437.5);
    EXPECT_EQ(s.payButtonText(), "قبض دفعة (المتبقي 1,437.50)");
    // The proposed amount goes into an input field, so it has no thousands separator, unlike the
    // button's text. When nothing remains, the field starts empty instead of showing zero.
    EXPECT_EQ(UmrahBookingDetailState::proposedAmountText(s.remaining()), "1437.50");
    EXPECT_EQ(UmrahBookingDetailState::proposedAmountText(0), "");

    // The typed amount is read as the user writes it; nothing, zero or words are refused.
    for (const char* bad : {"", "0", "-5", "abc"}) {
        SCOPED_TRACE(bad);
        try {
            // A refusal is an exception, so reaching the line after this call means the amount was
            // accepted. The four inputs share one message.
            UmrahBookingDetailState::readPayment(bad, {});
            ADD_FAILURE() << "accepted";
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.message(), "أدخل المبلغ");
        }
    }
    // The comma is read as a thousands separator. The 0 in the second argument is only a
    // placeholder: the entry's amount comes from the text, and the reference is trimmed.
    const UmrahPaymentEntry entry = UmrahBookingDetailState::readPayment("1,000.5", {0, "card", "  REF-1 "});
    EXPECT_EQ(entry.amount, 1000.5);
    EXPECT_EQ(entry.method, "card");
    EXPECT_EQ(entry.reference, "REF-1");
    UmrahBookingDetailState::takePayment(f.context(), id, entry);
    load(s);
    ASSERT_EQ(s.paymentViews().size(), 1u);
    EXPECT_EQ(s.paymentViews()[0].amount, "1,000.50");
    // The time shown must not keep the T that separates date and time in stored timestamps.
    EXPECT_EQ(s.paymentViews()[0].at.find('T'), std::string::npos);
    // 1437.50 − 1000.50 = 437.00.
    EXPECT_EQ(s.payButtonText(), "قبض دفعة (المتبقي 437.00)");
    EXPECT_EQ(s.cancelledCreditLine(), std::nullopt) << "a booking in force holds no credit";

    // This id names the pilgrim's place in the booking, not the pilgrim's own file, and it is the
    // one saveRoomsAndBus expects. The ASSERT also guards the dereference below.
    ASSERT_EQ(s.bookingPilgrimAt(0), f.bookingPilgrims(id).front());
    EXPECT_EQ(s.bookingPilgrimAt(1), std::nullopt);
    UmrahBookingDetailState::saveRoomsAndBus(f.context(), *s.bookingPilgrimAt(0), {"101", "202", "3", "14"});
    load(s);
    const UmrahRoomsAndBus rooms = s.roomsAndBus(0);
    EXPECT_EQ(rooms.makkah, "101");
    EXPECT_EQ(rooms.seat, "14");
    EXPECT_EQ(s.roomsAndBusTitle(0), "التسكين والنقل — أ");

    UmrahBookingDetailState::cancel(f.context(), id, "تأجيل السفر", nullptr);
    load(s);
    EXPECT_EQ(s.cancelLine(), "سبب الإلغاء: تأجيل السفر");
    EXPECT_FALSE(s.actions().pay);
    // The payment stands after the cancellation: the panel says it is the customer's credit and how it goes back.
    EXPECT_EQ(s.cancelledCreditLine(), "المدفوع 1,000.50 يبقى رصيداً للعميل بعد الإلغاء — يُردّ إليه بسند صرف على حسابه");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

struct PilgrimsState : ::testing::Test {
    testing::UmrahFixture f;
    // The search text goes directly into the static load; unlike the bookings list, this state
    // keeps no query of its own.
    void load(PilgrimsScreenState& s, const std::string& text = {}) {
        ASSERT_TRUE(s.applyLoad(s.beginLoad(), PilgrimsScreenState::load(f.context(), text)));
    }
};

TEST_F(PilgrimsState, RegisterSearchesAndOpensRowsOnlyForEditors) {
    const std::int64_t sara = f.addPilgrim("سارة", "A111");
    // The row's icon follows the gender: user-circle for this pilgrim, user for the other one,
    // whose gender is left as added.
    f.db().execute("UPDATE umr_pilgrims SET gender = 'female' WHERE id = ?", {sara});
    f.addPilgrim("سالم", "B222");
    PilgrimsScreenState s([this] { return f.context(); });
    EXPECT_TRUE(s.mayEdit());
    load(s);
    EXPECT_EQ(s.titleText(), "المعتمرون — 2");
    load(s, "A111");
    ASSERT_EQ(s.rowViews().size(), 1u);
    EXPECT_EQ(s.rowViews()[0].id, sara);
    EXPECT_EQ(s.rowViews()[0].icon, "user-circle");
    EXPECT_EQ(s.editableAt(0), sara);
    EXPECT_EQ(s.editableAt(1), std::nullopt);
    // A slower search overtaken by a newer one never paints over it.
    const auto slow = s.beginLoad();
    load(s, "B222");
    // The late answer holds both pilgrims, because an empty search matches everyone. Had it been
    // applied, the next line would count two rows.
    EXPECT_FALSE(s.applyLoad(slow, PilgrimsScreenState::load(f.context(), "")));
    ASSERT_EQ(s.rows().size(), 1u);
    EXPECT_EQ(s.rowViews()[0].icon, "user");

    // With the view right alone the register still loads, but no row can be opened for editing.
    PilgrimsScreenState viewer([this] { return f.contextWith({"umrah.view"}); });
    EXPECT_FALSE(viewer.mayEdit());
    load(viewer);
    EXPECT_EQ(viewer.editableAt(0), std::nullopt);
}

TEST_F(PilgrimsState, EditorStartsFromTheFileAndSavesWhatWasTyped) {
    const PilgrimEditorStart fresh = PilgrimEditorState::start(PilgrimEditorState::load(f.context(), std::nullopt));
    EXPECT_EQ(fresh.id, std::nullopt);
    EXPECT_EQ(fresh.title, "معتمر جديد");
    EXPECT_EQ(fresh.input.gender, "male");
    EXPECT_EQ(PilgrimEditorState::mahramText(fresh.input), "المحرم (إن وُجد)");

    const std::int64_t agent = f.addAgent("وكيل جدة");
    const std::int64_t husband = f.addPilgrim("فهد", "H1");
    PilgrimInput typed;
    typed.name = "نورة";
    typed.gender = "female";
    typed.passportNo = "N1";
    typed.agent = std::to_string(agent);
    const Row mahram = f.db().query("SELECT * FROM umr_pilgrims WHERE id = ?", {husband}).front();
    // Takes both the id and the name from the row; the name is needed for the text shown before
    // anything is saved.
    PilgrimEditorState::chooseMahram(typed, mahram);
    EXPECT_EQ(PilgrimEditorState::mahramText(typed), "المحرم: فهد");
    // values() turns the typed input into what is stored. No id means a new file, whose id is
    // returned.
    const std::int64_t id = PilgrimEditorState::save(f.context(), PilgrimEditorState::values(typed), std::nullopt);

    // The last argument says whether the document is on now, not what it should become: false adds
    // it, true removes it.
    PilgrimEditorState::toggleDocument(f.context(), id, "passport", false);
    const PilgrimEditorLoad loaded = PilgrimEditorState::load(f.context(), id);
    const PilgrimEditorStart edit = PilgrimEditorState::start(loaded);
    EXPECT_EQ(edit.id, id);
    // rfind with position 0 can match at the start only, so this checks the title's beginning and
    // leaves the rest open.
    EXPECT_EQ(edit.title.rfind("ملف المعتمر ", 0), 0u);
    EXPECT_EQ(edit.input.name, "نورة");
    EXPECT_EQ(edit.input.gender, "female");
    EXPECT_EQ(edit.input.agent, std::to_string(agent));
    EXPECT_EQ(edit.input.mahramId, husband);
    EXPECT_EQ(edit.input.mahramName, "فهد");
    EXPECT_EQ(edit.input.documents, (std::set<std::string>{"passport"}));
    const auto agents = PilgrimEditorState::agentChoices(loaded);
    ASSERT_EQ(agents.size(), 2u);
    EXPECT_EQ(agents[1], (std::pair<std::string, std::string>{std::to_string(agent), "وكيل جدة"}));

    // A chip clicked while on removes the document; the input follows once the write is done.
    PilgrimInput after = edit.input;
    PilgrimEditorState::toggleDocument(f.context(), id, "passport", true);
    // The write and the form's input change in two separate calls. The next two checks cover both:
    // first the input in memory, then the file read afresh.
    PilgrimEditorState::documentToggled(after, "passport", true);
    EXPECT_TRUE(after.documents.empty());
    EXPECT_TRUE(PilgrimEditorState::load(f.context(), id).documents.empty());
    PilgrimEditorState::chooseMahram(after, std::nullopt);
    EXPECT_EQ(after.mahramId, std::nullopt);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// Each step of a request through its sheet: the choices the status offers, and the write each one starts.
TEST(RequestsState, TheSheetOffersWhatTheStatusAllowsAndEachChoiceWrites) {
    testing::UmrahFixture f;
    const UmrahContext context = f.context();
    const std::int64_t id = UmrahRequestsScreenState::create(context, {.details = "كرسي متحرك"});
    // Reads the request anew on every call, so each step is checked against what was written. It
    // throws when the request is absent because ASSERT cannot be used in a lambda that returns a
    // value.
    auto row = [&] {
        const Rows rows = UmrahRequestsScreenState::load(context, std::nullopt, std::nullopt);
        for (const Row& r : rows)
            if (toIntOrZero(r["id"]) == id) return r;
        throw std::runtime_error("no request");
    };
    struct Step {
        const char* status;
        bool assign, start, complete, cancel;
        const char* assignLabel;
    };
    auto expect = [&](const Step& s) {
        SCOPED_TRACE(s.status);
        const Row r = row();
        EXPECT_EQ(r.text("status"), s.status);
        const UmrahRequestChoices c = UmrahRequestsScreenState::choices(r);
        EXPECT_EQ(c.assign, s.assign);
        EXPECT_EQ(c.start, s.start);
        EXPECT_EQ(c.complete, s.complete);
        EXPECT_EQ(c.cancel, s.cancel);
        // The label is compared only where assigning is offered, so the done step can pass an
        // empty one.
        if (s.assign) EXPECT_EQ(c.assignLabel, s.assignLabel);
    };
    expect({"open", true, false, false, true, "إسناد إلى موظف"});
    UmrahRequestsScreenState::assign(context, id, 1);
    // Starting is offered in this status alone; assigning stays possible until the request is
    // closed, under the label for reassigning.
    expect({"assigned", true, true, true, true, "إعادة الإسناد"});
    UmrahRequestsScreenState::start(context, id);
    expect({"in_progress", true, false, true, true, "إعادة الإسناد"});
    // The flag picks the ending: true gives done, and false, used on the second request below,
    // gives cancelled.
    UmrahRequestsScreenState::finish(context, id, true, "وُفّر الكرسي");
    expect({"done", false, false, false, false, ""});
    EXPECT_EQ(UmrahRequestsScreenState::openedLine(row()), "2025-03-10 09:05");

    const std::int64_t other = UmrahRequestsScreenState::create(context, {.details = "تبديل غرفة"});
    // A request can be cancelled straight from open, without being assigned or started first.
    UmrahRequestsScreenState::finish(context, other, false, "لا حاجة");
    EXPECT_EQ(UmrahRequestService(context).requestStatus(other), "cancelled");
    // Only the user's own: the one assigned to user 1.
    EXPECT_EQ(UmrahRequestsScreenState::mine(context, false), std::nullopt);
    // The answer is the user id to pass as load's third argument; without the restriction it is
    // empty, which means no filter. The finished request still counts as the user's own.
    ASSERT_EQ(UmrahRequestsScreenState::mine(context, true), 1);
    EXPECT_EQ(UmrahRequestsScreenState::load(context, std::nullopt, 1).size(), 1u);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(JourneyState, ATapUndoesAMarkCompletesAnOpenStageAndLeavesAnAutomaticOne) {
    PilgrimJourney j;
    // A stage holds either the word auto or the time it was marked. The departure stage is left
    // out on purpose: an absent entry is what counts as open.
    j.stages.emplace("visa", "auto");
    j.stages.emplace("arrival", "2025-03-10T09:05:03");
    EXPECT_EQ(UmrahJourneyScreenState::tap(j, "visa"), JourneyTap::changedAtItsSource);
    EXPECT_EQ(UmrahJourneyScreenState::tap(j, "arrival"), JourneyTap::undo);
    EXPECT_EQ(UmrahJourneyScreenState::tap(j, "departure"), JourneyTap::complete);
}

TEST(DeskState, VisasAndCostsReadAndWriteThroughTheirStates) {
    testing::UmrahFixture f;
    f.company().addStandardChart();
    const std::int64_t departure = f.addDeparture(f.addPackage("P"));
    const std::int64_t bp = f.bookingPilgrims(f.addBooking(departure, {.pilgrims = {f.addPilgrim("أحمد", "A1")}})).front();
    // Of these three statuses, issued is the one that asks for a number.
    for (const char* status : {"issued", "approved", "new"}) EXPECT_EQ(UmrahVisasScreenState::asksNumber(status), status == std::string("issued"));
    UmrahVisasScreenState::setStatus(f.context(), bp, "docs_pending", std::nullopt);
    ASSERT_EQ(UmrahVisasScreenState::load(f.context(), departure).size(), 1u);
    EXPECT_EQ(UmrahVisasScreenState::load(f.context(), departure).front().text("visa_status"), "docs_pending");
    // The single status change leaves a single log entry.
    EXPECT_EQ(UmrahVisasScreenState::log(f.context(), bp).size(), 1u);

    UmrahCostsLoad empty = UmrahCostsScreenState::load(f.context(), departure);
    EXPECT_EQ(UmrahCostsScreenState::titleText(empty), "تكاليف الرحلة DP-0001 — 0.00 (قبل الضريبة)");
    UmrahCostInput in;
    in.kind = "meals";
    in.amount = "1,000.25";
    in.vat = "abc";  // read as the standard 15
    // The same input is saved twice with a different amount, and each save adds a cost of its own
    // instead of replacing the first.
    UmrahCostsScreenState::save(f.context(), departure, in);
    in.amount = "500.21";
    UmrahCostsScreenState::save(f.context(), departure, in);
    const UmrahCostsLoad two = UmrahCostsScreenState::load(f.context(), departure);
    ASSERT_EQ(two.costs.size(), 2u);
    // 1000.25 + 500.21 = 1500.46. The tax rate plays no part, as the title gives the sum before
    // tax.
    EXPECT_DOUBLE_EQ(UmrahCostsScreenState::total(two.costs), 1500.46);
    EXPECT_EQ(UmrahCostsScreenState::titleText(two), "تكاليف الرحلة DP-0001 — 1,500.46 (قبل الضريبة)");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(SetupState, TheSetUpListsAndPickersReadWhatWasSaved) {
    testing::UmrahFixture f;
    const std::int64_t package = f.addPackage("باقة رمضان");
    const std::int64_t departure = f.addDeparture(package);
    f.addAgent("وكيل جدة", 5);
    f.addAgent("وكيل موقوف", 3, false);
    const UmrahSetupLists lists = UmrahSetupScreenState::load(f.context());
    EXPECT_EQ(lists.packages.size(), 1u);
    EXPECT_EQ(lists.departures.size(), 1u);
    EXPECT_EQ(lists.agents.size(), 2u);  // the stopped agent too, on the set-up screen
    UmrahSetupScreenState::setDepartureStatus(f.context(), departure, "closed");
    EXPECT_EQ(UmrahPickersState::departures(f.context()).front().text("status"), "closed");
    // No id means a new agent. The name is the one value given, and the count of three on the next
    // line shows that it was stored beside the other two.
    const std::int64_t agent = UmrahSetupScreenState::saveAgent(f.context(), {{"name", std::string("وكيل مكة")}}, std::nullopt);
    EXPECT_EQ(UmrahSetupScreenState::load(f.context()).agents.size(), 3u);
    EXPECT_GT(agent, 0);

    f.addPilgrim("سارة", "A111");
    f.addPilgrim("سالم", "B222");
    EXPECT_EQ(UmrahPickersState::searchPilgrims(f.context(), "A111").size(), 1u);
    // An empty search lists everyone instead of nobody.
    EXPECT_EQ(UmrahPickersState::searchPilgrims(f.context(), "").size(), 2u);
}

// The trip's costs total in its title, and the unpaid bookings' sum on the work list, are the sums of the
// figures their rows show, to the halala, however the doubles drift.
TEST(UmrahTotals, AreTheSumsOfTheFiguresTheRowsShow) {
    for (const DriftCase& c : driftCases()) {
        SCOPED_TRACE(c.name);
        const Rows costs = rowsOf("amount", c.amounts);
        // Compared exactly, not with a tolerance, so adding the doubles directly is not enough.
        // For example, 0.1 + 0.2 gives 0.30000000000000004 as doubles, whereas 10 + 20 halalas
        // gives exactly 30.
        EXPECT_EQ(UmrahCostsScreenState::total(costs), fromHalalas(c.shown));
        UmrahCostsLoad load;
        load.costs = costs;
        // This load has no departure, so its code is empty and the expected title has two spaces
        // before the dash.
        EXPECT_EQ(UmrahCostsScreenState::titleText(load), "تكاليف الرحلة  — " + formatHalalas(c.shown) + " (قبل الضريبة)");
        // These rows have a total column but none for what was paid; a missing paid value counts
        // as zero, so the whole total is unpaid.
        EXPECT_EQ(unpaidAmount(rowsOf("total", c.amounts)), fromHalalas(c.shown)) << "nothing paid";
    }
}

}  // namespace
}  // namespace tesvar
