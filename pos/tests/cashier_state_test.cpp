/*
 * Checks the cashier's cart from the first scanned line to a restart after a crash. Most tests
 * build a CashierScreenState from setupWith, change it through its methods or its line grid, and
 * compare its values and the signals it sent. The recovery tests then open a second state on the
 * same file, as a restarted program would, and call restoreRecoveredCart before looking at
 * anything. On disk the cart is a snapshot plus a journal of later changes, and the two must
 * together give back the live cart. The last tests load defaults from a company file and follow
 * price and discount edits into the audit log.
 */
#include "pos/cart/cashier_screen_state.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "access/audit/audit_log.h"
#include "core/errors/errors.h"
#include "core/files/file_io.h"
#include "core/testing/temp_folder.h"
#include "inventory/catalogue/item_service.h"
#include "trade/grid/line_audit.h"
#include "pos/cart/pos_hand_over.h"
#include "pos/services/sale_screen_defaults.h"
#include "trade/documents/tests/trade_fixture.h"
#include "trade/grid/line_grid_state.h"
#include "ui/widgets/state/action_runner_core.h"

// POSIX leaves it to the program to declare environ; the killed-process test copies it for its
// child.
extern char** environ;

namespace tesvar {
namespace {

using testing::TempFolder;

// A file that cannot be read turns into JSON null, on which at() throws, so a missing file fails
// the test instead of passing as an empty cart.
nlohmann::json recoveryJson(const std::filesystem::path& file) {
    const auto bytes = readFileBytes(file);
    return nlohmann::json::parse(bytes ? std::string(bytes->begin(), bytes->end()) : std::string("null"));
}

// The name is made from the id, so lines can be told apart after a restore. The tax rate is a
// percentage: 15 means 15 %.
DocumentLine cartLine(std::int64_t id, double qty, double price, double vat = 0) {
    DocumentLine l;
    l.item_id = id;
    l.item_name = "صنف " + std::to_string(id);
    l.qty = qty;
    l.price = price;
    l.tax_rate = vat;
    l.unit_name = "حبة";
    return l;
}

// Tests that do not look at the disk pass an empty path. The rights set is copied into the
// callback, which therefore stays valid after this function returns; an empty set refuses every
// right. No gateway is set, so tests that need a company file add one themselves.
CashierSetup setupWith(std::filesystem::path recovery, std::set<std::string> rights = {"pos.price_edit", "pos.discount"}) {
    CashierSetup s;
    s.terminal = "A1B2";
    s.recoveryFile = std::move(recovery);
    s.rights.may = [rights](std::string_view k) { return rights.count(std::string(k)) > 0; };
    s.rights.signedIn = true;
    return s;
}

// Cart and customer changes are counted apart: two added lines give two cart signals, while the
// name and the first mobile number give two customer signals.
TEST(CashierCart, AddingLinesAnnouncesEveryChange) {
    CashierScreenState state(setupWith({}));
    int cartSignals = 0, customerSignals = 0;
    QObject::connect(&state, &CashierScreenState::cartChanged, [&] { ++cartSignals; });
    QObject::connect(&state, &CashierScreenState::customerChanged, [&] { ++customerSignals; });
    state.addLine(cartLine(1, 2, 10));
    Item water;
    water.id = 2;
    water.name = "ماء";
    water.code = "W1";
    water.unit1 = "حبة";
    // This is the only price the item has, and the added line is expected to take it.
    water.levelPrices[1] = 3;
    state.addItemLine(water, 1);
    ASSERT_EQ(state.lines().size(), 2u);
    EXPECT_EQ(state.lines()[1].item_name, "ماء");
    EXPECT_EQ(state.lines()[1].price, 3);
    EXPECT_EQ(cartSignals, 2);
    state.setWalkInName("سارة");
    state.setWalkInMobile("0500000000");
    state.setWalkInMobile("0500000000");  // the same text tells nobody
    EXPECT_EQ(customerSignals, 2);
    // Typing a name and a number does not make a registered customer, so the sale is still a
    // walk-in one.
    EXPECT_TRUE(state.isWalkIn());
}

// The same item is added twice under each setting: increase_qty leaves one line, new_line leaves
// two.
TEST(CashierCart, SameItemAddsToItsLineOnlyWhenConfigured) {
    for (const auto& [method, expectedLines] : std::vector<std::pair<std::string, std::size_t>>{{"increase_qty", 1}, {"new_line", 2}}) {
        CashierSetup s = setupWith({});
        // The setting has to be in the context before the state is constructed from it.
        s.context.ledger.settings = std::make_shared<LedgerSettings>(LedgerSettings{{"sales.add_method", method}});
        CashierScreenState state(s);
        Item item;
        item.id = 5;
        item.name = "خبز";
        state.addItemLine(item);
        state.addItemLine(item);
        EXPECT_EQ(state.lines().size(), expectedLines) << method;
    }
}

// The three resets go further one after the other: clearCart drops lines, discount and note;
// resetAfterQuote also empties the paid text; resetAfterSale also forgets the customer and the
// walk-in name.
TEST(CashierCart, ResetsKeepWhatEachOneShouldKeep) {
    CashierScreenState state(setupWith({}));
    Partner registered;
    registered.id = 9;
    registered.name = "شركة النور";
    // Fills every field a reset might touch, so that a value found empty later was emptied by the
    // reset and not missing from the start.
    const auto fill = [&] {
        state.addLine(cartLine(1, 1, 10));
        state.setCustomer(registered);
        state.setWalkInName("أحمد");
        state.setPaidText("50");
        state.setOrderNote("بدون بصل");
        ASSERT_TRUE(state.setDocumentDiscount(true, 2));
    };
    // All three resets run on one state, refilled in between, because the generation checked at
    // the end counts across them.
    fill();
    state.clearCart();
    EXPECT_FALSE(state.hasLines());
    EXPECT_EQ(state.discountValue(), 0);
    EXPECT_FALSE(state.orderNote());
    EXPECT_EQ(state.customer()->id, 9);
    EXPECT_EQ(state.paidText(), "50");
    fill();
    state.resetAfterQuote();
    EXPECT_EQ(state.customer()->id, 9);
    EXPECT_EQ(state.walkInName(), "أحمد");
    EXPECT_EQ(state.paidText(), "");
    fill();
    state.resetAfterSale();
    EXPECT_FALSE(state.customer());
    EXPECT_EQ(state.walkInName(), "");
    EXPECT_TRUE(state.discountIsAmount());  // the discount kind stays
    EXPECT_EQ(state.discountFieldGeneration(), 3);  // each reset rebuilds the discount field
}

// The quotation's discount of 10 is taken before tax. The cart takes it off the amount including
// tax, so at 15 % it becomes 10 × 1.15 = 11.5.
TEST(CashierCart, QuotationDiscountBecomesAnAmountOnTheGross) {
    CashierScreenState state(setupWith({}));
    TradeDocument quote;
    quote.id = 41;
    quote.kind = "quote";
    quote.doc_no = "Q-7";
    quote.lines = {cartLine(1, 1, 100, 15)};
    quote.discount_value = 10;
    quote.notes = "تسليم مساءً";
    quote.buyer_name = "خالد";
    quote.buyer_phone = "0555";
    std::vector<QString> said;
    // Messages are collected from before the quotation is applied, so the single one it sends is
    // caught.
    QObject::connect(&state, &CashierScreenState::message, [&](const QString& t, bool) { said.push_back(t); });
    state.applyQuoteToCart(quote, std::nullopt);
    EXPECT_TRUE(state.discountIsAmount());
    EXPECT_NEAR(state.discountValue(), 11.5, 1e-9);
    EXPECT_EQ(state.orderNote().value_or(""), "تسليم مساءً");
    EXPECT_EQ(state.walkInName(), "خالد");
    EXPECT_EQ(state.walkInMobile(), "0555");
    EXPECT_EQ(state.sourceQuotation(), 41);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].toStdString(), "حُمّل عرض السعر Q-7 — أتمّ البيع لتصير فاتورته");
}

