// The desk's hand on a folio beyond posting and paying, on a real company file and the real ledger: the
// correction by a reversing line (with its voucher, in one transaction), a charge moved between windows, a
// window's payer, routing rules and fixed charges, the stay's notes, companions and record, and the audit
// row each money move leaves. Also the closed-stay refusals, the discount a window cannot carry and the
// check-out that tests every window's invoice before it posts anything.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "access/audit/audit_log.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/permission_catalogue.h"
#include "hotel/checkin/guest_reporting_handover.h"
#include "hotel/folio/folio_service.h"
#include "hotel/folio/reservation_folio_state.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/tests/folio_test_support.h"

namespace tesvar {
namespace {

using testing::HotelFixture;
using testing::refusalOf;
using testing::tablesState;

// Stands in for the guest reporting. It leaves one countable row per report in the queue, through
// the gateway it is handed, so the row belongs to whatever transaction the caller has open there.
class QueueReporting : public HotelGuestReporting {
public:
    void queueShomoosGuests(DataGateway& db, std::string_view event, std::int64_t reservationId) override {
        db.execute("INSERT INTO htl_gov_queue (target, event, res_id, created_at) VALUES ('shomoos', ?, ?, 'x')",
                   {std::string(event), reservationId});
    }
    // Does nothing, so the queue holds guest events alone and the counts in the tests are not
    // mixed with daily reports.
    void queueTourismDailyReport(DataGateway&, const std::string&) override {}
};

// The state of the tables a desk action may write, as one string to compare before and after a
// refusal. The audit log is among them, so an audit row written for something that was refused
// counts as a change too.
std::string deskTables(HotelFixture& hotel) {
    return tablesState(hotel, {"htl_folio_lines", "htl_folios", "journals", "journal_lines", "htl_routing",
                               "htl_fixed_charges", "audit_log"});
}

// One company file per test with a single stay in house, in room 101, on the business date of 5
// March. Tests write through a service on desk() and then read the tables directly, so what is
// checked is what was stored.
class FolioDesk : public ::testing::Test {
protected:
    void SetUp() override {
        testing::seedCompany(hotel);
        hotel.setBusinessDate("2024-03-05");
        // The audit writer takes no gateway as an argument but uses the one set here for the whole
        // process. Without this line the rows written through desk() would not reach this hotel's
        // audit_log.
        setAuditGateway(hotel.gateway());
        type = hotel.addRoomType("STD", 300);
        room = hotel.addRoom("101", type);
        stay = hotel.addStay({.guest = "منصور", .status = "in_house", .typeId = type, .roomId = room,
                              .arrival = "2024-03-02", .departure = "2024-03-08"});
    }
    // Clears the process-wide gateway while the hotel still exists; members are destroyed after
    // TearDown, and the next test builds its own hotel.
    void TearDown() override { setAuditGateway(nullptr); }

    // Every hotel key and the void key, with the real audit writer.
    HotelContext desk(std::set<std::string> rights = {"hotel.view", "hotel.reserve", "hotel.frontdesk", "hotel.cashier",
                                                      "hotel.rates", "hotel.void"}) {
        // The rights are those asked for and the audit hook is replaced by the real writer. The
        // hook receives string views, so entity and details are copied into strings for the entry.
        // Each call builds a new context, which is how a test gets a user with fewer rights beside
        // the full one.
        HotelContext c = hotel.contextWith(std::move(rights));
        c.audit = [](std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                     std::string_view details) {
            writeAuditLog(action, {.entity = std::string(entity), .entityId = id, .details = std::string(details),
                                   .userId = 1});
        };
        return c;
    }
    TransactionCode code(const std::string& c) { return HotelSetupService(hotel.context()).transactionCodeByCode(c); }
    // A res of 0 means the stay of the fixture. Tests name windows by number, while the services
    // and the lines use the row id, and this turns one into the other.
    std::int64_t windowId(std::int64_t win, std::int64_t res = 0) {
        return queryInt(hotel.db(), "SELECT id FROM htl_folios WHERE res_id = ? AND win = ?", {res ? res : stay, win});
    }
    // The line must exist, as the first row is taken without looking at the count.
    Row lineOf(std::int64_t id) { return hotel.db().query("SELECT * FROM htl_folio_lines WHERE id = ?", {id})[0]; }
    // Newest by id and not by time, since rows written within one test may carry the same time. It
    // has to be read before the next action that writes an audit row.
    Row lastAudit() { return hotel.db().query("SELECT * FROM audit_log ORDER BY id DESC LIMIT 1")[0]; }
    // The window is always given, so no routing rule is read, and a window that does not exist yet
    // is made by the charge. Several tests use this to get window 2 or 4.
    std::int64_t charge(const std::string& c, double amount, std::int64_t win = 1) {
        return FolioService(desk()).postCharge(code(c), stay, amount, {.window = win});
    }

