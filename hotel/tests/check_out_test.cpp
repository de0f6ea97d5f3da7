// Check-out after the audit of the worked example: the missing nights, the settlement of the guest windows,
// one invoice per window, the closing of the stay with its sharers; and the remaining nights of a stay that
// leaves early or on the day it came.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/folio/folio_service.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/tests/folio_test_support.h"

namespace tesvar {
namespace {

using testing::HotelFixture;
using testing::refusalOf;

// Drives the front desk's check-out on a small company file built by the fixture and reads the
// outcome back with SQL. SetUp builds the example and moves the business date to 8 March; a test
// may then add payments, windows or stays by direct inserts, and calls checkOut through a freshly
// made service whose reporting partner only writes queue rows. Refusals are compared as text, with
// "(accepted)" standing for a call that went through. A successful check-out changes the stay for
// good, so cases that share one hotel depend on their order.
class QueueRows : public HotelGuestReporting {
public:
    void queueShomoosGuests(DataGateway& db, std::string_view event, std::int64_t reservationId) override {
        db.execute("INSERT INTO htl_gov_queue (target, event, res_id, created_at) VALUES ('shomoos', ?, ?, 'x')",
                   {std::string(event), reservationId});
    }
    // Does nothing, so the queue holds only the rows that belong to a reservation.
    void queueTourismDailyReport(DataGateway&, const std::string&) override {}
};

class CheckOut : public ::testing::Test {
protected:
    // The example is built first and the clock moved afterwards, so the check-outs run on the 8th,
    // the day after the last audited night.
    void SetUp() override {
        testing::seedCompany(hotel);
        e = buildCheckOutExample(hotel);
        hotel.today = "2024-03-08";
        hotel.now = "2024-03-08T12:00:00";
        // With the rooms clean beforehand, a room found dirty later was made so by the check-out
        // and not by the example.
        hotel.db().execute("UPDATE htl_rooms SET hk_status = 'clean'");
    }
    FrontDeskService desk() { return FrontDeskService(hotel.context(), std::make_shared<QueueRows>()); }
    // Reads the row afresh on each call, so a Row taken before a check-out does not show its
    // effect. The id must exist, because the first row is taken without a test.
    Row stay(std::int64_t id) { return hotel.db().query("SELECT * FROM htl_reservations WHERE id = ?", {id})[0]; }
    std::int64_t windowOf(std::int64_t res, std::int64_t win = 1) {
        return queryInt(hotel.db(), "SELECT id FROM htl_folios WHERE res_id = ? AND win = ?", {res, win});
    }
    // Writes the payment straight into the window's lines, so amounts go in exactly as given. A
    // negative amount is money handed back to the guest. The window must already exist.
    void pay(std::int64_t res, double amount, std::int64_t win = 1) {
        hotel.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, description, qty, amount, total, "
                           "method) VALUES (?, ?, '2024-03-08', 'payment', 'دفعة', 1, ?, ?, 'cash')",
                           {windowOf(res, win), res, amount, amount});
    }
    // Counts the room nights on the stay whatever their date, which is how a night posted twice
    // would show up.
    std::int64_t nightsOf(std::int64_t res) {
        return queryInt(hotel.db(),
                        "SELECT COUNT(*) FROM htl_folio_lines l JOIN htl_trx_codes c ON c.id = l.code_id "
                        "WHERE l.res_id = ? AND c.code = 'ROOM'",
                        {res});
    }

    HotelFixture hotel;
    testing::NightAuditExample e;
};

TEST_F(CheckOut, TheGuestOfRoom102LeavesOnTheScheduledDayWithOneInvoice) {
    const CheckOutResult result = desk().checkOut(e.r2, false);
    // An ASSERT, because the queries below index the first invoice id.
    ASSERT_EQ(result.invoiceIds.size(), 1u);
    EXPECT_DOUBLE_EQ(result.companyBalance, 0.0);
    EXPECT_EQ(nightsOf(e.r2), 1) << "the night of the 7th was posted by the audit";
    const Rows lines = hotel.db().query(
        "SELECT line_name, price, tax_rate, note FROM invoice_lines WHERE invoice_id = ? ORDER BY line_no, id", {result.invoiceIds[0]});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text("line_name"), "إقامة ليلة 2024-03-07");
    // The night is billed as two net lines: 289.86 + 14.49 = 304.35. With VAT at 15%, 45.65, that
    // makes the 350.00 the night costs.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(lines[0]["price"]), 289.86);
    EXPECT_EQ(lines[0].text("note"), "2024-03-07");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(lines[1]["price"]), 14.49);
    // A charge without an invoice id would be one the guest left without being billed for.
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_folio_lines WHERE res_id = ? AND kind = 'charge' "
                                   "AND invoice_id IS NULL", {e.r2}),
              0);
    const Row r2 = stay(e.r2);
    EXPECT_EQ(r2.text("status"), "checked_out");
    EXPECT_EQ(r2.text("checked_out_at"), hotel.now);
    EXPECT_EQ(r2.text("departure"), "2024-03-08");
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_folios WHERE res_id = ? AND status <> 'closed'", {e.r2}), 0);
    EXPECT_EQ(queryScalar(hotel.db(), "SELECT hk_status FROM htl_rooms WHERE id = ?", {e.rooms[1]})->toText(), "dirty");
    EXPECT_EQ(queryScalar(hotel.db(), "SELECT detail FROM htl_changes WHERE res_id = ? AND action = 'checkout'", {e.r2})
                  ->toText(),
              "فواتير: " + std::to_string(result.invoiceIds[0]));
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_gov_queue WHERE event = 'checkout' AND res_id = ?", {e.r2}), 1);
    // A closed stay checks out no second time.
    EXPECT_EQ(refusalOf([&] { desk().checkOut(e.r2, false); }), "المغادرة للمقيمين فقط");
}

