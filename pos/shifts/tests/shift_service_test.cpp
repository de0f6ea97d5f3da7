/*
 * Drives the shift service through opening, manual close and automatic close, and checks both the
 * returned shift and the stored rows. Every test but the first builds its own Drawer, which joins
 * a database, a hand-moved clock and a switchable closing right. Time passes only when a test sets
 * the clock, so an automatic close is tried by moving the clock and then asking for it. The last
 * test races two services over separate connections to the same file.
 */
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>

#include "core/errors/errors.h"
#include "database/gateway/local_database.h"
#include "pos/shifts/shift_service.h"
#include "pos/shifts/tests/shift_test_support.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

using namespace tesvar::testing;

// The member order matters: the service's initializer uses the book and the clock, so both must be
// declared before it. The rights check captures this, so a Drawer must stay where it was built. It
// reads mayClose at the moment of the call, which lets a test withdraw the right later.
struct Drawer {
    TradeBook book;
    ShiftTestClock clock{"2026-03-10T15:59:00"};
    bool mayClose = true;
    ShiftService service{&book.db(), clock.time(), [this](std::string_view right) { return mayClose && right == "pos.shift_close"; }};

    // A cash sale of `amount` in the shift (no payment rows).
    void cashSale(std::int64_t shift, double amount) {
        // The document number is built from the amount, so two sales of the same amount in one
        // test would carry the same number.
        book.db().execute(
            "INSERT INTO invoices (doc_no, kind, doc_date, status, net_total, payment_method, paid_amount, shift_id) "
            "VALUES (?, 'sale', '2026-03-10', 'posted', ?, 'cash', ?, ?)",
            {"S" + std::to_string(amount), amount, amount, shift});
    }
    // The second window runs past midnight, and 01:00 to 08:00 belongs to no window. No delay is
    // set, so a close falls due right after a window's end.
    LedgerSettings windows() const {
        return {{"pos.shifts_enabled", "1"}, {"pos.shift1_start", "08:00"}, {"pos.shift1_end", "16:00"},
                {"pos.shift2_start", "16:00"}, {"pos.shift2_end", "01:00"}};
    }
};

TEST(ShiftService, WithoutADatabaseNothingIsBuilt) {
    try {
        ShiftService s(nullptr);
        FAIL();
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), "لا يوجد اتصال بقاعدة البيانات");
    }
}