    HotelFixture hotel;
    std::int64_t type = 0, room = 0, stay = 0;
};

TEST_F(FolioDesk, CorrectingAReceiptOf100ReversesLineAndVoucherInOneTransaction) {
    FolioService folio(desk());
    hotel.today = "2024-03-06";  // the calendar day; the business date stays the 5th
    const std::int64_t receipt = folio.recordFolioPayment(stay, "cash", 100);
    // Counted after the receipt has posted its own voucher, so the rise by one further down
    // belongs to the correction alone.
    const std::int64_t journals = queryInt(hotel.db(), "SELECT COUNT(*) FROM journals");

    // A failure on the void mark leaves neither the voucher nor the reversing line.
    testing::FailOnceGateway failing(hotel.db(), "UPDATE htl_folio_lines SET voided");
    HotelContext broken = desk();
    // The failing gateway is on the stack, hence the deleter that does nothing. Only the service's
    // gateway is exchanged: the audit writer still goes to the hotel's own.
    broken.gateway = std::shared_ptr<DataGateway>(&failing, [](DataGateway*) {});
    const std::string before = deskTables(hotel);
    EXPECT_THROW(FolioService(broken).correctFolioLine(receipt, "خطأ"), DbException);
    EXPECT_EQ(deskTables(hotel), before);

    // The reason is typed with spaces around it and has to arrive trimmed, both in the line's
    // description and in the voucher's.
    const std::int64_t reversing = FolioService(desk()).correctFolioLine(receipt, "  قبض مكرر ");
    const Row line = lineOf(reversing);
    EXPECT_EQ(line.text("kind"), "payment");
    // The reversing line is of the same kind with the opposite sign: +100.00 received, -100.00
    // here. It is dated on the business date, the 5th, although the calendar already shows the
    // 6th.
    EXPECT_EQ(toHalalas(line["total"].realValue()), -10000);
    EXPECT_EQ(line.text("biz_date"), "2024-03-05");
    // The two lines point at the correction from both ends: the new one names the old in void_of,
    // and the old one is marked voided. The refusals in the next test rest on these marks, for a
    // line can be corrected once and a reversing line not at all.
    EXPECT_EQ(line["void_of"].intValue(), receipt);
    EXPECT_EQ(line.text("description"), "تصحيح: " + lineOf(receipt).text("description") + " — قبض مكرر");
    EXPECT_EQ(lineOf(receipt)["voided"].intValue(), 1);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM journals"), journals + 1);
    const Row voucher = hotel.db().query("SELECT * FROM journals WHERE id = ?", {line["journal_id"].intValue()})[0];
    EXPECT_EQ(voucher.text("source_type"), "payment");
    EXPECT_NE(voucher.text("description").find("تصحيح دفعة — قبض مكرر"), std::string::npos);
    // The voucher carries the full 100.00 as a positive debit; the reversal does not show as a
    // negative amount in the ledger.
    EXPECT_EQ(toHalalas(queryDouble(hotel.db(), "SELECT SUM(debit) FROM journal_lines WHERE journal_id = ?",
                                    {line["journal_id"].intValue()})),
              10000);
    // Receipt and reversal together leave the window with payments of 0, as if nothing had been
    // received.
    const FolioWindow window = FolioService(desk()).listFolioWindows(stay).front();
    EXPECT_EQ(toHalalas(window.payments), 0);

    const Row audit = lastAudit();
    EXPECT_EQ(audit.text("action"), "folio_correct");
    EXPECT_EQ(audit.text("entity"), "htl_folio_lines");
    // The audit row names the line that was corrected, not the reversing one, so whoever looks up
    // the receipt finds its correction.
    EXPECT_EQ(audit["entity_id"].intValue(), receipt);
    EXPECT_NE(audit.text("details").find("R" + std::to_string(stay)), std::string::npos);
    EXPECT_NE(audit.text("details").find("100.00"), std::string::npos);
    EXPECT_NE(audit.text("details").find("قبض مكرر"), std::string::npos);
}

TEST_F(FolioDesk, CorrectionRefusals) {
    const std::int64_t brkf = charge("BRKF", 50);
    const std::int64_t invoiced = charge("BRKF", 40);
    // The number is set by hand and no invoice stands behind it: for these refusals it is enough
    // that the column is filled.
    hotel.db().execute("UPDATE htl_folio_lines SET invoice_id = 999 WHERE id = ?", {invoiced});
    FolioService folio(desk());
    // This correction is meant to succeed. It yields both a corrected and a reversing line for the
    // table below, and the state to compare with is taken after it.
    const std::int64_t reversing = folio.correctFolioLine(brkf, "خطأ");
    const std::string before = deskTables(hotel);
    struct Case {
        const char* name;
        std::int64_t line;
        const char* reason;
        std::string refusal;
    } cases[] = {
        {"no reason, before anything is read", 999999, "   ", kFolioCorrectionReason},
        {"no such line", 999999, "x", kFolioLineNotFound},
        {"the corrected line", brkf, "x", kFolioAlreadyCorrected},
        {"the reversing line", reversing, "x", kFolioAlreadyCorrected},
        {"an invoiced line", invoiced, "x", kFolioInvoicedCorrection},
    };
    // The first row has two things wrong, a blank reason and a line that does not exist, and must
    // be answered with the reason. That fixes the order: the reason is looked at before the line.
    for (const Case& c : cases) EXPECT_EQ(refusalOf([&] { folio.correctFolioLine(c.line, c.reason); }), c.refusal) << c.name;
    // The right comes before the state of the line. This line is invoiced and would be refused
    // anyway, but a user without the void right is told about the right.
    EXPECT_EQ(refusalOf([&] { FolioService(desk({"hotel.cashier"})).correctFolioLine(invoiced, "x"); }),
              hotelRightRefusal("hotel.void"));
    EXPECT_EQ(deskTables(hotel), before);
}

TEST_F(FolioDesk, AClosedWindowOrAClosedStayTakesNoCorrectionAndNoMove) {
    const std::int64_t line = charge("BRKF", 50);
    const std::int64_t payment = FolioService(desk()).recordFolioPayment(stay, "cash", 50);
    // The windows are closed by SQL with the stay still in house, so the refusals that follow can
    // come from the window alone.
    hotel.db().execute("UPDATE htl_folios SET status = 'closed' WHERE res_id = ?", {stay});
    FolioService folio(desk());
    const std::string before = deskTables(hotel);
    EXPECT_EQ(refusalOf([&] { folio.correctFolioLine(payment, "x"); }), kFolioClosedWindow);
    EXPECT_EQ(refusalOf([&] { folio.moveLineToWindow(line, 2); }), kFolioClosedWindow);
    EXPECT_EQ(refusalOf([&] { folio.setWindowPayer(windowId(1), std::nullopt); }), kFolioClosedWindow);
    EXPECT_EQ(deskTables(hotel), before);
    // The windows are opened again before the stay is closed. Otherwise two reasons would hold at
    // once, and the check could not tell which of them refused.
    hotel.db().execute("UPDATE htl_folios SET status = 'open' WHERE res_id = ?", {stay});
    hotel.db().execute("UPDATE htl_reservations SET status = 'checked_out' WHERE id = ?", {stay});
    EXPECT_EQ(refusalOf([&] { folio.correctFolioLine(payment, "x"); }), kFolioClosedStay);
    EXPECT_EQ(refusalOf([&] { folio.moveLineToWindow(line, 2); }), kFolioClosedStay);
    // One charge and one payment, on window 1. The second count shows that the refused moves to
    // window 2 did not make that window on the way.
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_folio_lines"), 2);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_folios"), 1);
}

