// Charges on the folio: the split of an amount into net, fee, VAT and total on the halala grid, the routing
// example with its window balances, the refusals (each leaving the file as it was), the rights of a charge by
// hand, the windows a charge makes and the fixed charges of a date.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/permission_catalogue.h"
#include "hotel/folio/folio_service.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/tests/folio_test_support.h"

namespace tesvar {
namespace {

using testing::HotelFixture;
using testing::refusalOf;
using testing::tablesState;
using testing::FailOnceGateway;

// The lookup goes through the setup service, which refuses a code it does not know, so a mistyped
// code ends the test with that refusal and no charge is tried. Case counts: "ROOM" is found while
// "room" is refused further down.
TransactionCode codeOf(HotelFixture& hotel, const std::string& code) {
    return HotelSetupService(hotel.context()).transactionCodeByCode(code);
}

// Gives the state of these tables as one string, taken before and after a refused call and
// compared. The list sets what a refusal test can notice: a write to a table not named here would
// pass unseen, so a new table that charges write to belongs in it.
std::string chargeTables(HotelFixture& hotel) {
    return tablesState(hotel, {"htl_folio_lines", "htl_folios", "journals", "invoices", "partners", "htl_fixed_charges"});
}

// One row of the split. With inclusive prices gross is what the guest pays, so total equals it;
// with exclusive prices gross is the net, and fee and VAT come on top. The fee rate is text
// because the setting is stored as text, which also lets a row hold one that is no number.
struct SplitCase {
    const char* name;
    bool inclusive;
    const char* muniRate;
    bool feeApplies;
    double gross;
    double net, muni, vat, total;
};

TEST(FolioCharges, SplitsEveryAmountOnTheHalalaGrid) {
    // VAT is taken on net plus fee. Inclusive 450 at 5 %: 450 / 1.15 is 391.30, so VAT is 58.70;
    // 391.30 / 1.05 is 372.67 net, which leaves 18.63 as fee. Exclusive 350 at 2.5 %: the fee is
    // 8.75, VAT is 15 % of 358.75, or 53.81, and the total is 412.56.
    const SplitCase cases[] = {
        {"inclusive 115, no fee", true, "5", false, 115, 100.00, 0.00, 15.00, 115.00},
        {"inclusive 115, fee 5 %", true, "5", true, 115, 95.24, 4.76, 15.00, 115.00},
        {"inclusive 450, fee 5 %", true, "5", true, 450, 372.67, 18.63, 58.70, 450.00},
        {"inclusive 500, fee 5 %", true, "5", true, 500, 414.08, 20.70, 65.22, 500.00},
        {"inclusive 350, fee 5 %", true, "5", true, 350, 289.86, 14.49, 45.65, 350.00},
        {"inclusive 300, fee 5 %", true, "5", true, 300, 248.45, 12.42, 39.13, 300.00},
        {"inclusive 100, no fee", true, "0", true, 100, 86.96, 0.00, 13.04, 100.00},
        {"exclusive 100, fee 5 %", false, "5", true, 100, 100.00, 5.00, 15.75, 120.75},
        {"exclusive 350, fee 2.5 %", false, "2.5", true, 350, 350.00, 8.75, 53.81, 412.56},
        // 0.05 × 100.10 is 5.005, which the binary product rounds down to 5.00.
        {"exclusive 100.10, fee 5 % (the trap)", false, "5", true, 100.10, 100.10, 5.01, 15.77, 120.88},
        {"fee rate that is not a number", false, "abc", true, 100, 100.00, 0.00, 15.00, 115.00},
    };
    // Each row gets a hotel of its own, so the two settings written for one row cannot reach the
    // next.
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        HotelFixture hotel;
        hotel.setSetting("hotel.rates_include_vat", c.inclusive ? "1" : "0");
        hotel.setSetting("hotel.muni_rate", c.muniRate);
        // The VAT rate is handed in by the caller, while the fee rate and the inclusive switch are
        // read from the settings. The flag alone brings no fee: with it set, a rate of "0" or of
        // "abc" still gives a fee of 0.
        const ChargeSplit split = FolioService(hotel.context()).splitChargeAmount(c.feeApplies, c.gross, 15);
        // Amounts are compared as whole halalas, so a difference in the last binary digit of a
        // double does not fail a row that is right to the halala.
        EXPECT_EQ(toHalalas(split.net), toHalalas(c.net));
        EXPECT_EQ(toHalalas(split.muni), toHalalas(c.muni));
        EXPECT_EQ(toHalalas(split.vat), toHalalas(c.vat));
        EXPECT_EQ(toHalalas(split.total), toHalalas(c.total));
        // This one compares doubles directly: the total has to be the rounded sum of the parts as
        // they were already rounded. A total rounded on its own from the gross could differ by a
        // halala from what the lines add up to.
        EXPECT_EQ(split.total, roundToHalalas(split.net + split.muni + split.vat)) << "the parts make the total";
    }
    HotelFixture defaults;  // no settings at all: inclusive, no fee
    EXPECT_TRUE(FolioService(defaults.context()).ratesIncludeVat());
    EXPECT_EQ(FolioService(defaults.context()).municipalityRate(), 0);
}

// One posting and the line it must leave. The fields down to description are the input; the rest
// is what the stored line and its window are checked against.
struct RoutedCall {
    const char* name;
    const char* code;
    double amount;
    // Left empty, the routing rules choose the window. A number goes straight to that window of
    // the stay and the rules are not read, which is what calls 4 to 6 tell apart.
    std::optional<std::int64_t> window;
    std::string date;
    bool byAudit;
    // Left empty, the line takes its text from the code, as the expected texts show; for a charge
    // routed to another stay the room it came from is added.
    std::optional<std::string> description;
    // Expected
    char stay;  // 'A' or 'B'
    std::int64_t win;
    // The order here is net, VAT, fee, total, while SplitCase has the fee before the VAT. All four
    // are doubles, so a row copied from one table to the other would compile with the two swapped.
    double net, vat, muni, total;
    // True when the charge was posted on A but landed on another stay: the line then has to name A
    // in from_res_id. Otherwise that column must be NULL.
    bool fromA;
    std::string text;
};

TEST(FolioCharges, TheRoutingExampleLandsEachChargeOnItsWindow) {
    HotelFixture hotel;
    const testing::RoutingExample e = buildRoutingExample(hotel);
    // The calls run on one hotel in this order and their lines pile up, so the balances at the end
    // depend on all eight. The sign of a line comes from its code and not from the amount: 20 on
    // DISC is stored as -17.39 net and -2.61 VAT, and -50 on DMG as 43.48 and 6.52.
    const RoutedCall calls[] = {
        {"1 ROOM by the audit: the all-codes rule", "ROOM", 450, {}, "2024-03-05", true, "إقامة ليلة 2024-03-05",
         'A', 2, 372.67, 58.70, 18.63, 450.00, false, "إقامة ليلة 2024-03-05"},
        {"2 BRKF: the code rule beats the all-codes rule, bounds inclusive", "BRKF", 57.5, {}, "2024-03-05", false, {},
         'A', 3, 50.00, 7.50, 0, 57.50, false, "إفطار"},
        {"3 BRKF after the rule's last day", "BRKF", 57.5, {}, "2024-03-06", false, {}, 'A', 2, 50.00, 7.50, 0, 57.50,
         false, "إفطار"},
        {"4 MINI: of two code rules the oldest, to B", "MINI", 23, {}, "2024-03-05", false, {}, 'B', 1, 20.00, 3.00, 0,
         23.00, true, "ميني بار — غرفة 204"},
        {"5 LNDRY to a cancelled stay falls back", "LNDRY", 46, {}, "2024-03-05", false, {}, 'A', 1, 40.00, 6.00, 0,
         46.00, false, "غسيل وكيّ"},
        {"6 LNDRY on a given window reads no rule", "LNDRY", 46, 1, "2024-03-05", false, {}, 'A', 1, 40.00, 6.00, 0,
         46.00, false, "غسيل وكيّ"},
        {"7 DISC +20 posts negative, without fee", "DISC", 20, 2, "2024-03-05", false, {}, 'A', 2, -17.39, -2.61, 0,
         -20.00, false, "خصم"},
        {"8 DMG −50 drops the sign", "DMG", -50, 1, "2024-03-05", false, {}, 'A', 1, 43.48, 6.52, 0, 50.00, false,
         "تلفيات"},
    };
    FolioService folios(hotel.context());
    for (const RoutedCall& c : calls) {
        SCOPED_TRACE(c.name);
        // The charge is always posted on stay A, also when it is expected on B: moving it there is
        // the work of the rules. The date given is the one the rules are tested against and the
        // one stored on the line.
        const std::int64_t id = folios.postCharge(codeOf(hotel, c.code), e.stayA, c.amount,
                                                  {.window = c.window, .description = c.description,
                                                   .byAudit = c.byAudit, .businessDate = c.date,
                                                   .actor = HotelActor::system});
        // The join fetches the window the line hangs on together with that window's own stay. The
        // line carries a stay too, and the two are checked apart below, because a routed charge
        // that changed its window but not its stay would otherwise go unnoticed.
        const Row line = hotel.db().query(
            "SELECT l.*, f.win, f.res_id AS win_res FROM htl_folio_lines l JOIN htl_folios f ON f.id = l.folio_id "
            "WHERE l.id = ?",
            {id})[0];
        const std::int64_t stay = c.stay == 'A' ? e.stayA : e.stayB;
        EXPECT_EQ(line["res_id"].intValue(), stay);
        EXPECT_EQ(line["win_res"].intValue(), stay);
        EXPECT_EQ(line["win"].intValue(), c.win);
        EXPECT_EQ(toHalalas(line["amount"].realValue()), toHalalas(c.net));
        EXPECT_EQ(toHalalas(line["vat"].realValue()), toHalalas(c.vat));
        EXPECT_EQ(toHalalas(line["muni"].realValue()), toHalalas(c.muni));
        EXPECT_EQ(toHalalas(line["total"].realValue()), toHalalas(c.total));
        EXPECT_EQ(line["from_res_id"].isNull(), !c.fromA);
        if (c.fromA) EXPECT_EQ(line["from_res_id"].intValue(), e.stayA);
        EXPECT_EQ(line.text("description"), c.text);
        EXPECT_EQ(line["by_audit"].intValue(), c.byAudit ? 1 : 0);
        EXPECT_EQ(line.text("biz_date"), c.date);
        EXPECT_EQ(line.text("kind"), "charge");
        EXPECT_TRUE(line["shift_id"].isNull());
        EXPECT_EQ(line.text("created_at"), hotel.now);
    }
    // Window 3 was made by call 2 as a guest window: A already has its company window.
    const std::vector<FolioWindow> a = folios.listFolioWindows(e.stayA);
    // An ASSERT and not an EXPECT, since the lines below read the third element.
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[2].win, 3);
    EXPECT_EQ(a[2].payer, "guest");
    EXPECT_FALSE(a[2].partner_id);
    EXPECT_FALSE(a[2].name);
    // Window 1 holds calls 5, 6 and 8: 46 + 46 + 50 = 142.00. Window 2 holds calls 1, 3 and 7: 450
    // + 57.50 - 20 = 487.50. Window 3 has call 2 alone, 57.50, and B has call 4, 23.00.
    EXPECT_EQ(toHalalas(windowBalance(a[0])), 14200);
    EXPECT_EQ(toHalalas(windowBalance(a[1])), 48750);
    EXPECT_EQ(toHalalas(windowBalance(a[2])), 5750);
    EXPECT_EQ(toHalalas(windowBalance(folios.listFolioWindows(e.stayB)[0])), 2300);
}