// The stays are refused before a night is posted, so the compared tables must stay identical. The
// routing rule from the stay r4 to window 1 of r1 is in place for the whole table, yet the
// unconfirmed early departure still gets its own message: that check comes before the one for
// routed rooms.
TEST_F(CheckOut, RefusalsBeforeTheNightsLeaveTheFileAsItWas) {
    hotel.addRoutingRule(e.r4, std::nullopt, 1, e.r1);
    struct Case {
        const char* name;
        std::function<void()> action;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a no-show", [&] { desk().checkOut(e.r5, true); }, "المغادرة للمقيمين فقط"},
        {"early without confirming", [&] { desk().checkOut(e.r1, false); }, "المغادرة المقرّرة 2024-03-09 — أكّد «مغادرة مبكرة»"},
        {"another in-house room routed here", [&] { desk().checkOut(e.r1, true); }, kCheckOutRoutedHere},
        {"no right", [&] { FrontDeskService(hotel.contextWith({"hotel.cashier"}), std::make_shared<QueueRows>()).checkOut(e.r2, false); },
         "لا تملك صلاحية: التسكين والنقل والتمديد والمغادرة"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so a change made by one case is not blamed on the next.
        const std::string before = testing::tablesState(hotel, {"htl_reservations", "htl_folio_lines", "invoices", "htl_folios"});
        EXPECT_EQ(refusalOf(c.action), c.message);
        EXPECT_EQ(testing::tablesState(hotel, {"htl_reservations", "htl_folio_lines", "invoices", "htl_folios"}), before);
    }
}

TEST_F(CheckOut, AnUnsettledWindowStopsTheCheckOutAndASecondAttemptPostsNoNightAgain) {
    // R1 leaves early: its nights of the 5th and 6th (400 each) are missing, the 7th was posted by the audit.
    EXPECT_EQ(refusalOf([&] { desk().checkOut(e.r1, true); }), "على النافذة 1 1,357.50 — اقبضها أو انقلها لنافذة الشركة");
    EXPECT_EQ(nightsOf(e.r1), 3);
    EXPECT_EQ(refusalOf([&] { desk().checkOut(e.r1, true); }), "على النافذة 1 1,357.50 — اقبضها أو انقلها لنافذة الشركة");
    EXPECT_EQ(nightsOf(e.r1), 3) << "the second attempt found the nights posted";
    EXPECT_EQ(stay(e.r1).text("status"), "in_house");

    // 1,407.50 against 1,357.50 owed leaves 50.00 in the guest's favour, which blocks as a debt
    // does. The payment of -50 below brings the window to zero.
    pay(e.r1, 1407.50);
    EXPECT_EQ(refusalOf([&] { desk().checkOut(e.r1, true); }), "للنزيل 50.00 في النافذة 1 — ردّها أولاً");
    pay(e.r1, -50);
    const CheckOutResult done = desk().checkOut(e.r1, true);
    EXPECT_EQ(done.invoiceIds.size(), 1u);
    EXPECT_EQ(stay(e.r1).text("departure"), "2024-03-08") << "an early departure is recorded on the business date";
    // Only r1 was checked out by name; the sharer's row has to follow without a call of its own.
    EXPECT_EQ(stay(e.r3).text("status"), "checked_out") << "the sharer leaves with the stay";
    EXPECT_EQ(stay(e.r3).text("departure"), "2024-03-08");
}

// What counts is the payment rounded to halalas, not the raw difference from 350.00. A payment of
// 349.991 is only 0.009 short but counts as 349.99 and blocks, while 349.995 counts as 350.00 and
// passes.
TEST_F(CheckOut, AResidueBelowAHalalaPassesAndAHalalaBlocks) {
    struct Case {
        double paid;
        std::string outcome;
    };
    // The accepted case has to stay last: it closes the stay, and a later case would be refused
    // for not being in house.
    for (const Case& c : std::vector<Case>{{349.99, "على النافذة 1 0.01 — اقبضها أو انقلها لنافذة الشركة"},
                                           {349.991, "على النافذة 1 0.01 — اقبضها أو انقلها لنافذة الشركة"},
                                           {349.995, "(accepted)"}}) {
        SCOPED_TRACE(c.paid);
        hotel.db().execute("UPDATE htl_folio_lines SET amount = ?, total = ? WHERE res_id = ? AND kind = 'payment'",
                           {c.paid, c.paid, e.r2});
        EXPECT_EQ(refusalOf([&] { desk().checkOut(e.r2, false); }), c.outcome);
    }
}

// Each line counts as the halalas the window's invoice bills for it, so the guest leaves when what was paid
// is what the invoice asks, and a halala either way stops the check-out. Lines of an older file may hold
// figures below a halala; the night of the 7th is 350.00.
TEST(CheckOutInHalalas, AWindowSettlesWhenItsPaymentsAreWhatItsInvoiceBills) {
    struct Case {
        const char* name;
        std::vector<double> extraCharges;  // laundry lines at no VAT, as stored
        std::vector<double> payments;      // the window's payments, as stored
        std::string outcome;
        // In halalas, so 45001 is 450.01. Zero marks a case whose invoice total is not compared.
        Halalas invoiced;  // the invoice's total, when the guest leaves
    };
    // Rounding is done per line before the sum. Two lines of 50.0025 count as 50.00 each, 100.00
    // together; rounding their sum of 100.005 instead would give 100.01 and leave a halala owed
    // against the 100 paid.
    const std::vector<Case> cases = {
        {"a halala owed", {100.01}, {350, 100}, "على النافذة 1 0.01 — اقبضها أو انقلها لنافذة الشركة", 0},
        {"a line half a halala above 100 bills 100.01", {100.005}, {350, 100}, "على النافذة 1 0.01 — اقبضها أو انقلها لنافذة الشركة", 0},
        {"the same line paid as it shows", {100.005}, {350, 100.01}, "(accepted)", 45001},
        {"two lines of 50.0025 bill 100.00: stored 100.005 against 100 paid", {50.0025, 50.0025}, {350, 100}, "(accepted)", 45000},
        {"a payment half a halala above 350 is a halala to give back", {}, {350.005}, "للنزيل 0.01 في النافذة 1 — ردّها أولاً", 0},
        {"a payment below half a halala above 350 settles", {}, {350.004}, "(accepted)", 35000},
        {"a payment half a halala short", {}, {349.995}, "(accepted)", 35000},
        {"a payment less than half a halala short of a halala", {}, {349.994}, "على النافذة 1 0.01 — اقبضها أو انقلها لنافذة الشركة", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new hotel per case, since an accepted check-out closes the stay and would spoil the
        // cases after it.
        HotelFixture hotel;
        testing::seedCompany(hotel);
        const testing::NightAuditExample e = buildCheckOutExample(hotel);
        hotel.today = "2024-03-08";
        hotel.now = "2024-03-08T12:00:00";
        DataGateway& db = hotel.db();
        db.execute("UPDATE htl_rooms SET hk_status = 'clean'");
        const std::int64_t window = queryInt(db, "SELECT id FROM htl_folios WHERE res_id = ? AND win = 1", {e.r2});
        // Removes the payment the example made, so the window holds the 350.00 night and just the
        // case's own lines.
        db.execute("DELETE FROM htl_folio_lines WHERE res_id = ? AND kind = 'payment'", {e.r2});
        // At no VAT the total equals the amount, so the fraction under test reaches the balance
        // unchanged.
        for (const double total : c.extraCharges)
            db.execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, code_id, description, qty, amount, "
                       "vat_rate, vat, muni, total) VALUES (?, ?, '2024-03-07', 'charge', ?, 'غسيل', 1, ?, 0, 0, 0, ?)",
                       {window, e.r2, hotel.codeId("LNDRY"), total, total});
        for (const double paid : c.payments)
            db.execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, description, qty, amount, total, "
                       "method) VALUES (?, ?, '2024-03-08', 'payment', 'دفعة', 1, ?, ?, 'cash')",
                       {window, e.r2, paid, paid});
        FrontDeskService desk(hotel.context(), std::make_shared<QueueRows>());
        const std::string outcome = refusalOf([&] { desk.checkOut(e.r2, false); });
        EXPECT_EQ(outcome, c.outcome);
        if (outcome != "(accepted)" || c.invoiced == 0) continue;
        // Finds the invoice through the stay's charges, because the result of checkOut is dropped
        // inside the lambda. Several charges on one invoice still give one row.
        const Rows invoices = db.query("SELECT net_total FROM invoices WHERE id IN (SELECT invoice_id FROM htl_folio_lines "
                                       "WHERE res_id = ? AND kind = 'charge')",
                                       {e.r2});
        EXPECT_EQ(invoices.size(), 1u);
        // The size check above does not end the test, so the remaining cases still run; front()
        // therefore needs its own guard.
        if (!invoices.empty())
            EXPECT_EQ(toHalalas(invoices.front().number("net_total")), c.invoiced) << "the invoice asks what was paid";
    }
}