TEST_F(FolioDesk, MovingALineToAnotherWindow) {
    const std::int64_t line = charge("BRKF", 50);
    const std::int64_t invoiced = charge("BRKF", 40);
    hotel.db().execute("UPDATE htl_folio_lines SET invoice_id = 999 WHERE id = ?", {invoiced});
    const std::int64_t payment = FolioService(desk()).recordFolioPayment(stay, "cash", 10);
    FolioService folio(desk());
    // Three lines of defence for a move: an invoiced line stays with its invoice, a payment stays
    // where it was received, and the user needs the cashier's right. The front desk's right is not
    // enough.
    EXPECT_EQ(refusalOf([&] { folio.moveLineToWindow(invoiced, 2); }), kFolioLineInvoiced);
    EXPECT_EQ(refusalOf([&] { folio.moveLineToWindow(payment, 2); }), kFolioPaymentNotMoved);
    EXPECT_EQ(refusalOf([&] { FolioService(desk({"hotel.frontdesk"})).moveLineToWindow(line, 2); }),
              hotelRightRefusal("hotel.cashier"));

    // Window 3 does not exist before this call; the move makes it and hangs the line on it.
    folio.moveLineToWindow(line, 3);
    EXPECT_EQ(lineOf(line)["folio_id"].intValue(), windowId(3));
    const Row audit = lastAudit();
    EXPECT_EQ(audit.text("action"), "folio_move");
    EXPECT_EQ(audit["entity_id"].intValue(), line);
    // The details give the numbers of the windows, from 1 to 3, and not their row ids, which mean
    // nothing to a reader of the log.
    EXPECT_NE(audit.text("details").find("1 → 3"), std::string::npos) << audit.text("details");
    EXPECT_NE(audit.text("details").find("50.00"), std::string::npos);
}