// With an empty set of rights the discount is refused in three visible ways: the call returns
// false, the value stays 0, and one message goes out with its flag set to true.
TEST(CashierCart, DocumentDiscountNeedsTheRight) {
    CashierScreenState state(setupWith({}, {}));
    std::vector<std::pair<QString, bool>> said;
    QObject::connect(&state, &CashierScreenState::message, [&](const QString& t, bool e) { said.emplace_back(t, e); });
    EXPECT_FALSE(state.setDocumentDiscount(false, 5));
    EXPECT_EQ(state.discountValue(), 0);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].first.toStdString(), std::string(kNoDiscountRight));
    EXPECT_TRUE(said[0].second);
}

// Traced: clearing when nothing is handed over is silent, 12 tells once, 12 again is silent, 13
// tells again, which makes two. A request for the held orders carries no value and is told when
// raised.
TEST(CashierCart, HandOverSignalsTellOnlyChanges) {
    // This is one object for the whole process, so whatever a test leaves in it would reach the
    // tests that run after it.
    PosHandOver& handOver = PosHandOver::instance();
    int quotes = 0, held = 0;
    const auto a = QObject::connect(&handOver, &PosHandOver::quoteHandedOver, [&] { ++quotes; });
    const auto b = QObject::connect(&handOver, &PosHandOver::heldOrdersRequested, [&] { ++held; });
    handOver.setQuoteHandOver(std::nullopt);
    handOver.setQuoteHandOver(12);
    handOver.setQuoteHandOver(12);
    handOver.setQuoteHandOver(13);
    handOver.raiseHeldOrdersRequest();
    EXPECT_EQ(quotes, 2);
    EXPECT_EQ(held, 1);
    // Puts the shared object back to empty, then drops the connections: their lambdas hold
    // references to local counters that end with this test.
    handOver.setQuoteHandOver(std::nullopt);
    QObject::disconnect(a);
    QObject::disconnect(b);
}