TEST_F(CheckOut, TheCompanyWindowStaysAReceivableAndEachWindowGetsItsInvoice) {
    const std::int64_t company = hotel.addCompany("شركة النور");
    const std::int64_t guests = FolioService(hotel.context()).guestAccountsPartner();
    hotel.db().execute("UPDATE partners SET account_id = (SELECT account_id FROM partners WHERE id = ?) WHERE id = ?",
                       {guests, company});
    // The stay now belongs to the company, and the second window names it as payer. That payer is
    // what lets the window close with money owing, where a guest's window would stop the
    // check-out.
    hotel.db().execute("UPDATE htl_reservations SET partner_id = ? WHERE id = ?", {company, e.r2});
    hotel.db().execute("INSERT INTO htl_folios (res_id, win, payer, partner_id, name) VALUES (?, 2, 'company', ?, 'شركة النور')",
                       {e.r2, company});
    // 304.35 plus 45.65 VAT is 350.00, and no payment is entered against it, so the whole sum must
    // come back as the company balance.
    hotel.db().execute("INSERT INTO htl_folio_lines (folio_id, res_id, biz_date, kind, code_id, description, qty, amount, "
                       "vat_rate, vat, muni, total) VALUES (?, ?, '2024-03-07', 'charge', ?, 'غسيل', 1, 304.35, 15, 45.65, 0, 350)",
                       {windowOf(e.r2, 2), e.r2, hotel.codeId("LNDRY")});
    const CheckOutResult result = desk().checkOut(e.r2, false);
    ASSERT_EQ(result.invoiceIds.size(), 2u);
    // The invoices come in window order: the first is the guest's, the second the company's, as
    // the partner check below confirms.
    EXPECT_LT(result.invoiceIds[0], result.invoiceIds[1]);
    EXPECT_DOUBLE_EQ(result.companyBalance, 350.0);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT partner_id FROM invoices WHERE id = ?", {result.invoiceIds[1]}), company);
    EXPECT_EQ(queryScalar(hotel.db(), "SELECT detail FROM htl_changes WHERE res_id = ? AND action = 'checkout'", {e.r2})
                  ->toText(),
              "فواتير: " + std::to_string(result.invoiceIds[0]) + "، " + std::to_string(result.invoiceIds[1]));
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_folios WHERE res_id = ? AND status = 'closed'", {e.r2}), 2);
}