TEST(ShiftService, OpeningTwiceKeepsTheFirstShiftAndItsCash) {
    Drawer d;
    const PosShift first = d.service.openShift("T1", 7, "سالم", 500);
    EXPECT_EQ(first.openedAt, "2026-03-10T15:59:00.000");
    // A different user and amount on the same terminal: the call returns the shift already open
    // and drops both new values.
    const PosShift again = d.service.openShift("T1", 8, "خالد", 900);
    EXPECT_EQ(again.id, first.id);
    EXPECT_DOUBLE_EQ(again.openingCash, 500);
    EXPECT_EQ(d.book.count("SELECT COUNT(*) FROM pos_shifts WHERE terminal = 'T1'"), 1);
    // Another terminal has its own.
    EXPECT_NE(d.service.openShift("T2", std::nullopt, "", 0).id, first.id);
    const auto stored = d.service.getOpenShift("T1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->userId, std::optional<std::int64_t>(7));
    EXPECT_EQ(stored->userName, "سالم");
}

TEST(ShiftService, ACloseStoresTheExpectedCashAndNeverOverwritesAnEarlierClose) {
    Drawer d;
    const PosShift shift = d.service.openShift("T1", 1, "سالم", 500);
    d.cashSale(shift.id, 103.5);
    // The service's clock shares its time with d.clock, so this also moves the moment written as
    // closedAt.
    d.clock.set("2026-03-10T17:00:00");
    const PosShift closed = d.service.closeShift(shift, "عدّ", 600);
    // Expected cash is the opening 500 plus the 103.5 sale. The variance is counted minus
    // expected, 600 - 603.5, so a shortage is negative.
    EXPECT_DOUBLE_EQ(closed.expectedCash, 603.5);
    EXPECT_NEAR(closed.variance, -3.5, 1e-9);
    EXPECT_EQ(closed.closedAt, std::optional<std::string>("2026-03-10T17:00:00.000"));
    const auto last = d.service.getLastClosedShift("T1");
    ASSERT_TRUE(last);
    EXPECT_DOUBLE_EQ(last->countedCash, 600);
    EXPECT_EQ(last->notes, std::optional<std::string>("عدّ"));

    // A second close (another screen, or the automatic close) changes nothing and reports the row as it is.
    try {
        // The shift passed here is the copy from opening, which knows nothing of the close. The
        // refusal therefore has to come from the stored row.
        d.service.closeShift(shift, "", 0);
        FAIL();
    } catch (const ShiftAlreadyClosed& e) {
        // The exception carries the stored row: 600 from the first close, not the 0 just offered.
        EXPECT_DOUBLE_EQ(e.current.countedCash, 600);
        EXPECT_FALSE(e.current.isOpen());
    }
    EXPECT_EQ(d.book.count("SELECT COUNT(*) FROM pos_shifts WHERE counted_cash = 600 AND notes = 'عدّ'"), 1);
    // At 17:00 the 16:00 end has passed, but the terminal has no open shift left, so the result is
    // empty.
    EXPECT_FALSE(d.service.autoCloseShiftIfDue("T1", posShiftWindows(d.windows())));
}

TEST(ShiftService, AManualCloseNeedsItsRight) {
    Drawer d;
    const PosShift shift = d.service.openShift("T1", 1, "سالم", 0);
    d.mayClose = false;
    EXPECT_THROW(d.service.closeShift(shift, "", 0), BusinessRuleError);
    EXPECT_TRUE(d.service.getOpenShift("T1"));
}

TEST(ShiftService, TheAutomaticCloseWaitsForTheWindowsEndAndRecordsNoCount) {
    Drawer d;
    const PosShift shift = d.service.openShift("T1", 1, "سالم", 200);
    d.cashSale(shift.id, 50);
    const ShiftSchedule schedule = posShiftWindows(d.windows());
    d.clock.set("2026-03-10T16:00:00");
    EXPECT_FALSE(d.service.autoCloseShiftIfDue("T1", schedule));  // at the end itself: not yet
    d.clock.set("2026-03-10T16:00:01");
    const auto closed = d.service.autoCloseShiftIfDue("T1", schedule);
    ASSERT_TRUE(closed);
    // Nobody counted the drawer, so the count is stored as 0 and the whole expected 200 + 50 shows
    // as a variance of -250.
    EXPECT_DOUBLE_EQ(closed->countedCash, 0);
    EXPECT_DOUBLE_EQ(closed->expectedCash, 250);
    EXPECT_DOUBLE_EQ(closed->variance, -250);
    EXPECT_EQ(closed->notes, std::optional<std::string>("أُقفلت تلقائياً بانتهاء وقت الوردية"));
    EXPECT_TRUE(isAutoClosedShift(*closed));
    EXPECT_FALSE(d.service.getOpenShift("T1"));
}

TEST(ShiftService, ShiftsOutsideEveryWindowOrWithABadOpeningStayOpen) {
    Drawer d;
    // 02:00 lies between the windows, so this shift has no end to wait for and stays open even at
    // noon the next day.
    d.clock.set("2026-03-11T02:00:00");
    d.service.openShift("T1", 1, "", 0);
    d.clock.set("2026-03-12T12:00:00");
    EXPECT_FALSE(d.service.autoCloseShiftIfDue("T1", posShiftWindows(d.windows())));
    // Written straight into the table, because openShift takes the opening moment from the clock
    // and could not store text that is no date.
    d.book.db().execute("INSERT INTO pos_shifts (terminal, opened_at, status) VALUES ('T3', 'أمس', 'open')");
    EXPECT_FALSE(d.service.autoCloseShiftIfDue("T3", posShiftWindows(d.windows())));
    EXPECT_EQ(d.book.count("SELECT COUNT(*) FROM pos_shifts WHERE status = 'open'"), 2);
}

TEST(ShiftService, TwoScreensOpeningAtOnceGetOneShiftAndTwoClosesAtOnceCloseItOnce) {
    Drawer d;
    // Two screens of one terminal, each on its own connection to the file.
    const auto screen = [&] {
        auto db = std::make_shared<LocalDatabase>(d.book.file().path(), LocalDatabase::Options{.separateConnection = true});
        db->open();
        return db;
    };
    // The services get raw pointers, so these connections must be declared first and outlive them.
    auto a = screen(), b = screen();
    ShiftService sa(a.get(), d.clock.time(), [](std::string_view) { return true; });
    ShiftService sb(b.get(), d.clock.time(), [](std::string_view) { return true; });
    for (int round = 0; round < 10; ++round) {
        // A latch works only once, so each round needs a new one. It holds both threads until the
        // two are ready, to make the calls overlap.
        std::latch go(2);
        PosShift fromA, fromB;
        std::thread ta([&] {
            go.arrive_and_wait();
            fromA = sa.openShift("T1", 1, "أ", 100);
        });
        std::thread tb([&] {
            go.arrive_and_wait();
            fromB = sb.openShift("T1", 2, "ب", 200);
        });
        ta.join();
        tb.join();
        // Either thread may win, so only the shared id is checked, not whose user or opening cash
        // was kept.
        EXPECT_EQ(fromA.id, fromB.id) << round;
        EXPECT_EQ(d.book.count("SELECT COUNT(*) FROM pos_shifts WHERE status = 'open'"), 1) << round;

        // The cashier's close and the automatic close at the same moment: exactly one wins, the other
        // changes nothing.
        std::latch both(2);
        int closes = 0, refused = 0;
        std::mutex m;
        // Only ShiftAlreadyClosed is caught. Any other exception would leave the thread and end
        // the whole test program.
        const auto close = [&](ShiftService& s, double counted) {
            both.arrive_and_wait();
            try {
                s.closeShift(fromA, "", counted);
                std::lock_guard lock(m);
                ++closes;
            } catch (const ShiftAlreadyClosed&) {
                std::lock_guard lock(m);
                ++refused;
            }
        };
        std::thread ca([&] { close(sa, 100); });
        std::thread cb([&] { close(sb, 0); });
        ca.join();
        cb.join();
        EXPECT_EQ(closes, 1) << round;
        EXPECT_EQ(refused, 1) << round;
        // No shift may stay open here, or the next round would get the old one back instead of
        // racing to open a new one.
        EXPECT_EQ(d.book.count("SELECT COUNT(*) FROM pos_shifts WHERE status = 'open'"), 0) << round;
    }
}

}  // namespace
}  // namespace tesvar