TEST_F(FolioDesk, APayerChangesOnlyOnAWindowWithoutPaymentsOrInvoices) {
    const std::int64_t company = hotel.addCompany("شركة النور");
    charge("BRKF", 50, 2);
    FolioService folio(desk());
    // Setting a company writes three columns together: the payer, the partner id and the company's
    // name. Setting no partner turns all three back, with partner and name as NULL and not as
    // leftovers of the company.
    folio.setWindowPayer(windowId(2), company);
    Row window = hotel.db().query("SELECT * FROM htl_folios WHERE id = ?", {windowId(2)})[0];
    EXPECT_EQ(window.text("payer"), "company");
    EXPECT_EQ(window["partner_id"].intValue(), company);
    EXPECT_EQ(window.text("name"), "شركة النور");
    EXPECT_EQ(lastAudit().text("action"), "folio_payer");
    EXPECT_EQ(lastAudit().text("entity"), "htl_folios");
    folio.setWindowPayer(windowId(2), std::nullopt);
    window = hotel.db().query("SELECT * FROM htl_folios WHERE id = ?", {windowId(2)})[0];
    EXPECT_EQ(window.text("payer"), "guest");
    EXPECT_TRUE(window["partner_id"].isNull());
    EXPECT_TRUE(window["name"].isNull());

    // A payment, even one corrected since, keeps the payer; so does an invoiced line.
    const std::int64_t paid = folio.recordFolioPayment(stay, "cash", 20);
    folio.correctFolioLine(paid, "خطأ");
    // The payment and its reversal add up to 0.00, yet the window stays locked. What counts is
    // that payment lines exist, not what they come to.
    EXPECT_EQ(refusalOf([&] { folio.setWindowPayer(windowId(1), company); }), kFolioPayerLocked);
    const std::int64_t invoiced = charge("BRKF", 40, 4);
    hotel.db().execute("UPDATE htl_folio_lines SET invoice_id = 999 WHERE id = ?", {invoiced});
    EXPECT_EQ(refusalOf([&] { folio.setWindowPayer(windowId(4), company); }), kFolioPayerLocked);
}

