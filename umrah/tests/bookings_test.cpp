// The agency's bookings on a real company file with the standard chart: the quote's arithmetic and refusals,
// the confirmation's invoice and journal read back from the file, payments, the cancellation's sale return,
// seats, readiness, rights, rollback at every step and the hand-over to the e-invoice queue after the commit.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "trade/documents/einvoice_handover.h"
#include "core/format/money.h"
#include "reports/ledger/testing/statement_open_amount.h"
#include "trade/doclist/testing/invoice_list_view.h"
#include "umrah/bookings/booking_rows.h"
#include "umrah/bookings/umrah_booking_service.h"
#include "umrah/setup/umrah_repository.h"
#include "umrah/testing/umrah_fixture.h"

namespace tesvar {
namespace {

using testing::UmrahFixture;
using testing::expectRefused;

// "code Dr|Cr amount" per journal line, sorted, so a case lists its journal as the accountant reads it.
std::vector<std::string> journalOf(UmrahFixture& f, std::string_view where, const Args& args) {
    // The rows come back in no stated order, and the caller's WHERE clause picks the journals, so
    // one call can gather lines of several journals.
    std::vector<std::string> out;
    for (const Row& r : f.db().query("SELECT a.code AS code, jl.debit AS debit, jl.credit AS credit FROM journal_lines jl "
                                     "JOIN journals j ON j.id = jl.journal_id JOIN accounts a ON a.id = jl.account_id "
                                     "WHERE " + std::string(where),
                                     args)) {
        // A line is read as a debit when its debit is not zero and as a credit otherwise, so a row
        // with debit 500 and credit 0 becomes "508 Dr 500.00".
        const double debit = toDoubleOrZero(r["debit"]);
        out.push_back(r.text("code") + (debit != 0 ? " Dr " + formatAmount(debit) : " Cr " + formatAmount(toDoubleOrZero(r["credit"]))));
    }
    // Sorting is plain text order. Expected lists must go through sorted() or be written in that
    // order, or equal journals compare as different.
    std::sort(out.begin(), out.end());
    return out;
}
// Both the id and the type are matched because different kinds of source can share an id. Every
// journal of the document is included, so one posted twice would show up as extra lines.
std::vector<std::string> documentJournal(UmrahFixture& f, std::int64_t documentId, const std::string& kind) {
    return journalOf(f, "j.source_id = ? AND j.source_type = ?", {documentId, kind});
}
// Takes its list by value, so a case can pass a braced literal or a const field and leave the
// original untouched. It must order as journalOf does.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Cells are matched to these names by position. ReadinessIssues builds its rows in this order, so
// a column moved here must be moved there too.
std::shared_ptr<const Row::Columns> readinessColumns() {
    return std::make_shared<const Row::Columns>(Row::Columns{"passport_no", "passport_expiry", "birth_date", "mahram_id"});
}

// Each test gets its own instance, hence its own company file with a chart, one warehouse, one
// package and one departure. Ids and numbers start afresh, which is why tests can expect BK-00001
// or DP-0001.
struct Agency : ::testing::Test {
    UmrahFixture f;
    std::int64_t package = 0, departure = 0;
    void SetUp() override {
        f.company().addStandardChart();
        // Confirming a booking writes an invoice, and that fails when the file has no warehouse,
        // as the "no warehouse" case below shows.
        f.db().execute("INSERT INTO warehouses (id, code, name) VALUES (1, 'W1', 'الرئيسي')");
        package = f.addPackage("باقة رمضان", 1250);
        // With the 1250 given above for a quad, the package sells quad at 1250, triple at 900 and
        // double at 10,000, plus 15% VAT. Single is left without a price, and the refusal test
        // counts on that.
        f.db().execute("UPDATE umr_packages SET price_triple = 900, price_double = 10000, vat_rate = 15 WHERE id = ?",
                       {package});
        // The fixture's default dates apply here. The confirmation test expects this departure to
        // read DP-0001 (2025-04-01) in the invoice notes.
        departure = f.addDeparture(package);
    }
    // A new service is built for each call, so nothing passes from one step of a test to the next
    // except what was written to the file.
    UmrahBookingService service() { return UmrahBookingService(f.context()); }
    // Reads the row afresh on each call, so a test sees the state after its last write. The id
    // must exist, since front() is taken without a check.
    Row booking(std::int64_t id) { return f.db().query("SELECT * FROM umr_bookings WHERE id = ?", {id}).front(); }
    // Gives a quote that saves as it stands when its rooms have prices. Partner, agent, mobile and
    // booking id stay at their defaults, and tests set just the one they are about.
    UmrahQuoteInput quote(std::vector<std::pair<std::int64_t, std::string>> lines, double discount = 0) {
        UmrahQuoteInput in;
        in.departureId = departure;
        in.contactName = "أحمد";
        in.pilgrims = std::move(lines);
        in.discount = discount;
        return in;
    }
    // The counter gives each pilgrim another passport number, P1, P2 and so on, so many can share
    // a name and still be told apart.
    std::int64_t pilgrim(const std::string& name) { return f.addPilgrim(name, "P" + std::to_string(++pilgrims_)); }
    // A confirmed one-pilgrim booking of 10,000 with discount 500.
    std::int64_t confirmedDouble(std::optional<std::int64_t> partner, std::optional<std::int64_t> agent = std::nullopt,
                                 const std::string& mobile = {}) {
        // 10,000 less 500 leaves 9,500, VAT at 15% is 1,425, and the total is 10,925. The payment
        // and cancellation tests count down from that total. A new pilgrim on each call keeps the
        // double-booking refusal out of the way.
        UmrahQuoteInput in = quote({{pilgrim("معتمر"), "double"}}, 500);
        in.partnerId = partner;
        in.agentId = agent;
        in.contactMobile = mobile;
        // The quote has to be saved first, because confirmation works on a stored booking that is
        // still a quote.
        const std::int64_t id = service().saveUmrahQuote(in);
        service().confirmUmrahBooking(id);
        return id;
    }

private:
    // Incremented before use, so the first pilgrim of a test gets P1.
    int pilgrims_ = 0;
};

// VAT is taken on the subtotal less the discount, and the agent's commission on that same net
// before VAT. In Q1, 1250 + 1250 + 900 = 3400, less 100 is 3300, VAT is 495 and the total 3795. In
// Q2, 5% of 9,500 gives a commission of 475.
TEST_F(Agency, QuoteArithmeticAndNumbers) {
    const std::int64_t agent = f.addAgent("وكيل", 5);
    struct Case {
        const char* name;
        std::vector<std::string> rooms;
        double discount;
        std::optional<std::int64_t> agent;
        double subtotal, vat, total, commission;
    };
    // Q3 is the upper edge: a discount equal to the subtotal is accepted and leaves VAT and total
    // at zero. One halala more is refused in the next test.
    const std::vector<Case> cases = {
        {"Q1", {"quad", "quad", "triple"}, 100, {}, 3400, 495, 3795, 0},
        {"Q2", {"double"}, 500, agent, 10000, 1425, 10925, 475},
        {"Q3 discount = subtotal", {"quad"}, 1250, {}, 1250, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::int64_t, std::string>> lines;
        for (const auto& room : c.rooms) lines.emplace_back(pilgrim("م"), room);
        UmrahQuoteInput in = quote(lines, c.discount);
        in.agentId = c.agent;
        // The figures are checked on the stored row, so rounding or loss on the way into the file
        // would show as well.
        const Row b = booking(service().saveUmrahQuote(in));
        EXPECT_DOUBLE_EQ(toDoubleOrZero(b["subtotal"]), c.subtotal);
        EXPECT_DOUBLE_EQ(toDoubleOrZero(b["vat"]), c.vat);
        EXPECT_DOUBLE_EQ(toDoubleOrZero(b["total"]), c.total);
        EXPECT_DOUBLE_EQ(toDoubleOrZero(b["commission"]), c.commission);
        EXPECT_EQ(b.text("status"), "quote");
        EXPECT_EQ(b.text("created_at"), f.now);
    }
    // The number is the row's id padded to five digits, and the first quote of a new file has id
    // 1.
    EXPECT_EQ(booking(1).text("booking_no"), "BK-00001");
    // A row with id 123455 is forced in so that the next quote gets 123456. The padding is a
    // minimum width: a six-digit id is written whole, not cut.
    f.db().execute("INSERT INTO umr_bookings (id, departure_id, status, created_at) VALUES (123455, ?, 'quote', 'x')",
                   {departure});
    EXPECT_EQ(booking(service().saveUmrahQuote(quote({{pilgrim("م"), "quad"}}))).text("booking_no"), "BK-123456");
}

TEST_F(Agency, QuoteRefusalsInTheirOrderLeaveTheFileAsItWas) {
    const std::int64_t a = pilgrim("أ"), b = pilgrim("ب");
    const std::int64_t confirmed = f.addBooking(departure, {.pilgrims = {pilgrim("ج")}});
    // It differs from the usable departure in its status, so the refusal it brings is about being
    // closed and not about a departure that is missing.
    const std::int64_t closed = f.addDeparture(package, "2025-05-01", "2025-05-10", "closed");
    struct Case {
        std::function<void(UmrahQuoteInput&)> change;
        std::string message;
    };
    // An unknown booking id gets the same message as a confirmed one, and a negative discount the
    // same as one that is too large. The single room is refused because SetUp gives it no price.
    const std::vector<Case> cases = {
        {[&](UmrahQuoteInput& in) { in.bookingId = confirmed; }, "لا يُعدَّل إلا عرض السعر — ألغِ الحجز المؤكد بدل تعديله"},
        {[&](UmrahQuoteInput& in) { in.bookingId = 999; }, "لا يُعدَّل إلا عرض السعر — ألغِ الحجز المؤكد بدل تعديله"},
        {[&](UmrahQuoteInput& in) { in.departureId = 999; }, "الرحلة غير موجودة"},
        {[&](UmrahQuoteInput& in) { in.departureId = closed; }, "الرحلة ليست مفتوحة للحجز"},
        {[&](UmrahQuoteInput& in) { in.pilgrims.clear(); }, "أضف معتمراً واحداً على الأقل"},
        {[&](UmrahQuoteInput& in) { in.pilgrims = {{a, "quad"}, {a, "triple"}}; }, "معتمر مكرر في الحجز"},
        {[&](UmrahQuoteInput& in) { in.pilgrims = {{a, "suite"}}; }, "نوع غرفة غير معروف"},
        {[&](UmrahQuoteInput& in) { in.pilgrims = {{a, "quad"}, {b, "single"}}; }, "لا سعر لغرفة مفردة في الباقة"},
        {[&](UmrahQuoteInput& in) { in.discount = -1; }, "الحسم أكبر من المبلغ"},
        {[&](UmrahQuoteInput& in) { in.discount = 2500.01; }, "الحسم أكبر من المبلغ"},
    };
    for (const Case& c : cases) {
        // The base is rebuilt for each case so that changes do not pile up. Its two quads make
        // 2,500, which puts the discount of 2500.01 one halala over the limit.
        UmrahQuoteInput in = quote({{a, "quad"}, {b, "quad"}});
        c.change(in);
        expectRefused(f, [&] { service().saveUmrahQuote(in); }, c.message);
    }
}

TEST_F(Agency, EditingAQuoteRewritesItsLinesAndContactFallsBack) {
    // The first pilgrim is made through the fixture directly because the contact name is expected
    // to become this very name.
    const std::int64_t a = f.addPilgrim("سارة"), b = pilgrim("ليلى");
    UmrahQuoteInput in = quote({{a, "quad"}});
    // A name of spaces counts as empty, and the booking then takes the name of its pilgrim.
    in.contactName = "  ";
    const std::int64_t id = service().saveUmrahQuote(in);
    EXPECT_EQ(booking(id).text("contact_name"), "سارة");
    // The status is moved away from its starting value so that the check after the edit can tell
    // replaced lines from updated ones.
    f.db().execute("UPDATE umr_booking_pilgrims SET visa_status = 'docs_pending' WHERE booking_id = ?", {id});
    // Setting the booking id turns the next save into an edit of that quote. The same id must come
    // back, not a second booking.
    in.bookingId = id;
    in.pilgrims = {{a, "triple"}, {b, "quad"}};
    EXPECT_EQ(service().saveUmrahQuote(in), id);
    const Rows lines = f.db().query("SELECT * FROM umr_booking_pilgrims WHERE booking_id = ? ORDER BY id", {id});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text("room"), "triple");
    // The status is "new" again, so an edit drops what was recorded on the old lines, even for a
    // pilgrim who stays on the booking.
    EXPECT_EQ(lines[0].text("visa_status"), "new");
    // One triple at 900 and one quad at 1250.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(booking(id)["subtotal"]), 2150);
    EXPECT_EQ(booking(id).text("booking_no"), "BK-00001");
}

// Who is billed decides the discount. A booking with its own customer is invoiced to that customer
// at the agreed discount. Without one, the invoice goes to the agent's partner and the agent's
// commission is taken off as further discount.
TEST_F(Agency, ConfirmationJournals) {
    const std::int64_t agent = f.addAgent("وكيل", 5);
    // Customer and agent get separate accounts, so the debit line of the journal shows which of
    // them was billed.
    f.company().addAccount("121005", "زبون الحجز", "121");
    f.company().addAccount("121009", "الوكيل", "121");
    const std::int64_t customer = f.company().addPartner("C5", "customer", "121005");
    const std::int64_t agentPartner = f.company().addPartner("C9", "customer", "121009");
    // This link is what lets the second case bill the agent: the agent's own row must lead to a
    // partner with an account.
    f.db().execute("UPDATE umr_agents SET partner_id = ? WHERE id = ?", {agentPartner, agent});
    struct Case {
        const char* name;
        std::optional<std::int64_t> partner;
        double discount, vat, total;
        std::vector<std::string> journal;  // "<partner>" stands for the invoice partner's account
    };
    // In J2 the discount is 500 plus the commission of 475, that is 975. VAT is 15% of 9,025, or
    // 1,353.75, and the total is 10,378.75. In both journals the sale is credited at its full
    // 10,000 and the discount is debited apart, so the sides balance: 10,378.75 + 975 = 10,000 +
    // 1,353.75.
    const std::vector<Case> cases = {
        {"J1 own customer", customer, 500, 1425, 10925, {"121005 Dr 10,925.00", "508 Dr 500.00", "415 Cr 10,000.00", "224 Cr 1,425.00"}},
        {"J2 billed to the agent", std::nullopt, 975, 1353.75, 10378.75,
         {"121009 Dr 10,378.75", "508 Dr 975.00", "415 Cr 10,000.00", "224 Cr 1,353.75"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t id = confirmedDouble(c.partner, agent);
        const Row b = booking(id);
        EXPECT_EQ(b.text("status"), "confirmed");
        EXPECT_EQ(b.text("confirmed_at"), f.now);
        // The booking row must carry the billed figures, since payments are later measured against
        // the booking and not just against the invoice.
        EXPECT_DOUBLE_EQ(toDoubleOrZero(b["vat"]), c.vat);
        EXPECT_DOUBLE_EQ(toDoubleOrZero(b["total"]), c.total);
        // Confirmation writes the invoice id back on the booking. This link is how the tests get
        // from a booking to its document.
        const Row inv = f.db().query("SELECT * FROM invoices WHERE id = ?", {b["invoice_id"]}).front();
        EXPECT_EQ(inv.text("kind"), "sale");
        // The sale is made on credit, with nothing collected at confirmation. Money comes in later
        // through takeUmrahPayment.
        EXPECT_EQ(inv.text("payment_method"), "credit");
        EXPECT_DOUBLE_EQ(toDoubleOrZero(inv["discount_value"]), c.discount);
        EXPECT_EQ(inv.text("notes"), "حجز " + b.text("booking_no") + " — باقة رمضان — رحلة DP-0001 (2025-04-01)");
        EXPECT_EQ(documentJournal(f, inv["id"].intValue(), "sale"), sorted(c.journal));
        const Row line = f.db().query("SELECT * FROM invoice_lines WHERE invoice_id = ?", {inv["id"]}).front();
        // The room appears under its Arabic label, not under the stored key "double".
        EXPECT_EQ(line.text("line_name"), "باقة رمضان — معتمر (ثنائية)");
    }
}

TEST_F(Agency, ContactWithoutCustomerIsMatchedByMobileElseMadeOnce) {
    // With neither a partner nor an agent to bill, confirmation has to find or make a customer
    // from the contact's name and mobile.
    const std::int64_t first = confirmedDouble(std::nullopt, std::nullopt, "0551234567");
    const Row partner = f.db().query("SELECT * FROM partners WHERE id = ?", {booking(first)["partner_id"]}).front();
    EXPECT_EQ(partner.text("name"), "أحمد");
    EXPECT_EQ(partner.text("notes"), "من حجوزات العمرة");
    EXPECT_FALSE(partner["account_id"].isNull());
    // The account was opened by the confirmation itself, so its code is read from the file and not
    // assumed.
    const std::string account = f.db().query("SELECT code FROM accounts WHERE id = ?", {partner["account_id"]}).front().text("code");
    EXPECT_EQ(documentJournal(f, booking(first)["invoice_id"].intValue(), "sale"),
              sorted({account + " Dr 10,925.00", "508 Dr 500.00", "415 Cr 10,000.00", "224 Cr 1,425.00"}));
    // The same mobile in its international form finds the same customer; another mobile makes another one.
    EXPECT_EQ(booking(confirmedDouble(std::nullopt, std::nullopt, "+966 55 123 4567"))["partner_id"], partner["id"]);
    EXPECT_NE(booking(confirmedDouble(std::nullopt, std::nullopt, "0559999999"))["partner_id"], partner["id"]);
    // Three confirmations leave two customers, because the second one reused the first's.
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM partners WHERE notes = 'من حجوزات العمرة'"), 2);
}

TEST_F(Agency, SeatsAndDoubleBooking) {
    f.db().execute("UPDATE umr_departures SET capacity = 40 WHERE id = ?", {departure});
    // One booking with 38 pilgrims leaves 2 of the 40 seats. Seats are counted per pilgrim, not
    // per booking.
    std::vector<std::int64_t> booked;
    for (int i = 0; i < 38; ++i) booked.push_back(pilgrim("م"));
    f.addBooking(departure, {.pilgrims = booked});
    // Saving is not refused although three pilgrims do not fit in two seats. A quote holds no
    // seat, and the count is tested at confirmation.
    const std::int64_t three = service().saveUmrahQuote(quote({{pilgrim("أ"), "quad"}, {pilgrim("ب"), "quad"}, {pilgrim("ج"), "quad"}}));
    expectRefused(f, [&] { service().confirmUmrahBooking(three); }, "لا مقاعد كافية — المتاح 2 من 40");
    // A capacity lowered under what is booked shows no negative seat count.
    f.db().execute("UPDATE umr_departures SET capacity = 30 WHERE id = ?", {departure});
    expectRefused(f, [&] { service().confirmUmrahBooking(three); }, "لا مقاعد كافية — المتاح 0 من 30");
    // A capacity of 0 means no limit: three more are confirmed on top of the 38. It stays 0 for
    // the rest of the test, so the refusals below are not about seats.
    f.db().execute("UPDATE umr_departures SET capacity = 0 WHERE id = ?", {departure});
    EXPECT_NO_THROW(service().confirmUmrahBooking(three));

    const std::int64_t khalid = f.addPilgrim("خالد", "K1");
    // This booking puts the same pilgrim on the same departure, but cancelled, which must not
    // count as holding a place.
    f.addBooking(departure, {.status = "cancelled", .pilgrims = {khalid}});
    const std::int64_t again = service().saveUmrahQuote(quote({{khalid, "quad"}}));
    // The same pilgrim may stand on several quotes at once. The clash is tested when one is
    // confirmed, so whichever is confirmed first wins.
    const std::int64_t third = service().saveUmrahQuote(quote({{khalid, "quad"}}));
    service().confirmUmrahBooking(again);  // a cancelled other booking does not block
    expectRefused(f, [&] { service().confirmUmrahBooking(third); }, "خالد محجوز في هذه الرحلة بحجز آخر");
    expectRefused(f, [&] { service().confirmUmrahBooking(again); }, "الحجز ليس عرض سعر");
    expectRefused(f, [&] { service().confirmUmrahBooking(999); }, "الحجز غير موجود");
}

// A failure before, inside and after the invoice's save leaves nothing behind: no booking change, invoice,
// partner, item, account or voucher, and the invoice number is the next confirmation's.
TEST_F(Agency, ConfirmationFailingAtEachStepLeavesNothing) {
    // Each case breaks one step of the confirmation and then repairs the file, so the next case
    // and the final confirmation start from a sound state.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> undo;
    };
    // The cases run from the earliest failure to the latest. The last trigger fires when
    // invoice_id is written on the booking, at which point the invoice is already saved and has to
    // be rolled back with it.
    const std::vector<Case> cases = {
        {"no warehouse", [&] { f.db().execute("DELETE FROM warehouses"); },
         [&] { f.db().execute("INSERT INTO warehouses (id, code, name) VALUES (1, 'W1', 'الرئيسي')"); }},
        {"invoice line refused",
         [&] { f.db().execute("CREATE TRIGGER t BEFORE INSERT ON invoice_lines BEGIN SELECT RAISE(ABORT, 'x'); END"); },
         [&] { f.db().execute("DROP TRIGGER t"); }},
        {"booking update after the invoice",
         [&] {
             f.db().execute("CREATE TRIGGER t BEFORE UPDATE OF invoice_id ON umr_bookings BEGIN SELECT RAISE(ABORT, 'x'); END");
         },
         [&] { f.db().execute("DROP TRIGGER t"); }},
    };
    // One quote serves all three attempts. That works because each failure must leave it a quote
    // that can still be confirmed.
    const std::int64_t id = service().saveUmrahQuote(quote({{pilgrim("م"), "quad"}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Taken after arrange, so the trigger or the missing warehouse is in both dumps and a
        // difference can come only from the attempt itself.
        const std::string before = f.company().dump();
        // The steps fail with different kinds of error, so any exception will do. What counts is
        // the unchanged file on the next line.
        EXPECT_ANY_THROW(service().confirmUmrahBooking(id));
        EXPECT_EQ(f.company().dump(), before);
        // Must come after the second dump, and must run before the next case, as two cases create
        // a trigger with the same name.
        c.undo();
    }
    // The first invoice of the file takes the first number even after three failed attempts.
    const std::int64_t probe = service().saveUmrahQuote(quote({{pilgrim("م"), "quad"}}));
    // A file with no failed attempts supplies the expected invoice number, so the test does not
    // depend on how numbers are written.
    UmrahFixture fresh;
    fresh.company().addStandardChart();
    fresh.db().execute("INSERT INTO warehouses (code, name) VALUES ('W1', 'x')");
    const std::int64_t freshDeparture = fresh.addDeparture(fresh.addPackage("p", 1250));
    UmrahBookingService other(fresh.context());
    UmrahQuoteInput in;
    in.departureId = freshDeparture;
    in.contactName = "x";
    in.pilgrims = {{fresh.addPilgrim("م"), "quad"}};
    const auto expected = other.confirmUmrahBooking(other.saveUmrahQuote(in)).documentId;
    // The quote that failed three times is now confirmed, and its invoice must take the same
    // number as the first one in the fresh file.
    const auto got = service().confirmUmrahBooking(id).documentId;
    EXPECT_EQ(f.db().query("SELECT doc_no FROM invoices WHERE id = ?", {*got}).front().text("doc_no"),
              fresh.db().query("SELECT doc_no FROM invoices WHERE id = ?", {*expected}).front().text("doc_no"));
    EXPECT_EQ(booking(probe).text("status"), "quote");
}

// Each payment posts a voucher that debits the account of its method, 1311 for cash and 1321 for
// card, and credits the customer. It also adds a umr_payments row and raises the booking's paid
// sum.
TEST_F(Agency, PaymentsAndTheirVouchers) {
    f.company().addAccount("121005", "زبون الحجز", "121");
    const std::int64_t customer = f.company().addPartner("C5", "customer", "121005");
    const std::int64_t id = confirmedDouble(customer);
    const std::int64_t voucher = service().takeUmrahPayment(id, "cash", 5000);
    EXPECT_EQ(journalOf(f, "j.id = ?", {voucher}), sorted({"1311 Dr 5,000.00", "121005 Cr 5,000.00"}));
    const Row j = f.db().query("SELECT * FROM journals WHERE id = ?", {voucher}).front();
    EXPECT_EQ(j.text("description"), "دفعة حجز عمرة BK-00001");
    // Both lines carry the customer, the cash side as well as the customer's own account, hence 2.
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM journal_lines WHERE journal_id = ? AND partner_id = ?", {voucher, customer}), 2);
    const Row pay = f.db().query("SELECT * FROM umr_payments").front();
    EXPECT_DOUBLE_EQ(toDoubleOrZero(pay["amount"]), 5000);
    EXPECT_EQ(pay.text("method"), "cash");
    EXPECT_EQ(pay["voucher_id"].intValue(), voucher);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(booking(id)["paid"]), 5000);

    const std::int64_t card = service().takeUmrahPayment(id, "card", 1000);
    EXPECT_EQ(journalOf(f, "j.id = ?", {card}), sorted({"1321 Dr 1,000.00", "121005 Cr 1,000.00"}));
    // 4,925 remain.
    struct Case {
        double amount;
        std::string message;
    };
    // Amounts are judged to the halala. 0.004 becomes 0.00 and is refused as not above zero, and
    // 4925.006 becomes 4925.01, which is over the 4,925.00 left of 10,925 after 5,000 and 1,000.
    for (const Case& c : std::vector<Case>{{0, "المبلغ يجب أن يكون أكبر من صفر"},
                                          {0.004, "المبلغ يجب أن يكون أكبر من صفر"},
                                          {-5, "المبلغ يجب أن يكون أكبر من صفر"},
                                          {4925.006, "المبلغ أكبر من المتبقي 4,925.00"}})
        expectRefused(f, [&] { service().takeUmrahPayment(id, "cash", c.amount); }, c.message);
    // 4925.004 comes to 4925.00, exactly the remainder, so it is taken. The paid sum then equals
    // the total with no stray fraction.
    service().takeUmrahPayment(id, "bank", 4925.004);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(booking(id)["paid"]), 10925);

    // A quote has no invoice yet for the money to settle, so the payment is refused until the
    // booking is confirmed.
    const std::int64_t q = service().saveUmrahQuote(quote({{pilgrim("م"), "quad"}}));
    expectRefused(f, [&] { service().takeUmrahPayment(q, "cash", 10); }, "أكّد الحجز قبل قبض دفعاته");
    const std::int64_t done = confirmedDouble(customer);
    // The status is set straight in the file. A completed booking can still owe money, so it must
    // go on accepting payments.
    f.db().execute("UPDATE umr_bookings SET status = 'completed' WHERE id = ?", {done});
    EXPECT_NO_THROW(service().takeUmrahPayment(done, "cash", 100));
}

// A payment pays the booking's invoice, as a receipt voucher settles a sale: the invoice list reads what is
// left, then paid with no second collection offered, whichever way the money came.
TEST_F(Agency, PaymentsPayTheBookingsInvoice) {
    f.company().addAccount("121005", "زبون الحجز", "121");
    const std::int64_t customer = f.company().addPartner("C5", "customer", "121005");
    const std::int64_t id = confirmedDouble(customer);
    const std::int64_t invoice = booking(id)["invoice_id"].intValue();
    service().takeUmrahPayment(id, "cash", 5000);
    testing::InvoiceListView view = testing::invoiceListView(f.db(), invoice);
    ASSERT_TRUE(view.listed);
    // Compared in whole halalas to keep floating-point noise out: 10,925 less 5,000 is 5,925.00,
    // that is 592500.
    EXPECT_EQ(toHalalas(view.remaining), 592500);
    // A part payment does not change the label: the invoice reads as unpaid until nothing is left.
    EXPECT_EQ(view.status, "غير مسدّدة");
    EXPECT_TRUE(view.offersCollection);
    // Paid by card after cash, so the invoice must add up payments that were posted to different
    // accounts.
    service().takeUmrahPayment(id, "card", 5925);
    // The view is a snapshot, so it is read again after each payment.
    view = testing::invoiceListView(f.db(), invoice);
    EXPECT_EQ(toHalalas(view.remaining), 0);
    EXPECT_EQ(view.status, "مسدّدة");
    EXPECT_FALSE(view.offersCollection);
    // The invoice was made as a credit sale, yet once settled it must leave the credit invoices as
    // well.
    EXPECT_FALSE(view.amongCreditInvoices);
}

// The customer's statement and the invoice list agree on what the booking's invoice still owes.
TEST_F(Agency, TheCustomersStatementAgreesWithTheInvoiceList) {
    f.company().addAccount("121006", "زبون الحجز", "121");
    const std::int64_t customer = f.company().addPartner("C6", "customer", "121006");
    const std::int64_t id = confirmedDouble(customer);
    const std::int64_t invoice = booking(id)["invoice_id"].intValue();
    service().takeUmrahPayment(id, "card", 5000);
    testing::InvoiceListView view = testing::invoiceListView(f.db(), invoice);
    testing::StatementOpenAmount open = testing::statementOpenAmount(f.gateway(), invoice);
    EXPECT_EQ(toHalalas(view.remaining), 592500);
    // The statement gives two figures, one for the invoice and one for the account. They can both
    // equal the list's remainder because this customer has one booking and no other dealings.
    EXPECT_EQ(toHalalas(open.invoice), toHalalas(view.remaining));
    EXPECT_EQ(toHalalas(open.account), toHalalas(view.remaining));
    // A different method from the first payment, so the agreement is tested across card and bank.
    service().takeUmrahPayment(id, "bank", 5925);
    view = testing::invoiceListView(f.db(), invoice);
    // Both readings are taken anew. The ones from before the payment would still show 5,925.
    open = testing::statementOpenAmount(f.gateway(), invoice);
    EXPECT_EQ(view.status, "مسدّدة");
    EXPECT_EQ(toHalalas(open.invoice), 0);
    EXPECT_EQ(toHalalas(open.account), 0);
}

TEST_F(Agency, CancellationReturnsTheInvoiceAndCancelsVisas) {
    f.company().addAccount("121005", "زبون الحجز", "121");
    const std::int64_t customer = f.company().addPartner("C5", "customer", "121005");
    UmrahQuoteInput in = quote({{pilgrim("أ"), "quad"}, {pilgrim("ب"), "quad"}});
    in.partnerId = customer;
    const std::int64_t two = service().saveUmrahQuote(in);
    service().confirmUmrahBooking(two);
    const auto bps = f.bookingPilgrims(two);
    // The two pilgrims get different visa states to show that cancelling treats them apart: an
    // issued visa is cancelled, while a used one stays as it is.
    f.db().execute("UPDATE umr_booking_pilgrims SET visa_status = 'issued' WHERE id = ?", {bps[0]});
    f.db().execute("UPDATE umr_booking_pilgrims SET visa_status = 'used' WHERE id = ?", {bps[1]});
    // A reason of spaces counts as none. The refusal must leave the booking confirmed, because the
    // next call cancels it.
    expectRefused(f, [&] { service().cancelUmrahBooking(two, "  "); }, "اكتب سبب الإلغاء");
    // The reason is stored without the spaces around it, as the check on cancel_reason shows.
    const auto back = service().cancelUmrahBooking(two, " عذر ");
    ASSERT_TRUE(back.documentId);
    EXPECT_EQ(f.db().query("SELECT visa_status FROM umr_booking_pilgrims WHERE id = ?", {bps[0]}).front().text("visa_status"), "cancelled");
    EXPECT_EQ(f.db().query("SELECT visa_status FROM umr_booking_pilgrims WHERE id = ?", {bps[1]}).front().text("visa_status"), "used");
    // A visa changed by the cancellation leaves one entry in the visa log, with a note that says
    // why.
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM umr_visa_log WHERE bp_id = ? AND note = 'إلغاء الحجز'", {bps[0]}), 1);
    EXPECT_EQ(booking(two).text("cancel_reason"), "عذر");

    // The worked case: one pilgrim 10,000, discount 500, a 5,000 payment, then the cancellation.
    const std::int64_t id = confirmedDouble(customer);
    service().takeUmrahPayment(id, "cash", 5000);
    const auto ret = service().cancelUmrahBooking(id, "ظرف طارئ");
    const Row r = f.db().query("SELECT * FROM invoices WHERE id = ?", {*ret.documentId}).front();
    EXPECT_EQ(r.text("kind"), "sale_return");
    // The return names the booking's sale as its source, and the booking keeps its link to that
    // sale and not to the return.
    EXPECT_EQ(r["source_doc_id"], booking(id)["invoice_id"]);
    EXPECT_EQ(r.text("notes"), "إلغاء حجز " + booking(id).text("booking_no") + " — ظرف طارئ");
    // The sale is undone line by line, but the 10,000 goes to account 42 and not back to 415. The
    // sides balance: 10,000 + 1,425 = 10,925 + 500.
    EXPECT_EQ(documentJournal(f, *ret.documentId, "sale_return"),
              sorted({"42 Dr 10,000.00", "224 Dr 1,425.00", "121005 Cr 10,925.00", "508 Cr 500.00"}));
    EXPECT_EQ(booking(id).text("status"), "cancelled");
    // Cancelling does not give money back. The 5,000 stays as paid and its payment row remains, so
    // the customer is left in credit until that is settled elsewhere.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(booking(id)["paid"]), 5000);
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM umr_payments WHERE booking_id = ?", {id}), 1);

    const std::string before = f.company().dump();
    // A second cancellation is not refused. It returns no document and writes nothing, not even
    // the new reason, as the equal dumps show.
    EXPECT_FALSE(service().cancelUmrahBooking(id, "مرة أخرى").documentId);
    EXPECT_EQ(f.company().dump(), before);
    // A completed booking is beyond cancelling, unlike a payment, which it still accepts.
    const std::int64_t done = f.addBooking(departure, {.status = "completed", .pilgrims = {pilgrim("م")}});
    expectRefused(f, [&] { service().cancelUmrahBooking(done, "x"); }, "الحجز منتهٍ — عادت رحلته");
    expectRefused(f, [&] { service().cancelUmrahBooking(999, "x"); }, "الحجز غير موجود");
    // A quote is cancelled without any document.
    const std::int64_t q = service().saveUmrahQuote(quote({{pilgrim("م"), "quad"}}));
    EXPECT_FALSE(service().cancelUmrahBooking(q, "x").documentId);
    EXPECT_EQ(booking(q).text("status"), "cancelled");
}

// The queue sees the documents only once they are committed (a second connection to the file reads them),
// and a queue that fails leaves the booking saved with a warning.
struct CommittedOnlyQueue : EInvoiceQueue {
    // Must name the company file before the first document is queued, since the second connection
    // opens it.
    std::string path;
    // Kinds in the order they were queued, with "unseen" for a document the second connection
    // could not find.
    std::vector<std::string> seen;
    bool fail = false;
    void queueZatcaSubmission(std::int64_t invoiceId) override {
        // Throws before anything is recorded, so a failed hand-over leaves no entry in seen.
        if (fail) throw std::runtime_error("gateway down");
        // A separate connection is the point here. The writing connection would see its own
        // uncommitted rows, and a hand-over made too early would go unnoticed.
        LocalDatabase other(path, {.separateConnection = true, .readOnly = true});
        other.open();
        const Rows rows = other.query("SELECT kind FROM invoices WHERE id = ?", {invoiceId});
        seen.push_back(rows.empty() ? "unseen" : rows.front().text("kind"));
    }
};

TEST_F(Agency, DocumentsGoToTheEInvoiceQueueAfterTheCommit) {
    // Declared before the service, which is given a pointer to it, so the queue outlives its user.
    CommittedOnlyQueue queue;
    queue.path = f.company().path();
    UmrahBookingService withQueue(f.context(), &queue);
    const std::int64_t id = withQueue.saveUmrahQuote(quote({{pilgrim("م"), "quad"}}));
    const auto confirmed = withQueue.confirmUmrahBooking(id);
    // The streamed text is evaluated only when the expectation fails, so the empty warning is not
    // dereferenced on success.
    EXPECT_FALSE(confirmed.warning) << *confirmed.warning;
    const auto cancelled = withQueue.cancelUmrahBooking(id, "x");
    // One entry per document, each found by its kind: both the sale and its return were committed
    // before the queue was told.
    EXPECT_EQ(queue.seen, (std::vector<std::string>{"sale", "sale_return"}));

    // From here the queue throws. By then the booking is committed, so the service must turn the
    // error into a warning and not let it escape.
    queue.fail = true;
    const std::int64_t second = withQueue.saveUmrahQuote(quote({{pilgrim("م"), "quad"}}));
    const auto warned = withQueue.confirmUmrahBooking(second);
    EXPECT_EQ(warned.warning.value_or(""), kUmrahEInvoiceWarning);
    EXPECT_EQ(booking(second).text("status"), "confirmed");
    EXPECT_TRUE(cancelled.documentId);
}

TEST_F(Agency, ReadinessIssues) {
    struct Case {
        const char* name;
        // An empty optional becomes a null cell, the state of a pilgrim whose data was not filled
        // in.
        std::optional<std::string> passport, expiry, birth;
        bool mahram;
        std::set<std::string> docs;
        std::vector<std::string> issues;
    };
    const std::set<std::string> all = {"passport", "photo"};
    // The return date and today are both 2025-03-10, and the cases sit on either side of each
    // limit. 180 days later is 2025-09-06, which passes, while 2025-09-05 does not. Born on
    // 2007-03-11 the pilgrim is a day short of 18, and born on 2007-03-09 a day past it. A missing
    // birth date raises no issue.
    const std::vector<Case> cases = {
        {"no passport", std::nullopt, "2030-01-01", {}, false, all, {"لا رقم جواز"}},
        {"no expiry", "A1", std::nullopt, {}, false, all, {"تاريخ انتهاء الجواز غير مكتوب"}},
        {"179 days", "A1", "2025-09-05", {}, false, all, {"الجواز ينتهي 2025-09-05 — أقل من ستة أشهر بعد العودة"}},
        {"180 days", "A1", "2025-09-06", {}, false, all, {}},
        {"17.9986 years", "A1", "2030-01-01", "2007-03-11", false, all, {"قاصر بلا محرم أو ولي"}},
        {"18.004 years", "A1", "2030-01-01", "2007-03-09", false, all, {}},
        {"minor with mahram", "A1", "2030-01-01", "2015-01-01", true, all, {}},
        {"no documents", "A1", "2030-01-01", {}, false, {}, {"صورة الجواز لم تُستلم", "الصورة الشخصية لم تُستلم"}},
        {"no photo", "A1", "2030-01-01", {}, false, {"passport"}, {"الصورة الشخصية لم تُستلم"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 3 stands for any mahram. What the minor's case needs is a cell that is not null.
        const Row row(readinessColumns(),
                      {Value(c.passport), Value(c.expiry), Value(c.birth), c.mahram ? Value(std::int64_t{3}) : Value()});
        EXPECT_EQ(pilgrimReadinessIssues(row, c.docs, "2025-03-10", "2025-03-10"), c.issues);
    }
    // A return date that is no date counts from today.
    const Row row(readinessColumns(), {Value("A1"), Value("2025-09-05"), Value(), Value()});
    EXPECT_EQ(pilgrimReadinessIssues(row, all, "", "2025-03-10").size(), 1u);
}

TEST_F(Agency, ReadinessNamesEachPilgrimEvenWhenNamesRepeat) {
    // Two pilgrims share a name, and the second has no passport number. The third is complete and
    // should be absent from the notes.
    const std::int64_t first = f.addPilgrim("محمد", "M1"), second = f.addPilgrim("محمد"), ready = f.addPilgrim("علي", "A1");
    f.db().execute("UPDATE umr_pilgrims SET passport_expiry = '2030-01-01' WHERE id IN (?, ?)", {first, ready});
    // Passport copy and photo are given to the first and the third, which together with the expiry
    // set above leaves them without issues.
    for (const std::int64_t p : {first, ready}) {
        f.addDocument(p, "passport");
        f.addDocument(p, "photo");
    }
    const std::int64_t id = service().saveUmrahQuote(quote({{first, "quad"}, {second, "quad"}, {ready, "quad"}}));
    const auto notes = service().bookingReadinessNotes(id);
    ASSERT_EQ(notes.size(), 1u);
    // The label adds the pilgrim's own number, without which a reader could not tell which of the
    // two is meant.
    EXPECT_EQ(notes[0].label, "محمد (UM-00002)");
    // Just the first issue is checked, as this pilgrim also lacks an expiry and both documents.
    EXPECT_EQ(notes[0].issues.front(), "لا رقم جواز");
    // Taking the expiry away gives the first pilgrim an issue too. The notes then follow the order
    // of the booking's lines.
    f.db().execute("UPDATE umr_pilgrims SET passport_expiry = NULL WHERE id = ?", {first});
    const auto both = service().bookingReadinessNotes(id);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].label, "محمد (UM-00001)");
    EXPECT_EQ(both[0].issues, (std::vector<std::string>{"تاريخ انتهاء الجواز غير مكتوب"}));
    // An unknown booking gives an empty list, not a refusal, unlike confirming or cancelling one.
    EXPECT_TRUE(service().bookingReadinessNotes(999).empty());
}

TEST_F(Agency, EveryWriteRetestsItsRight) {
    // Everything the writes need is prepared with full rights, so the missing right is what each
    // case is refused for.
    const std::int64_t q = service().saveUmrahQuote(quote({{pilgrim("م"), "quad"}}));
    const std::int64_t c = f.addBooking(departure, {.pilgrims = {pilgrim("ن")}});
    const std::int64_t bp = f.bookingPilgrims(c).front();
    const std::int64_t fresh = pilgrim("س");
    struct Case {
        std::string key;
        std::function<void(UmrahBookingService&)> write;
    };
    // Confirming and cancelling can share one quote because both are refused, and the quote stays
    // as it was.
    const std::vector<Case> cases = {
        {"umrah.book", [&](UmrahBookingService& s) { s.saveUmrahQuote(quote({{fresh, "quad"}})); }},
        {"umrah.book", [&](UmrahBookingService& s) { s.confirmUmrahBooking(q); }},
        {"umrah.book", [&](UmrahBookingService& s) { s.cancelUmrahBooking(q, "x"); }},
        {"umrah.collect", [&](UmrahBookingService& s) { s.takeUmrahPayment(c, "cash", 1); }},
        {"umrah.ops", [&](UmrahBookingService& s) { s.saveRoomsAndBus(bp, "1", "2", "3", "4"); }},
    };
    for (const Case& k : cases) {
        std::set<std::string> rights = {"umrah.view", "umrah.book", "umrah.collect", "umrah.ops"};
        // One right is removed and the others kept, so a write that tested the wrong right would
        // go through and fail the case.
        rights.erase(k.key);
        UmrahBookingService s(f.contextWith(rights));
        // The expected message is made from the same key, so a refusal naming some other right
        // fails as well.
        expectRefused(f, [&] { k.write(s); }, umrahRightRefusal(k.key));
    }
}

TEST_F(Agency, RoomsAndBusAreClearedByFourEmptyFields) {
    const std::int64_t bp = f.bookingPilgrims(f.addBooking(departure, {.pilgrims = {pilgrim("م")}})).front();
    // Fields are trimmed before they are stored, and an empty one is stored as null, not as an
    // empty text.
    service().saveRoomsAndBus(bp, " 101 ", "202", "3", "");
    Row r = f.db().query("SELECT * FROM umr_booking_pilgrims WHERE id = ?", {bp}).front();
    EXPECT_EQ(r.text("room_makkah"), "101");
    EXPECT_TRUE(r["seat_no"].isNull());
    // A single space counts as empty too, so all four columns go back to null and the earlier 101
    // is not kept.
    service().saveRoomsAndBus(bp, "", " ", "", "");
    r = f.db().query("SELECT * FROM umr_booking_pilgrims WHERE id = ?", {bp}).front();
    for (const char* column : {"room_makkah", "room_madinah", "bus_no", "seat_no"}) EXPECT_TRUE(r[column].isNull()) << column;
}

TEST_F(Agency, ListsFilterAndCount) {
    const std::int64_t a = service().saveUmrahQuote(quote({{pilgrim("م"), "quad"}, {pilgrim("ن"), "quad"}}));
    UmrahQuoteInput other = quote({{pilgrim("س"), "quad"}});
    other.contactName = "فهد";
    other.contactMobile = "0501112222";
    const std::int64_t b = service().saveUmrahQuote(other);
    service().confirmUmrahBooking(b);
    // The booking saved last comes first, so b is at index 0 and a at index 1.
    const Rows all = service().listUmrahBookings();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["id"].intValue(), b);
    EXPECT_EQ(all[1]["pilgrims"].intValue(), 2);
    EXPECT_EQ(all[1].text("package_name"), "باقة رمضان");
    // The search matches part of the contact's mobile: 111 is found inside 0501112222.
    EXPECT_EQ(service().listUmrahBookings(std::nullopt, "111").size(), 1u);
    // All three filters apply together. b is on the same departure but confirmed, so filtering by
    // quote leaves a.
    EXPECT_EQ(service().listUmrahBookings(departure, "", std::string("quote")).front()["id"].intValue(), a);
    EXPECT_EQ(service().getUmrahBooking(b)->text("departure_status"), "open");
    EXPECT_EQ(service().listBookingPilgrims(a).size(), 2u);
}

TEST(UmrahBookingRows, TextsOfTheListFormAndDetail) {
    // Builds a row from name and value pairs, so each case gives just the columns its text needs
    // and no database is involved.
    auto row = [](std::vector<std::pair<std::string, Value>> cells) {
        auto columns = std::make_shared<Row::Columns>();
        std::vector<Value> values;
        for (auto& [c, v] : cells) {
            columns->push_back(c);
            values.push_back(v);
        }
        return Row(columns, values);
    };
    const Row withAgent = row({{"booking_no", "BK-00001"}, {"contact_name", "أحمد"}, {"package_name", "باقة"},
                               {"departure_code", "DP-0001"}, {"depart_date", "2025-04-01"}, {"pilgrims", std::int64_t{3}},
                               {"agent_id", std::int64_t{2}}, {"agent_name", "السفر"}, {"paid", 0.0}});
    EXPECT_EQ(bookingRowTitle(withAgent), "BK-00001 — أحمد");
    EXPECT_EQ(bookingRowSubtitle(withAgent), "باقة · DP-0001 (2025-04-01) · 3 معتمرين · الوكيل السفر");
    // The count agrees with its noun.
    const std::pair<std::int64_t, const char*> counts[] = {{1, "معتمر واحد"}, {2, "معتمران"}, {11, "11 معتمراً"}};
    // One and two are written as words with no digit, and 11 takes a different noun form from the
    // 3 above. A null agent id drops the agent part from the end of the line.
    for (const auto& [n, text] : counts) {
        const Row one = row({{"booking_no", "BK-00002"}, {"contact_name", "أحمد"}, {"package_name", "باقة"},
                             {"departure_code", "DP-0001"}, {"depart_date", "2025-04-01"}, {"pilgrims", n},
                             {"agent_id", Value()}, {"agent_name", ""}, {"paid", 0.0}});
        EXPECT_EQ(bookingRowSubtitle(one), std::string("باقة · DP-0001 (2025-04-01) · ") + text) << n;
    }
    // Nothing has been paid, so the line is empty and does not show a zero.
    EXPECT_EQ(bookingPaidLine(withAgent), "");
    // For a status without a label, the flag decides between an empty text and the raw status.
    EXPECT_EQ(bookingStatusLabel("odd", false), "");
    EXPECT_EQ(bookingStatusLabel("odd", true), "odd");
    // The line works out its own VAT from subtotal, discount and rate: 3,400 less 100 is 3,300,
    // and 15% of that is 495.
    EXPECT_EQ(quoteSummaryLine(3400, 100, 15), "المجموع 3,400.00 − الحسم 100.00 + الضريبة 495.00 = 3,795.00");

    const UmrahPackage package{row({{"price_quad", 1250.0}, {"price_single", 0.0}, {"price_child", 500.0}})};
    // Rooms with a price above zero are offered, here quad and child. The line's current room,
    // single, is kept although its price is zero, so that an existing choice does not vanish, and
    // it is shown without a price.
    const auto options = quoteRoomOptions(package, "single");
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0].second, "رباعية — 1,250.00");
    EXPECT_EQ(options[2], (std::pair<std::string, std::string>{"single", "مفردة"}));
    // With no package chosen there are no prices to filter by, and all six rooms are listed.
    EXPECT_EQ(quoteRoomOptions(std::nullopt, "quad").size(), 6u);
    // With no priced room the choice falls back to quad. Otherwise the first room with a price is
    // taken, as the child case shows.
    EXPECT_EQ(firstQuoteRoom(UmrahPackage{row({{"price_quad", 0.0}})}), "quad");
    EXPECT_EQ(firstQuoteRoom(UmrahPackage{row({{"price_child", 10.0}})}), "child");
    // The thousands separator is accepted in typed text, and text that is not a number counts as
    // no discount.
    EXPECT_DOUBLE_EQ(typedDiscount("1,250.5"), 1250.5);
    EXPECT_DOUBLE_EQ(typedDiscount("abc"), 0);