TEST(CashierCart, TheShiftButtonShowsTheTimeLeftInAmberNearTheEnd) {
    using namespace std::chrono;
    // Until a time left is set, the button carries its plain caption and no amber.
    CashierScreenState state(setupWith({}));
    EXPECT_EQ(state.shiftButtonCaption(), "تفاصيل الوردية");
    EXPECT_FALSE(state.shiftButtonAmber());
    struct Case {
        seconds left;
        std::string caption;
        bool amber;
    };
    // Amber goes by whole minutes: 15 min 59 s shows 0:15 and is amber, 16 min is not. From a day
    // on only full days show, so 27 hours read as 1 day, and a time already past shows 0:00.
    for (const Case& c : std::vector<Case>{{minutes(14), "الوردية — 0:14", true},
                                           {minutes(15) + seconds(59), "الوردية — 0:15", true},
                                           {minutes(16), "الوردية — 0:16", false},
                                           {hours(27), "الوردية — 1 يوم", false},
                                           {seconds(-5), "الوردية — 0:00", true}}) {
        state.setShiftTimeLeft(c.left);
        EXPECT_EQ(state.shiftButtonCaption(), c.caption);
        EXPECT_EQ(state.shiftButtonAmber(), c.amber) << c.caption;
    }
    // beginAutoClose works as a latch: the first caller gets true, later ones get false until
    // endAutoClose opens it again.
    EXPECT_TRUE(state.beginAutoClose());
    EXPECT_FALSE(state.beginAutoClose());  // two automatic closes never overlap
    state.endAutoClose();
    EXPECT_TRUE(state.beginAutoClose());
}

// ---- Recovery ----

TEST(CartRecovery, EveryChangeIsOnDiskAndAnEmptiedCartRemovesTheFile) {
    TempFolder folder;
    // The pos folder does not exist yet, so the first save has to create it as well.
    const auto file = folder.path() / "pos" / "cart.json";
    {
        // This state lives only inside the block, so the one opened afterwards can know the cart
        // from nowhere but the file.
        CashierScreenState state(setupWith(file));
        state.addLine(cartLine(1, 2, 10));
        state.addLine(cartLine(2, 1, 5));
        Partner p;
        p.id = 3;
        p.name = "مؤسسة الريان";
        state.setCustomer(p);
        state.setWalkInMobile("0501234567");
        state.setOrderNote("عاجل");
        state.setDocumentDiscount(false, 5);
        state.setSourceQuotation(77);
        ASSERT_TRUE(std::filesystem::exists(file));
        // The file holds customer names and phone numbers, so other users of the machine must not
        // be able to read it.
        EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::others_read,
                  std::filesystem::perms::none);
    }
    CashierScreenState reopened(setupWith(file));
    std::vector<QString> said;
    // Connected before the restore, because the notice of a recovered cart is sent during it.
    QObject::connect(&reopened, &CashierScreenState::message, [&](const QString& t, bool) { said.push_back(t); });
    ASSERT_TRUE(reopened.restoreRecoveredCart());
    ASSERT_EQ(reopened.lines().size(), 2u);
    EXPECT_EQ(reopened.lines()[0].qty, 2);
    EXPECT_EQ(reopened.customer()->name, "مؤسسة الريان");
    EXPECT_EQ(reopened.walkInMobile(), "0501234567");
    EXPECT_EQ(reopened.orderNote().value_or(""), "عاجل");
    EXPECT_EQ(reopened.discountValue(), 5);
    EXPECT_EQ(reopened.sourceQuotation(), 77);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].toStdString(), std::string(kCartRecovered));
    // With no lines left and no card charge there is nothing to recover, so the file goes and the
    // next start opens an empty cart.
    reopened.clearCart();
    EXPECT_FALSE(std::filesystem::exists(file));
}