TEST(FolioCharges, RoutingRulesChooseByCodeAgeAndDate) {
    HotelFixture hotel;
    const std::int64_t type = hotel.addRoomType("STD", 300);
    const std::int64_t stay = hotel.addStay({.guest = "سالم", .status = "in_house", .typeId = type,
                                             .arrival = "2024-03-01", .departure = "2024-03-10"});
    const std::int64_t out = hotel.addStay({.guest = "غادر", .status = "checked_out", .typeId = type,
                                            .arrival = "2024-03-01", .departure = "2024-03-04"});
    const std::int64_t x = hotel.codeId("LNDRY");
    // The all-codes rule is added first on purpose. If age alone decided, LNDRY would go to window
    // 5 even on the days the code rule covers.
    hotel.addRoutingRule(stay, std::nullopt, 5);                                   // all codes, older
    hotel.addRoutingRule(stay, x, 6, std::nullopt, "2024-03-01", "2024-03-05");   // code X, dated
    hotel.addRoutingRule(stay, hotel.codeId("MINI"), 1, out);                      // to a stay that left
    FolioService folios(hotel.context());
    EXPECT_EQ(folios.resolveRouting(stay, x, "2024-03-05"), (FolioTarget{stay, 6})) << "the last day is inside";
    EXPECT_EQ(folios.resolveRouting(stay, x, "2024-03-06"), (FolioTarget{stay, 5})) << "after it the all-codes rule";
    EXPECT_EQ(folios.resolveRouting(stay, hotel.codeId("BRKF"), "2024-03-05"), (FolioTarget{stay, 5}));
    // A charge without a code can match no code rule, so the all-codes rule takes it.
    EXPECT_EQ(folios.resolveRouting(stay, std::nullopt, "2024-03-05"), (FolioTarget{stay, 5}));
    // The rule for MINI is chosen first and its receiver looked at afterwards. When the receiver
    // has left, the charge goes to window 1 of its own stay and not to window 5, so the all-codes
    // rule is no second choice.
    EXPECT_EQ(folios.resolveRouting(stay, hotel.codeId("MINI"), "2024-03-05"), (FolioTarget{stay, 1}))
        << "a stay that checked out receives nothing";
    EXPECT_EQ(folios.resolveRouting(out, x, "2024-03-05"), (FolioTarget{out, 1})) << "no rule: window 1";
}

