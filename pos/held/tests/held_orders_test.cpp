/*
 * Runs the holding and resuming of cashier carts against a real test database and checks the rows,
 * the screen state and the recovery file after each step. Most tests build a TradeBook, put a
 * CashierScreenState on its gateway, move a cart through holdCart or resumeHeldOrder and then
 * count rows with plain SQL. The rule they guard is that an order is either held or in a cart,
 * never both and never lost. The last tests start this same program again as a child, kill it
 * between two steps and then recover from the database and recovery file it left behind.
 */
#include "pos/held/held_orders.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "trade/documents/tests/trade_fixture.h"
#include "trade/grid/line_grid_state.h"
#include "trade/partners/partner_service.h"

// POSIX leaves the declaration of this variable to the program. spawnChild copies it so the child
// starts with the parent's environment plus its own additions.
extern char** environ;

namespace tesvar {
namespace {

using testing::TempFolder;
using testing::TradeBook;

// Code and name are derived from the id, so item 2 becomes "C2". Fields not set here keep the
// defaults of DocumentLine, which lets a test set just the discount, serials or warranty it is
// about.
DocumentLine line(std::int64_t item, double qty, double price, double vat = 0) {
    DocumentLine l;
    l.item_id = item;
    l.item_code = "C" + std::to_string(item);
    l.item_name = "صنف " + std::to_string(item);
    l.unit_name = "حبة";
    l.qty = qty;
    l.price = price;
    l.tax_rate = vat;
    return l;
}

// The default terminal "T1" matches the terminal in the rows that tests insert by hand, so the
// screen and those rows belong together. The recovery path is empty unless a test passes one;
// tests that reopen a cart must give the same path to both screens.
CashierSetup setupFor(DataGateway* gateway, const TradeBook& book, std::filesystem::path recovery = {},
                      std::string terminal = "T1") {
    CashierSetup s;
    s.gateway = gateway;
    s.context = book.context();
    s.terminal = std::move(terminal);
    s.recoveryFile = std::move(recovery);
    // Every right is granted, so no step in these tests can be turned down for lack of permission.
    s.rights.may = [](std::string_view) { return true; };
    s.rights.signedIn = true;
    return s;
}

// Reads the book's own customer through the service, so the partner placed on the cart has a row
// that a later resume can look up again.
Partner customerOf(TradeBook& book) {
    auto p = PartnerService(&book.db()).getPartnerById(book.customer());
    EXPECT_TRUE(p.has_value());
    return *p;
}

// A cart as a cashier leaves it: two lines (one with a fixed discount and a warranty, one with serials), a
// registered customer, a typed buyer, a document discount, a price level and a note.
void fillCart(CashierScreenState& state, TradeBook& book) {
    DocumentLine a = line(1, 2, 50, 15);
    a.discount_value = 7.5;
    a.warranty_policy_id = 4;
    DocumentLine b = line(2, 1, 20);
    // Padding and an empty entry are deliberate: the hold must store "A1,B2" and the resume must
    // show "A1, B2".
    b.serial = " A1 , , B2 ";
    b.note = "بدون سكر";
    state.addLine(a);
    state.addLine(b);
    state.setCustomer(customerOf(book));
    state.setWalkInName("سالم");
    state.setWalkInMobile("0551234567");
    state.setDocumentDiscount(true, 12);
    state.setPriceLevelOverride(3);
    state.setOrderNote("على الطاولة ٤");
}

TEST(HeldOrders, AHoldWritesTheWholeCartAndEmptiesItWithItsCustomer) {
    TradeBook book;
    CashierScreenState state(setupFor(&book.db(), book));
    state.setSaleWarehouse(1);
    fillCart(state, book);
    // Taken before the hold, because holdCart empties the cart and the gross could not be read
    // from it afterwards.
    const double gross = state.cartGross();
    HeldOrderService service(&book.db());

    // The label is padded to show that it is trimmed. The note that gets written is this argument
    // and not the order note fillCart set on the screen: the argument is blank, so the column ends
    // up null although the cart had a note.
    const auto id = holdCart(state, service, "  سيارة بيضاء ", std::string("  "));
    ASSERT_TRUE(id);

    // Plain SQL is used instead of readHeldOrder, so a mistake shared by the service's writing and
    // reading cannot hide itself.
    const Rows header = book.rows("SELECT * FROM held_orders WHERE id = ?", {*id});
    ASSERT_EQ(header.size(), 1u);
    const Row& h = header.front();
    EXPECT_EQ(h.text("label"), "سيارة بيضاء");
    EXPECT_EQ(h.text("terminal"), "T1");
    EXPECT_TRUE(h["notes"].isNull());  // a blank note is no note
    EXPECT_EQ(toIntOrZero(h["partner_id"]), book.customer());
    EXPECT_EQ(toIntOrZero(h["warehouse_id"]), 1);
    EXPECT_EQ(toIntOrZero(h["price_level"]), 3);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(h["total"]), gross);  // the gross, before the document discount
    EXPECT_EQ(toIntOrZero(h["lines_count"]), 2);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(h["discount_value"]), 12);
    EXPECT_EQ(toIntOrZero(h["discount_is_amount"]), 1);
    EXPECT_EQ(h.text("buyer_name"), "سالم");
    EXPECT_EQ(h.text("buyer_phone"), "0551234567");
    EXPECT_TRUE(parseIsoDateTime(h.text("created_at")).has_value()) << h.text("created_at");