// «رمز الصنف» is the item's code, on the line, in the grid and in the recovery file; a file written before
// (format 1, the barcode in item_code) is still taken, and the opening load puts the codes back.
TEST(CartRecovery, TheLinesCarryTheItemCodeAndAnOlderFileGetsItBack) {
    TempFolder folder;
    const auto file = folder.path() / "cart.json";
    // A real company file is needed here, because the codes are put back from its items.
    testing::TradeBook book;
    const auto water = book.addItem("W1", {{"barcode1", "6281000000017"}});
    const auto bread = book.addItem("B2");
    Item waterItem = *ItemService(&book.db(), book.context()).getItemById(water);
    {
        CashierScreenState state(setupWith(file));
        state.addItemLine(waterItem, 1);
        ASSERT_EQ(state.lines().size(), 1u);
        EXPECT_EQ(state.lines()[0].item_code, "W1");
        // The grid needs a host to report to and to ask; this one ignores reports and agrees to
        // every question.
        struct Host : LineGridHost {
            void linesChanged() override {}
            bool confirm(const std::string&, const std::string&, const std::string&) override { return true; }
        } host;
        // The grid works on the state's own cart and gate, not on a copy, so it shows exactly the
        // line added above.
        LineGridState grid(state.cart(), {}, state.gate(), host);
        // The code shows before the grid knows the item, so it comes from the line itself. The
        // barcode is checked only after cacheItem has supplied the item.
        EXPECT_EQ(grid.cellText(0, GridColumn::itemCode), "W1");
        grid.cacheItem(waterItem);
        EXPECT_EQ(grid.cellText(0, GridColumn::itemCode), "W1");
        EXPECT_EQ(grid.cellText(0, GridColumn::barcode), "6281000000017");
        const auto written = recoveryJson(file);
        EXPECT_EQ(written.at("format"), 3);  // a snapshot beside its journal of changes
        EXPECT_EQ(written.at("lines").at(0).at("item_code"), "W1");
    }

    // Three lines for three cases: the first has a barcode where the code belongs, the second is
    // already right, and the third names item 999, which the company file does not have.
    const std::string older = nlohmann::json{{"format", 1},
                                             {"lines",
                                              {{{"item_id", water}, {"item_code", "6281000000017"}, {"item_name", "ماء"}, {"qty", 2}},
                                               {{"item_id", bread}, {"item_code", "B2"}, {"item_name", "خبز"}, {"qty", 1}},
                                               {{"item_id", 999}, {"item_code", "X9"}, {"item_name", "محذوف"}, {"qty", 1}}}}}
                                  .dump();
    // Replaces what the first state left, with access for the owner only.
    writeFileAtomically(file, older, 0600);
    CashierSetup s = setupWith(file);
    s.gateway = &book.db();
    s.context = book.context();
    CashierScreenState reopened(s);
    // Restoring takes the lines as the old file has them; the codes are put right only by
    // applyDefaults further down.
    ASSERT_TRUE(reopened.restoreRecoveredCart());
    ASSERT_EQ(reopened.lines().size(), 3u);
    EXPECT_EQ(reopened.cartItemIds(), (std::vector<std::int64_t>{water, bread, 999}));
    // Passing the cart's item ids adds a last step, cart_items, which loads those items. Without
    // ids the load ends at held_orders, as a later test shows.
    const SaleScreenDefaults d = loadSaleScreenDefaults(&book.db(), book.context(), "A1B2", reopened.cartItemIds());
    EXPECT_EQ(d.steps.back(), "cart_items");
    int cartSignals = 0;
    QObject::connect(&reopened, &CashierScreenState::cartChanged, [&] { ++cartSignals; });
    // Puts the item codes on the lines, fills the item cache and saves the cart again. Three lines
    // are looked at but listeners hear of one change.
    reopened.applyDefaults(d);
    EXPECT_EQ(cartSignals, 1);
    EXPECT_EQ(reopened.lines()[0].item_code, "W1");
    // Only the code is replaced; the quantity from the old file must stay.
    EXPECT_EQ(reopened.lines()[0].qty, 2);
    EXPECT_EQ(reopened.lines()[1].item_code, "B2");
    EXPECT_EQ(reopened.lines()[2].item_code, "X9");  // an item gone from the file keeps what the line had
    ASSERT_TRUE(reopened.itemCache().count(water));
    EXPECT_EQ(reopened.itemCache().at(water).barcode1.value_or(""), "6281000000017");
    // The old file has been rewritten in the current format, so the next restart needs no repair.
    const auto rewritten = recoveryJson(file);
    EXPECT_EQ(rewritten.at("format"), 3);
    EXPECT_EQ(rewritten.at("lines").at(0).at("item_code"), "W1");
}