TEST_F(FolioDesk, RefundsLeaveAnAuditRow) {
    FolioService folio(desk());
    folio.recordFolioPayment(stay, "cash", 300);
    // An ordinary receipt writes no refund row, so the one row found below comes from the negative
    // amount.
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM audit_log WHERE action = 'folio_refund'"), 0);
    // A negative amount is a refund. The 80 lies within the 300 received before, and it may go
    // back by card although the money came in as cash. Its audit row names the refund line itself.
    const std::int64_t refund = folio.recordFolioPayment(stay, "card", -80);
    const Rows rows = hotel.db().query("SELECT * FROM audit_log WHERE action = 'folio_refund'");
    ASSERT_EQ(rows.size(), 1u);
    const Row& audit = rows[0];
    EXPECT_EQ(audit.text("action"), "folio_refund");
    EXPECT_EQ(audit["entity_id"].intValue(), refund);
    EXPECT_NE(audit.text("details").find("80.00"), std::string::npos);
    EXPECT_NE(audit.text("details").find("window 1"), std::string::npos);
}

TEST_F(FolioDesk, RoutingRules) {
    const std::int64_t other = hotel.addStay({.guest = "سالم", .status = "in_house", .typeId = type,
                                              .roomId = hotel.addRoom("105", type), .arrival = "2024-03-01",
                                              .departure = "2024-03-09"});
    const std::int64_t left = hotel.addStay({.guest = "راحل", .status = "checked_out", .typeId = type,
                                             .arrival = "2024-03-01", .departure = "2024-03-04"});
    FolioService folio(desk());
    const std::string before = deskTables(hotel);
    // A rule may not send to the stay it belongs to, nor to one that is checked out. A stay that
    // does not exist gets the same answer as one that has left. None of these makes a window or
    // writes an audit row, which the comparison below covers.
    EXPECT_EQ(refusalOf([&] { folio.addRoutingRule(stay, std::nullopt, stay, 2); }), kRoutingToItself);
    EXPECT_EQ(refusalOf([&] { folio.addRoutingRule(stay, std::nullopt, left, 2); }), kRoutingReceiverInactive);
    EXPECT_EQ(refusalOf([&] { folio.addRoutingRule(stay, std::nullopt, 987654, 2); }), kRoutingReceiverInactive);
    EXPECT_EQ(refusalOf([&] { FolioService(desk({"hotel.frontdesk"})).addRoutingRule(stay, std::nullopt, std::nullopt, 3); }),
              hotelRightRefusal("hotel.cashier"));
    EXPECT_EQ(deskTables(hotel), before);

    // With no receiving stay the rule points to a window of the same stay, and that window is made
    // together with the rule instead of waiting for the first charge.
    const std::int64_t toWindow = folio.addRoutingRule(stay, std::nullopt, std::nullopt, 3);
    EXPECT_GT(windowId(3), 0);  // the target window is made
    EXPECT_EQ(lastAudit().text("action"), "routing_add");
    const std::int64_t toRoom = folio.addRoutingRule(stay, hotel.codeId("MINI"), other, 4);
    // Window 4 was asked for, but a rule that sends to another stay is stored with window 1: the
    // choice of window holds within the stay itself.
    EXPECT_EQ(queryInt(hotel.db(), "SELECT to_win FROM htl_routing WHERE id = ?", {toRoom}), 1);

    // The lists of codes and rooms are left empty, as the lines checked here are built from the
    // rules themselves. A rule within the stay is shown by its window, one to another stay by the
    // room of that stay.
    RoutingForm form = RoutingForm::open({}, {}, stay, folio.listRoutingRules(stay), {});
    ASSERT_EQ(form.ruleLines().size(), 2u);
    EXPECT_EQ(form.ruleLines()[0], "كل الأكواد ⇐ النافذة 3");
    EXPECT_EQ(form.ruleLines()[1], code("MINI").name + " ⇐ غرفة 105");

    folio.deleteRoutingRule(toWindow);
    EXPECT_EQ(folio.listRoutingRules(stay).size(), 1u);
    EXPECT_EQ(lastAudit().text("action"), "routing_delete");
    EXPECT_EQ(lastAudit().text("entity"), "htl_routing");
    // The rule's row is gone by now, so the audit row is where its id can still be found.
    EXPECT_EQ(lastAudit()["entity_id"].intValue(), toWindow);
}