    // Sorting by id gives the lines in the order they were inserted, so index 0 is the discounted
    // line and index 1 the one with serials.
    const Rows lines = book.rows("SELECT * FROM held_order_lines WHERE held_id = ? ORDER BY id", {*id});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(lines[0]["discount_value"]), 7.5);
    EXPECT_EQ(toIntOrZero(lines[0]["warranty_policy_id"]), 4);
    EXPECT_TRUE(lines[0]["serials"].isNull());
    EXPECT_EQ(lines[1].text("serials"), "A1,B2");

    // The next shopper starts clean: no lines, no customer, no buyer, no discount; the warehouse stays.
    EXPECT_FALSE(state.hasLines());
    EXPECT_FALSE(state.customer().has_value());
    EXPECT_EQ(state.walkInName(), "");
    EXPECT_EQ(state.walkInMobile(), "");
    EXPECT_EQ(state.discountValue(), 0);
    EXPECT_FALSE(state.orderNote().has_value());
    EXPECT_EQ(state.saleWarehouse(), std::optional<std::int64_t>(1));
    // The screen's own counter must follow the hold without a separate refresh by the caller.
    EXPECT_EQ(state.heldOrdersCount(), 1);
}

// Holding nothing is an ordinary refusal: the result is empty, nothing is thrown and no header row
// without lines is written.
TEST(HeldOrders, AnEmptyCartIsNotHeld) {
    TradeBook book;
    CashierScreenState state(setupFor(&book.db(), book));
    HeldOrderService service(&book.db());
    EXPECT_FALSE(holdCart(state, service, "x", std::nullopt));
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM held_orders"), 0);
}

TEST(HeldOrders, AHoldThatFailsAtAnyStatementLeavesNothingAndKeepsTheCart) {
    TradeBook book;
    // Screen and service both go through the failing gateway, while the counts below are read
    // through the book itself and so are not disturbed by the planned failure.
    testing::FailingGateway failing(book.db());
    CashierScreenState state(setupFor(&failing, book));
    fillCart(state, book);
    HeldOrderService service(&failing);
    // The header, then the lines: a failure of either leaves no held order without its lines.
    for (int step : {1, 2}) {
        // The failure is armed anew in each round. The second round can use the same cart only
        // because the first failed hold left it whole, which the checks at the end of the round
        // confirm.
        failing.failAt(step);
        EXPECT_THROW(holdCart(state, service, "x", std::nullopt), DbException) << step;
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM held_orders"), 0) << step;
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM held_order_lines"), 0) << step;
        EXPECT_EQ(state.lines().size(), 2u) << step;
        EXPECT_TRUE(state.customer().has_value()) << step;
        // A failed hold must also take its mark back; otherwise the cart would still count as
        // being in the middle of a hold.
        EXPECT_FALSE(state.pendingHold()) << step;
    }
}