// What a restart finds: every field and line of the cart as it was, in its order.
void expectSameCart(const CashierScreenState& restored, const CashierScreenState& live) {
    // Must be an ASSERT: the loop indexes both carts by the live one's size. A failure here leaves
    // only this helper, not the test that called it.
    ASSERT_EQ(restored.lines().size(), live.lines().size());
    for (std::size_t i = 0; i < live.lines().size(); ++i) {
        // Adds the line's index to any failure below, since the messages alone would not say which
        // of hundreds of lines differs.
        SCOPED_TRACE(i);
        EXPECT_EQ(restored.lines()[i].item_id, live.lines()[i].item_id);
        EXPECT_EQ(restored.lines()[i].item_name, live.lines()[i].item_name);
        EXPECT_EQ(restored.lines()[i].qty, live.lines()[i].qty);
        EXPECT_EQ(restored.lines()[i].price, live.lines()[i].price);
    }
    EXPECT_EQ(restored.customer().has_value(), live.customer().has_value());
    if (live.customer()) EXPECT_EQ(restored.customer()->name, live.customer()->name);
    EXPECT_EQ(restored.orderNote(), live.orderNote());
    // The token identifies the cart, not the running program, so a restart must find the same one.
    EXPECT_EQ(restored.cartToken(), live.cartToken());
}

// The error_code overload does not throw, so a journal that does not exist simply counts as 0
// bytes.
std::uintmax_t sizeOr0(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return ec ? 0 : size;
}

// A change to a long cart appends what it changed beside the cart's snapshot instead of writing the whole
// cart again, and a restart still finds the cart exactly: lines added, edited in place, removed from the
// middle, a gift of lines, the buyer and the note; past the journal's bound the snapshot is written anew.
TEST(CartRecovery, ALongCartKeepsItsChangesInAJournalAndARestartFindsThemAll) {
    TempFolder folder;
    const auto file = folder.path() / "cart.json";
    const auto journal = folder.path() / "cart.json.journal";
    CashierScreenState live(setupWith(file));
    // The lines go straight into cart(), and the single writeRecovery below puts all 300 into one
    // snapshot, leaving no journal.
    for (int i = 1; i <= 300; ++i) live.cart().append(cartLine(i, 1, i));
    live.writeRecovery();
    const std::uintmax_t snapshot = sizeOr0(file);
    // More than 100 bytes for each line shows that the whole cart is in the snapshot.
    ASSERT_GT(snapshot, 300u * 100u);
    EXPECT_EQ(sizeOr0(journal), 0u);

    live.addLine(cartLine(301, 2, 5));
    EXPECT_EQ(sizeOr0(file), snapshot);  // the snapshot is not written again
    const std::uintmax_t oneScan = sizeOr0(journal);
    EXPECT_GT(oneScan, 0u);
    EXPECT_LT(oneScan, 1000u);  // one line's record, whatever the cart holds

    live.cart().at(10).qty = 7;  // edited in the grid
    // An edit made directly in the cart is announced by linesEdited, which has to find out by
    // itself what changed.
    live.linesEdited();
    // Taking a line from the middle moves every later one up, so the journal must keep positions
    // right as well as contents.
    live.removeLine(150);
    Partner p;
    p.id = 9;
    p.name = "مؤسسة الندى";
    live.setCustomer(p);
    live.setOrderNote("تسليم مساءً");
    live.cart().insert(5, cartLine(900, 1, 1));  // lines put between others, as a gift line follows its line
    live.cart().insert(6, cartLine(901, 1, 1));
    live.linesEdited();
    EXPECT_EQ(sizeOr0(file), snapshot);
    {
        // The restored state has to replay the journal over the snapshot in order: an added line,
        // an edit, a removal, the buyer, the note and two inserted lines.
        CashierScreenState restored(setupWith(file));
        ASSERT_TRUE(restored.restoreRecoveredCart());
        expectSameCart(restored, live);
    }

    // Past as many records as the cart has lines (one line edited again and again): the snapshot is written
    // anew and the journal starts again, so it never outgrows the cart.
    for (int i = 0; i < 400; ++i) {
        // Each round changes the same line, so the cart stays at 302 lines while 400 further edits
        // are recorded, which takes the journal past its bound.
        live.cart().at(3).qty = i + 1;
        live.linesEdited();
    }
    EXPECT_LT(sizeOr0(journal), sizeOr0(file));
    CashierScreenState restored(setupWith(file));
    ASSERT_TRUE(restored.restoreRecoveredCart());
    expectSameCart(restored, live);
    // 300 lines at first, one added, one removed and two inserted make 302.
    EXPECT_EQ(restored.lines().size(), 300u + 1 - 1 + 2);
    // The last of the 400 edits must be on disk, not just the ones before the snapshot was
    // renewed.
    EXPECT_EQ(restored.lines()[3].qty, 400);
}