TEST_F(FolioDesk, FixedCharges) {
    FolioService folio(desk());
    const std::int64_t brkf = hotel.codeId("BRKF");
    // The amount is text, as it would come from the input field, and goes through the field's own
    // reading before the service sees it. Empty and unreadable text must end in the same refusal
    // as 0.
    struct Refused {
        const char* amount;
        const char* frequency;
        std::string refusal;
    } refused[] = {{"", "daily", kFolioAmountRefusal},   {"0", "daily", kFolioAmountRefusal},
                   {"abc", "daily", kFolioAmountRefusal}, {"-5", "once", kFolioAmountRefusal},
                   {"20", "monthly", kFixedChargeFrequency}};
    const std::string before = deskTables(hotel);
    // A minus is refused here, although a charge by hand drops the sign of -50 and posts 50. The
    // rule is stricter for a charge that will repeat, and the last row shows that the frequency
    // must be one of the known ones.
    for (const Refused& r : refused)
        EXPECT_EQ(refusalOf([&] { folio.addFixedCharge(stay, brkf, amountFromField(r.amount), r.frequency, "2024-03-05", "2024-03-07"); }),
                  r.refusal)
            << r.amount << " " << r.frequency;
    EXPECT_EQ(refusalOf([&] { FolioService(desk({"hotel.frontdesk"})).addFixedCharge(stay, brkf, 20, "daily", "2024-03-05", "2024-03-07"); }),
              hotelRightRefusal("hotel.cashier"));
    EXPECT_EQ(deskTables(hotel), before);

    // A thousands comma is the kit's number field's, not a refusal.
    const std::int64_t id = folio.addFixedCharge(stay, brkf, amountFromField("1,250"), "weekly", "2024-03-05", "2024-03-07");
    EXPECT_EQ(lastAudit().text("action"), "fixed_charge_add");
    EXPECT_EQ(lastAudit().text("entity"), "htl_fixed_charges");
    const Rows listed = folio.listFixedCharges(stay);
    ASSERT_EQ(listed.size(), 1u);
    // "1,250" was read as 1250, not as 1 or 1.25, which makes 125000 halalas. The quantity was not
    // given and is stored as 1.
    EXPECT_EQ(toHalalas(listed[0]["amount"].realValue()), 125000);
    EXPECT_EQ(listed[0]["qty"].realValue(), 1.0);
    std::optional<FixedChargeForm> form = FixedChargeForm::open(HotelSetupService(hotel.context()).listTrxCodes(true),
                                                                *ReservationService(hotel.context()).loadReservation(stay),
                                                                "2024-03-05", listed);
    // Opening the form gives an optional, so this has to hold before the line list is read through
    // it.
    ASSERT_TRUE(form);
    EXPECT_EQ(form->chargeLines()[0], code("BRKF").name + " · 1,250.00 · أسبوعياً · 2024-03-05 ← 2024-03-07");
    folio.deleteFixedCharge(id);
    EXPECT_TRUE(folio.listFixedCharges(stay).empty());
    EXPECT_EQ(lastAudit().text("action"), "fixed_charge_delete");
    EXPECT_EQ(lastAudit()["entity_id"].intValue(), id);
}