TEST(HeldOrders, AResumedOrderComesBackAsItWasHeldAndLeavesTheFile) {
    TradeBook book;
    CashierScreenState state(setupFor(&book.db(), book));
    fillCart(state, book);
    // A copy, since the hold clears the lines on the screen. It is the measure for the gross after
    // the resume.
    const std::vector<DocumentLine> before = state.lines();
    HeldOrderService service(&book.db());
    // The note is passed explicitly because the resumed order note comes from what was held, not
    // from what the screen showed before.
    const auto id = holdCart(state, service, "", std::string("على الطاولة ٤"));
    ASSERT_TRUE(id);

    const auto order = service.readHeldOrder(*id);
    ASSERT_TRUE(order);
    resumeHeldOrder(state, service, *order);

    ASSERT_EQ(state.lines().size(), 2u);
    EXPECT_DOUBLE_EQ(state.lines()[0].discount_value, 7.5);
    EXPECT_EQ(state.lines()[0].warranty_policy_id, std::optional<std::int64_t>(4));
    // The screen form has a space after the comma, the stored form has none. This is the stored
    // "A1,B2" turned back for display.
    EXPECT_EQ(state.lines()[1].serial, "A1, B2");
    EXPECT_EQ(state.lines()[1].note, std::optional<std::string>("بدون سكر"));
    // The expected gross is summed from the lines as they were before the hold, so a discount or
    // quantity lost on the way through the database would show up here.
    EXPECT_DOUBLE_EQ(state.cartGross(), LineGridState::lineTotal(before[0]) + LineGridState::lineTotal(before[1]));
    ASSERT_TRUE(state.customer().has_value());
    EXPECT_EQ(state.customer()->id, book.customer());
    EXPECT_EQ(state.priceLevel(), 3);
    EXPECT_TRUE(state.discountIsAmount());
    EXPECT_DOUBLE_EQ(state.discountValue(), 12);
    EXPECT_EQ(state.walkInName(), "سالم");
    EXPECT_EQ(state.orderNote(), std::optional<std::string>("على الطاولة ٤"));
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM held_orders"), 0);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM held_order_lines"), 0);
    EXPECT_EQ(state.heldOrdersCount(), 0);
    EXPECT_FALSE(state.pendingHeldOrder());
}

TEST(HeldOrders, ACustomerDeletedMeanwhileIsNotPutBack) {
    TradeBook book;
    // execute hands back the id of the new row, which the held order then refers to.
    const std::int64_t gone = book.db().execute(
        "INSERT INTO partners (code, name, kind, price_level, is_active) VALUES ('X9', 'زائل', 'customer', 2, 1)");
    book.db().execute("INSERT INTO held_orders (terminal, partner_id, partner_name, price_level, created_at) "
                      "VALUES ('T1', ?, 'زائل', 2, '2026-03-07T09:05:03.120')",
                      {gone});
    // The partner goes after the order was held, so the held row still carries an id that no
    // longer leads to anyone.
    book.db().execute("DELETE FROM partners WHERE id = ?", {gone});
    HeldOrderService service(&book.db());
    const auto orders = service.listHeldOrders("T1");
    ASSERT_EQ(orders.size(), 1u);
    const auto order = service.readHeldOrder(orders[0].id);
    ASSERT_TRUE(order);
    EXPECT_FALSE(order->customer.has_value());
    // The price level is kept on the held row itself, so it survives the loss of the customer: the
    // order still reads as level 2.
    EXPECT_EQ(order->order.priceLevel, 2);
}