// A crash can leave the journal's last record cut short, or a journal of an earlier snapshot beside a newer one
// (between writing the snapshot and removing the journal): neither changes what a restart finds.
TEST(CartRecovery, ATornRecordOrAnOlderSnapshotsJournalIsPassedOver) {
    TempFolder folder;
    const auto file = folder.path() / "cart.json";
    const auto journal = folder.path() / "cart.json.journal";
    CashierScreenState live(setupWith(file));
    for (int i = 1; i <= 100; ++i) live.cart().append(cartLine(i, 1, i));
    live.writeRecovery();
    // These two changes go into the journal beside the first snapshot; the bytes kept below are
    // therefore records that belong to that snapshot.
    live.addLine(cartLine(101, 3, 1));
    live.removeLine(0);
    const auto kept = readFileBytes(journal);
    ASSERT_TRUE(kept);

    // Torn: a record without its end.
    {
        // Appends {"g":1,"remove": with neither value nor closing brace, which cannot be parsed.
        // The stream is a temporary, so it is flushed and closed before the restore reads the
        // file.
        std::ofstream(journal, std::ios::app) << R"({"g":)" << 1 << R"(,"remove":)";
        CashierScreenState restored(setupWith(file));
        ASSERT_TRUE(restored.restoreRecoveredCart());
        expectSameCart(restored, live);
    }
    // Older: a new snapshot (a restart writes one), then the earlier journal put back beside it.
    CashierScreenState restarted(setupWith(file));
    // The torn record is still in the journal at this point and must be passed over once more.
    ASSERT_TRUE(restarted.restoreRecoveredCart());
    restarted.addLine(cartLine(500, 1, 1));  // the restored cart's first change writes it whole
    // Writing the new snapshot has removed the journal, so the one put back next is certainly the
    // old one.
    ASSERT_FALSE(std::filesystem::exists(journal));
    writeFileAtomically(journal, std::string(kept->begin(), kept->end()), 0600);
    CashierScreenState restored(setupWith(file));
    ASSERT_TRUE(restored.restoreRecoveredCart());
    expectSameCart(restored, restarted);
}

// A cart is taken only from a readable object of a known format that has lines.
TEST(CartRecovery, ADamagedOrForeignFileIsNotTaken) {
    TempFolder folder;
    const auto file = folder.path() / "cart.json";
    // In turn: text that is not JSON, an unknown format number, a known format without lines, and
    // an array where an object is expected.
    for (const std::string& bytes : {std::string("{not json"), std::string(R"({"format":99,"lines":[{}]})"),
                                     std::string(R"({"format":1,"lines":[]})"), std::string(R"([1,2])")}) {
        writeFileAtomically(file, bytes, 0600);
        CashierScreenState state(setupWith(file));
        EXPECT_FALSE(state.restoreRecoveredCart()) << bytes;
        EXPECT_FALSE(state.hasLines());
    }
}