TEST_F(FolioDesk, ADiscountNeedsUninvoicedChargesOfItsRateToCarryIt) {
    FolioService folio(desk());
    const TransactionCode disc = code("DISC");
    const std::string before = deskTables(hotel);
    // The window is still empty, so there is nothing the discount could be taken from.
    EXPECT_EQ(refusalOf([&] { folio.postCharge(disc, stay, 20, {.window = 1}); }), kFolioDiscountWithoutCharges);
    charge("BRKF", 50);
    const std::int64_t invoiced = charge("BRKF", 100);
    hotel.db().execute("UPDATE htl_folio_lines SET invoice_id = 999 WHERE id = ?", {invoiced});
    // 50 gross carries a discount of 50, not one of 60 (the invoiced 100 carries nothing).
    EXPECT_EQ(refusalOf([&] { folio.postCharge(disc, stay, 60, {.window = 1}); }), kFolioDiscountWithoutCharges);
    // The limit itself passes: 50 against 50. After it the window has nothing left to give, and
    // even a discount of 1 is refused, because discounts already posted are counted against the
    // charges.
    EXPECT_GT(folio.postCharge(disc, stay, 50, {.window = 1}), 0);
    EXPECT_EQ(refusalOf([&] { folio.postCharge(disc, stay, 1, {.window = 1}); }), kFolioDiscountWithoutCharges);
}

TEST_F(FolioDesk, CheckOutTestsEveryWindowsInvoiceBeforeItPostsANight) {
    // A discount whose charge was corrected since: the window's invoice would be refused.
    const std::int64_t brkf = charge("BRKF", 50, 2);
    // The discount has to come before the correction. With the charge already reversed it would be
    // refused itself, and the window could not get into the state this test needs.
    FolioService(desk()).postCharge(code("DISC"), stay, 50, {.window = 2});
    FolioService(desk()).correctFolioLine(brkf, "خطأ");
    // The departure is moved to the business date, so the stay is due to leave today.
    hotel.db().execute("UPDATE htl_reservations SET departure = '2024-03-05' WHERE id = ?", {stay});
    const std::string before = deskTables(hotel);
    // Window 2 now has a discount of 50 and no charge left to carry it, while window 1 has nothing
    // wrong. The trouble on one window must stop the whole check-out before the first write.
    EXPECT_EQ(refusalOf([&] { FrontDeskService(desk(), std::make_shared<QueueReporting>()).checkOut(stay, false); }), kFolioDiscountsOnly);
    EXPECT_EQ(deskTables(hotel), before);  // no night posted, no invoice
}

