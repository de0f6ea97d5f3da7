// What the reservation folio page offers and shows, from its state alone: the action bar by status and keys,
// the details rows, the window chips and totals, the lines table and its sheet, and the dialogs' prefills and
// what they send.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hotel/folio/reservation_folio_state.h"
#include "hotel/records/hotel_codes.h"
#include "hotel/lists/hotel_lists.h"

namespace tesvar {
namespace {

// The base stay the tests share. It runs from 2024-03-01 to 2024-03-05, so it is four nights, and
// its default departure equals the business date that stateOf sets: an in-house stay built with no
// second argument is due out today, not early. The details test expects these very values ("4"
// nights, "350.00"), so changing one here changes what it must expect.
Reservation stayOf(const std::string& status, const std::string& departure = "2024-03-05") {
    Reservation r;
    r.id = 7;
    r.conf_no = "R7";
    r.status = status;
    r.guest_name = "منصور";
    r.room_no = "204";
    r.type_name = "قياسية";
    r.arrival = "2024-03-01";
    r.departure = departure;
    r.rate = 350;
    return r;
}

// Fills the state's fields directly instead of going through apply, and sets just the stay and the
// business date. Windows, lines, guest and the selected window keep their defaults, so a test that
// needs money or rows must add them itself. The 7 matches the id stayOf gives.
ReservationFolioState stateOf(const Reservation& r) {
    ReservationFolioState state(7);
    state.reservation = r;
    state.businessDate = "2024-03-05";
    return state;
}

// Keeps the buttons' order and repeats, so comparing the result with a list checks which buttons
// appear and in what sequence, though not their style.
std::vector<std::string> labels(const std::vector<FolioActionButton>& buttons) {
    std::vector<std::string> out;
    for (const FolioActionButton& b : buttons) out.push_back(b.label);
    return out;
}

// Each rights value holds a single right, so a row shows what that right alone brings. The note
// button comes with any of the three while the stay is tentative, confirmed or in house; after
// that the log is left, plus rebooking for the reservation right on a cancelled or no-show stay.
TEST(FolioPageState, TheActionBarByStatusAndKey) {
    const FolioRights desk{.frontdesk = true}, reserve{.reserve = true}, cashier{.cashier = true};
    using L = std::vector<std::string>;
    struct Case {
        const char* status;
        FolioRights rights;
        L expected;
    } cases[] = {
        {"tentative", desk, {"تسكين", "مرافق", "تنبيه / تتبّع", "السجل"}},
        {"confirmed", desk, {"تسكين", "مرافق", "تنبيه / تتبّع", "السجل"}},
        {"confirmed", reserve, {"تعديل", "إلغاء الحجز", "تنبيه / تتبّع", "السجل"}},
        {"tentative", cashier, {"تنبيه / تتبّع", "التوجيه", "رسوم ثابتة", "السجل"}},
        {"in_house", desk,
         {"مغادرة", "نقل غرفة", "تمديد / تقصير", "تراجع عن التسكين", "مرافق", "تنبيه / تتبّع", "السجل"}},
        {"in_house", reserve, {"تنبيه / تتبّع", "السجل"}},
        {"in_house", cashier, {"تنبيه / تتبّع", "التوجيه", "رسوم ثابتة", "السجل"}},
        {"checked_out", desk, {"السجل"}},
        {"checked_out", reserve, {"السجل"}},
        {"checked_out", cashier, {"السجل"}},
        {"cancelled", reserve, {"إعادة الحجز", "السجل"}},
        {"cancelled", desk, {"السجل"}},
        {"no_show", reserve, {"إعادة الحجز", "السجل"}},
        {"no_show", cashier, {"السجل"}},
    };
    // The stay is built with the default departure, which is why the in-house desk row expects the
    // plain departure label and not the early one.
    for (const Case& c : cases)
        EXPECT_EQ(labels(stateOf(stayOf(c.status)).actionButtons(c.rights)), c.expected) << c.status;

    // The departure's label by the departure against the business date; the early line only then.
    const ReservationFolioState onTime = stateOf(stayOf("in_house", "2024-03-05"));
    // One day past the business date is enough to make the departure early. It is still the first
    // button; only its label changes.
    const ReservationFolioState early = stateOf(stayOf("in_house", "2024-03-06"));
    EXPECT_EQ(onTime.actionButtons(desk).front().label, "مغادرة");
    EXPECT_EQ(early.actionButtons(desk).front().label, "مغادرة مبكرة");
    EXPECT_EQ(onTime.actionButtons(desk).front().style, FolioButtonStyle::filled);
    EXPECT_FALSE(onTime.earlyDeparture());
    EXPECT_TRUE(early.earlyDeparture());
    EXPECT_EQ(early.departureTitle(), "مغادرة غرفة 204");
    // The parts come in a fixed order: the early line with the planned date, the balance to two
    // decimals, the warning behind its sign, then the invoicing line. The first argument agrees
    // with earlyDeparture() in both calls.
    EXPECT_EQ(early.departureMessage(true, 470, {"الغرفة تحتاج صيانة"}),
              "المغادرة المقرّرة 2024-03-06 — ستُسجَّل مغادرةً مبكرة اليوم.\n"
              "الرصيد الكلي: 470.00 (نوافذ الشركات تبقى ذمة عليها).\n"
              "⚠ الغرفة تحتاج صيانة\n"
              "تُصدر فاتورة لكل نافذة وتُرسل للهيئة.");
    // With nothing to warn of and no early departure, those lines go without leaving a blank one,
    // while the balance line stays even at 0.00.
    EXPECT_EQ(onTime.departureMessage(false, 0, {}),
              "الرصيد الكلي: 0.00 (نوافذ الشركات تبقى ذمة عليها).\nتُصدر فاتورة لكل نافذة وتُرسل للهيئة.");

    // Two invoice ids give the Arabic dual form rather than a number and a noun. The company part
    // is added for a balance of 350 and dropped whole, separator included, at zero.
    CheckOutResult result;
    result.invoiceIds = {11, 12};
    result.companyBalance = 350;
    EXPECT_EQ(checkOutToast(result), "غادر — فاتورتان · على الشركة 350.00");
    result.companyBalance = 0;
    EXPECT_EQ(checkOutToast(result), "غادر — فاتورتان");

    // A negative balance is money the hotel holds for the guest, and the text shows it without its
    // sign. -0.004 would print as 0.00, so it gives no warning, and neither does 120, which the
    // guest owes.
    EXPECT_EQ(cancelBalanceWarning(-250), "على الحجز عربون 250.00 — ردّه أو حوّله رسماً");
    EXPECT_EQ(cancelBalanceWarning(-0.004), std::nullopt);
    EXPECT_EQ(cancelBalanceWarning(120), std::nullopt);
}

TEST(FolioPageState, TitleAndDetails) {
    // Until a reservation is loaded the title is a placeholder and there is no status label, so
    // callers must handle the empty optional.
    ReservationFolioState none(7);
    EXPECT_EQ(none.title(), "…");
    EXPECT_EQ(none.statusLabel(), std::nullopt);
    Reservation r = stayOf("in_house");
    // Without a room the first row says so and still names the room type. A source such as
    // "agency_x" is shown as its raw code, so the row is not left blank.
    r.room_no.reset();
    r.source = "agency_x";
    ReservationFolioState state = stateOf(r);
    EXPECT_EQ(state.title(), "حجز R7 — منصور");
    EXPECT_EQ(state.statusLabel(), "مقيم");
    const std::vector<FolioDetailRow> rows = state.stayRows();
    // Stops the test before the fixed indexes below could read past the end. The source row is
    // reached through back(), so it has to stay last.
    ASSERT_GE(rows.size(), 7u);
    EXPECT_EQ(rows[0].value, "لم تُسند — قياسية");
    EXPECT_EQ(rows[3].value, "4");
    EXPECT_EQ(rows[4].value, "350.00");
    EXPECT_EQ(rows[5].value, "1 بالغ");
    EXPECT_EQ(rows.back().label, "المصدر");
    EXPECT_EQ(rows.back().value, "agency_x");
    r.source.reset();
    r.children = 2;
    r.rate_fixed = true;
    // The state holds its own copy of the stay, so the edits to r show only after a rebuild.
    // Children join the adults' row once there are some, a fixed rate is marked beside the amount,
    // and a missing source becomes a dash.
    state = stateOf(r);
    EXPECT_EQ(state.stayRows()[5].value, "1 بالغ · 2 طفل");
    EXPECT_EQ(state.stayRows()[4].value, "350.00 (ثابت)");
    EXPECT_EQ(state.stayRows().back().value, "—");

    // The guest has no id number, so the second row asks for one instead of staying empty. The
    // companion has one, and it follows the name after a dot.
    HotelGuest guest;
    guest.name = "منصور";
    guest.vip = true;
    state.guest = guest;
    HotelGuest companion;
    companion.name = "رفيق";
    companion.id_no = "1012";
    state.companions = {companion};
    const std::vector<FolioDetailRow> g = state.guestRows();
    EXPECT_EQ(g[0].value, "منصور ★");
    EXPECT_EQ(g[1].value, "— مطلوبة لشموس —");
    EXPECT_EQ(g.back().label, "مرافق");
    EXPECT_EQ(g.back().value, "رفيق · 1012");
}

// id and win are different things: a line's folio_id points at id, while selectedWindow and the
// labels use win, the number staff see. Tests give them different values so that mixing them up
// fails.
FolioWindow windowOf(std::int64_t id, std::int64_t win, double charges, double payments,
                     const std::string& payer = "guest", std::optional<std::string> name = std::nullopt) {
    FolioWindow w;
    w.id = id;
    w.win = win;
    w.charges = charges;
    w.payments = payments;
    w.payer = payer;
    w.name = std::move(name);
    return w;
}

// A refund goes back the way the guest paid: the window's latest payment received gives the method (a stay
// paid by card is refunded to the card); a receipt and a window with no payment start at cash.
TEST(FolioPageState, ARefundStartsAtTheMethodTheGuestPaidWith) {
    const auto payment = [](std::int64_t id, std::int64_t folio, double total, const char* method, bool voided = false) {
        FolioLine l;
        l.id = id;
        l.folio_id = folio;
        l.kind = "payment";
        l.total = total;
        l.method = method;
        l.voided = voided;
        return l;
    };
    ReservationFolioState state(1);
    state.windows = {windowOf(10, 1, 100, 300), windowOf(20, 2, 0, 50)};
    state.lines = {payment(1, 10, 100, "cash"), payment(2, 10, 200, "card"), payment(3, 10, -20, "cash"),
                   payment(4, 10, 80, "bank", true), payment(5, 20, 50, "bank")};
    state.selectedWindow = 1;
    EXPECT_EQ(state.paymentForm(true)->method, "card") << "the latest payment received, not the refund or the voided one";
    EXPECT_EQ(state.paymentForm(false)->method, "cash");
    state.selectedWindow = 2;
    EXPECT_EQ(state.paymentForm(true)->method, "bank") << "each window by its own payments";
    // The window still carries its 50 in payments, but the method is read from the lines, so with
    // none left the form falls back to cash.
    state.lines.clear();
    EXPECT_EQ(state.paymentForm(true)->method, "cash");
}

// A cancelled stay shows no money buttons but "ردّ العربون" while its window holds the guest's money, for a
// cashier only.
// The stay's rate says whether it holds its VAT, as the hotel's setting has it.
TEST(FolioPageState, TheNightlyRateSaysWhetherItsVatIsIn) {
    // Goes through apply, unlike the tests that set fields by hand, so it also checks that the VAT
    // setting travels from the load into the state. The flag changes the caption alone; the rate
    // reads 350.00 both ways.
    for (const bool included : {true, false}) {
        SCOPED_TRACE(included);
        ReservationFolioLoad load;
        load.reservation = stayOf("in_house");
        load.businessDate = "2024-03-05";
        load.ratesIncludeVat = included;
        ReservationFolioState state(7);
        state.apply(std::move(load));
        const std::vector<FolioDetailRow> rows = state.stayRows();
        ASSERT_GE(rows.size(), 5u);
        EXPECT_EQ(rows[4].label, included ? "سعر الليلة (شامل الضريبة)" : "سعر الليلة (قبل الضريبة)");
        EXPECT_EQ(rows[4].value, "350.00");
        EXPECT_EQ(rows[4].label, nightlyRateCaption(included));
    }
}

// A state with no stay loaded answers false to both questions, so code asking before the load
// finishes treats the guest as neither in house nor gone.
TEST(FolioPageState, InHouseAndCheckedOutFollowTheLoadedStay) {
    EXPECT_FALSE(ReservationFolioState(7).inHouse());
    EXPECT_FALSE(ReservationFolioState(7).checkedOut());
    for (const char* status : {"confirmed", "in_house", "checked_out", "cancelled"}) {
        SCOPED_TRACE(status);
        const ReservationFolioState state = stateOf(stayOf(status));
        EXPECT_EQ(state.inHouse(), std::string(status) == "in_house");
        EXPECT_EQ(state.checkedOut(), std::string(status) == "checked_out");
    }
}

TEST(FolioPageState, ACancelledStayOffersItsDepositBack) {
    const FolioRights cashier{.cashier = true};
    struct Case {
        const char* status;
        double charges, payments;
        FolioRights rights;
        bool refund;
    };
    // The first case meets all three conditions: cancelled, cashier, and payments above charges
    // (250 against 0). Each later case breaks exactly one: the credit is used up, the right is the
    // desk's, or the stay is still confirmed.
    for (const Case& c : {Case{"cancelled", 0, 250, cashier, true}, Case{"cancelled", 250, 250, cashier, false},
                          Case{"cancelled", 0, 250, FolioRights{.frontdesk = true}, false},
                          Case{"confirmed", 0, 250, cashier, false}}) {
        SCOPED_TRACE(std::string(c.status) + " " + std::to_string(c.payments - c.charges));
        ReservationFolioState state = stateOf(stayOf(c.status));
        state.windows = {windowOf(1, 1, c.charges, c.payments)};
        state.selectedWindow = 1;
        EXPECT_EQ(state.showDepositRefund(c.rights), c.refund);
        if (std::string(c.status) == "cancelled") EXPECT_FALSE(state.showMoneyButtons(c.rights));
    }
}

// With no window yet, the first new one is number 1, there are no totals, and the money buttons
// stay hidden because there is nothing to post to. A cashier can still open a window.
TEST(FolioPageState, WindowChipsTotalsAndNewWindow) {
    ReservationFolioState state = stateOf(stayOf("in_house"));
    const FolioRights cashier{.cashier = true};
    EXPECT_EQ(state.newWindowNumber(), 1);
    EXPECT_FALSE(state.showMoneyButtons(cashier));
    EXPECT_TRUE(state.showNewWindow(cashier));
    EXPECT_FALSE(state.totals());

    // The numbers are 1, 3 and 4, so the next is 5: one past the highest, neither the gap at 2 nor
    // the count plus one. A company window without a name falls back to the general word for a
    // company.
    state.windows = {windowOf(1, 1, 120, 0), windowOf(2, 3, 350, 0, "company", "شركة النور"),
                     windowOf(3, 4, 10, 0, "company")};
    state.selectedWindow = 3;
    EXPECT_EQ(state.newWindowNumber(), 5);
    const std::vector<FolioWindowChip> chips = state.chips();
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(chips[0].label, "نافذة 1 · النزيل · 120.00");
    EXPECT_EQ(chips[1].label, "نافذة 3 · شركة النور · 350.00");
    EXPECT_EQ(chips[2].label, "نافذة 4 · شركة · 10.00");
    // Selecting 3 marks the second chip, whose number is 3 and id is 2, and not the third, whose
    // id is 3.
    EXPECT_TRUE(chips[1].selected);
    EXPECT_FALSE(chips[0].selected);
    EXPECT_TRUE(state.showMoneyButtons(cashier));
    EXPECT_FALSE(state.showMoneyButtons(FolioRights{.frontdesk = true}));

    // The balance turns red from half a hundredth up, where it would round to 0.01: 0.005 is owed,
    // 0.004 is not. 100.005 has no exact double, so a plain comparison at that edge is unreliable.
    // A credit, as in 50 against 130, is not red.
    struct Balance {
        double charges, payments;
        bool red;
    } balances[] = {{100.009, 100, true},  {100.01, 100, true},  {100.005, 100, true}, {100.004, 100, false},
                    {50, 130, false}, {0, 0, false}};
    for (const Balance& b : balances) {
        state.windows = {windowOf(1, 1, b.charges, b.payments)};
        state.selectedWindow = 1;
        EXPECT_EQ(state.totals()->balanceOwed, b.red) << b.charges << " " << b.payments;
    }
    state.windows = {windowOf(1, 1, 200, 80)};
    EXPECT_EQ(state.totals()->charges, "الرسوم: 200.00");
    EXPECT_EQ(state.totals()->payments, "المدفوع: 80.00");
    EXPECT_EQ(state.totals()->balance, "الرصيد: 120.00");

    // A closed folio offers no money at all.
    ReservationFolioState closed = stateOf(stayOf("checked_out"));
    closed.windows = state.windows;
    EXPECT_FALSE(closed.showNewWindow(cashier));
    EXPECT_FALSE(closed.showMoneyButtons(cashier));
    // A no-show stay can still take a new window, unlike a checked-out one.
    EXPECT_TRUE(stateOf(stayOf("no_show")).showNewWindow(cashier));
}

// The total is stored as given, so a payment of 100 is positive here and it is lineRows that turns
// it into "-100.00".
FolioLine lineOf(std::int64_t id, const std::string& kind, double total) {
    FolioLine l;
    l.id = id;
    l.kind = kind;
    l.total = total;
    l.amount = total;
    l.description = "إفطار";
    l.biz_date = "2024-03-05";
    return l;
}

TEST(FolioPageState, LinesAndTheLineSheet) {
    ReservationFolioState state = stateOf(stayOf("in_house"));
    state.windows = {windowOf(1, 1, 0, 0), windowOf(2, 2, 0, 0), windowOf(3, 3, 0, 0)};
    state.selectedWindow = 2;
    FolioLine charge = lineOf(1, "charge", 57.5);
    charge.muni = 0;
    FolioLine payment = lineOf(2, "payment", 100);
    FolioLine voided = lineOf(3, "charge", 40);
    voided.voided = true;
    FolioLine reversing = lineOf(4, "charge", -40);
    reversing.void_of = 3;
    FolioLine invoiced = lineOf(5, "charge", 30);
    invoiced.invoice_id = 9;
    // This charge came from stay 8 while the page shows stay 7, which is what makes the row routed
    // in. Its sheet still opens, unlike that of the invoiced line.
    FolioLine routed = lineOf(6, "charge", 20);
    routed.from_res_id = 8;
    routed.muni = 0.95;
    state.lines = {charge, payment, voided, reversing, invoiced, routed};

    const std::vector<FolioLineRow> rows = state.lineRows();
    // A zero municipality fee leaves the cell blank rather than showing 0.00. Payments leave
    // quantity and net blank too, as those have meaning for charges only.
    EXPECT_EQ(rows[0].qty, "1");
    EXPECT_EQ(rows[0].muni, "");
    EXPECT_EQ(rows[1].qty, "");
    EXPECT_EQ(rows[1].net, "");
    EXPECT_EQ(rows[1].total, "-100.00");
    EXPECT_TRUE(rows[1].payment);
    EXPECT_TRUE(rows[2].struck && rows[2].corrected);
    EXPECT_TRUE(rows[3].corrected && !rows[3].struck);
    EXPECT_TRUE(rows[4].invoiced);
    EXPECT_TRUE(rows[5].routedIn);
    EXPECT_EQ(rows[5].muni, "0.95");

    const FolioRights all{.cashier = true, .voids = true};
    // Correction needs the voids right and moving needs the cashier's, so a charge with both gets
    // three entries. Window 2 is selected and so is not a target. A payment can be corrected but
    // not moved, and voided, reversing or invoiced lines offer nothing even with both rights.
    struct Sheet {
        const FolioLine* line;
        FolioRights rights;
        std::vector<std::string> entries;
    } sheets[] = {
        {&charge, all, {"تصحيح بقيد عكسي", "نقل إلى النافذة 1", "نقل إلى النافذة 3"}},
        {&charge, FolioRights{.cashier = true}, {"نقل إلى النافذة 1", "نقل إلى النافذة 3"}},
        {&charge, FolioRights{.voids = true}, {"تصحيح بقيد عكسي"}},
        {&payment, all, {"تصحيح بقيد عكسي"}},
        {&voided, all, {}},
        {&reversing, all, {}},
        {&invoiced, all, {}},
    };
    for (const Sheet& s : sheets) {
        std::vector<std::string> got;
        for (const FolioSheetEntry& e : state.lineSheet(*s.line, s.rights)) got.push_back(e.label);
        EXPECT_EQ(got, s.entries) << s.line->id;
    }
    EXPECT_FALSE(ReservationFolioState::lineSheetOpens(invoiced));
    EXPECT_TRUE(ReservationFolioState::lineSheetOpens(routed));
}

// The id is just the length of the code, so the four-letter codes used here all share id 4. The
// tests therefore tell codes apart by position and text, never by id.
TransactionCode codeOf(const std::string& code, const std::string& kind, double price) {
    TransactionCode c;
    c.id = static_cast<std::int64_t>(code.size());
    c.code = code;
    c.name = code;
    c.kind = kind;
    c.price = price;
    return c;
}

TEST(FolioPageState, PostAndPaymentDialogs) {
    const std::vector<TransactionCode> roomOnly = {codeOf("ROOM", "room", 300)};
    // The second argument decides whether room and discount codes are offered. With only a room
    // code and no such permission nothing is left to choose, so open returns empty instead of a
    // form without codes.
    EXPECT_FALSE(PostChargeForm::open(roomOnly, false, 1));
    ASSERT_TRUE(PostChargeForm::open(roomOnly, true, 1));

    const std::vector<TransactionCode> codes = {codeOf("ROOM", "room", 300), codeOf("BRKF", "service", 57.5),
                                                codeOf("DISC", "discount", 0), codeOf("MISC", "service", 0)};
    PostChargeForm form = *PostChargeForm::open(codes, true, 2);
    // The form starts on the first service, not on ROOM, though ROOM keeps its place in the list:
    // choose takes an index, so 1 is BRKF and 2 is DISC.
    EXPECT_EQ(form.code().code, "BRKF");
    EXPECT_EQ(form.priceText, "57.50");
    EXPECT_EQ(form.qtyText, "1");
    EXPECT_EQ(form.priceLabel(), "السعر (شامل الضريبة)");
    EXPECT_EQ(form.checkboxLabel(), "على النافذة المفتوحة (2) لا حسب التوجيه");
    form.choose(2);
    EXPECT_EQ(form.priceLabel(), "مبلغ الخصم (شامل الضريبة)");
    // Where the hotel's prices are before VAT, the amount typed is read so and says it.
    form.ratesIncludeVat = false;
    EXPECT_EQ(form.priceLabel(), "مبلغ الخصم (قبل الضريبة)");
    form.choose(1);
    EXPECT_EQ(form.priceLabel(), "السعر (قبل الضريبة)");
    form.choose(2);
    form.ratesIncludeVat = true;
    EXPECT_EQ(form.priceText, "57.50");  // a zero price leaves the text
    const std::optional<PostChargeForm> withoutRates = PostChargeForm::open(codes, false, 1);
    ASSERT_EQ(withoutRates->codes.size(), 2u);
    EXPECT_EQ(withoutRates->codes[0].code, "BRKF");
    EXPECT_EQ(withoutRates->codes[1].code, "MISC");

    // A receipt starts at what is owed, a refund at what is held in credit: 130 - 50 gives 80.00.
    // When the balance is zero or runs the other way the field is empty, so no wrong-way amount is
    // suggested.
    struct Prefill {
        bool refund;
        double charges, payments;
        const char* amount;
    } prefills[] = {{false, 120, 0, "120.00"}, {false, 50, 50, ""}, {false, 50, 80, ""},
                    {true, 50, 130, "80.00"},  {true, 130, 50, ""}};
    for (const Prefill& p : prefills)
        EXPECT_EQ(PaymentForm::open(p.refund, windowOf(1, 3, p.charges, p.payments)).amountText, p.amount)
            << p.refund << " " << p.charges << " " << p.payments;

    PaymentForm refund = PaymentForm::open(true, windowOf(1, 3, 50, 130));
    EXPECT_EQ(refund.title(), "ردّ مبلغ للنزيل");
    EXPECT_EQ(refund.buttonLabel(), "ردّ");
    // The field holds a positive amount and the form adds the sign, so a refund of 80 is sent as
    // -80. Thousands commas are accepted; empty or unreadable text counts as 0 rather than
    // throwing.
    EXPECT_EQ(refund.signedAmount(), -80);
    refund.amountText = "1,250";
    EXPECT_EQ(refund.signedAmount(), -1250);
    PaymentForm receive = PaymentForm::open(false, windowOf(1, 3, 120, 0));
    EXPECT_EQ(receive.title(), "قبض على النافذة 3");
    EXPECT_EQ(receive.successText(), "تم القبض");
    receive.amountText = "";
    EXPECT_EQ(receive.signedAmount(), 0);
    receive.amountText = "abc";
    EXPECT_EQ(receive.signedAmount(), 0);
}

TEST(FolioPageState, FixedChargeAndRoutingDefaults) {
    const std::vector<TransactionCode> codes = {codeOf("ROOM", "room", 300), codeOf("DISC", "discount", 0),
                                                codeOf("BRKF", "service", 57.5)};
    Reservation arriving = stayOf("confirmed", "2024-03-13");
    arriving.arrival = "2024-03-10";
    // Room and discount codes are left out, so one remains. The charge starts at the later of
    // arrival and business date (the 10th here, the 5th for the guest already in house) and ends
    // on the last night, the day before departure: the 13th gives the 12th.
    const std::optional<FixedChargeForm> ahead = FixedChargeForm::open(codes, arriving, "2024-03-05", {});
    ASSERT_TRUE(ahead);
    EXPECT_EQ(ahead->codes.size(), 1u);
    EXPECT_EQ(ahead->from, "2024-03-10");
    EXPECT_EQ(ahead->to, "2024-03-12");
    EXPECT_EQ(ahead->frequency, "daily");
    const std::optional<FixedChargeForm> inHouse = FixedChargeForm::open(codes, stayOf("in_house", "2024-03-08"), "2024-03-05", {});
    EXPECT_EQ(inHouse->from, "2024-03-05");
    EXPECT_EQ(inHouse->to, "2024-03-07");
    EXPECT_FALSE(FixedChargeForm::open({codes[0], codes[1]}, arriving, "2024-03-05", {}));

    Reservation other = stayOf("in_house");
    other.id = 8;
    // With window 1 alone the form proposes 2, a window that does not exist yet. Given windows 1
    // and 3 it takes the existing 3. The stay's own id, 7, is removed from the candidates so that
    // it cannot be routed to itself.
    EXPECT_EQ(RoutingForm::open({}, {stayOf("in_house"), other}, 7, {}, {windowOf(1, 1, 0, 0)}).window, 2);
    const RoutingForm two = RoutingForm::open({}, {stayOf("in_house"), other}, 7, {}, {windowOf(1, 1, 0, 0), windowOf(2, 3, 0, 0)});
    EXPECT_EQ(two.window, 3);
    ASSERT_EQ(two.candidates.size(), 1u);
    EXPECT_EQ(two.candidates[0].id, 8);
    EXPECT_FALSE(two.codeId);
    EXPECT_FALSE(two.toRoom);
}

}  // namespace
}  // namespace tesvar