TEST(FolioCharges, AMissingWindowIsMadeForTheCompanyOnlyOnce) {
    HotelFixture hotel;
    const std::int64_t type = hotel.addRoomType("STD", 300);
    const std::int64_t company = hotel.addCompany("شركة الأفق");
    const std::int64_t withCompany = hotel.addStay({.guest = "أ", .status = "in_house", .typeId = type,
                                                    .arrival = "2024-03-01", .departure = "2024-03-10",
                                                    .partnerId = company});
    const std::int64_t without = hotel.addStay({.guest = "ب", .status = "in_house", .typeId = type,
                                                .arrival = "2024-03-01", .departure = "2024-03-10"});
    FolioService folios(hotel.context());
    // The first window made beyond window 1 goes to the company of the stay, with its partner id.
    // That holds once: window 3 of the same stay is a guest window, and so is window 2 of a stay
    // without a company.
    const FolioWindow two = folios.ensureFolioWindow(withCompany, 2);
    EXPECT_EQ(two.payer, "company");
    EXPECT_EQ(two.partner_id, company);
    EXPECT_FALSE(two.name);
    // Comparing ids shows that the second call found the row; a second window 2 would have the
    // same number and payer but another id.
    EXPECT_EQ(folios.ensureFolioWindow(withCompany, 2).id, two.id) << "the same window again";
    EXPECT_EQ(folios.ensureFolioWindow(withCompany, 3).payer, "guest") << "one company window per stay";
    const FolioWindow guest = folios.ensureFolioWindow(without, 2);
    EXPECT_EQ(guest.payer, "guest");
    EXPECT_FALSE(guest.partner_id);
    // Reads the stored column itself, so an empty text written where NULL belongs would show.
    EXPECT_TRUE(hotel.db().query("SELECT name FROM htl_folios WHERE id = ?", {guest.id})[0]["name"].isNull());
}