TEST_F(FolioDesk, NotesCompanionsAndTheRecord) {
    ReservationService reservations(desk());
    EXPECT_EQ(refusalOf([&] { reservations.addReservationNote(stay, "alert", std::nullopt, "   ", "checkin", 1); }),
              kNoteBodyRefusal);
    // Both notes are given a place to show on, and both are stored without one, since neither a
    // trace nor a message keeps it. A department of blanks becomes NULL, and the body is trimmed.
    NoteForm trace{.kind = "trace", .showOn = "checkin", .department = "  ", .body = " مناشف "};
    NoteForm message{.kind = "message", .showOn = "checkout", .department = "الاستقبال", .body = "اتصل"};
    const Row t = hotel.db().query("SELECT * FROM htl_notes WHERE id = ?", {trace.save(desk(), stay)})[0];
    EXPECT_TRUE(t["dept"].isNull());
    EXPECT_EQ(t.text("body"), "مناشف");
    EXPECT_EQ(t.text("show_on"), "");
    EXPECT_EQ(t.text("created_at"), hotel.now);
    EXPECT_EQ(t["done"].intValue(), 0);
    const std::int64_t m = message.save(desk(), stay);
    EXPECT_EQ(queryScalar(hotel.db(), "SELECT show_on FROM htl_notes WHERE id = ?", {m})->toText(), "");
    // A note starts with done as 0, as the trace above showed; this sets it for the message alone.
    reservations.markNoteDone(m);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT done FROM htl_notes WHERE id = ?", {m}), 1);

    // The companion twice: one link, and for the stay in house each time its log row and its report.
    const std::int64_t companion = hotel.addGuest("رفيق");
    auto reporting = std::make_shared<QueueReporting>();
    // The refused call comes first and uses the same stay and guest, so had it left a log row or a
    // report, the counts of 2 below would be 3.
    EXPECT_EQ(refusalOf([&] { folioAddCompanion(desk({"hotel.reserve"}), reporting, stay, companion, true); }),
              hotelRightRefusal("hotel.frontdesk"));
    folioAddCompanion(desk(), reporting, stay, companion, true);
    folioAddCompanion(desk(), reporting, stay, companion, true);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_res_guests WHERE res_id = ?", {stay}), 1);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_changes WHERE res_id = ? AND action = 'companion'", {stay}), 2);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_gov_queue WHERE res_id = ? AND event = 'companion'", {stay}), 2);
    // No status is given, so this stay is not in house yet. The companion is linked without a log
    // row and without a report.
    const std::int64_t booked = hotel.addStay({.guest = "قادم", .typeId = type, .arrival = "2024-03-10", .departure = "2024-03-12"});
    folioAddCompanion(desk(), reporting, booked, companion, false);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_changes WHERE res_id = ?", {booked}), 0);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_gov_queue WHERE res_id = ?", {booked}), 0);

    // An invoice holding lines of windows 1 and 2 is listed once per window; changes newest first.
    const std::int64_t a = charge("BRKF", 50, 1), b = charge("BRKF", 60, 2);
    // The invoice is written by hand and tied to one line on each of two windows, which is what
    // makes it appear twice, once for window 1 and once for window 2, with the same total of
    // 110.00.
    const std::int64_t invoice = hotel.db().execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, net_total) VALUES ('S-7', 'sale', '2024-03-05', 110)");
    hotel.db().execute("UPDATE htl_folio_lines SET invoice_id = ? WHERE id IN (?, ?)", {invoice, a, b});
    // The time and the user are set by hand so that the text can be compared exactly. Both rows
    // get the same time, and as both record the same action it does not matter which of them comes
    // first.
    hotel.db().execute("UPDATE htl_changes SET at = '2024-03-05T09:00:00', user_id = 1 WHERE res_id = ?", {stay});
    const Reservation shown = *reservations.loadReservation(stay);
    // The record is put together from the three things passed in: the reservation, its invoices
    // and its changes. A caller that has read them already can build it without a service.
    const FolioRecord record =
        folioRecord(shown, FolioService(desk()).listStayInvoices(stay), reservations.listReservationChanges(stay));
    EXPECT_EQ(record.title, "سجل الحجز " + shown.conf_no);
    ASSERT_EQ(record.invoiceLines.size(), 2u);
    EXPECT_EQ(record.invoiceLines[0], "🧾 فاتورة S-7 · 2024-03-05 · 110.00 · نافذة 1");
    EXPECT_EQ(record.invoiceLines[1], "🧾 فاتورة S-7 · 2024-03-05 · 110.00 · نافذة 2");
    ASSERT_EQ(record.changeLines.size(), 2u);
    // Takes the user's name from the table, so the test does not depend on the name the company
    // file was seeded with. A missing name or a missing user both give an empty text.
    const std::string user = queryScalar(hotel.db(), "SELECT COALESCE(full_name, '') FROM users WHERE id = 1")
                                 .value_or(Value(std::string())).toText();
    // The stored 2024-03-05T09:00:00 is shown as 2024-03-05 09:00, with a space for the T and
    // without the seconds.
    EXPECT_EQ(record.changeLines[0], "2024-03-05 09:00 · إضافة مرافق · " + user);
}

}  // namespace
}  // namespace tesvar
