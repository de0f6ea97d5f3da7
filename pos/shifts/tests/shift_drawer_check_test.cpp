// An outside check of the shift's money: a seeded random shift is sold through the real checkout and saved
// through the real document, voucher and journal services, while the test keeps its own drawer and its own
// tallies. The expected cash of the close must equal that drawer to the halala, and every section figure
// the sum over the documents the test made.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "accounting/journals/journal_service.h"
#include "accounting/ledger/account_service.h"
#include "core/format/money.h"
#include "pos/cart/cashier_screen_state.h"
#include "pos/checkout/cashier_checkout.h"
#include "pos/shifts/shift_service.h"
#include "pos/shifts/tests/shift_test_support.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

using namespace tesvar::testing;

// What the test expects, kept in whole halalas so that 120 steps add up without rounding. The
// fields carry the names of the ShiftFigures members they are compared with; those starting with n
// count documents.
struct Tally {
    Halalas drawer = 0;
    Halalas S = 0, R = 0, CS = 0, Pc = 0, Pk = 0, Rc = 0, Rk = 0, VR = 0, VP = 0, E1 = 0, E2 = 0;
    std::int64_t nS = 0, nR = 0, nCS = 0, nVR = 0, nVP = 0;
};

// book comes first because the members below it query or point into it while they are initialised,
// and state calls setup, which needs book as well. Overselling is allowed because the test sells
// an item without ever buying any in.
struct Till {
    TradeBook book{TradeSettings{{"sales.allow_oversell", "1"}}};
    std::int64_t item = book.addItem("A");
    std::int64_t cash = queryInt(book.db(), "SELECT id FROM accounts WHERE code = '1311'");
    std::int64_t bank = queryInt(book.db(), "SELECT id FROM accounts WHERE code = '1321'");
    // The insert's result is kept as the new account's id and used later in vouchers and journal
    // lines.
    std::int64_t expense = book.db().execute("INSERT INTO accounts (code, name, level, category) VALUES ('51', 'مصروفات', 1, 'expense')");
    std::int64_t customerAccount = queryInt(book.db(), "SELECT id FROM accounts WHERE code = '121001'");
    ShiftTestClock clock{"2026-01-10T09:00:00"};
    ShiftService service{&book.db(), clock.time(), [](std::string_view) { return true; }};
    CashierScreenState state{setup()};

    CashierSetup setup() {
        CashierSetup s;
        s.gateway = &book.db();
        s.context = book.context();
        s.terminal = "T1";
        s.rights.may = [](std::string_view) { return true; };
        s.rights.signedIn = true;
        return s;
    }
    // Puts one line in the cashier's cart. Prices are halalas in the test and are converted only
    // here, on their way into the document.
    void putLine(double qty, Halalas price) {
        DocumentLine l = itemLine(item, qty, fromHalalas(price), 0);
        l.item_name = "صنف";
        state.addLine(l);
        state.setSaleWarehouse(1);
    }
    // Reads the fixture's customer afresh from the database; front needs that row to exist.
    std::optional<Partner> customer() {
        return partnerFromRow(book.rows("SELECT * FROM partners WHERE id = ?", {book.customer()}).front());
    }
};