// Orders held before the file kept discounts and buyers read as 0 and no buyer.
TEST(HeldOrders, OrdersHeldBeforeTheNewColumnsReadZeroAndNoBuyer) {
    TradeBook book;
    // The discount and buyer columns are left out of the insert, as in a row written before they
    // existed. The created_at text is not a date, and the order must be readable all the same.
    const std::int64_t id = book.db().execute(
        "INSERT INTO held_orders (label, terminal, total, lines_count, created_at) VALUES ('قديم', 'T1', 10, 1, 'x')");
    // Item and quantity are given as text to exercise the tolerant reading: '7' becomes item 7 and
    // '1,000' becomes 1000. The serials ' S1 ,, S2' lose their spaces and the empty entry.
    book.db().execute("INSERT INTO held_order_lines (held_id, item_id, qty, price, discount_rate, serials) "
                      "VALUES (?, '7', '1,000', 10, 5, ' S1 ,, S2')",
                      {id});
    const auto order = HeldOrderService(&book.db()).readHeldOrder(id);
    ASSERT_TRUE(order);
    EXPECT_EQ(order->order.discountValue, 0);
    EXPECT_FALSE(order->order.discountIsAmount);
    EXPECT_EQ(order->order.buyerName, "");
    ASSERT_EQ(order->lines.size(), 1u);
    EXPECT_EQ(order->lines[0].item_id, std::optional<std::int64_t>(7));
    EXPECT_EQ(order->lines[0].qty, 1000);  // a text with grouping commas is a number
    EXPECT_EQ(order->lines[0].discount_value, 0);
    EXPECT_EQ(order->lines[0].discount_rate, 5);
    EXPECT_FALSE(order->lines[0].warranty_policy_id);
    EXPECT_EQ(order->lines[0].serial, "S1, S2");
}

TEST(HeldOrders, EachTerminalSeesOnlyItsOwnOrdersNewestFirst) {
    TradeBook book;
    // All three rows have the same created_at, so the time cannot decide their order; the newer
    // row is the one with the larger id.
    for (const char* t : {"T1", "T2", "T1"})
        book.db().execute("INSERT INTO held_orders (terminal, created_at) VALUES (?, 'x')", {std::string(t)});
    HeldOrderService service(&book.db());
    const auto mine = service.listHeldOrders("T1");
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_GT(mine[0].id, mine[1].id);
    EXPECT_EQ(service.countHeldOrders("T1"), 2);
    EXPECT_EQ(service.countHeldOrders("T2"), 1);
    // The result tells whether a row was really removed: true the first time, false when the same
    // id is deleted again. A resume depends on this difference to notice that another screen was
    // quicker.
    EXPECT_TRUE(service.deleteHeldOrder(mine[0].id));
    EXPECT_FALSE(service.deleteHeldOrder(mine[0].id));
    EXPECT_EQ(service.countHeldOrders("T1"), 1);
    EXPECT_FALSE(service.readHeldOrder(mine[0].id));
}

TEST(HeldOrders, WithoutADatabaseTheServiceRefuses) {
    try {
        // The refusal must come from the constructor, so no service without a gateway can exist.
        // FAIL is reached only if nothing was thrown.
        HeldOrderService service(nullptr);
        FAIL();
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), kNoDatabaseMessage);
    }
}

