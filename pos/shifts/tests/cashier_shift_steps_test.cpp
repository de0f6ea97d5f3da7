/*
 * Drives CashierShiftSteps through a scripted host and a clock moved by hand, with a ShiftService
 * on the book's database. One test follows a shift through a close that waits for the cart and on
 * to the next opening; the other makes the close fail and then retries it.
 */
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "pos/shifts/cashier_shift_steps.h"
#include "pos/shifts/tests/shift_test_support.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

using namespace tesvar::testing;

// steps is declared last because host() runs while it is built; the callbacks hold this, so a
// Screen must stay where it was made.
struct Screen {
    TradeBook book;
    ShiftTestClock clock{"2026-03-10T15:00:00"};
    ShiftService service{&book.db(), clock.time(), [](std::string_view) { return true; }};
    bool lines = false;
    int asked = 0;
    std::optional<double> typed = 300;
    std::vector<std::string> toasts;
    std::optional<std::chrono::seconds> left;
    CashierShiftSteps steps{service, "T1", 1, "سالم", host()};

    CashierShiftHost host() {
        CashierShiftHost h;
        h.shown = [] { return true; };
        h.cartHasLines = [this] { return lines; };
        h.settings = [] {
            return LedgerSettings{{"pos.shifts_enabled", "1"}, {"pos.shift1_start", "08:00"}, {"pos.shift1_end", "16:00"}};
        };
        // Answers inside the call, so a test can look at the shift as soon as promptOpenShift
        // returns.
        h.askOpeningCash = [this](const std::optional<PosShift>&, std::function<void(std::optional<double>)> done) {
            ++asked;
            done(typed);
        };
        h.toast = [this](const std::string& t, bool) { toasts.push_back(t); };
        h.timeLeft = [this](std::optional<std::chrono::seconds> l) { left = l; };
        return h;
    }
};

TEST(CashierShiftSteps, TheCheckWaitsForAnEmptyCartThenClosesAndAsksForTheNextShift) {
    Screen s;
    s.steps.promptOpenShift();
    ASSERT_TRUE(s.steps.openShift());
    const auto first = s.steps.openShift()->id;
    EXPECT_DOUBLE_EQ(s.steps.openShift()->openingCash, 300);

    s.clock.set("2026-03-10T15:45:30");
    s.steps.checkShift();
    // From 15:45:30 to the window's end at 16:00:00 is 14 min 30 s, or 870 s, as no delay is set.
    EXPECT_EQ(s.left, std::chrono::seconds(870));
    s.clock.set("2026-03-10T16:05:00");
    s.lines = true;
    s.steps.checkShift();
    EXPECT_EQ(s.left, std::chrono::seconds(0));
    EXPECT_EQ(s.steps.openShift()->id, first);  // lines in the cart: the close waits
    s.lines = false;
    s.typed.reset();  // the next question is put away: no shift opens
    s.steps.checkShift();
    EXPECT_FALSE(s.steps.openShift());
    // One question at the start and one after the close; the check held back by the cart asked
    // nothing.
    EXPECT_EQ(s.asked, 2);
    EXPECT_EQ(s.toasts, (std::vector<std::string>{"أُقفلت الوردية تلقائياً بانتهاء وقتها"}));
    EXPECT_FALSE(s.steps.autoCloseRunning());
    EXPECT_EQ(s.book.count("SELECT COUNT(*) FROM pos_shifts WHERE status = 'open'"), 0);
    s.typed = 40;  // asked again later: the shift opens with the cash typed
    s.steps.promptOpenShift();
    ASSERT_TRUE(s.steps.openShift());
    EXPECT_NE(s.steps.openShift()->id, first);
    EXPECT_DOUBLE_EQ(s.steps.openShift()->openingCash, 40);
    EXPECT_EQ(s.book.count("SELECT COUNT(*) FROM pos_shifts WHERE status = 'open'"), 1);
}

TEST(CashierShiftSteps, AFailedAutomaticCloseClearsItsFlag) {
    Screen s;
    s.steps.promptOpenShift();
    s.clock.set("2026-03-10T16:05:00");
    // Renaming the table makes the close hit a database error; the flag must be down once the
    // exception reaches the caller.
    s.book.db().execute("ALTER TABLE invoice_payments RENAME TO gone");
    EXPECT_THROW(s.steps.checkShift(), DbException);
    EXPECT_FALSE(s.steps.autoCloseRunning());
    s.book.db().execute("ALTER TABLE gone RENAME TO invoice_payments");
    s.steps.checkShift();
    // Counts closed rows, since typed still holds 300 and can open the next shift at once.
    EXPECT_EQ(s.book.count("SELECT COUNT(*) FROM pos_shifts WHERE status = 'closed'"), 1);
}

}  // namespace
}  // namespace tesvar