TEST(ShiftDrawerCheck, ARandomShiftThroughTheRealCheckoutMatchesTheTestsOwnDrawer) {
    Till t;
    // The fixed seed makes a run repeatable, so a step named in a failure can be reached again
    // with the same library.
    std::mt19937 random(20260110);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };

    const Halalas opening = 50000;
    const PosShift shift = t.service.openShift("T1", 1, "سالم", fromHalalas(opening));
    // Ties what the checkout saves to this shift. Returns, vouchers and journal entries do not go
    // through the checkout, so they get the shift id by hand.
    t.state.setOpenShiftId(shift.id);
    CashierCheckout checkout(t.state);
    auto docs = t.book.service();
    JournalService journals(&t.book.db(), t.book.context().ledger);
    Tally e;
    e.drawer = opening;

    // The first 18 steps go through every kind of movement both ways; the rest are drawn at random.
    for (int step = 0; step < 120; ++step) {
        // Nine kinds taken twice make 18 steps. The kind is step % 9, and step / 9 is 0 in the
        // first pass and 1 in the second, so either gives true and then false: step 5 is a return
        // in cash, step 14 a return to the card.
        const bool covering = step < 18;
        const auto either = [&] { return covering ? (step / 9) % 2 == 0 : pick(0, 1) == 0; };
        const int qty = pick(1, 4);
        const Halalas price = pick(100, 25000);
        // At least 100 halalas, as the quantity starts at 1 and the price at 100. The partly paid
        // sale below relies on it: its range from 1 to due - 1 would otherwise be empty.
        const Halalas due = qty * price;
        const int kind = covering ? step % 9 : pick(0, 8);
        if (kind <= 4) {
            t.putLine(qty, price);
            std::optional<CashierPayResult> r;
            if (kind == 0) {
                r = checkout.pay("cash");
                e.drawer += due, e.Pc += due;
            } else if (kind == 1) {
                r = checkout.pay("card");
                e.Pk += due;
            } else if (kind == 2) {
                // Split with change: some on the card, the rest in cash with more tendered than due.
                const Halalas card = pick(0, static_cast<int>(due / 2));
                // With due 10000 and card 3000 the cash share is 7000. If 9000 is tendered, the
                // drawer still grows by 7000, because 2000 goes back as change.
                const Halalas tendered = due - card + pick(0, 5000);
                r = checkout.pay("cash", {{"cash", fromHalalas(tendered)}, {"card", fromHalalas(card)}});
                e.drawer += due - card, e.Pc += due - card, e.Pk += card;
            } else if (kind == 3) {
                t.state.setCustomer(t.customer());
                r = checkout.pay("credit");
                e.CS += due, ++e.nCS;
            } else {
                // Partly on credit: cash short of the total, the rest owed by the customer.
                t.state.setCustomer(t.customer());
                // At least one halala stays owed. CS and nCS do not move here: they take only
                // sales paid wholly on credit.
                const Halalas part = pick(1, static_cast<int>(due - 1));
                r = checkout.pay("cash", {{"cash", fromHalalas(part)}});
                e.drawer += part, e.Pc += part;
            }
            // Stops at the first sale that is not saved, since the tallies would be wrong from
            // there on. An empty result is reported as busy.
            ASSERT_TRUE(r && r->saved) << step << ": " << (r && r->error ? *r->error : std::string("busy"));
            // The whole amount counts as sold however it was paid, so S also contains what
            // customers still owe.
            e.S += due, ++e.nS;
        } else if (kind == 5) {
            const bool inCash = either();
            TradeDocument ret = doc("sale_return", {itemLine(t.item, qty, fromHalalas(price))});
            ret.payment_method = inCash ? "cash" : "card";
            ret.shift_id = shift.id;
            docs->saveTradeDocument(ret, std::nullopt);
            e.R += due, ++e.nR;
            if (inCash) e.drawer -= due, e.Rc += due;
            else e.Rk += due;
        } else if (kind == 6 || kind == 7) {
            const bool receipt = kind == 6;
            // Chooses the cash or the bank account. The voucher tallies take both, while the
            // drawer moves only for the cash account.
            const bool intoDrawer = either();
            // A payment voucher may pay an expense straight from the drawer: it counts once, as a voucher.
            const bool forExpense = !receipt && pick(0, 1) == 0;
            CashVoucherOptions options;
            options.shiftId = shift.id;
            // A voucher for an expense names no partner and posts against the expense account;
            // otherwise the customer and his account are used.
            journals.postCashVoucher(intoDrawer ? t.cash : t.bank, "2026-01-10", "سند", receipt,
                                     forExpense ? std::nullopt : std::optional(t.book.customer()), fromHalalas(due),
                                     forExpense ? t.expense : t.customerAccount, std::nullopt, options);
            (receipt ? e.VR : e.VP) += due;
            ++(receipt ? e.nVR : e.nVP);
            if (intoDrawer) e.drawer += receipt ? due : -due;
        } else {
            const bool fromDrawer = either();
            JournalVoucher v = initJournalVoucher();
            v.doc_date = "2026-01-10";
            v.source_type = "expense";
            v.description = "مصروف";
            v.shift_id = shift.id;
            // Both lines carry the same amount on opposite sides, so the entry balances: the
            // expense takes it and the cash or bank account gives it.
            v.lines = {{t.expense, "", "", "", fromHalalas(due), 0}, {fromDrawer ? t.cash : t.bank, "", "", "", 0, fromHalalas(due)}};
            journals.saveJournalVoucher(v, std::nullopt);
            (fromDrawer ? e.E1 : e.E2) += due;
            // E1 collects what was paid from the cash account and E2 what came from the bank, so
            // only the first lowers the drawer.
            if (fromDrawer) e.drawer -= due;
        }
    }

    // Reads the figures back from the saved documents. They are turned into halalas before
    // comparing, so noise in the last binary digits does not matter.
    const ShiftFigures f = readShiftFigures(t.book.db(), SummaryScope{shift.id, {}});
    EXPECT_EQ(toHalalas(f.S), e.S);
    EXPECT_EQ(f.nS, e.nS);
    EXPECT_EQ(toHalalas(f.R), e.R);
    EXPECT_EQ(f.nR, e.nR);
    EXPECT_EQ(toHalalas(f.CS), e.CS);
    EXPECT_EQ(f.nCS, e.nCS);
    EXPECT_EQ(toHalalas(f.Pc), e.Pc);
    EXPECT_EQ(toHalalas(f.Pk), e.Pk);
    EXPECT_EQ(toHalalas(f.Rc), e.Rc);
    EXPECT_EQ(toHalalas(f.Rk), e.Rk);
    EXPECT_EQ(toHalalas(f.VR), e.VR);
    EXPECT_EQ(f.nVR, e.nVR);
    EXPECT_EQ(toHalalas(f.VP), e.VP);
    EXPECT_EQ(f.nVP, e.nVP);
    EXPECT_EQ(toHalalas(f.E1), e.E1);
    EXPECT_EQ(toHalalas(f.E2), e.E2);

    t.clock.set("2026-01-10T17:00:00");
    // The count handed in is the test's own drawer, so a variance of 0 means that the service
    // reached the same sum by its own way.
    const PosShift closed = t.service.closeShift(shift, "", fromHalalas(e.drawer));
    EXPECT_EQ(toHalalas(closed.expectedCash), e.drawer);
    EXPECT_EQ(toHalalas(closed.variance), 0);
    // Reads the stored row too, as closeShift could return the right figure and save another.
    EXPECT_EQ(toHalalas(toDoubleOrZero(t.book.rows("SELECT expected_cash FROM pos_shifts WHERE id = ?", {shift.id}).front()["expected_cash"])),
              e.drawer);
}

}  // namespace
}  // namespace tesvar