// A stay is charged at least one night. Arriving and leaving on the 8th costs one night and
// records the 9th as departure; arriving on the 7th and leaving on the 8th also costs one night
// and records the 8th, though the 11th was booked.
TEST_F(CheckOut, RemainingNightsOfASameDayStayAndOfAnEarlyDeparture) {
    struct Case {
        const char* name;
        std::string arrival, departure;
        bool early;
        int nights;
        std::string recorded;
    };
    const std::vector<Case> cases = {
        {"came and leaves on the business date", "2024-03-08", "2024-03-09", true, 1, "2024-03-09"},
        {"three days early, the 7th not yet charged", "2024-03-07", "2024-03-11", true, 1, "2024-03-08"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stay is inserted as in house after the audit of the example, so its night is still
        // to be posted by the check-out. Both cases use the same room; the first stay has left
        // before the second is added.
        const std::int64_t res =
            hotel.addStay({.guest = c.name, .status = "in_house", .typeId = e.std, .roomId = e.rooms[4], .rate = 100,
                           .rateFixed = true, .arrival = c.arrival, .departure = c.departure});
        // Paid ahead of the check-out, which leaves 100 in the guest's favour until the night is
        // posted. It passes only because the windows are checked after the posting.
        pay(res, 100 * c.nights);
        desk().checkOut(res, c.early);
        EXPECT_EQ(nightsOf(res), c.nights);
        EXPECT_EQ(stay(res).text("departure"), c.recorded);
        EXPECT_EQ(stay(res).text("status"), "checked_out");
    }
}

}  // namespace
}  // namespace tesvar