TEST(HeldOrders, SerialTextsAreNormalisedBothWays) {
    // Each row gives the typed text, the stored text and the text shown again. Entries are trimmed
    // and empty ones dropped; when none remain, as with " , ,", the stored value is absent rather
    // than an empty string.
    const struct {
        const char* typed;
        std::optional<std::string> held;
        const char* back;
    } cases[] = {
        {" A1 , , B2 ", "A1,B2", "A1, B2"},
        {"A1", "A1", "A1"},
        {"", std::nullopt, ""},
        {" , ,", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(heldSerialsText(c.typed), c.held) << c.typed;
        EXPECT_EQ(serialFromHeld(c.held.value_or("")), c.back) << c.typed;
    }
}

TEST(HeldOrders, TheListNamesAndDescribesEachOrder) {
    // With no label, the title falls back to the id while the delete question uses a fixed phrase
    // for an unlabelled order. Partner, user and note are still empty, so the subtitle is the time
    // alone, cut to minutes.
    HeldOrder o;
    o.id = 12;
    o.linesCount = 3;
    o.createdAt = "2026-03-07T09:05:03.120";
    EXPECT_EQ(heldOrderTitle(o), "طلب معلّق 12");
    EXPECT_EQ(deleteHeldOrderMessage(o), "سيُحذف الطلب «بلا وسم» بكل أصنافه (3 صنف). لا يمكن التراجع.");
    EXPECT_EQ(heldOrderSubtitle(o), "2026-03-07 09:05");
    o.label = "طاولة 5";
    o.partnerName = "شركة النور";
    o.userName = "أحمد";
    o.notes = "بدون بصل";
    // A created_at that cannot be parsed is shown as it stands instead of being dropped. With the
    // other parts filled in, the subtitle joins them with a middle dot.
    o.createdAt = "أمس";
    EXPECT_EQ(heldOrderTitle(o), "طاولة 5");
    EXPECT_EQ(heldOrderSubtitle(o), "أمس · شركة النور · أحمد · ملاحظة: بدون بصل");
    EXPECT_EQ(deleteHeldOrderMessage(o), "سيُحذف الطلب «طاولة 5» بكل أصنافه (3 صنف). لا يمكن التراجع.");
}

TEST(HeldOrders, TheSelectionWrapsBothWays) {
    // An index outside the list is wrapped too: 5 + 1 = 6 in a list of 3 gives 0, and 4 - 1 = 3 in
    // a list of 2 gives 1. With a count of 0 there is nothing to wrap around, so the index stays
    // at 1.
    const struct {
        int index, step, count, expected;
    } cases[] = {{0, 1, 3, 1}, {2, 1, 3, 0}, {0, -1, 3, 2}, {5, 1, 3, 0}, {4, -1, 2, 1}, {1, 1, 0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(stepHeldSelection(c.index, c.step, c.count), c.expected) << c.index << " " << c.step << " " << c.count;
}

// Two screens read the same held order; the one whose delete finds it gone gives its cart back up.
TEST(HeldOrders, AnOrderTakenByAnotherScreenMeanwhileIsNotSoldTwice) {
    TradeBook book;
    CashierScreenState first(setupFor(&book.db(), book)), second(setupFor(&book.db(), book));
    fillCart(first, book);
    HeldOrderService service(&book.db());
    const auto id = holdCart(first, service, "x", std::nullopt);
    ASSERT_TRUE(id);
    // Both screens must read before either resumes; a read after the first resume would simply
    // find no order and the race would not be tested.
    const auto seenByFirst = service.readHeldOrder(*id);
    const auto seenBySecond = service.readHeldOrder(*id);
    ASSERT_TRUE(seenByFirst && seenBySecond);
    EXPECT_TRUE(resumeHeldOrder(first, service, *seenByFirst));
    // Losing the race is reported as false, not as an exception, and the second screen must end up
    // as empty as it began, customer and pending mark included.
    EXPECT_FALSE(resumeHeldOrder(second, service, *seenBySecond));
    EXPECT_EQ(first.lines().size(), 2u);
    EXPECT_FALSE(second.hasLines());
    EXPECT_FALSE(second.customer().has_value());
    EXPECT_FALSE(second.pendingHeldOrder());
}

// A delete that fails after the lines reached the cart leaves the order held and marked in the recovery
// file; the next chance takes it out, so it is sold once.
TEST(HeldOrders, AFailedRemovalIsFinishedLaterAndTheOrderIsNeverTwice) {
    TradeBook book;
    TempFolder folder;
    const auto recovery = folder.path() / "cart.json";
    testing::FailingGateway failing(book.db());
    CashierScreenState state(setupFor(&failing, book, recovery));
    fillCart(state, book);
    HeldOrderService service(&failing);
    const auto id = holdCart(state, service, "x", std::nullopt);
    ASSERT_TRUE(id);
    const auto order = service.readHeldOrder(*id);
    ASSERT_TRUE(order);
    // Armed after the order was read, so the next statement, the removal of the held order, is the
    // one that fails.
    failing.failAt(1);
    EXPECT_THROW(resumeHeldOrder(state, service, *order), DbException);
    EXPECT_EQ(state.lines().size(), 2u);
    // At this point the order exists twice, in the cart and in the table. The pending id is what
    // ties the two together and lets a later start remove the held copy.
    EXPECT_EQ(state.pendingHeldOrder(), id);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM held_orders"), 1);

    // The program restarts on the recovery file.
    CashierScreenState reopened(setupFor(&book.db(), book, recovery));
    // The new screen knows the cart only from the recovery file, and it uses the working gateway
    // so the removal can succeed this time.
    ASSERT_TRUE(reopened.restoreRecoveredCart());
    HeldOrderService again(&book.db());
    EXPECT_TRUE(finishInterruptedResume(reopened, again));
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM held_orders"), 0);
    EXPECT_EQ(reopened.lines().size(), 2u);
    EXPECT_FALSE(reopened.pendingHeldOrder());
    // Once the held order is gone and the mark cleared, calling this again finds nothing to do, so
    // it can be run at every start.
    EXPECT_FALSE(finishInterruptedResume(reopened, again));
}

// ---- A program killed between the resume's steps ----

// The child: resumes the held order of the file and stops where it is told, says so and waits to be killed.
TEST(HeldResumeChild, StopsAtItsStep) {
    // Without the variable this is an ordinary run of the suite and the test skips itself. Only
    // spawnChild's caller sets it, together with the stop name and the cart path read below.
    const char* db = std::getenv("TESVAR_HELD_CHILD_DB");
    if (!db) GTEST_SKIP() << "run by HeldOrders.AKilledResumeLosesNothingAndDoublesNothing";
    const std::string stop = std::getenv("TESVAR_HELD_CHILD_STOP");
    LocalDatabase file(db);
    file.open();
    // The setup is written out by hand because the child must work on the parent's database file;
    // a TradeBook of its own would be a different book.
    CashierSetup s;
    s.gateway = &file;
    s.context.ledger.settings = std::make_shared<LedgerSettings>();
    s.terminal = "T1";
    s.recoveryFile = std::getenv("TESVAR_HELD_CHILD_CART");
    CashierScreenState state(s);
    HeldOrderService service(&file);
    const auto orders = service.listHeldOrders("T1");
    // Aborting closes the child's end of the pipe, so the parent's read returns 0 and its test
    // fails at once instead of waiting for a word that never comes.
    if (orders.size() != 1) std::abort();
    const auto order = service.readHeldOrder(orders[0].id);
    // A direct write skips stdio buffering, so the parent sees the word as soon as the step is
    // reached; the - 1 leaves out the terminating zero. The loop is there because pause returns
    // after a handled signal. The test never returns from here, so no destructor tidies up before
    // the kill.
    const auto halt = [] {
        const char ready[] = "ready\n";
        (void)!::write(1, ready, sizeof ready - 1);
        for (;;) ::pause();
    };
    if (stop == "read") halt();
    // The callback is run between the steps of the resume: first the cart with its mark is in the
    // recovery file, then the held order is deleted. Stopping in it leaves the disk as a crash at
    // that point would.
    resumeHeldOrder(state, service, *order, [&](ResumeStep step) {
        if ((step == ResumeStep::cartRecorded && stop == "recorded") || (step == ResumeStep::heldDeleted && stop == "deleted"))
            halt();
    });
    // Reached for "done", when the resume has run to its end.
    halt();
}

// The child: fills a cart of two lines and holds it, stopping where it is told.
TEST(HeldHoldChild, StopsAtItsStep) {
    // This child has a database variable of its own, so setting the one for the resume child does
    // not wake it.
    const char* db = std::getenv("TESVAR_HOLD_CHILD_DB");
    if (!db) GTEST_SKIP() << "run by HeldOrders.AKilledHoldLosesNothingAndDoublesNothing";
    const std::string stop = std::getenv("TESVAR_HELD_CHILD_STOP");
    LocalDatabase file(db);
    file.open();
    CashierSetup s;
    s.gateway = &file;
    s.context.ledger.settings = std::make_shared<LedgerSettings>();
    s.terminal = "T1";
    s.recoveryFile = std::getenv("TESVAR_HELD_CHILD_CART");
    CashierScreenState state(s);
    state.addLine(line(1, 2, 50));
    state.addLine(line(2, 1, 20));
    HeldOrderService service(&file);
    const auto halt = [] {
        const char ready[] = "ready\n";
        (void)!::write(1, ready, sizeof ready - 1);
        for (;;) ::pause();
    };
    // The hold reports first that the recovery file is marked and then that the rows are written.
    // A stop at "marked" leaves no held order; a stop at "written" leaves one while the screen has
    // yet to finish the hold.
    holdCart(state, service, "طاولة", std::nullopt, [&](HoldStep step) {
        if ((step == HoldStep::marked && stop == "marked") || (step == HoldStep::written && stop == "written")) halt();
    });
    halt();
}

// Runs this same executable with a filter for one child test. Returns its process id, or -1 on
// failure. On success the caller owns the read end placed in fromChild and must close it and wait
// for the child.
pid_t spawnChild(const std::vector<std::string>& extraEnv, int* fromChild, const char* childTest) {
    int pipeOut[2];
    if (::pipe(pipeOut) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe. The test framework prints there too, so the
    // parent has to search for the word instead of expecting it alone.
    posix_spawn_file_actions_adddup2(&actions, pipeOut[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeOut[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const auto& e : extraEnv) env.push_back(e);
    // The pointers are taken only after env has stopped growing, since a growing vector moves its
    // strings and would leave earlier pointers dangling. The list must end with a null pointer.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // readlink does not add a terminating zero. The buffer is zeroed and one byte is held back, so
    // the path is terminated whatever its length.
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return -1;
    std::string filter = std::string("--gtest_filter=") + childTest;
    char* argv[] = {self, filter.data(), nullptr};
    pid_t child = 0;
    const int rc = posix_spawn(&child, self, &actions, nullptr, argv, envp.data());
    // After this the parent closes its copy of the write end. While it stayed open, a read would
    // never report the end of the pipe and a child that died early would hang the test.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeOut[1]);
    *fromChild = pipeOut[0];
    return rc == 0 ? child : -1;
}

TEST(HeldOrders, AKilledResumeLosesNothingAndDoublesNothing) {
    // What is on disk at each stop: "read" has the order in the table alone, "recorded" has it in
    // both the table and the recovery file, "deleted" and "done" have it in the recovery file
    // alone.
    for (const char* stop : {"read", "recorded", "deleted", "done"}) {
        SCOPED_TRACE(stop);
        TradeBook book;
        TempFolder folder;
        const auto recovery = folder.path() / "cart.json";
        {
            // This screen gets no recovery path, so the file the parent reads later can only have
            // been written by the child.
            CashierScreenState state(setupFor(&book.db(), book));
            fillCart(state, book);
            HeldOrderService service(&book.db());
            ASSERT_TRUE(holdCart(state, service, "طاولة", std::nullopt));
        }
        int fromChild = -1;
        const pid_t child = spawnChild({"TESVAR_HELD_CHILD_DB=" + book.file().path(),
                                        "TESVAR_HELD_CHILD_CART=" + recovery.string(),
                                        std::string("TESVAR_HELD_CHILD_STOP=") + stop},
                                       &fromChild, "HeldResumeChild.StopsAtItsStep");
        ASSERT_GT(child, 0);
        // Wait on the child's word, never on the clock.
        std::string said;
        char buffer[256];
        // The word may arrive split over several reads or behind other output, so everything is
        // collected and searched. A result of 0 means the child ended without saying it.
        while (said.find("ready\n") == std::string::npos) {
            const ssize_t n = ::read(fromChild, buffer, sizeof buffer);
            ASSERT_GT(n, 0) << said;
            said.append(buffer, static_cast<std::size_t>(n));
        }
        // SIGKILL cannot be caught, so the child gets no chance to flush, roll back or clean up.
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        // Waiting until the child is really gone matters before the database is used again,
        // because its open files and locks go with it.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(fromChild);

        // The next start: the cart is restored and an interrupted resume is finished.
        CashierScreenState reopened(setupFor(&book.db(), book, recovery));
        const bool restored = reopened.restoreRecoveredCart();
        HeldOrderService service(&book.db());
        finishInterruptedResume(reopened, service);
        const std::int64_t held = book.count("SELECT COUNT(*) FROM held_orders");
        const std::int64_t heldLines = book.count("SELECT COUNT(*) FROM held_order_lines");
        // Held and restored must add up to 1: 1 + 0 after "read", 0 + 1 after the others. A sum of
        // 2 would be an order that can be sold twice, 0 a lost one.
        EXPECT_EQ(held + (restored ? 1 : 0), 1) << "held " << held << ", in the cart " << restored;
        if (restored) {
            EXPECT_EQ(reopened.lines().size(), 2u);
            EXPECT_DOUBLE_EQ(reopened.lines()[0].discount_value, 7.5);
            EXPECT_EQ(heldLines, 0);
        } else {
            EXPECT_EQ(heldLines, 2);
        }
        EXPECT_EQ(restored, std::string(stop) != "read");
    }
}

// Same wait and kill as in the resume test. A fatal assertion in here leaves only this helper, not
// the test that called it.
void waitForWordAndKill(pid_t child, int fromChild) {
    std::string said;
    char buffer[256];
    while (said.find("ready\n") == std::string::npos) {
        const ssize_t n = ::read(fromChild, buffer, sizeof buffer);
        ASSERT_GT(n, 0) << said;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(fromChild);
}

TEST(HeldOrders, AKilledHoldLosesNothingAndDoublesNothing) {
    // The held flag tells which side wins after recovery: with only the mark written the cart
    // stays, once the rows are written the held order stands and the cart is emptied.
    const struct {
        const char* stop;
        bool held;
    } cases[] = {{"marked", false}, {"written", true}, {"done", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stop);
        TradeBook book;
        TempFolder folder;
        const auto recovery = folder.path() / "cart.json";
        int fromChild = -1;
        const pid_t child = spawnChild({"TESVAR_HOLD_CHILD_DB=" + book.file().path(),
                                        "TESVAR_HELD_CHILD_CART=" + recovery.string(),
                                        std::string("TESVAR_HELD_CHILD_STOP=") + c.stop},
                                       &fromChild, "HeldHoldChild.StopsAtItsStep");
        ASSERT_GT(child, 0);
        waitForWordAndKill(child, fromChild);

        CashierScreenState reopened(setupFor(&book.db(), book, recovery));
        reopened.restoreRecoveredCart();
        HeldOrderService service(&book.db());
        // The mark alone does not say whether the rows were written, so the outcome depends on the
        // database. After "marked" the two lines stay in the cart, after "written" they are
        // removed from it.
        finishInterruptedHold(reopened, service);
        const std::int64_t held = book.count("SELECT COUNT(*) FROM held_orders");
        EXPECT_EQ(held, c.held ? 1 : 0);
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM held_order_lines"), c.held ? 2 : 0);
        // Held or in the cart, exactly once.
        EXPECT_EQ(reopened.hasLines(), !c.held);
        if (!c.held) EXPECT_EQ(reopened.lines().size(), 2u);
        // Whichever way it was settled, the mark must be gone so the next start does not take up
        // the same hold again.
        EXPECT_FALSE(reopened.pendingHold());
    }
}

}  // namespace
}  // namespace tesvar