    // The null passport and seat must appear as a dash in the subtitle and not as a gap. The price
    // shown is the one before VAT.
    const Row bus = row({{"name", "سارة"}, {"room", "double"}, {"price", 2000.0}, {"passport_no", Value()},
                         {"bus_no", "3"}, {"seat_no", Value()}, {"room_makkah", "101"}});
    EXPECT_EQ(bookingPilgrimTitle(bus), "سارة — ثنائية — 2,000.00 (قبل الضريبة)");
    EXPECT_EQ(bookingPilgrimSubtitle(bus), "الجواز — · غرفة مكة 101 · الحافلة 3 مقعد —");
    const std::vector<UmrahReadinessNote> notes = {{1, "محمد (UM-00001)", {"لا رقم جواز", "صورة الجواز لم تُستلم"}},
                                                   {2, "علي", {"الصورة الشخصية لم تُستلم"}}};
    // One bullet per pilgrim in the order of the notes, with a pilgrim's issues joined by the
    // Arabic comma.
    EXPECT_EQ(readinessQuestion(notes),
              "ملاحظات قبل التأكيد:\n• محمد (UM-00001): لا رقم جواز، صورة الجواز لم تُستلم\n• علي: الصورة الشخصية لم تُستلم"
              "\n\nتأكيد الحجز مع ذلك؟");
    EXPECT_EQ(readinessLines(notes)[1], "⚠ علي: الصورة الشخصية لم تُستلم");
}

// In the English interface a pilgrim's issues are joined as English is written.
TEST(UmrahBookingRows, AnEnglishReadinessLineJoinsItsIssuesWithAnEnglishComma) {
    // The notes hold the Arabic source texts. Translation happens when the line is built, so the
    // same notes can be shown in either language.
    const std::vector<UmrahReadinessNote> notes = {{1, "Ali (UM-00001)", {"لا رقم جواز", "صورة الجواز لم تُستلم"}}};
    setUiLanguage("en");
    const std::string line = readinessLines(notes)[0];
    // The language is shared by the whole process. It is set back before the checks so that the
    // tests that follow read Arabic again.
    setUiLanguage("ar");
    EXPECT_EQ(line, "⚠ Ali (UM-00001): No passport number, The passport copy was not received");
    // Built again from the same notes, which shows that the English line did not change them.
    EXPECT_EQ(readinessLines(notes)[0], "⚠ Ali (UM-00001): لا رقم جواز، صورة الجواز لم تُستلم");
}

}  // namespace
}  // namespace tesvar