TEST(FolioCharges, RefusalsLeaveTheFileAsItWas) {
    HotelFixture hotel;
    const std::int64_t type = hotel.addRoomType("STD", 300);
    // The status also serves as the guest's name, which saves a second argument and makes the rows
    // easy to tell apart.
    auto stayOf = [&](const char* status) {
        return hotel.addStay({.guest = status, .status = status, .typeId = type, .arrival = "2024-03-01",
                              .departure = "2024-03-10"});
    };
    const std::int64_t inHouse = stayOf("in_house");
    const std::int64_t left = stayOf("checked_out");
    const TransactionCode brkf = codeOf(hotel, "BRKF");
    FolioService folios(hotel.context());
    struct Refusal {
        const char* name;
        std::int64_t stay;
        double amount;
        double qty;
        std::string message;
    };
    // The amount is judged after rounding: 0.004 becomes 0.00 and is refused on either side of
    // zero, while 0.005 becomes 0.01 and passes below.
    const Refusal refusals[] = {
        {"quantity 0", inHouse, 50, 0, kFolioQtyRefusal},
        {"quantity below 0", inHouse, 50, -1, kFolioQtyRefusal},
        {"amount 0.004", inHouse, 0.004, 1, kFolioAmountRefusal},
        {"amount −0.004", inHouse, -0.004, 1, kFolioAmountRefusal},
        {"no such stay", 999, 50, 1, kFolioNoReservation},
        {"a stay that checked out, on a new window", left, 50, 1, kFolioClosedStay},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        // The state is taken anew for each row, so a row that does write something is the one that
        // fails and does not drag the later ones along.
        const std::string before = chargeTables(hotel);
        // Window 4 does not exist on either stay. A charge that made its window before checking
        // quantity, amount or stay would leave a new row in htl_folios, and the comparison after
        // it would catch that.
        EXPECT_EQ(refusalOf([&] { folios.postCharge(brkf, r.stay, r.amount, {.window = 4, .qty = r.qty}); }), r.message);
        EXPECT_EQ(chargeTables(hotel), before);
    }
    // The edges that pass: 0.005, and the fees of cancelled and no-show stays.
    EXPECT_GT(folios.postCharge(brkf, inHouse, 0.005), 0);
    EXPECT_GT(folios.postCharge(brkf, stayOf("cancelled"), 100), 0);
    EXPECT_GT(folios.postCharge(brkf, stayOf("no_show"), 100), 0);
    // Codes match by exact case, and the refusal repeats the code as it was typed.
    EXPECT_EQ(refusalOf([&] { HotelSetupService(hotel.context()).transactionCodeByCode("room"); }),
              "كود العملية room غير معرّف — عرّفه في إعداد الفندق");
}