// Follows the cart token through a plain clear, a clear with a card charged, a restart, and the
// settling of the charge.
TEST(CartRecovery, AnEmptiedCartIsANewCartUnlessACardWasChargedForIt) {
    TempFolder folder;
    const auto file = folder.path() / "cart.json";
    CashierScreenState state(setupWith(file));
    state.addLine(cartLine(1, 1, 10));
    const std::string first = state.cartToken();
    EXPECT_EQ(first.size(), 32u);
    state.clearCart();
    EXPECT_NE(state.cartToken(), first);
    // The same line goes in as before the clear, so the token differs because it is a new cart and
    // not because its contents changed.
    state.addLine(cartLine(1, 1, 10));
    const std::string charged = state.cartToken();
    const CartCardCharge charge{"C01", 1150, "approved", "A1", "R1", "****1234", ""};
    state.setCardCharge(charge);
    // Emptied with its card charged: the token and the charge stay, in the file too.
    state.clearCart();
    // The charge is still tied to this token; a new one here would leave a charged card without
    // the cart it was made for.
    EXPECT_EQ(state.cartToken(), charged);
    ASSERT_TRUE(std::filesystem::exists(file));
    CashierScreenState reopened(setupWith(file));
    ASSERT_TRUE(reopened.restoreRecoveredCart());
    EXPECT_EQ(reopened.cartToken(), charged);
    // The whole charge is compared, so every field that takes part in its equality has to come
    // back from the file.
    EXPECT_EQ(reopened.cardCharge(), std::optional<CartCardCharge>(charge));
    // Once the charge is settled the empty cart is given up: no file, a new token.
    reopened.setCardCharge(std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_NE(reopened.cartToken(), charged);
}

// Both the company file and the terminal must shape the path, or two tills would overwrite each
// other's cart. The same pair must give the same path each time, or a restart would not find its
// file.
TEST(CartRecovery, RecoveryFilesAreKeptApartByCompanyAndTerminal) {
    EXPECT_NE(cartRecoveryFile("/data/a.db", "T1"), cartRecoveryFile("/data/b.db", "T1"));
    EXPECT_NE(cartRecoveryFile("/data/a.db", "T1"), cartRecoveryFile("/data/a.db", "T2"));
    EXPECT_EQ(cartRecoveryFile("/data/a.db", "T1"), cartRecoveryFile("/data/a.db", "T1"));
}

// The child: holds a cart of three lines, says so on stdout and waits to be killed.
TEST(CartRecoveryChild, HoldsACartUntilKilled) {
    // The variable carries the file's path and also marks the run as the child. In an ordinary run
    // of the suite it is not set, and the test skips instead of waiting forever.
    const char* file = std::getenv("TESVAR_CART_CHILD_FILE");
    if (!file) GTEST_SKIP() << "run by CartRecovery.SurvivesAKilledProcess";
    CashierScreenState state(setupWith(file));
    state.addLine(cartLine(1, 1, 10));
    state.addLine(cartLine(2, 3, 4.5));
    state.setWalkInName("زبون");
    state.addLine(cartLine(3, 2, 7));
    // Sent only after the last change, so the parent kills a process whose cart should already be
    // on disk. The size minus one leaves out the terminating zero.
    const char ready[] = "ready\n";
    (void)!::write(1, ready, sizeof ready - 1);
    char c;
    // Blocks while the parent holds the pipe open, and pause takes over should input end. The
    // state is never destroyed, so the file cannot come from a save at exit.
    while (::read(0, &c, 1) > 0) {
    }
    ::pause();
}

// Runs this test program again as a child that fills a cart, kills it without warning, then
// restores the cart here. SIGKILL cannot be caught, so no destructor or exit handler gets a chance
// to save anything.
TEST(CartRecovery, SurvivesAKilledProcess) {
    TempFolder folder;
    const std::string file = (folder.path() / "cart.json").string();
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads its standard input from toChild and writes its standard output to fromChild;
    // the parent's ends of both pipes are closed in it.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::vector<std::string> env;
    // The child gets the whole environment of this process with the file's path added.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("TESVAR_CART_CHILD_FILE=" + file);
    // Filled only once env is complete: adding a string could move the others and leave these
    // pointers dangling. The list has to end with a null pointer.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // readlink writes no terminating zero. The zeroed buffer and the byte held back provide it.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string filter = "--gtest_filter=CartRecoveryChild.HoldsACartUntilKilled";
    char* argv[] = {self, filter.data(), nullptr};
    pid_t child = 0;
    // posix_spawn returns the error number itself, so 0 means the child was started.
    ASSERT_EQ(posix_spawn(&child, self, &actions, nullptr, argv, envp.data()), 0);
    // The parent then closes its copies of the child's ends. With fromChild[1] still open here, a
    // child that died early would leave the read below waiting forever instead of returning 0.
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // Wait on the child's word, never on the clock.
    std::string said;
    char buffer[256];
    // The word may arrive in pieces and after the test framework's own output, so everything read
    // is gathered and searched.
    while (said.find("ready\n") == std::string::npos) {
        const ssize_t n = ::read(fromChild[0], buffer, sizeof buffer);
        // 0 means the child ended without saying ready; what it did say goes into the failure
        // message.
        ASSERT_GT(n, 0) << said;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    // Waits until the child is really gone, so nothing else is using the file when it is opened
    // below.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Ended by a signal and not by itself, which rules out a child that had merely skipped its
    // test.
    EXPECT_TRUE(WIFSIGNALED(status));
    ::close(toChild[1]);
    ::close(fromChild[0]);

    CashierScreenState reopened(setupWith(file));
    ASSERT_TRUE(reopened.restoreRecoveredCart());
    ASSERT_EQ(reopened.lines().size(), 3u);
    EXPECT_EQ(reopened.lines()[1].qty, 3);
    EXPECT_EQ(reopened.lines()[1].price, 4.5);
    EXPECT_EQ(reopened.walkInName(), "زبون");
}

// ---- The opening load ----

TEST(SaleScreenDefaults, LoadsInOrderFromTheCompanyFile) {
    testing::TradeBook book;
    // Marks the fixture's customer as retail, which makes it the walk-in customer the load is
    // expected to find.
    book.db().execute("UPDATE partners SET is_retail = 1 WHERE id = ?", {Value(book.customer())});
    book.db().execute("INSERT INTO pos_shifts (terminal, opened_at, status) VALUES ('A1B2', '2026-01-10 08:00', 'open')");
    // Two of the three held orders belong to this terminal, so the count must be 2 and not 3.
    book.db().execute("INSERT INTO held_orders (terminal, created_at) VALUES ('A1B2', 'x'), ('A1B2', 'y'), ('C3', 'z')");
    book.setSetting("pos.show_profit", "1");
    const SaleScreenDefaults d = loadSaleScreenDefaults(&book.db(), book.context(), "A1B2");
    // The order of the steps is part of the check. There is no cart_items step, because no item
    // ids were passed.
    EXPECT_EQ(d.steps, (std::vector<std::string>{"warehouses", "non_transit", "display_currency", "show_profit",
                                                 "cost_centres", "walk_in", "open_shift", "held_orders"}));
    ASSERT_FALSE(d.warehouses.empty());
    EXPECT_EQ(d.saleWarehouse, d.warehouses.front().id);
    EXPECT_GE(d.nonTransitWarehouses, 1);
    EXPECT_TRUE(d.showProfit);
    ASSERT_TRUE(d.walkInCustomer);
    EXPECT_EQ(d.walkInCustomer->id, book.customer());
    EXPECT_TRUE(d.openShiftId);
    EXPECT_EQ(d.heldOrders, 2);
    CashierScreenState state(setupWith({}));
    int loaded = 0;
    QObject::connect(&state, &CashierScreenState::loadedChanged, [&] { ++loaded; });
    state.applyDefaults(d);
    EXPECT_TRUE(state.loaded());
    EXPECT_EQ(loaded, 1);
    // Loading a walk-in customer from the file must not make the sale count as one to a registered
    // customer.
    EXPECT_TRUE(state.isWalkIn());
    EXPECT_EQ(state.heldOrdersCount(), 2);
}

// The profit button, once asked for, is kept on in the company file for the cashier screens opened after it.
TEST(SaleScreenDefaults, TheProfitButtonOnceShownIsKeptOnInTheFile) {
    testing::TradeBook book;
    // Asks the company file anew at each call, so it sees what was written and not what a state
    // remembers.
    const auto kept = [&] { return queryScalar(book.db(), "SELECT v FROM settings WHERE k = 'pos.show_profit'"); };
    CashierSetup setup = setupWith({});
    setup.gateway = &book.db();
    CashierScreenState(setup).saveShowProfitOn();
    ASSERT_TRUE(kept());
    EXPECT_EQ(kept()->toText(), "1");
    CashierScreenState(setupWith({})).saveShowProfitOn();  // no company file: nothing to keep it in, no failure
}

// Without a gateway the load throws a DbException whose text says there is no database connection.
// FAIL catches a call that returns normally.
TEST(SaleScreenDefaults, NoCompanyNoLoad) {
    try {
        loadSaleScreenDefaults(nullptr, {}, "A1B2");
        FAIL();
    } catch (const DbException& e) {
        EXPECT_NE(std::string(e.what()).find("لا يوجد اتصال بقاعدة البيانات"), std::string::npos);
    }
}

// ---- Rights and audit on the company file ----

TEST(CashierRights, ACappedCashiersPriceAndDiscountChangesReachTheAuditLog) {
    testing::TradeBook book;
    // The book owns the gateway, and the empty deleter keeps the shared pointer from deleting it a
    // second time.
    auto shared = std::shared_ptr<DataGateway>(&book.db(), [](DataGateway*) {});
    setAuditGateway(shared);
    CashierSetup s = setupWith({});
    // The cashier may change prices and give discounts, but no discount above 10 %.
    s.rights.maxDiscount = 10;
    s.audit = offThreadLineAudit();  // as the screen writes them
    CashierScreenState state(s);
    state.addLine(cartLine(4, 1, 100));
    struct Host : LineGridHost {
        void linesChanged() override {}
        bool confirm(const std::string&, const std::string&, const std::string&) override { return true; }
    } host;
    LineGridState grid(state.cart(), {}, state.gate(), host);
    grid.editCell(0, GridColumn::unitPrice, "90");
    // 15 is asked and 10 is granted, so the log shows 10 % of the new price 90, which is 9.00. The
    // price must be edited first for this figure to come out.
    grid.editCell(0, GridColumn::discount, "15");
    // The entries are written on another thread; without this wait the query could run before they
    // are there.
    waitForLineAudits();
    const Rows rows = book.rows("SELECT action, entity, entity_id, details FROM audit_log WHERE action LIKE 'pos_%' ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text("action"), "pos_price");
    EXPECT_EQ(rows[0].text("entity"), "items");
    EXPECT_EQ(rows[0].text("entity_id"), "4");
    // The old price stands first and the new one after the arrow.
    EXPECT_EQ(rows[0].text("details"), "صنف 4: 100 ← 90");
    EXPECT_EQ(rows[1].text("action"), "pos_discount");
    EXPECT_EQ(rows[1].text("details"), "صنف 4: 9.00");
    EXPECT_EQ(state.lines()[0].discount_rate, 10);
    // The audit gateway is kept outside this test and does not own the book's database, so it is
    // cleared before the book goes out of scope.
    setAuditGateway(nullptr);
}

}  // namespace
}  // namespace tesvar