TEST(FolioCharges, AChargeByHandNeedsTheCashierAndRoomOrDiscountCodesTheRates) {
    HotelFixture hotel;
    const std::int64_t type = hotel.addRoomType("STD", 300);
    const std::int64_t stay = hotel.addStay({.guest = "ن", .status = "in_house", .typeId = type,
                                             .arrival = "2024-03-01", .departure = "2024-03-10"});
    const TransactionCode brkf = codeOf(hotel, "BRKF"), room = codeOf(hotel, "ROOM"), disc = codeOf(hotel, "DISC");
    // The expected texts take the label from the permission catalogue, so rewording a label there
    // does not break the test. The key must exist in the catalogue, since the result is
    // dereferenced at once.
    const std::string noCashier = "لا تملك صلاحية: " + std::string(findPermission("hotel.cashier")->label);
    const std::string noRates = "لا تملك صلاحية: " + std::string(findPermission("hotel.rates")->label);
    // Three users, each one right apart: the desk lacks the cashier's right, the cashier has it
    // but not the rates, the manager has both. So a refusal can be put down to one missing key.
    FolioService desk(hotel.contextWith({"hotel.view", "hotel.frontdesk"}));
    FolioService cashier(hotel.contextWith({"hotel.view", "hotel.cashier"}));
    FolioService manager(hotel.contextWith({"hotel.cashier", "hotel.rates"}));
    const std::string before = chargeTables(hotel);
    EXPECT_EQ(refusalOf([&] { desk.postCharge(brkf, stay, 50); }), noCashier);
    EXPECT_EQ(refusalOf([&] { cashier.postCharge(room, stay, 300); }), noRates);
    EXPECT_EQ(refusalOf([&] { cashier.postCharge(disc, stay, 30); }), noRates);
    EXPECT_EQ(chargeTables(hotel), before);
    // The order of these two matters. A discount needs charges on its window to carry it, and the
    // 50 posted here carries the 30 that follows; the other way round the discount would be
    // refused.
    EXPECT_GT(cashier.postCharge(brkf, stay, 50), 0);
    EXPECT_GT(manager.postCharge(disc, stay, 30), 0);
    // The audit's own nights need no right of the user.
    EXPECT_GT(desk.postCharge(room, stay, 300, {.byAudit = true, .actor = HotelActor::system}), 0);
}

TEST(FolioCharges, FixedChargesPostWhatIsDueOnceAndSkipWhatIsRefused) {
    HotelFixture hotel;
    // With prices inclusive the total of a line is amount times quantity, with no VAT added on
    // top, which the check in halalas further down relies on.
    hotel.setSetting("hotel.rates_include_vat", "1");
    const std::int64_t type = hotel.addRoomType("STD", 300);
    const std::int64_t stay = hotel.addStay({.guest = "ث", .status = "in_house", .typeId = type,
                                             .arrival = "2024-01-01", .departure = "2024-02-01"});
    // The rows are written straight to the table because a quantity of 0 is needed here, and
    // addFixedCharge takes no quantity. No last_posted is given, so each row starts as never
    // posted.
    auto addFixed = [&](const std::string& code, double amount, double qty, const std::string& freq,
                        const std::string& from, std::optional<std::string> to = std::nullopt) {
        return hotel.db().execute(
            "INSERT INTO htl_fixed_charges (res_id, code_id, amount, qty, freq, from_date, to_date) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {stay, hotel.codeId(code), amount, qty, freq, from, to});
    };
    const std::int64_t weekly = addFixed("BRKF", 57.5, 1, "weekly", "2024-01-01");
    const std::int64_t once = addFixed("TRANS", 100, 1, "once", "2024-01-03");
    const std::int64_t broken = addFixed("LNDRY", 20, 0, "daily", "2024-01-01");
    // Both ends count: the row is due on the 2nd and on the 3rd and has run out on the 4th.
    const std::int64_t daily = addFixed("MINI", 10, 2, "daily", "2024-01-02", "2024-01-03");
    const std::int64_t gone = hotel.db().execute(
        "INSERT INTO htl_fixed_charges (res_id, code_id, amount, freq, from_date) VALUES (?, 9999, 5, 'daily', '2024-01-01')",
        {stay});
    (void)gone;  // listed only through its code, which is gone: never seen
    FolioService folios(hotel.context());
    EXPECT_EQ(folios.listFixedCharges(stay).size(), 4u);
    EXPECT_EQ(folios.listFixedCharges(stay)[0].text("code_name"), "إفطار");

    std::vector<int> posted;
    for (const char* date : {"2024-01-01", "2024-01-02", "2024-01-03", "2024-01-04", "2024-01-07", "2024-01-08"}) {
        // One call stands for one night of the audit. A refused row comes back in skipped with its
        // id, code and reason, and the run goes on to the next row.
        const FixedChargeRun run = folios.postFixedCharges(stay, date);
        posted.push_back(run.posted);
        // The row of quantity 0 is named every day and never stops the others.
        ASSERT_EQ(run.skipped.size(), 1u) << date;
        EXPECT_EQ(run.skipped[0].id, broken);
        EXPECT_EQ(run.skipped[0].code, "LNDRY");
        EXPECT_EQ(run.skipped[0].reason, kFolioQtyRefusal);
    }
    // 01: weekly; 02: daily; 03: once + daily; 04: nothing; 07: nothing; 08: weekly.
    EXPECT_EQ(posted, (std::vector<int>{1, 1, 2, 0, 0, 1}));
    EXPECT_EQ(folios.postFixedCharges(stay, "2024-01-08").posted, 0) << "never twice for one date";
    // The run is the night audit's: a cashier may not start it, the audit runs it on its own key.
    FolioService cashier(hotel.contextWith({"hotel.cashier"}));
    // The actor defaults to the user, whose rights are then checked. Given the system actor, the
    // same service under the same rights gets through, and on the 9th it finds nothing due but the
    // row it skips.
    EXPECT_EQ(refusalOf([&] { cashier.postFixedCharges(stay, "2024-01-09"); }),
              "لا تملك صلاحية: " + std::string(findPermission("hotel.night_audit")->label));
    EXPECT_EQ(cashier.postFixedCharges(stay, "2024-01-09", HotelActor::system).skipped.size(), 1u);
    // Finding lines by code alone is enough here: there is one stay, and no two of its listed rows
    // share a code.
    auto linesOf = [&](std::int64_t code) {
        return hotel.db().query("SELECT biz_date, qty, total, by_audit FROM htl_folio_lines WHERE code_id = ? ORDER BY id",
                                {code});
    };
    const Rows weeklyLines = linesOf(hotel.codeId("BRKF"));
    ASSERT_EQ(weeklyLines.size(), 2u);
    EXPECT_EQ(weeklyLines[0].text("biz_date"), "2024-01-01");
    EXPECT_EQ(weeklyLines[1].text("biz_date"), "2024-01-08");
    EXPECT_EQ(weeklyLines[0]["by_audit"].intValue(), 1);
    EXPECT_EQ(linesOf(hotel.codeId("TRANS")).size(), 1u);
    const Rows dailyLines = linesOf(hotel.codeId("MINI"));
    ASSERT_EQ(dailyLines.size(), 2u);
    EXPECT_EQ(toHalalas(dailyLines[0]["total"].realValue()), 2000) << "amount × quantity";
    EXPECT_TRUE(linesOf(hotel.codeId("LNDRY")).empty());
    // A refused row keeps last_posted empty, so it stays due and is named again on each run, as
    // the loop above saw. A posted row carries the date of its latest posting: the 8th for the
    // weekly one, although a run was made for the 9th too.
    EXPECT_TRUE(hotel.db().query("SELECT last_posted FROM htl_fixed_charges WHERE id = ?", {broken})[0]["last_posted"].isNull());
    EXPECT_EQ(hotel.db().query("SELECT last_posted FROM htl_fixed_charges WHERE id = ?", {weekly})[0].text("last_posted"),
              "2024-01-08");
    EXPECT_EQ(hotel.db().query("SELECT last_posted FROM htl_fixed_charges WHERE id = ?", {once})[0].text("last_posted"),
              "2024-01-03");
    (void)daily;
}

TEST(FolioCharges, AFixedChargeAndItsLastPostedAreOneWrite) {
    HotelFixture hotel;
    const std::int64_t type = hotel.addRoomType("STD", 300);
    const std::int64_t stay = hotel.addStay({.guest = "ج", .status = "in_house", .typeId = type,
                                             .arrival = "2024-01-01", .departure = "2024-02-01"});
    hotel.db().execute("INSERT INTO htl_fixed_charges (res_id, code_id, amount, freq, from_date) VALUES (?, ?, 57.5, 'daily', '2024-01-01')",
                       {stay, hotel.codeId("BRKF")});
    FailOnceGateway failing(hotel.db(), "UPDATE htl_fixed_charges");
    // The gateway lives on the stack, so the shared pointer gets a deleter that does nothing; the
    // usual one would delete an object it does not own. It has to outlive the service built on it.
    FolioService broken(hotel.contextOn(std::shared_ptr<DataGateway>(&failing, [](DataGateway*) {})));
    // A database failure leaves the run as an exception, unlike a refusal, which is collected in
    // skipped. Were the line kept without its last_posted, the next run would charge the guest a
    // second time for the same date.
    EXPECT_THROW(broken.postFixedCharges(stay, "2024-01-05"), DbException);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_folio_lines"), 0) << "the charge went with its mark";
    // The run again posts it exactly once.
    FolioService folios(hotel.context());
    // This service works on the hotel's own gateway, without the wrapper. The first run finds the
    // row still due, which shows the mark was undone as well; the second finds it marked and posts
    // nothing.
    EXPECT_EQ(folios.postFixedCharges(stay, "2024-01-05").posted, 1);
    EXPECT_EQ(folios.postFixedCharges(stay, "2024-01-05").posted, 0);
    EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_folio_lines"), 1);
}

}  // namespace
}  // namespace tesvar
