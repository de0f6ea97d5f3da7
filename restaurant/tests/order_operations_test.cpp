// The order operations over a real company file: the send with its order row, lines, table link and the
// kitchen's tickets through a scripted print system; the checkout's invoice, its credit refusals, the split,
// the card on a fake terminal on 127.0.0.1, the e-invoice hand-over failing after the commit; the discount
// cap, voids, tables, hold and resume, the shift's automatic close and the return from a recent invoice.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>

#include <filesystem>

#include "core/testing/temp_folder.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"
#include "database/testing/thread_recording_gateway.h"
#include "core/net/http_client.h"
#include "core/secrets/secret_store.h"
#include "core/secrets/settings_vault.h"
#include "einvoice/generation/tests/fake_gateway.h"
#include "einvoice/queue/zatca_queue.h"
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include "dataserver/testing/test_server.h"
#include "pos/checkout/card_charges.h"
#include "pos/checkout/cashier_checkout.h"
#include "pos/checkout/checkout_plan.h"
#include "pos/checkout/tests/fake_card_terminal.h"
#include "pos/held/held_orders.h"
#include "pos/shifts/screens/report_views.h"
#include "pos/shifts/shift_service.h"
#include "pos/shifts/shift_summary.h"
#include "pos/shifts/tests/shift_test_support.h"
#include "printing/print/direct_print.h"
#include "restaurant/order/order_operations.h"
#include "restaurant/screens/kitchen_ticket_view.h"
#include "restaurant/screens/restaurant_order_screen.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "trade/documents/einvoice_handover.h"
#include "trade/partners/partner_service.h"
#include "trade/doclist/documents_list.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;
using namespace tesvar::testing;
using Scenario = FakeCardTerminal::Scenario;

// All waiting limits share one generous 20 seconds, so a busy machine does not turn a fake job
// into a timeout and change a toast or a count, while a poll of 1 ms lets a job that is already
// complete be noticed almost at once.
PrintLimits quickLimits() {
    PrintLimits l;
    l.capabilities = l.job = l.labelJob = l.printerList = l.pdfJob = 20000ms;
    l.answerGrace = 20000ms;
    l.poll = 1ms;
    return l;
}

// Destinations that complete their jobs; every other one is missing. Records each job.
class KitchenPrinters : public PrinterBackend {
public:
    // The names that exist as printers. destinationExists looks here at each call, so a test that
    // erases a name changes the next print without building the fixture again.
    std::set<std::string> completing{"kitchen", "bar"};
    // Raster and PDF jobs are counted together. A send makes one job per kitchen section with
    // something new: burger and juice add 2, one more burger adds 1.
    int jobs() {
        std::lock_guard lock(mutex_);
        return jobs_;
    }
    // Both names stay listed even after a test erases one from the completing set; the absence
    // shows in destinationExists and in the not-found answers of capabilities and submitPdf.
    std::vector<PrinterInfo> listPrinters() override { return {{"kitchen", "Kitchen"}, {"bar", "Bar"}}; }
    bool destinationExists(const std::string& p) override { return completing.count(p) > 0; }
    // A missing destination answers with the IPP not-found status, as a print server does for a
    // queue it does not have. The exception comes before any job is counted, so a refused ticket
    // leaves jobs() as it was.
    PrinterCaps capabilities(const std::string& p) override {
        if (!destinationExists(p)) throw PrintApiException("Get-Printer-Attributes", kIppNotFound);
        return PrinterCaps{203, 203, 576, 0, 0, 0, true};
    }
    int submitRaster(const RasterJob&) override { return ++count(); }
    int submitPdf(const std::string& p, const std::string&, const QByteArray&, bool) override {
        if (!destinationExists(p)) throw PrintApiException("Create-Job", kIppNotFound);
        return ++count();
    }
    // An accepted job is complete at the first question. In these tests a ticket therefore fails
    // because its destination is missing, not because a job got stuck half way.
    JobState jobState(const std::string&, int) override { return JobState::completed; }

private:
    int& count() {
        std::lock_guard lock(mutex_);
        return jobs_;
    }
    std::mutex mutex_;
    int jobs_ = 0;
};

// A hand-over that fails with an ordinary exception. The call is counted before the throw, so a
// test can tell a hand-over that was tried and failed from one that was not tried.
class FailingHandOver : public EInvoiceQueue {
public:
    int calls = 0;
    void queueZatcaSubmission(std::int64_t) override {
        ++calls;
        throw std::runtime_error("بوابة الهيئة لا تستجيب");
    }
};

// Burger (grills, printed in the kitchen) and juice (drinks, printed at the bar), both 15 % VAT; table 3
// "طاولة 3"; the walk-in customer; an open shift; every right unless a test takes one away.
struct Restaurant {
    // Declared before the book because members are built in the order of their declaration: the
    // book's settings are made from terminal->port(). Moved below it, the constructor would read a
    // pointer not yet set. Null when the test asks for no card scenario.
    std::unique_ptr<FakeCardTerminal> terminal;
    // Declared ahead of what works on its database, so it is destroyed after the operations, the
    // screen state and the gateway.
    TradeBook book;
    std::int64_t burger = 0, juice = 0;
    // Noon lies inside the 08:00 to 16:00 shift window that settingsWith writes. A test moves the
    // clock past 16:00 to make the window end.
    ShiftTestClock clock{"2026-03-10T12:00:00"};
    // The closures of context() and of the line gate look here each time a right is asked, so a
    // test can take a right away or give it back between two calls without build().
    std::set<std::string> denied;
    // pos.use is refused from this asking on (1: the first): a right taken away part way through a checkout.
    int posUseRefusedFrom = 0;
    // Counts the pos.use questions even while none is refused, so a test can place the refusal
    // relative to now: posUseAsked + 2 lets the next question pass and refuses the one after it.
    int posUseAsked = 0;
    std::vector<std::pair<std::string, std::string>> audits;
    std::vector<std::pair<std::string, bool>> toasts;
    // One entry for each call that asks for tickets, whatever the printers then do. An empty list
    // proves that a send stopped before the kitchen was reached; a printer that is missing still
    // leaves an entry.
    std::vector<KitchenLines> printedLines;
    std::shared_ptr<KitchenPrinters> backend = std::make_shared<KitchenPrinters>();
    DirectPrinter printer{backend, [](std::string_view, std::string_view) {}, quickLimits()};
    std::unique_ptr<KitchenTicketView> view;
    KitchenPrintHost host;
    // The keys 1 and 2 are the ids of the two item groups, so a line's group picks its printer.
    // Tests overwrite the values to point a section at a printer that does not exist.
    SettingsMap kitchenSettings{{sectionPrinterKey(1), "kitchen"}, {sectionPrinterKey(2), "bar"}};
    RecordingEInvoiceQueue queue;
    // Read when build() hands the services over. A test that puts another queue here has to call
    // build() again before the operations use it.
    EInvoiceQueue* handOver = &queue;
    // At first the book's own database; the tests with two devices put a device's synced gateway
    // here. build() reads it, so a change needs host.gateway set as well and another build().
    std::shared_ptr<DataGateway> gateway;
    // The gate closure reads this at each question, so a test can set the cap after the fixture is
    // built.
    double maxDiscount = 0;
    RestaurantCart cart;
    // The operations work on the cart, this state and the data by reference. They are declared
    // after all three, so they are destroyed first and do not outlive what they refer to.
    std::unique_ptr<RestaurantOrderScreenState> state;
    RestaurantOrderScreenData data;
    std::unique_ptr<RestaurantOrderOperations> ops;
    // Outcomes in the order they arrive. pay() tells a new one by the list having grown, and a
    // length of 1 after several key presses proves that one checkout ran.
    std::vector<OrderCheckoutOutcome> done;
    // The dialogs' answers.
    bool confirmAnswer = true;
    // The messages of the questions asked, whatever the answer was. An empty list proves that an
    // operation went ahead, or was refused, without asking.
    std::vector<std::string> confirmed;
    std::optional<std::vector<DocumentPayment>> splitAnswer;
    std::optional<OrderDiscountChoice> discountAnswer;
    std::optional<ReturnSourceChoice> returnAnswer;

    // The given entries are written over the defaults, so a key named in both takes the caller's
    // value. The shift window and the kitchen printing set here are what most of the send and
    // shift tests rest on.
    static TradeSettings settingsWith(TradeSettings more) {
        TradeSettings s{{"sales.allow_oversell", "1"}, {"pos.print_after_pay", "0"}, {"rest.print_kitchen", "1"},
                        {"pos.shifts_enabled", "1"}, {"pos.shift1_start", "08:00"}, {"pos.shift1_end", "16:00"}};
        for (auto& [k, v] : more) s[k] = v;
        return s;
    }

    // The order of the steps matters: the terminal listens first so its port is known, the book is
    // made with that port, the test's settings and the rows follow, and build() comes last because
    // it reads the walk-in customer, the tables and the settings.
    explicit Restaurant(TradeSettings more = {}, std::optional<Scenario> card = std::nullopt)
        : terminal(card ? std::make_unique<FakeCardTerminal>(*card) : nullptr),
          book(settingsWith(card ? TradeSettings{{"terminal.enabled", "1"}, {"terminal.host", "127.0.0.1"},
                                                 {"terminal.port", std::to_string(terminal->port())},
                                                 {"terminal.timeout_sec", "5"}}
                                 : TradeSettings{})) {
        // Written over the defaults once the book exists and before build() takes the settings for
        // the screen state, so a test's own value wins over the fixture's.
        for (auto& [k, v] : more) book.setSetting(k, v);
        DataGateway& db = book.db();
        // The groups come before the items that name them. Their ids 1 and 2 are used again in
        // item() and in the section printer keys; changing one place alone would send a dish to
        // the wrong printer.
        db.execute("INSERT INTO item_groups (id, code, name) VALUES (1, '1', 'مشويات'), (2, '2', 'مشروبات')");
        burger = book.addItem("B1", {{"name", "برجر"}, {"group_id", 1}});
        juice = book.addItem("J1", {{"name", "عصير"}, {"group_id", 2}});
        db.execute("INSERT INTO accounts (code, name, level, category, party_kind) VALUES ('121', 'العملاء', 3, 'asset', 'customer')");
        // Added when the book has no walk-in customer of its own. build() takes the first it
        // finds, so a second one would leave it open which customer an invoice carries.
        if (book.count("SELECT COUNT(*) FROM partners WHERE is_retail = 1") == 0)
            db.execute("INSERT INTO partners (code, name, kind, is_retail, price_level, is_active) VALUES ('0', 'عميل قطاعي', 'customer', 1, 1, 1)");
        // Table 3 already has the word for table in its name and table 4 is a bare number, the two
        // cases the caption has to tell apart.
        db.execute("INSERT INTO rest_tables (id, code, name, status) VALUES (3, '3', 'طاولة 3', 'free'), (4, '4', '4', 'free')");
        // A shared pointer that does not own: the database stays the book's, and dropping or
        // replacing this gateway must not destroy it.
        gateway = unowned(db);
        host.gateway = gateway;
        // A fresh copy of the settings at each call, so a change to kitchenSettings takes effect
        // with the next ticket.
        host.settings = [this] { return std::make_shared<const SettingsMap>(kitchenSettings); };
        host.printer = &printer;
        host.user = "سارة";
        // The ticket is drawn as a real widget. It is kept in view because drawTicket captures
        // that same widget after this call has returned; clearTicket lets it go.
        host.showTicket = [this](const KitchenTicket& t) {
            view = std::make_unique<KitchenTicketView>(t);
            return viewCaptureOf(view.get());
        };
        host.clearTicket = [this] { view.reset(); };
        host.drawTicket = [this](double ratio) { return captureView(view.get(), ratio); };
        // The way through the print dialog always answers no, so a ticket whose printer is missing
        // stays unprinted and its lines stay unsent.
        host.printThroughDialog = [](const QByteArray&, const std::string&) { return false; };
        host.showError = [this](const std::string& t) { toasts.emplace_back(t, true); };
        build();
    }

    // A copy of the book's context whose right and audit hooks lead back to this fixture. They
    // hold its address, so the context must not be used after the fixture is gone.
    InventoryContext context() {
        InventoryContext c = book.context();
        c.ledger.hasPermission = [this](std::string_view key) {
            // The increment stands before the comparison so that each question counts. With the
            // refusal set to 3, questions 1 and 2 go on to the denied set and 3, 4 and later are
            // refused; with 0 the last condition fails and nothing is refused here.
            if (key == "pos.use" && ++posUseAsked >= posUseRefusedFrom && posUseRefusedFrom > 0) return false;
            return !denied.count(std::string(key));
        };
        // Keeps the action and the details and drops the two arguments between them, so the tests
        // check what was recorded and its wording.
        c.ledger.audit = [this](std::string_view action, std::string_view, std::optional<std::int64_t>, std::string_view details) {
            audits.emplace_back(std::string(action), std::string(details));
        };
        return c;
    }

    // Makes a new screen state and new operations but keeps the cart, the open shift, the toasts
    // and the audits, so a test can change device or queue in the middle of an order. A gateway
    // given as the argument goes to the operations alone; the walk-in customer, the tables and the
    // shift are still read through the usual one.
    void build(std::shared_ptr<DataGateway> over = nullptr) {
        const InventoryContext c = context();
        state = std::make_unique<RestaurantOrderScreenState>(*c.ledger.settings, [] { return true; });
        const Rows walkIn = gateway->query("SELECT * FROM partners WHERE is_retail = 1 LIMIT 1");
        if (!walkIn.empty()) data.walkInCustomer = partnerFromRow(walkIn.front());
        data.warehouseId = 1;
        data.tables = loadRestaurantTables(gateway.get(), true);
        // A shift already held is kept, otherwise a second build() would open another. The drawer
        // starts at 100, the figure the tests count when they close a shift without a difference.
        if (!data.openShift) data.openShift = ShiftService(gateway.get(), clock.time()).openShift("T1", 1, "سارة", 100);
        RestaurantOrderServices s;
        s.gateway = over ? over : gateway;
        s.context = c;
        s.terminal = "T1";
        s.userId = 1;
        s.userName = "سارة";
        s.einvoiceQueue = handOver;
        s.shiftTime = clock.time();
        // Recorded before printing, so the lines of a ticket that then fails are in the list too.
        // The value returned is that of the real ticket printing, and it decides which lines count
        // as sent.
        s.printTickets = [this](const KitchenTicketHeader& h, bool only, const KitchenLines& lines) {
            printedLines.push_back(lines);
            return printKitchenTickets(host, h, only, lines);
        };
        // The rights are put together anew at each question, which is why a changed cap or a right
        // taken away holds at once.
        s.gate = [this] {
            LineEditRights r;
            r.may = [this](std::string_view key) { return !denied.count(std::string(key)); };
            r.signedIn = true;
            r.maxDiscount = maxDiscount;
            return LineChangeGate(r, {}, {});
        };
        RestaurantOrderDialogs d;
        d.toast = [this](const std::string& t, bool e) { toasts.emplace_back(t, e); };
        d.confirm = [this](const std::string&, const std::string& message, const std::string&) {
            confirmed.push_back(message);
            return confirmAnswer;
        };
        d.splitPayment = [this](const std::string&, const std::vector<std::string>&, double) { return splitAnswer; };
        d.discount = [this](double, double) { return discountAnswer; };
        // The order's note goes through unchanged beside a fixed name, so a held order's note is
        // the one typed in the cart.
        d.hold = [](const std::optional<std::string>& note) {
            return std::optional(std::make_pair(std::string("أحمد"), note));
        };
        // Picks the first order held at T1, or nothing when none is held. The real held-order
        // service is asked, so an order that was not stored cannot be picked.
        d.pickHeldOrder = [this]() -> std::optional<std::int64_t> {
            const auto held = HeldOrderService(gateway.get()).listHeldOrders("T1");
            if (held.empty()) return std::nullopt;
            return held.front().id;
        };
        d.returnPicker = [this](std::int64_t) { return returnAnswer; };
        // Answers at once with 50, a different figure from the first shift's 100, so a test can
        // see that the next shift was opened through this question.
        d.askOpeningCash = [](const std::optional<PosShift>&, std::function<void(std::optional<double>)> done) { done(50.0); };
        ops = std::make_unique<RestaurantOrderOperations>(cart, *state, data, std::move(s), std::move(d));
        ops->setCheckoutDone([this](const OrderCheckoutOutcome& o) { done.push_back(o); });
    }

    // A menu item made in memory with its price before tax, so the price is the test's and not the
    // file's. The group follows the burger's id and whatever else is asked for goes to group 2,
    // the drinks.
    Item item(std::int64_t id, const std::string& name, double price) {
        Item i;
        i.id = id;
        i.name = name;
        i.code = name;
        i.levelPrices[1] = price;
        i.tax_rate = 15;
        i.group_id = id == burger ? 1 : 2;
        return i;
    }
    // Adds one portion at a time, as taps on the menu would. Repeated portions of a dish gather on
    // one line: three adds of two dishes give two lines.
    void add(std::int64_t id, double price, int times = 1) {
        for (int n = 0; n < times; ++n)
            state->addMenuItemToOrder(cart, item(id, id == burger ? "برجر" : "عصير", price), std::nullopt, [](const Item&) { return 0.0; });
    }
    // Reads the tables again before it looks, so the row shows the file as it is now, and
    // refreshes data.tables on the way. An unknown id gives an empty row.
    RestaurantTableRow table(std::int64_t id) {
        data.tables = loadRestaurantTables(gateway.get(), true);
        for (const auto& t : data.tables)
            if (t.id == id) return t;
        return {};
    }
    // A checkout; with the terminal charged, waits on its answer.
    OrderCheckoutOutcome pay(const std::string& method, const std::vector<DocumentPayment>& payments = {}) {
        // Taken before the call because a cash checkout can finish inside payOrder. Counted
        // afterwards, its outcome would look like an old one and the wait would run to its end.
        const std::size_t before = done.size();
        ops->payOrder(method, payments);
        // Waits with the event loop running, since the terminal's answer comes back through it.
        // After 60 seconds the expectation fails and an empty outcome is returned, so the caller's
        // own checks still run.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.size() > before; }, 60000));
        return done.size() > before ? done.back() : OrderCheckoutOutcome{};
    }
    std::string lastToast() const { return toasts.empty() ? std::string() : toasts.back().first; }
    std::int64_t count(const std::string& sql) { return book.count(sql); }
};

DocumentPayment payment(const std::string& method, double amount) {
    DocumentPayment p;
    p.method = method;
    p.amount = amount;
    return p;
}

// Three sends of one order. The first writes and prints it whole, the second finds nothing new and
// still writes the rows, the third prints only the added portion. A send of an empty cart is
// refused before them.
TEST(RestaurantSend, FirstAndSecondSendOneMorePortionAndNothingNew) {
    Restaurant r;
    r.ops->sendOrderToKitchen();
    EXPECT_EQ(r.lastToast(), kOrderEmpty);

    r.ops->openTableOrder(r.table(3));
    r.add(r.burger, 20, 2);
    r.add(r.juice, 10);
    r.cart.setNote("بدون ثلج");
    r.ops->sendOrderToKitchen();
    EXPECT_EQ(r.lastToast(), kSentWithTicket);
    ASSERT_TRUE(r.cart.openOrderId());
    const auto order = *r.cart.openOrderId();
    const Rows o = r.book.rows("SELECT * FROM rest_orders WHERE id = ?", {order});
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].text("status"), "open");
    EXPECT_EQ(o[0].text("kitchen_status"), "sent");
    EXPECT_EQ(o[0].text("order_type"), "dine_in");
    EXPECT_EQ(o[0].text("notes"), "بدون ثلج");
    EXPECT_TRUE(parseIsoDateTime(o[0].text("opened_at")));
    // The file is new, so the first order has the id 1. Two burgers and one juice make two rows,
    // since a row carries its quantity.
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_order_lines WHERE order_id = 1 AND sent_to_kitchen = 1"), 2);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_tables WHERE id = 3 AND status = 'busy' AND current_order_id = 1"), 1);
    EXPECT_EQ(r.backend->jobs(), 2);  // kitchen and bar
    EXPECT_TRUE(r.cart.unsentOrderLines().empty());

    // Again with nothing new: the lines are written again, the kitchen status back to sent, nothing printed.
    r.book.db().execute("UPDATE rest_orders SET kitchen_status = 'cooking'");
    r.ops->sendOrderToKitchen();
    EXPECT_EQ(r.lastToast(), kNothingNewToSend);
    EXPECT_EQ(r.backend->jobs(), 2);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_orders WHERE kitchen_status = 'sent'"), 1);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_orders"), 1);

    // One more burger: only that portion goes, to the kitchen alone.
    r.add(r.burger, 20);
    r.ops->sendOrderToKitchen();
    EXPECT_EQ(r.lastToast(), kSentWithTicket);
    EXPECT_EQ(r.backend->jobs(), 3);
    // Two calls for three sends: the send with nothing new did not ask for tickets at all.
    ASSERT_EQ(r.printedLines.size(), 2u);
    ASSERT_EQ(r.printedLines.back().size(), 1u);
    EXPECT_DOUBLE_EQ(r.printedLines.back()[0].qty, 1);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_order_lines WHERE sent_to_kitchen = 0"), 0);
    // 2 burgers, 1 juice and 1 burger more make 4. Each send writes the order's rows again, so a
    // send that added rows without removing the old ones would show a larger sum.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(r.book.rows("SELECT SUM(qty) AS q FROM rest_order_lines")[0]["q"]), 4);
}

// A dish the till cannot sell never reaches the kitchen: refused at the send with the save's own words.
TEST(RestaurantSend, AStockDishWithoutItsBalanceIsRefusedBeforeTheKitchenGetsIt) {
    Restaurant r({{"sales.allow_oversell", "0"}});
    r.ops->openTableOrder(r.table(3));
    r.add(r.burger, 20);
    r.ops->sendOrderToKitchen();
    EXPECT_EQ(r.lastToast(), "الرصيد لا يكفي للمادة «برجر» — المتاح 0");
    EXPECT_TRUE(r.toasts.back().second);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_orders"), 0);
    EXPECT_TRUE(r.printedLines.empty()) << "no ticket for a dish that cannot be paid";
    EXPECT_FALSE(r.cart.openOrderId());

    // One in the store: the first portion goes, the second (the order's whole quantity) is refused.
    r.book.receive(r.burger, 1, 8);
    r.ops->sendOrderToKitchen();
    EXPECT_EQ(r.lastToast(), kSentWithTicket);
    r.add(r.burger, 20);
    // Noted before the refused send, so the check below proves that no ticket was even asked for.
    const std::size_t printed = r.printedLines.size();
    r.ops->sendOrderToKitchen();
    // The store still shows 1 after the first portion went to the kitchen: a send takes nothing
    // out of the stock. The order now needs 2 in all, and 2 against 1 is refused although the new
    // portion alone would fit.
    EXPECT_EQ(r.lastToast(), "الرصيد لا يكفي للمادة «برجر» — المتاح 1");
    EXPECT_EQ(r.printedLines.size(), printed);

    // A service dish has no balance to ask about; the order as sent can be paid.
    Restaurant s({{"sales.allow_oversell", "0"}});
    const std::int64_t tea = s.book.addItem("T1", {{"name", "شاي"}, {"group_id", 2}, {"item_type", "service"}});
    s.ops->openTableOrder(s.table(3));
    // Added by hand because add() knows the names of the burger and the juice alone.
    s.state->addMenuItemToOrder(s.cart, s.item(tea, "شاي", 5), std::nullopt, [](const Item&) { return 0.0; });
    s.ops->sendOrderToKitchen();
    EXPECT_EQ(s.lastToast(), kSentWithTicket);
    const OrderCheckoutOutcome paid = s.pay("cash");
    ASSERT_TRUE(paid.saved);
    // Its return sends no goods back to the store: a service has none.
    ReturnSourcePicker picker(s.book.db(), {"sale"});
    picker.openSourceInvoice(paid.invoiceId);
    s.returnAnswer = picker.choose({1});
    s.ops->returnFromInvoice(paid.docNo, paid.invoiceId);
    ASSERT_FALSE(s.confirmed.empty());
    // 5 with 15 % tax is 5.75. The words about goods going back to the store, which the return of
    // a burger carries, are absent here.
    EXPECT_EQ(s.confirmed.back(), "سيُرحَّل مرتجعٌ من الفاتورة " + paid.docNo + " بمبلغ 5.75 شامل الضريبة.");
}

// Each round starts with a fresh fixture and fails one statement later than the round before. The
// loop ends at the first round whose send has fewer statements than the step, so that last round
// also shows that the send succeeds.
TEST(RestaurantSend, AFailureAtAnyStepWritesNothingAndTheCartKeepsNoOrder) {
    // Every statement of the send fails in turn; up to the commit nothing is left in the file.
    for (int step = 1;; ++step) {
        Restaurant r;
        FailingGateway failing(r.book.db());
        // The failing gateway lives on the stack, so the pointer gets a deleter that does nothing.
        // Only the operations get it; the checks read through the book and cannot use up the
        // count.
        r.build(std::shared_ptr<DataGateway>(&failing, [](DataGateway*) {}));
        r.ops->openTableOrder(r.table(3));
        r.add(r.burger, 20);
        // Armed after the table is opened and the dish added, so step 1 is the first statement of
        // the send and not one of the preparation.
        failing.failAt(step);
        r.ops->sendOrderToKitchen();
        // Disarmed before the checks, so a failure that was not reached cannot strike a later
        // statement.
        failing.failAt(0);
        // Any other toast means that the failure was not reached: all the statements of the send
        // have been tried and this send went through.
        if (r.lastToast() != "DbException: injected failure") {
            EXPECT_GE(step, 4) << "the send has a number, the row, the lines and the table link";
            EXPECT_EQ(r.lastToast(), kSentWithTicket);
            break;
        }
        EXPECT_FALSE(r.cart.openOrderId()) << step;
        EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_orders"), 0) << step;
        EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_order_lines"), 0) << step;
        EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_tables WHERE status = 'busy'"), 0) << step;
        EXPECT_EQ(r.backend->jobs(), 0) << step;
        EXPECT_FALSE(r.state->busy());
        // A limit that stops the loop if the send reports the injected failure again and again.
        ASSERT_LT(step, 40);
    }
}

TEST(RestaurantSend, OnlyPrintedLinesCountAsSentAndTheRestStaysUnsentOnTheTable) {
    Restaurant r;
    r.backend->completing.erase("bar");  // the bar's printer is not installed
    r.ops->openTableOrder(r.table(3));
    r.add(r.burger, 20);
    r.add(r.juice, 10, 2);
    r.ops->sendOrderToKitchen();
    // The burger's ticket was printed and the juice's was not, which has a message of its own;
    // when no ticket at all is printed the message is another.
    EXPECT_EQ(r.lastToast(), kSentPartlyNoTicket);
    EXPECT_TRUE(r.toasts.back().second) << "the juice did not reach the kitchen: a warning, not a success";
    EXPECT_EQ(r.cart.unsentOrderLines().size(), 1u);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_order_lines WHERE item_id = " + std::to_string(r.burger) + " AND sent_to_kitchen = 1"), 1);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_order_lines WHERE item_id = " + std::to_string(r.juice) + " AND sent_to_kitchen = 0 AND qty = 2"), 1);

    // Another order on table 4 and back: the juice is still waiting for the kitchen.
    r.ops->openTableOrder(r.table(4));
    r.ops->openTableOrder(r.table(3));
    ASSERT_EQ(r.cart.unsentOrderLines().size(), 1u);
    EXPECT_EQ(r.cart.unsentOrderLines()[0].item_id, r.juice);

    // Nothing printed at all: still sent, no ticket, nothing counts as sent.
    r.kitchenSettings[sectionPrinterKey(1)] = r.kitchenSettings[sectionPrinterKey(2)] = "gone";
    r.add(r.burger, 20);
    r.ops->sendOrderToKitchen();
    EXPECT_EQ(r.lastToast(), kSentNoTicket);
    EXPECT_TRUE(r.toasts.back().second) << "no ticket is a warning, not a success";
    // Two rows wait: the two juices on one, the new burger portion on the other. The burger
    // printed earlier keeps its sent row, so a dish sent in part is stored as a sent and an unsent
    // quantity.
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_order_lines WHERE sent_to_kitchen = 0"), 2);
}

// Items added first and a free table picked after: the cart keeps them, nothing is asked, and the order is
// sent as the table's. A table with an order of its own still asks before it replaces unsent lines.
TEST(RestaurantSend, AFreeTablePickedAfterAddingItemsKeepsTheCart) {
    Restaurant r;
    r.add(r.burger, 20, 2);
    r.add(r.juice, 10);
    r.ops->openTableOrder(r.table(3));
    EXPECT_TRUE(r.confirmed.empty());
    EXPECT_EQ(r.cart.lines().size(), 2u);
    EXPECT_EQ(r.cart.tableId(), std::optional<std::int64_t>(3));
    EXPECT_EQ(r.cart.orderType(), "dine_in");
    r.ops->sendOrderToKitchen();
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_orders WHERE table_id = 3 AND order_type = 'dine_in'"), 1);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_tables WHERE id = 3 AND status = 'busy'"), 1);
    // 2 burgers and 1 juice make 3: the portions added before the table was picked are sent with
    // the order.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(r.book.rows("SELECT SUM(qty) AS q FROM rest_order_lines")[0]["q"]), 3);

    // A new cart picks the busy table 3: its unsent lines would be replaced, so the question comes, and a no
    // keeps them.
    r.cart.resetAfterCheckout("takeaway");
    r.add(r.juice, 10);
    r.confirmAnswer = false;
    r.ops->openTableOrder(r.table(3));
    EXPECT_EQ(r.confirmed.size(), 1u);
    EXPECT_EQ(r.cart.lines().size(), 1u);
    EXPECT_FALSE(r.cart.tableId());
}

// Follows one table order from its send to its invoice and checks that invoice, order, table and
// cart agree afterwards. One left behind would keep the table busy or leave the order to be paid
// again.
TEST(RestaurantCheckout, TheInvoiceOfATableOrderClosesItAndFreesTheTableInOneSave) {
    Restaurant r;
    r.ops->openTableOrder(r.table(3));
    r.add(r.burger, 100, 2);
    r.cart.setNote("بدون ثلج");
    r.cart.customerNameText = "Ali";
    r.cart.customerPhoneText = "0500000000";
    r.cart.setCostCenterId(std::nullopt);
    // The first figure is the percent, the second an amount; here 10 % and no amount.
    r.cart.setDiscount(10, 0);
    r.ops->sendOrderToKitchen();
    const auto order = *r.cart.openOrderId();
    // Sets the next sale number to 15, so the number and the toast can be compared as whole texts.
    r.book.db().execute("INSERT OR REPLACE INTO sequences VALUES ('sale', 'S-', 15)");
    const OrderCheckoutOutcome out = r.pay("cash");
    ASSERT_TRUE(out.saved) << out.error.value_or("");
    EXPECT_EQ(out.docNo, "S-15");
    EXPECT_EQ(r.lastToast(), "تم إغلاق الطلب وإصدار الفاتورة S-15");
    const Rows inv = r.book.rows("SELECT * FROM invoices WHERE id = ?", {out.invoiceId});
    ASSERT_EQ(inv.size(), 1u);
    EXPECT_EQ(inv[0].text("kind"), "sale");
    // A typed buyer who pays in full stays on the walk-in customer's account; his name and phone
    // are kept on the invoice itself. A typed buyer who takes credit is booked on another partner,
    // as the credit cases show.
    EXPECT_EQ(toIntOrZero(inv[0]["partner_id"]), *r.data.walkInCustomer->id);
    EXPECT_EQ(inv[0].text("buyer_name"), "Ali");
    EXPECT_EQ(inv[0].text("buyer_phone"), "0500000000");
    EXPECT_EQ(inv[0].text("payment_method"), "cash");
    EXPECT_EQ(inv[0].text("order_type"), "dine_in");
    EXPECT_EQ(inv[0].text("table_name"), "طاولة 3");
    // The invoice's notes name the kind of order and the table before the waiter's own note.
    EXPECT_EQ(inv[0].text("notes"), "صالة — طاولة 3 · ملاحظة: بدون ثلج");
    EXPECT_EQ(toIntOrZero(inv[0]["shift_id"]), r.data.openShift->id);
    EXPECT_EQ(toIntOrZero(inv[0]["warehouse_id"]), 1);
    // 2 × 100 less 10 % is 180 before tax, 207 with it: all paid.
    EXPECT_NEAR(toDoubleOrZero(inv[0]["paid_amount"]), 207, 1e-6);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_orders WHERE id = " + std::to_string(order) +
                      " AND status = 'closed' AND kitchen_status = 'served' AND closed_at IS NOT NULL AND invoice_id = " +
                      std::to_string(out.invoiceId)),
              1);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_tables WHERE id = 3 AND status = 'free' AND current_order_id IS NULL"), 1);
    // The hand-over is asked for exactly once, with the id of the invoice just saved.
    EXPECT_EQ(r.queue.calls(), (std::vector<std::int64_t>{out.invoiceId}));
    // The next order starts afresh, with the walk-in customer and nothing typed; the warehouse stays.
    EXPECT_TRUE(r.cart.lines().empty());
    EXPECT_FALSE(r.cart.openOrderId());
    EXPECT_FALSE(r.cart.tableId());
    EXPECT_EQ(r.cart.customerNameText, "");
    EXPECT_EQ(r.cart.customerPhoneText, "");
    EXPECT_TRUE(r.cart.customer() && r.cart.customer()->is_retail);
    EXPECT_EQ(r.data.warehouseId, 1);
    EXPECT_EQ(shownTableStatus(r.table(3)), "free");
}

// Two guards stand against a second payment. The order's token finds the invoice already made and
// answers with it; with the token's record gone, the closed order itself refuses.
TEST(RestaurantCheckout, AnOrderPaidElsewhereIsNeverPaidAgain) {
    Restaurant r;
    r.ops->openTableOrder(r.table(3));
    r.add(r.burger, 100);
    r.ops->sendOrderToKitchen();
    const RestaurantTableRow stale = r.table(3);  // as another screen still shows it
    const OrderCheckoutOutcome first = r.pay("cash");
    ASSERT_TRUE(first.saved);
    // Paid again from the stale table: the order's token was sold, its invoice is told, nothing is saved.
    r.ops->openTableOrder(stale);
    // The old table row still names the order, so the closed order comes back into the cart. That
    // is the state a second screen would be in.
    ASSERT_EQ(r.cart.openOrderId(), stale.orderId);
    const OrderCheckoutOutcome again = r.pay("cash");
    // The answer carries the first invoice's id instead of a new one, and the toast tells its
    // number.
    EXPECT_EQ(again.invoiceId, first.invoiceId);
    EXPECT_EQ(r.lastToast(), std::string(kCartAlreadySold) + first.docNo);
    // Even without the token's record the closed order refuses a second sale.
    r.book.db().execute("DELETE FROM pos_cart_commits");
    r.ops->openTableOrder(stale);
    const OrderCheckoutOutcome third = r.pay("cash");
    EXPECT_FALSE(third.saved);
    EXPECT_EQ(third.error.value_or(""), kRestaurantOrderAlreadyPaid);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_orders WHERE invoice_id = " + std::to_string(first.invoiceId)), 1);
}

// The sale's committer tests the selling right itself: taken away after the screen opened, nothing is saved.
TEST(RestaurantCheckout, TheSaleNeedsItsRightWhereItIsWritten) {
    Restaurant r;
    r.ops->openTableOrder(r.table(3));
    r.add(r.burger, 100);
    r.denied.insert("pos.use");
    const OrderCheckoutOutcome refused = r.pay("cash");
    EXPECT_FALSE(refused.saved);
    EXPECT_EQ(refused.error.value_or(""), kNoSaleRight);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM invoices"), 0);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_orders WHERE invoice_id IS NOT NULL"), 0);
    r.denied.clear();
    // The refusal left the cart as it was, so the same order is paid as soon as the right is back.
    EXPECT_TRUE(r.pay("cash").saved);

    // Taken away while the card terminal charges: the sale's committer refuses, nothing is written.
    Restaurant card({}, Scenario::approved);
    card.ops->openTableOrder(card.table(3));
    card.add(card.burger, 100);
    // Say the right was asked n times so far. Question n + 1, at the start of the checkout, still
    // passes and the card is charged; question n + 2, at the save, is refused.
    card.posUseRefusedFrom = card.posUseAsked + 2;
    const OrderCheckoutOutcome charged = card.pay("card");
    EXPECT_FALSE(charged.saved);
    // Searched for inside the message and not compared whole, because after a charge the refusal
    // is told together with more text.
    EXPECT_NE(charged.error.value_or("").find(kNoSaleRight), std::string::npos) << charged.error.value_or("");
    EXPECT_EQ(card.count("SELECT COUNT(*) FROM invoices"), 0);
}

// Decides when an order may stay partly unpaid. The order is 180 before tax and 207 with it; what
// the payments leave open needs a buyer, and a typed name is enough for that.
TEST(RestaurantCheckout, CreditAndSplitRefusalsAndWhatCountsAsPaid) {
    // A refusal given means the checkout must fail with that text and keep the cart; without one
    // it must be saved with the paid amount named. walkInCredit tells whether the invoice goes to
    // the partner kept for buyers who were typed but not registered.
    struct Case {
        const char* what;
        std::string method;
        std::vector<DocumentPayment> payments;
        std::string name;
        std::optional<std::string> refusal;
        bool walkInCredit = false;
        double paid = 0;
    };
    // In the credit row cases 100 cash and 107 credit add up to 207, but the credit counts as
    // unpaid: without a buyer it is refused, with one the invoice has 100 paid. In the last case
    // 100 + 106.996 is 206.996, less than half a halala short, and counts as paid in full.
    const Case cases[] = {
        {"credit to nobody", "credit", {}, "", std::string(kCreditNeedsBuyer)},
        {"credit to a typed buyer", "credit", {}, "سالم", std::nullopt, true, 0},
        {"split remainder to nobody", "cash", {payment("cash", 100)}, "", std::string(kSplitRemainderNeedsBuyer)},
        {"a credit row is not paid", "cash", {payment("cash", 100), payment("credit", 107)}, "", std::string(kSplitRemainderNeedsBuyer)},
        {"credit row with a buyer", "cash", {payment("cash", 100), payment("credit", 107)}, "سالم", std::nullopt, true, 100},
        {"cash 100 card 107", "cash", {payment("cash", 100), payment("card", 107)}, "", std::nullopt, false, 207},
        {"short by 0.004", "cash", {payment("cash", 100), payment("card", 106.996)}, "", std::nullopt, false, 207},
    };
    for (const Case& c : cases) {
        Restaurant r;
        r.add(r.burger, 180);  // 207 with its tax
        r.cart.customerNameText = c.name;
        const OrderCheckoutOutcome out = r.pay(c.method, c.payments);
        if (c.refusal) {
            EXPECT_FALSE(out.saved) << c.what;
            EXPECT_EQ(out.error.value_or(""), *c.refusal) << c.what;
            EXPECT_EQ(r.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 0) << c.what;
            EXPECT_EQ(r.cart.lines().size(), 1u) << c.what;
            continue;
        }
        ASSERT_TRUE(out.saved) << c.what << ": " << out.error.value_or("");
        const Rows inv = r.book.rows("SELECT i.*, p.name AS partner FROM invoices i LEFT JOIN partners p ON p.id = i.partner_id WHERE i.id = ?",
                                     {out.invoiceId});
        // The margin of 0.006 accepts both 206.996 and 207 for the order that is short by 0.004.
        EXPECT_NEAR(toDoubleOrZero(inv[0]["paid_amount"]), c.paid, 0.006) << c.what;
        // Compares two truths, so an order that should not go to the partner for typed buyers
        // fails the test when it does.
        EXPECT_EQ(inv[0].text("partner") == std::string(kWalkInCreditPartnerName), c.walkInCredit) << c.what << inv[0].text("partner");
        if (!c.payments.empty()) {
            EXPECT_EQ(inv[0].text("payment_method"), "cash") << c.what;
            // The credit row is what stays open, not money taken, so it leaves no payment behind.
            EXPECT_EQ(r.count("SELECT COUNT(*) FROM invoice_payments WHERE method = 'credit'"), 0) << c.what;
        }
    }
}

// 50 of 207 in cash leaves 157 open. The split is refused without a buyer and accepted once a
// phone number is typed, even with no name.
TEST(RestaurantCheckout, TheSplitDialogOffersNoCreditAndItsRemainderNeedsABuyer) {
    Restaurant r;
    r.add(r.burger, 180);
    r.splitAnswer = std::vector<DocumentPayment>{payment("cash", 50)};
    r.ops->payOrderSplit({"cash", "card", "credit"});
    EXPECT_EQ(r.lastToast(), kSplitRemainderNeedsBuyer);
    // The refusal comes before a checkout starts, so no outcome is reported; the toast alone tells
    // it.
    EXPECT_TRUE(r.done.empty());
    r.cart.customerPhoneText = "0555555555";
    r.ops->payOrderSplit({"cash", "card", "credit"});
    ASSERT_EQ(r.done.size(), 1u);
    EXPECT_TRUE(r.done[0].saved);
    EXPECT_NEAR(toDoubleOrZero(r.book.rows("SELECT paid_amount FROM invoices")[0]["paid_amount"]), 50, 1e-6);
}

// Money taken must not be taken again. The first try charges the card and fails at the save; the
// second finds the approval that was kept and saves the invoice with it.
TEST(RestaurantCheckout, AnApprovedCardWhoseSaveFailedPaysTheRetryWithoutASecondCharge) {
    Restaurant r({}, Scenario::approved);
    r.ops->openTableOrder(r.table(3));
    r.add(r.burger, 100);
    r.ops->sendOrderToKitchen();
    // The trigger lets the charge go through and then aborts the insert of the invoice, which is
    // the moment between the money and the record.
    r.book.db().execute("CREATE TRIGGER no_sales BEFORE INSERT ON invoices BEGIN SELECT RAISE(ABORT, 'القرص ممتلئ'); END");
    OrderCheckoutOutcome out = r.pay("card");
    EXPECT_FALSE(out.saved);
    // A find from the end limited to position 0 asks whether the message begins with this text;
    // the reason of the failure follows it.
    EXPECT_EQ(out.error.value_or("").rfind(kCardChargedNotSaved, 0), 0u) << out.error.value_or("");
    EXPECT_EQ(r.terminal->requests().size(), 1u);
    EXPECT_TRUE(r.cart.openOrderId());
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_orders WHERE status = 'open'"), 1);

    r.book.db().execute("DROP TRIGGER no_sales");
    out = r.pay("card");
    ASSERT_TRUE(out.saved) << out.error.value_or("");
    EXPECT_EQ(r.terminal->requests().size(), 1u) << "the retry paid with the approval it had";
    // The approval is tied to the invoice made by the retry, so the charge can be traced from the
    // invoice later.
    EXPECT_EQ(CardChargeStore(r.book.db()).chargeOfInvoice(out.invoiceId).value_or(CardChargeRecord{}).authCode, "A1");
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_orders WHERE status = 'closed'"), 1);
}

// A declined card leaves the order open and its table busy, so the guest can pay another way. The
// second part presses the keys again while the terminal is still being asked.
TEST(RestaurantCheckout, ADeclinedCardStopsBeforeAnyWriteAndADoublePressSavesOnce) {
    {
        Restaurant r({}, Scenario::declined51);
        r.ops->openTableOrder(r.table(3));
        r.add(r.burger, 100);
        r.ops->sendOrderToKitchen();
        const OrderCheckoutOutcome out = r.pay("card");
        EXPECT_FALSE(out.saved);
        EXPECT_EQ(out.error.value_or("").rfind("رُفضت البطاقة", 0), 0u) << out.error.value_or("");
        EXPECT_EQ(r.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 0);
        EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_orders WHERE status = 'open'"), 1);
        EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_tables WHERE id = 3 AND status = 'busy'"), 1);
    }
    Restaurant r({}, Scenario::approved);
    r.add(r.burger, 100);
    r.ops->payOrder("card");
    // payOrder has returned while the card is still being asked for, so this flag is what holds
    // back the next presses.
    EXPECT_TRUE(r.ops->checkoutRunning());
    r.ops->payOrder("card");  // pressed again while the terminal is asked
    // Another method is held back as well. If it went through, the order would be paid in cash
    // while the card was being charged.
    r.ops->payOrder("cash");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.done.empty(); }, 60000));
    EXPECT_TRUE(r.done[0].saved);
    EXPECT_EQ(r.done.size(), 1u);
    EXPECT_EQ(r.terminal->requests().size(), 1u);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1);
}

// The hand-over comes after the save, so its failure becomes a warning on a saved sale and takes
// nothing back. Treated as a failed checkout, it would invite a second payment of the same order.
TEST(RestaurantCheckout, TheTaxAuthorityDownLeavesTheInvoiceSavedTheOrderClosedAndTheTableFree) {
    Restaurant r;
    FailingHandOver down;
    r.handOver = &down;
    // The queue is handed over when the operations are built, so they are built again after the
    // queue is replaced.
    r.build();
    r.ops->openTableOrder(r.table(3));
    r.add(r.burger, 100);
    r.ops->sendOrderToKitchen();
    const OrderCheckoutOutcome out = r.pay("cash");
    ASSERT_TRUE(out.saved);
    EXPECT_EQ(down.calls, 1);
    ASSERT_EQ(out.warnings.size(), 1u);
    // The warning names the invoice, the step that failed and the text of the exception.
    EXPECT_EQ(out.warnings[0], savedButFailedText(out.docNo, "تسليمها للفوترة الإلكترونية", "بوابة الهيئة لا تستجيب"));
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_orders WHERE status = 'closed'"), 1);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_tables WHERE id = 3 AND status = 'free'"), 1);
    EXPECT_TRUE(r.cart.lines().empty());
    // Paying again finds nothing to pay.
    r.ops->payOrder("cash");
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1);
}

// The company's real e-invoice queue in phase 2 with the tax authority's gateway down (nothing listens where
// it should be): the invoice is saved, its e-invoice prepared and marked failed for a later send, the order
// closed and the table free, and the cashier is told nothing went wrong with the sale.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // Copied with its length, because the bytes belong to the BIO and need not end with a zero.
    // The BIO is freed here, so a caller must not use or free it again.
    std::string text(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return text;
}

// The real queue keeps a failed sending to itself: the document is marked failed and waits, and
// the checkout has no warning to show. A queue that throws, as in the test before, does give one.
TEST(RestaurantCheckout, TheTaxAuthoritysGatewayDownLeavesTheSaleSaved) {
    // One code serves as the device's setting, as the vault's code for sealing and as the device
    // id of the certificate's row. They have to agree for the sealed key to be opened and used.
    constexpr const char* kDevice = "A1B2C3D4E5F60718293A";
    const TradeSettings phaseTwo{{"company.name", "مطعم تسفار"},      {"zatca.tax_number", "399999999900003"},
                                 {"zatca.street", "طريق الملك فهد"},  {"zatca.building_no", "1234"},
                                 {"zatca.district", "العليا"},         {"zatca.city", "الرياض"},
                                 {"zatca.postal_code", "12345"},       {"zatca.reg_number", "1010010000"},
                                 {"zatca.phase", "phase2"},            {"device.code", kDevice}};
    Restaurant r(phaseTwo);
    // A device key and its certificate, sealed for this device as onboarding leaves them.
    EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "secp256k1");
    X509* cert = X509_new();
    // The version is counted from zero, so 2 means an X.509 version 3 certificate.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 4242);
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("EGS1-TEST"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    // Issuer and subject are the same name: the certificate is signed with its own key, so no
    // authority is needed.
    X509_set_subject_name(cert, name);
    X509_NAME_free(name);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 60L * 60 * 24 * 365);
    X509_set_pubkey(cert, pkey);
    // Signed last, since the signature covers the name, the dates and the public key set above. A
    // field changed afterwards would no longer match it.
    X509_sign(cert, pkey, EVP_sha256());
    BIO* c = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(c, cert);
    const std::string certificate = bioText(c);
    BIO* k = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey_traditional(k, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    const std::string key = bioText(k);
    // Both texts are already copied, so the certificate and the key can be released here.
    X509_free(cert);
    EVP_PKEY_free(pkey);
    MemorySecretStore store;
    ZatcaChainLocks locks;
    const SettingsVault vault(kDevice, store);
    // The private key and the two secrets are sealed with the vault, while the certificates are
    // stored as plain text. The same certificate stands in both the compliance and the production
    // column.
    r.book.db().execute("INSERT INTO zatca_certs (id, csr, private_key, compliance_cert, compliance_secret, production_cert, "
                        "production_secret, device_id, updated_at) VALUES (1, 'csr', ?, ?, ?, ?, ?, ?, '2026-03-01T09:00:00')",
                        {sealSettingSecret(vault, key), certificate, sealSettingSecret(vault, "c"), certificate,
                         sealSettingSecret(vault, "production-secret"), kDevice});
    CurlHttpClient http;
    ZatcaSendWorker worker;
    SettingsMap settings(phaseTwo.begin(), phaseTwo.end());
    ZatcaQueue::Options o;
    // The base address refuses connections, so the sending fails quickly and without any outside
    // service.
    o.service = {.secretStore = &store, .chainLocks = &locks, .http = &http, .baseUrl = refusingBaseUrl()};
    o.worker = &worker;
    o.log = [](const std::string&) {};
    // The lookup is answered with yes without touching the network, which leaves the refused
    // connection as the failure under test.
    o.resolver = [](const std::string&, std::chrono::milliseconds) { return true; };
    ZatcaQueue down(r.gateway, settings, o);
    r.handOver = &down;
    r.build();
    r.ops->openTableOrder(r.table(3));
    r.add(r.burger, 100);
    r.ops->sendOrderToKitchen();
    const OrderCheckoutOutcome out = r.pay("cash");
    // The sending runs on the worker, apart from the checkout. Without this wait the status could
    // be read before the failed attempt was written.
    worker.waitIdle();
    ASSERT_TRUE(out.saved) << out.error.value_or("");
    EXPECT_TRUE(out.warnings.empty()) << out.warnings.front();
    EXPECT_EQ(r.lastToast(), kOrderClosedPrefix + out.docNo);
    const Rows doc = r.book.rows("SELECT status FROM zatca_docs WHERE invoice_id = ?", {out.invoiceId});
    ASSERT_EQ(doc.size(), 1u);
    EXPECT_EQ(doc.front().text("status"), "failed");
    // A failed document still counts as waiting, which is what lets it be sent later.
    EXPECT_EQ(down.countWaitingZatcaDocuments(), 1);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_orders WHERE status = 'closed'"), 1);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_tables WHERE id = 3 AND status = 'free'"), 1);
}

// Two burgers of 100 are 230 with tax and the cap is 10 %. So 15 % becomes 10 %, an amount of 50
// becomes 23, and 8 % passes without the message.
TEST(RestaurantDiscount, TheCapLowersAPercentOrAnAmountAndEveryDiscountIsAudited) {
    struct Case {
        double percent, value;
        double expectPercent, expectValue;
        bool warned;
    } cases[] = {{15, 0, 10, 0, true}, {0, 50, 0, 23, true}, {8, 0, 8, 0, false}};
    for (const Case& c : cases) {
        Restaurant r;
        r.maxDiscount = 10;
        r.add(r.burger, 100, 2);  // 230 with its tax
        r.discountAnswer = OrderDiscountChoice{true, c.percent, c.value};
        r.ops->editOrderDiscount();
        EXPECT_DOUBLE_EQ(r.cart.discountPercent(), c.expectPercent);
        EXPECT_NEAR(r.cart.discountValue(), c.expectValue, 1e-9);
        EXPECT_EQ(!r.toasts.empty() && r.toasts.back().first == "سقف الخصم المسموح لك 10٪ — رُدّ الخصم إليه", c.warned);
        ASSERT_EQ(r.audits.size(), 1u);
        EXPECT_EQ(r.audits[0].first, "pos_discount");
        // The first value false removes the discount. The count below stays at the one row written
        // when the discount was given.
        r.discountAnswer = OrderDiscountChoice{false, 0, 0};
        r.ops->editOrderDiscount();
        EXPECT_EQ(r.audits.size(), 1u) << "removing a discount is no discount";
        EXPECT_DOUBLE_EQ(r.cart.orderDiscountAmount(), 0);
    }
}

// The audit of an order's discount names the discount the order panel shows (its subtotal less its total, each
// to the halala): 10 % off a juice of 67.52 + 15 % (77.65) shows "- 7.77", where the audit said «قيمة 7.76».
TEST(RestaurantDiscount, TheAuditNamesTheDiscountThePanelShows) {
    int differing = 0;
    for (const double price : {67.52, 67.53, 67.54, 6.75, 13.5, 19.99, 33.33, 8.45, 12.5, 43.47}) {
        SCOPED_TRACE(price);
        Restaurant r;
        r.add(r.juice, price);
        r.discountAnswer = OrderDiscountChoice{true, 10, 0};
        r.ops->editOrderDiscount();
        ASSERT_EQ(r.audits.size(), 1u);
        // For the price of 67.52 the panel takes 69.88 from 77.65 and shows 7.77, while 10 % of
        // the unrounded 77.648 is 7.7648 and rounds to 7.76. The audit has to carry the first.
        const std::string shown = formatAmount(r.cart.shownDiscount());
        if (shown != formatAmount(r.cart.orderDiscountAmount())) ++differing;
        // The blank after the figure ends it, so a longer number that merely begins with the same
        // digits does not match.
        EXPECT_NE(r.audits[0].second.find("قيمة " + shown + " "), std::string::npos) << r.audits[0].second;
    }
    // Guards the test itself: if the two figures agreed for all the prices, the loop would pass
    // without showing anything.
    EXPECT_GT(differing, 0) << "a case where the halala of the discount and the panel's differ";
}

// Once the kitchen has a portion, taking it back needs the manager's right and leaves an audit
// row. Both ways of lowering a line, the step down and a typed quantity, meet the same refusal.
TEST(RestaurantVoid, LoweringWhatTheKitchenHasNeedsTheRightAndIsAudited) {
    Restaurant r;
    r.ops->openTableOrder(r.table(3));
    r.add(r.burger, 20, 2);
    r.ops->sendOrderToKitchen();
    const std::uint64_t key = r.cart.lines()[0].key;
    r.denied.insert("restaurant.manage");
    r.ops->decreaseLine(key);
    EXPECT_EQ(r.lastToast(), kVoidNeedsManager);
    EXPECT_DOUBLE_EQ(r.cart.lines()[0].line.qty, 2);
    r.ops->setLineQuantity(key, 1);
    EXPECT_DOUBLE_EQ(r.cart.lines()[0].line.qty, 2);
    // A void that was refused leaves no trace in the audit, so the rows there stand for portions
    // really taken back.
    EXPECT_TRUE(r.audits.empty());
    r.denied.clear();
    r.ops->decreaseLine(key);
    EXPECT_DOUBLE_EQ(r.cart.lines()[0].line.qty, 1);
    ASSERT_EQ(r.audits.size(), 1u);
    EXPECT_EQ(r.audits[0].first, "rest_void");
    EXPECT_NE(r.audits[0].second.find("برجر"), std::string::npos);
    EXPECT_NE(r.audits[0].second.find("سارة"), std::string::npos);
    // Unsent portions go without a question.
    r.add(r.burger, 20);
    r.denied.insert("restaurant.manage");
    // The line holds 2, of which the kitchen has 1. Going down to 1 takes the unsent portion, so
    // it passes although the right is denied, and nothing is audited.
    r.ops->decreaseLine(key);
    EXPECT_DOUBLE_EQ(r.cart.lines()[0].line.qty, 1);
    EXPECT_EQ(r.audits.size(), 1u);
}

// Table 4 sent in two rounds (a burger and a juice, then one more burger and two more juices); one juice taken
// back and 10 % off: the order holds both at once, a reopened table shows them and its checkout bills them,
// and the void's audit row names only what the order holds.
TEST(RestaurantVoid, AVoidAndADiscountOnASentOrderAreWrittenWhenMade) {
    Restaurant r;
    r.ops->openTableOrder(r.table(4));
    r.add(r.burger, 20);
    r.add(r.juice, 5);
    r.ops->sendOrderToKitchen();
    r.add(r.burger, 20);
    r.add(r.juice, 5, 2);
    r.ops->sendOrderToKitchen();
    ASSERT_TRUE(r.cart.unsentOrderLines().empty());
    const auto order = *r.cart.openOrderId();
    // Sums the rows, because two rounds of a dish may be stored on more than one row.
    const auto juiceQty = [&] {
        return queryDouble(r.book.db(), "SELECT COALESCE(SUM(qty), 0) FROM rest_order_lines WHERE order_id = ? AND item_id = ?",
                           {order, r.juice});
    };
    ASSERT_DOUBLE_EQ(juiceQty(), 3);
    // The second line is the juice; the second round joined the lines already there, so the order
    // of the first adds still holds.
    const std::uint64_t juiceLine = r.cart.lines()[1].key;
    r.ops->decreaseLine(juiceLine);
    // The quantity in the file falls from 3 to 2 with the void itself, without another send.
    EXPECT_DOUBLE_EQ(juiceQty(), 2) << "the order's lines follow the void";
    ASSERT_EQ(r.audits.size(), 1u);
    EXPECT_EQ(r.audits[0].first, "rest_void");
    r.discountAnswer = OrderDiscountChoice{true, 10, 0};
    r.ops->editOrderDiscount();
    EXPECT_DOUBLE_EQ(queryDouble(r.book.db(), "SELECT discount_percent FROM rest_orders WHERE id = ?", {order}), 10);

    // Another table, then table 4 again: its lines and discount as they were left; table 3 takes none of it.
    r.ops->openTableOrder(r.table(3));
    // The discount belongs to table 4's order, so opening table 3 has to clear it from the cart.
    EXPECT_DOUBLE_EQ(r.cart.discountPercent(), 0);
    r.ops->openTableOrder(r.table(4));
    ASSERT_EQ(r.cart.openOrderId(), order);
    // Added up over the lines, so the check does not depend on how the stored rows are grouped
    // when a table is opened again.
    double juices = 0;
    for (const RestaurantLine& l : r.cart.lines())
        if (l.line.item_id == r.juice) juices += l.line.qty;
    EXPECT_DOUBLE_EQ(juices, 2);
    EXPECT_DOUBLE_EQ(r.cart.discountPercent(), 10);
    EXPECT_TRUE(r.cart.unsentOrderLines().empty());

    // A sent line's new price is the order's at once, as the screen's price dialog leaves it.
    {
        // A copy of the cart from before the edit. keepSentChanges is given it beside the changed
        // cart, so the copy has to be taken before the first change of price.
        const RestaurantCart before = r.cart;
        const std::uint64_t burger = r.cart.lines()[0].key;
        r.cart.setPriceFromTaxInclusive(burger, 23);  // 20 before VAT
        r.cart.setPriceFromTaxInclusive(burger, 25.30);  // 22 before VAT
        r.ops->keepSentChanges(before);
        EXPECT_NEAR(queryDouble(r.book.db(), "SELECT MAX(price) FROM rest_order_lines WHERE order_id = ? AND item_id = ?",
                                {order, r.burger}),
                    22, 1e-9);
        // Back to 23 with tax, which is 20 before it, so that the bill at the end of the test
        // comes to its 45.
        r.cart.setPriceFromTaxInclusive(burger, 23);
        r.ops->keepSentChanges(before);
    }

    // A write that fails leaves the cart as the file holds it, and no audit row for a void never made.
    r.book.db().execute(
        "CREATE TRIGGER no_line_changes BEFORE DELETE ON rest_order_lines BEGIN SELECT RAISE(ABORT, 'القرص ممتلئ'); END");
    const std::uint64_t burgerLine = r.cart.lines()[0].key;
    r.ops->decreaseLine(burgerLine);
    // The cart had to follow the file: with the delete of the old rows aborted, both the quantity
    // and what counts as sent stay at 2.
    EXPECT_DOUBLE_EQ(r.cart.findLine(burgerLine)->line.qty, 2);
    EXPECT_DOUBLE_EQ(r.cart.sentQty(burgerLine), 2);
    EXPECT_EQ(r.audits.size(), 2u) << "the discount's row only";
    EXPECT_TRUE(r.toasts.back().second);
    r.book.db().execute("DROP TRIGGER no_line_changes");

    // The checkout bills two juices less 10 %: (2 × 20 + 2 × 5) × 0.9 = 45 before tax, 51.75 with it.
    const OrderCheckoutOutcome out = r.pay("cash");
    ASSERT_TRUE(out.saved) << out.error.value_or("");
    EXPECT_DOUBLE_EQ(queryDouble(r.book.db(), "SELECT SUM(qty) FROM invoice_lines WHERE invoice_id = ? AND item_id = ?",
                                 {out.invoiceId, r.juice}),
                     2);
    EXPECT_NEAR(queryDouble(r.book.db(), "SELECT paid_amount FROM invoices WHERE id = ?", {out.invoiceId}), 51.75, 1e-6);
}

// A void writes what the order's rows hold as the cart has it: a portion stored unsent (its ticket did not
// print) that the void took away goes from the rows too, another line's rows stay, and a portion taken in
// since the send waits for its own send.
TEST(RestaurantVoid, AVoidKeepsTheRowsStoredUnsentAsTheCartHasThem) {
    Restaurant r;
    r.ops->openTableOrder(r.table(3));
    r.add(r.burger, 20, 2);
    r.ops->sendOrderToKitchen();
    const auto order = *r.cart.openOrderId();
    r.kitchenSettings[sectionPrinterKey(1)] = "gone";  // the grills' printer is gone: the burger is stored unsent
    r.add(r.burger, 20);
    r.add(r.juice, 5);
    r.ops->sendOrderToKitchen();
    // The juice went to the bar and the new burger portion did not print, so the order is stored
    // with sent and unsent rows side by side.
    ASSERT_EQ(r.lastToast(), kSentPartlyNoTicket);
    const auto rows = [&](std::int64_t item, int sent) {
        return queryDouble(r.book.db(), "SELECT COALESCE(SUM(qty), 0) FROM rest_order_lines WHERE order_id = ? AND item_id = ? "
                                        "AND sent_to_kitchen = ?", {order, item, sent});
    };
    ASSERT_DOUBLE_EQ(rows(r.burger, 1), 2);
    ASSERT_DOUBLE_EQ(rows(r.burger, 0), 1);
    ASSERT_DOUBLE_EQ(rows(r.juice, 1), 1);
    // The line holds 3: 2 sent and 1 stored unsent. Lowering it to 1 takes the unsent portion
    // first and then one sent portion, which leaves 1 sent and 0 unsent.
    r.ops->setLineQuantity(r.cart.lines()[0].key, 1);
    EXPECT_DOUBLE_EQ(rows(r.burger, 1), 1);
    EXPECT_DOUBLE_EQ(rows(r.burger, 0), 0) << "the void took the unsent portion as well";
    EXPECT_DOUBLE_EQ(rows(r.juice, 1), 1);
    r.add(r.burger, 20);
    r.discountAnswer = OrderDiscountChoice{true, 5, 0};
    r.ops->editOrderDiscount();
    // The discount writes the order while one burger in the cart is new. That burger is not
    // written along, so the rows still add up to 1.
    EXPECT_DOUBLE_EQ(rows(r.burger, 1) + rows(r.burger, 0), 1) << "a portion not sent reaches the rows with its send";
    EXPECT_DOUBLE_EQ(rows(r.juice, 1), 1);
    r.ops->openTableOrder(r.table(3));
    double burgers = 0;
    for (const RestaurantLine& l : r.cart.lines())
        if (l.line.item_id == r.burger) burgers += l.line.qty;
    // Opening the table again replaces the cart with what is stored, the question being answered
    // with yes. The burger that was not sent had no row, so it is gone.
    EXPECT_DOUBLE_EQ(burgers, 1);
}

// Covers what a tap on a table may replace, and that a table's status cannot be set to free while
// its order is open.
TEST(RestaurantTables, ATapWithUnsentLinesAsksAndAnOpenOrderKeepsItsTableBusy) {
    Restaurant r;
    // Table 5 has an order of its own: a cart with unsent lines asks before it is replaced, a no keeps it.
    r.book.db().execute("INSERT INTO rest_tables (id, code, name, status) VALUES (5, '5', '5', 'free')");
    r.ops->openTableOrder(r.table(5));
    r.add(r.burger, 20);
    r.ops->sendOrderToKitchen();
    // Empties the cart and lets go of the table while the order stays open in the file, as if
    // another guest were served at the till.
    r.cart.resetAfterCheckout("takeaway");
    r.add(r.juice, 10);
    r.confirmAnswer = false;
    r.ops->openTableOrder(r.table(5));
    EXPECT_EQ(r.confirmed, (std::vector<std::string>{kReplaceOrderQuestion}));
    EXPECT_EQ(r.cart.lines().size(), 1u);
    EXPECT_FALSE(r.cart.tableId());
    // A free table takes the cart as it is.
    r.confirmAnswer = true;
    r.ops->openTableOrder(r.table(3));
    EXPECT_EQ(r.cart.lines().size(), 1u);
    EXPECT_EQ(r.cart.tableId(), 3);

    r.add(r.burger, 20);
    r.ops->sendOrderToKitchen();
    const RestaurantTableRow busy = r.table(3);
    // The operations refer to the screen state, which build() replaces, so they are let go of
    // first.
    r.ops = nullptr;
    // The dialog below holds this variable by reference, so a later change alters its next answer.
    std::string status = "free";
    r.build();
    // The status dialog answers free: refused while the order is open.
    auto ops = std::make_unique<RestaurantOrderOperations>(r.cart, *r.state, r.data, RestaurantOrderServices{r.gateway, r.context()},
                                                           RestaurantOrderDialogs{
                                                               .toast = [&](const std::string& t, bool e) { r.toasts.emplace_back(t, e); },
                                                               .tableStatus = [&](const RestaurantTableRow&) { return std::optional(status); }});
    ops->changeTableStatus(busy);
    // Free is refused for a table with an open order; otherwise the order would stay open with no
    // table leading to it.
    EXPECT_EQ(r.lastToast(), kCloseTableOrderFirst);
    EXPECT_EQ(shownTableStatus(r.table(3)), "busy");
    status = "reserved";
    ops->changeTableStatus(r.table(4));
    EXPECT_EQ(r.table(4).status, "reserved");
}

// Holding is for orders the kitchen has not seen. An order already sent stays on its table, and
// one that was held returns with its lines still to be sent.
TEST(RestaurantHold, ASentOrderIsNotHeldAndAHeldOneComesBackUnsent) {
    Restaurant r;
    r.ops->openTableOrder(r.table(3));
    r.add(r.burger, 20);
    r.ops->sendOrderToKitchen();
    r.ops->holdOrder();
    EXPECT_EQ(r.lastToast(), kSentOrderNoHold);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM held_orders"), 0);

    Restaurant t;
    t.add(t.juice, 10, 3);
    t.cart.setNote("للسيارة");
    t.ops->holdOrder();
    EXPECT_EQ(t.lastToast(), std::string(kHeldToast));
    EXPECT_TRUE(t.cart.lines().empty());
    EXPECT_FALSE(t.cart.note());
    // The count the screen shows is refreshed by the hold itself and falls back to 0 when the
    // order is resumed.
    EXPECT_EQ(t.data.heldCount, 1);
    t.add(t.burger, 20);
    t.ops->resumeHeldOrder();  // the cart has lines: asked first
    EXPECT_EQ(t.confirmed.back(), kReplaceOrderQuestion);
    EXPECT_EQ(t.lastToast(), std::string(kResumedToast));
    ASSERT_EQ(t.cart.lines().size(), 1u);
    // Three juices from the held order and no burger: resuming replaces the lines of the cart and
    // does not mix them in.
    EXPECT_DOUBLE_EQ(t.cart.lines()[0].line.qty, 3);
    EXPECT_EQ(t.cart.note().value_or(""), "للسيارة");
    EXPECT_EQ(t.cart.unsentOrderLines().size(), 1u);
    EXPECT_EQ(t.data.heldCount, 0);
}

// The clock passes the window's end with a dish in the cart. Neither the automatic close nor the
// waiter's own command ends the shift until the cart is empty, so a sale begun in a shift is not
// cut off from it.
TEST(RestaurantShift, TheWindowsEndClosesTheShiftOfAnEmptyOrderAndOpensTheNext) {
    Restaurant r;
    const auto first = r.data.openShift->id;
    r.add(r.burger, 20);
    r.clock.set("2026-03-10T16:30:00");
    r.ops->checkShiftAutoClose();
    EXPECT_EQ(r.data.openShift->id, first) << "an order in the cart waits";
    r.ops->endShiftFromOrderScreen();
    EXPECT_EQ(r.lastToast(), kFinishOrderBeforeShiftEnd);
    r.cart.resetAfterCheckout("dine_in");
    r.ops->checkShiftAutoClose();
    ASSERT_TRUE(r.data.openShift);
    EXPECT_NE(r.data.openShift->id, first);
    // 50 is the answer of the opening cash dialog, so the new shift went through that question and
    // did not take over the 100 of the first.
    EXPECT_DOUBLE_EQ(r.data.openShift->openingCash, 50);
    EXPECT_EQ(r.lastToast(), "أُقفلت الوردية تلقائياً بانتهاء وقتها");
}

// The shift the restaurant sells into closed and counted at the general till: its pay, its return and its
// shift details find it closed, say so and ask for the next shift; nothing is sold into the closed one.
TEST(RestaurantShift, AShiftClosedAtTheGeneralTillTakesNoPayAndTheNextIsAskedFor) {
    Restaurant r;
    const PosShift first = *r.data.openShift;
    r.ops->openTableOrder(r.table(3));
    r.add(r.burger, 20);
    // Closed directly through the service, behind the back of the order screen: r.data still holds
    // the shift as open, as it does when another till closes it.
    ShiftService(r.gateway.get(), r.clock.time(), [](std::string_view) { return true; }).closeShift(first, "", 100);

    const OrderCheckoutOutcome refused = r.pay("cash");
    EXPECT_FALSE(refused.saved);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM invoices"), 0);
    // Searched for among all the toasts, since the message need not be the last one.
    EXPECT_TRUE(std::any_of(r.toasts.begin(), r.toasts.end(), [](const auto& t) { return t.first == kShiftClosedElsewhere && t.second; }));
    // The dialog answers at once, so the next shift is already open when the refused pay returns.
    // The order itself is not paid with it; that takes a second press.
    ASSERT_TRUE(r.data.openShift) << "the next shift was asked for";
    EXPECT_NE(r.data.openShift->id, first.id);
    EXPECT_EQ(r.cart.lines().size(), 1u) << "the order waits for the new shift";
    const OrderCheckoutOutcome paid = r.pay("cash");
    ASSERT_TRUE(paid.saved) << paid.error.value_or("");
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM invoices WHERE shift_id = " + std::to_string(r.data.openShift->id)), 1);

    // The return and the timer's check find the second shift closed as well.
    const PosShift second = *r.data.openShift;
    ShiftService(r.gateway.get(), r.clock.time(), [](std::string_view) { return true; }).closeShift(second, "", 0);
    r.toasts.clear();
    r.returnAnswer = ReturnSourceChoice{};
    r.ops->returnFromInvoice("S-1", paid.invoiceId);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale_return'"), 0);
    ASSERT_TRUE(r.data.openShift);
    EXPECT_NE(r.data.openShift->id, second.id);
    const PosShift third = *r.data.openShift;
    ShiftService(r.gateway.get(), r.clock.time(), [](std::string_view) { return true; }).closeShift(third, "", 0);
    r.ops->checkShiftAutoClose();
    ASSERT_TRUE(r.data.openShift);
    EXPECT_NE(r.data.openShift->id, third.id);
    // Three shifts were closed and each was followed by one new shift, so a single one is open at
    // the end.
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM pos_shifts WHERE status = 'open'"), 1);
}

// Another device closed the shift: once its close reaches this device, the pay here refuses as well.
TEST(RestaurantSynced, AShiftClosedOnAnotherDeviceTakesNoPay) {
    namespace fs = std::filesystem;
    TestDataServer server;
    TempFolder folder;
    Restaurant r;
    // Closed before the copy so that the file on disk is complete; a database still open could
    // hold changes not yet in the main file.
    r.book.db().close();
    fs::copy_file(r.book.file().path(), server.companyFile());
    // Makes a device with its own code, its own folder and its own file of pending work; shared
    // ones would make the two devices one. The scheduler is off, so after the opening a change
    // from elsewhere arrives when the test calls pullFeed and not at a time of its own.
    const auto device = [&](int n) {
        SyncedDatabase::Options options{.scheduler = false};
        const std::string code = std::string(16, "AB"[n]) + "0001";
        options.deviceCode = [code] { return code; };
        const fs::path where = folder.path() / ("device" + std::to_string(n));
        options.branchFolder = [where] { return where; };
        options.pendingFile = (where / "pending.json").string();
        auto db = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        // The work started by opening has to finish first, or the test could ask a device copy
        // that is not filled yet.
        db->waitForBackgroundWork();
        return db;
    };
    const auto till = device(0);
    const auto office = device(1);
    r.gateway = till;
    r.host.gateway = till;
    // The operations and the ticket printing take their gateway from the fixture, so both are
    // pointed at the till and the operations are built again. The shift stays the one opened
    // before the file was copied.
    r.build();
    const PosShift shift = *r.data.openShift;
    r.add(r.juice, 10);
    office->pullFeed();
    ShiftService(office.get(), r.clock.time(), [](std::string_view) { return true; }).closeShift(shift, "", 100);
    // The close made in the office reaches the till with this pull; until then its own copy still
    // has the shift open.
    till->pullFeed();
    const OrderCheckoutOutcome refused = r.pay("cash");
    EXPECT_FALSE(refused.saved);
    ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    direct.open();
    // Asked on the server itself and not on a device's copy, so a sale waiting in neither place
    // can be mistaken for the company's state.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM invoices WHERE shift_id = ?", {shift.id}), 0);
    ASSERT_TRUE(r.data.openShift);
    EXPECT_NE(r.data.openShift->id, shift.id);
}

// The right is tested before the picker opens and again after the confirmation, because it can be
// taken away while the question is on the screen.
TEST(RestaurantReturn, AReturnFromARecentInvoiceNeedsItsRightTwice) {
    Restaurant r;
    r.add(r.burger, 100, 2);
    r.book.db().execute("INSERT OR REPLACE INTO sequences VALUES ('sale', 'S-', 15)");
    r.book.db().execute("INSERT OR REPLACE INTO sequences VALUES ('sale_return', 'SR-', 3)");
    const OrderCheckoutOutcome sale = r.pay("cash");
    ASSERT_EQ(sale.docNo, "S-15");
    ReturnSourcePicker picker(r.book.db(), {"sale"});
    picker.openSourceInvoice(sale.invoiceId);
    // The picker works on the stored invoice, so the choice carries its real lines. The figure is
    // the quantity to return from the first line, here both burgers.
    r.returnAnswer = picker.choose({2});

    r.denied.insert("inv.sale_return");
    r.ops->returnFromInvoice("S-15", sale.invoiceId);
    EXPECT_EQ(r.lastToast(), kNoReturnRight);
    EXPECT_TRUE(r.confirmed.empty()) << "refused before the picker";
    r.denied.clear();
    // Taken away while the confirmation is open: refused before the save.
    r.confirmAnswer = true;
    r.ops = nullptr;
    r.build();
    r.returnAnswer = picker.choose({2});
    bool takeAway = true;
    auto services = RestaurantOrderServices{r.gateway, r.context(), "T1", 1, "سارة", &r.queue};
    RestaurantOrderDialogs d;
    d.toast = [&](const std::string& t, bool e) { r.toasts.emplace_back(t, e); };
    d.returnPicker = [&](std::int64_t) { return r.returnAnswer; };
    d.confirm = [&](const std::string&, const std::string& m, const std::string&) {
        r.confirmed.push_back(m);
        // The right goes as the question is answered with yes, so the first test has already
        // passed and the second has to stop the return.
        if (takeAway) r.denied.insert("inv.sale_return");
        return true;
    };
    auto ops = std::make_unique<RestaurantOrderOperations>(r.cart, *r.state, r.data, services, d);
    ops->returnFromInvoice("S-15", sale.invoiceId);
    EXPECT_EQ(r.lastToast(), kNoReturnRight);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale_return'"), 0);
    // The amount the till showed, with its VAT.
    EXPECT_EQ(r.confirmed.back(), "سيُرحَّل مرتجعٌ من الفاتورة S-15 بمبلغ 230.00 شامل الضريبة، وتعود بضاعتُه إلى المستودع.");

    takeAway = false;
    r.denied.clear();
    ops->returnFromInvoice("S-15", sale.invoiceId);
    // The return takes its number from its own sequence, set to 3 above. The refused tries before
    // it used none up.
    EXPECT_EQ(r.lastToast(), std::string(kReturnPostedPrefix) + "SR-3");
    const Rows ret = r.book.rows("SELECT * FROM invoices WHERE kind = 'sale_return'");
    ASSERT_EQ(ret.size(), 1u);
    EXPECT_EQ(ret[0].text("notes"), "مرتجع من فاتورة S-15");
    EXPECT_EQ(toIntOrZero(ret[0]["source_doc_id"]), sale.invoiceId);
    EXPECT_NEAR(toDoubleOrZero(ret[0]["paid_amount"]), 230, 1e-6);
    ASSERT_FALSE(r.audits.empty());
    EXPECT_EQ(r.audits.back().first, "rest_return");
    // Through the cashier's commit: its token recorded with the return, the stock back, the e-invoice queue told.
    const std::int64_t returnId = toIntOrZero(ret[0]["id"]);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM pos_cart_commits WHERE invoice_id = " + std::to_string(returnId)), 1);
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM stock_moves WHERE doc_id = " + std::to_string(returnId)), 1);
    // A return is a tax document too, so its id goes to the same queue as a sale's.
    EXPECT_EQ(r.queue.calls().back(), returnId);

    // Lines chosen with 0 post nothing and say nothing.
    const std::size_t toasts = r.toasts.size();
    r.returnAnswer = picker.choose({0});
    ops->returnFromInvoice("S-15", sale.invoiceId);
    EXPECT_EQ(r.toasts.size(), toasts);
}

// A sale returned at the till a part at a time gives back what it charged, the last part what is left: the
// order's discount and a dish's own discount come back in the sale's own figures, and none is refused.
TEST(RestaurantReturn, PartsReturnedAtTheTillAddUpToTheSale) {
    // Gives the sale's total and the sum of its returns in whole halalas, so the two can be
    // compared exactly. A sale without returns gives 0 for the second.
    auto nets = [](Restaurant& r, std::int64_t sale) {
        return std::make_pair(toHalalas(toDoubleOrZero(r.book.rows("SELECT net_total FROM invoices WHERE id = ?", {sale})[0]["net_total"])),
                              toHalalas(queryDouble(r.book.db(), "SELECT COALESCE(SUM(net_total), 0) FROM invoices WHERE source_doc_id = ?",
                                                    {sale})));
    };
    {
        // 3 × 33.33 less 10.00, a unit at a time.
        Restaurant r;
        // A cap of 100 keeps the discount of 10 from being lowered, which would change the figures
        // under test.
        r.maxDiscount = 100;
        r.add(r.burger, 33.33, 3);
        r.discountAnswer = OrderDiscountChoice{true, 0, 10};
        r.ops->editOrderDiscount();
        const OrderCheckoutOutcome sale = r.pay("cash");
        ASSERT_TRUE(sale.saved);
        for (int part = 1; part <= 3; ++part) {
            // A new picker for each part, since it reads what is still left of the sale after the
            // parts before it.
            ReturnSourcePicker picker(r.book.db(), {"sale"});
            picker.openSourceInvoice(sale.invoiceId);
            r.returnAnswer = picker.choose({1});
            r.ops->returnFromInvoice(sale.docNo, sale.invoiceId);
            EXPECT_EQ(r.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale_return'"), part) << r.lastToast();
        }
        const auto [charged, returned] = nets(r, sale.invoiceId);
        // About 104.99 with tax does not divide into three equal amounts of whole halalas: two
        // parts of 35.00 leave 34.99. The last part has to take what is left for the sum to agree.
        EXPECT_EQ(returned, charged);
        EXPECT_EQ(toHalalas(queryDouble(r.book.db(), "SELECT SUM(paid_amount) FROM invoices WHERE kind = 'sale_return'")), charged);
    }
    {
        // A dish of 2 × 50 less 10 on its line, both back at once.
        Restaurant r;
        DocumentLine dish = itemLine(r.burger, 2, 50, 15);
        dish.discount_value = 10;
        TradeDocument d = doc("sale", {dish});
        // Saved through the document service and not through the till, because the discount here
        // sits on the line and not on the order.
        const std::int64_t sale = r.book.service()->saveTradeDocument(d, std::nullopt);
        ReturnSourcePicker picker(r.book.db(), {"sale"});
        picker.openSourceInvoice(sale);
        r.returnAnswer = picker.choose({2});
        r.ops->returnFromInvoice(d.doc_no, sale);
        EXPECT_EQ(r.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale_return'"), 1) << r.lastToast();
        const auto [charged, returned] = nets(r, sale);
        // 2 × 50 less 10 is 90, and with 15 % tax 103.50, which is 10350 halalas.
        EXPECT_EQ(charged, 10350);
        EXPECT_EQ(returned, charged);
    }
}

// A sale of 6 × 200.15 at 15 % (1 381.04 with its VAT) paid in cash and returned at the till 2, 2 and 2: what
// each return stores is the halalas it printed and posted, so the drawer's readers add up what left it. The
// shift expects the cash counted, the day report's refunds and net sales are those halalas, and the sales list
// calls the sale returned whole.
TEST(RestaurantReturn, ThreeTillReturnsOfASaleLeaveTheDrawerAndItsReportsExact) {
    Restaurant r;
    r.add(r.burger, 200.15, 6);
    const OrderCheckoutOutcome sale = r.pay("cash");
    ASSERT_TRUE(sale.saved);
    // Two burgers are 400.30 before tax and 460.345 with it. Rounded up each time they would give
    // 3 × 460.35 = 1381.05, one halala more than the sale took, so the parts cannot all be rounded
    // alone.
    for (int part = 1; part <= 3; ++part) {
        ReturnSourcePicker picker(r.book.db(), {"sale"});
        picker.openSourceInvoice(sale.invoiceId);
        r.returnAnswer = picker.choose({2});
        r.ops->returnFromInvoice(sale.docNo, sale.invoiceId);
        ASSERT_EQ(r.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale_return'"), part) << r.lastToast();
    }
    const Row saleRow = r.book.rows("SELECT net_total, doc_date FROM invoices WHERE id = ?", {sale.invoiceId}).front();
    EXPECT_EQ(toHalalas(saleRow.number("net_total")), 138104);
    // A stored amount times 100 has to equal its own whole halalas. A fraction left in a row would
    // not show on one document but would add up in the sums of a shift.
    for (const Row& ret : r.book.rows("SELECT net_total, paid_amount, tax_value FROM invoices WHERE kind = 'sale_return' ORDER BY id"))
        for (const char* column : {"net_total", "paid_amount", "tax_value"})
            EXPECT_DOUBLE_EQ(ret.number(column) * 100, static_cast<double>(toHalalas(ret.number(column)))) << column;
    for (const Row& p : r.book.rows("SELECT amount FROM invoice_payments"))
        EXPECT_DOUBLE_EQ(p.number("amount") * 100, static_cast<double>(toHalalas(p.number("amount"))));

    // The shift: the drawer took the sale and gave it back, so it holds its opening cash.
    const PosShift shift = *r.data.openShift;
    const ShiftFigures f = readShiftFigures(r.book.db(), SummaryScope{shift.id, {}});
    EXPECT_EQ(toHalalas(f.Pc), 138104);
    EXPECT_EQ(toHalalas(f.Rc), 138104);
    EXPECT_EQ(toHalalas(f.S - f.R), 0);
    const PosShift closed = ShiftService(r.gateway.get(), r.clock.time(), [](std::string_view) { return true; }).closeShift(shift, "", 100);
    // The opening 100, plus 1381.04 taken and less 1381.04 given back, leaves 100, which is 10000
    // halalas and the amount counted.
    EXPECT_EQ(toHalalas(closed.expectedCash), 10000);
    EXPECT_EQ(toHalalas(closed.variance), 0);
    // Read back from the file as well, since the object returned by the close could be right while
    // the stored row is not.
    EXPECT_EQ(toHalalas(r.book.rows("SELECT variance FROM pos_shifts WHERE id = ?", {shift.id}).front().number("variance")), 0);

    // The day report reads the same halalas.
    const ShiftSummary day = shiftSalesSummary(r.book.db(), SummaryScope{std::nullopt, saleRow.text("doc_date")});
    EXPECT_EQ(toHalalas(day.netSales), 0);
    // Without this flag a renamed or missing label would let the loops pass with nothing compared.
    bool refundShown = false;
    for (const auto& section : day.sections)
        for (const auto& item : section.items)
            if (item.label == "ردّ نقدي من الدرج") {
                refundShown = true;
                EXPECT_EQ(toHalalas(item.value), 138104);
            }
    EXPECT_TRUE(refundShown);

    // The sales list: returned whole.
    bool listed = false;
    for (const Row& row : loadDocumentListPage(r.book.db(), {}, "sale", saleRow.text("doc_date"), saleRow.text("doc_date"), "", "", 50, 0))
        if (row.integer("id") == sale.invoiceId) {
            listed = true;
            EXPECT_EQ(returnsChip(row).text, "مرتجع كلي");
        }
    EXPECT_TRUE(listed);
}

// A return taken at the till belongs to its open shift, and its money goes back the way the sale took it.
TEST(RestaurantReturn, AReturnBelongsToTheOpenShiftAndRefundsTheWayTheSaleWasPaid) {
    // One sale and the way its return is expected to refund. Where payment rows are given they
    // decide, not the method beside them: the last case is paid with the method cash and rows of
    // card alone, and goes back to the card.
    struct Case {
        const char* what;
        std::string method;
        std::vector<DocumentPayment> payments;
        std::string refund;
    };
    // Two burgers: 230 with their tax; one comes back, 115.
    const Case cases[] = {
        {"cash", "cash", {}, "cash"},
        {"card", "card", {}, "card"},
        {"cash 200 + card 30: the drawer took enough", "cash", {payment("cash", 200), payment("card", 30)}, "cash"},
        {"cash 30 + card 200: back to the card", "cash", {payment("cash", 30), payment("card", 200)}, "card"},
        {"card rows only", "cash", {payment("card", 100), payment("card", 130)}, "card"},
    };
    for (const Case& c : cases) {
        Restaurant r;
        r.add(r.burger, 100, 2);
        // These fixtures have no card terminal, so a card payment is recorded without asking one.
        const OrderCheckoutOutcome sale = r.pay(c.method, c.payments);
        ASSERT_TRUE(sale.saved) << c.what;
        ReturnSourcePicker picker(r.book.db(), {"sale"});
        picker.openSourceInvoice(sale.invoiceId);
        r.returnAnswer = picker.choose({1});
        r.ops->returnFromInvoice(sale.docNo, sale.invoiceId);
        const Rows ret = r.book.rows("SELECT * FROM invoices WHERE kind = 'sale_return'");
        ASSERT_EQ(ret.size(), 1u) << c.what << ": " << r.lastToast();
        EXPECT_EQ(toIntOrZero(ret[0]["shift_id"]), r.data.openShift->id) << c.what;
        EXPECT_EQ(ret[0].text("payment_method"), c.refund) << c.what;
        const ShiftFigures f = readShiftFigures(r.book.db(), {r.data.openShift->id, {}});
        EXPECT_EQ(f.nR, 1) << c.what;
        EXPECT_NEAR(f.R, 115, 1e-6) << c.what;
        EXPECT_NEAR(c.refund == "cash" ? f.Rc : f.Rk, 115, 1e-6) << c.what;
    }
}

// A typed customer is matched in steps: the customer already chosen, then the mobile, then a
// single name. When none fits, a new customer is made if that is asked for, and otherwise the
// typed details stay with the walk-in sale.
TEST(RestaurantCustomer, SameNameThenMobileThenOneNameThenANewCustomer) {
    Restaurant r;
    PartnerService partners(r.gateway.get(), r.context().ledger);
    // Saves a registered customer through the service and keeps the id it gives, which the cases
    // below compare with.
    const auto make = [&](const std::string& name, const std::string& mobile) {
        Partner p;
        p.code = partners.nextPartnerCode("customer");
        p.name = name;
        p.kind = "customer";
        p.mobile = mobile;
        p.is_active = true;
        p.id = partners.savePartner(p, true);
        return p;
    };
    // Stored with two blanks between the names and typed with one in the cases, so the match has
    // to collapse the blanks.
    const Partner ali = make("علي  أحمد", "0501111111");
    const Partner sara = make("سارة", "0502222222");
    // An expected id of -1 means some registered customer whose id is not known beforehand,
    // because the case creates it; the ids are compared for positive values alone. In the second
    // case the name fits one customer and the mobile another, and the mobile wins.
    struct Case {
        const char* what;
        std::optional<Partner> current;
        std::string name, phone;
        bool create;
        std::optional<std::int64_t> expected;  // none: no registered customer
        bool created;
    } cases[] = {
        {"the chosen customer's own name", sara, "سارة", "0509999999", true, sara.id, false},
        {"the mobile first", std::nullopt, "علي أحمد", "0502222222", true, sara.id, false},
        {"one name with its blanks collapsed", std::nullopt, "علي أحمد", "", true, ali.id, false},
        {"no match without create: a walk-in buyer", sara, "منصور", "", false, std::nullopt, false},
        {"no match: a new customer", std::nullopt, "منصور", "0503333333", true, std::int64_t(-1), true},
    };
    for (const Case& c : cases) {
        // The cart keeps its customer from one case to the next, so each case starts again from
        // the walk-in customer.
        r.cart.backToWalkIn(r.data.walkInCustomer);
        if (c.current) r.cart.setOrderCustomer(*c.current);
        r.cart.customerNameText = c.name;
        r.cart.customerPhoneText = c.phone;
        EXPECT_EQ(r.ops->resolveOrderCustomer(c.create), c.created) << c.what;
        const auto& now = r.cart.customer();
        const bool registered = now && !now->is_retail;
        EXPECT_EQ(registered, c.expected.has_value()) << c.what;
        if (c.expected && *c.expected > 0 && registered) EXPECT_EQ(now->id, c.expected) << c.what;
        if (!c.expected) EXPECT_EQ(r.cart.typedCustomerDetails()->first, c.name) << c.what;
    }
    // One row alone, with the mobile that was typed: the case without create, which uses the same
    // name, wrote nothing.
    EXPECT_EQ(r.count("SELECT COUNT(*) FROM partners WHERE name = 'منصور' AND mobile = '0503333333'"), 1);
    // The add-customer button tells which it was.
    r.cart.backToWalkIn(r.data.walkInCustomer);
    r.cart.customerPhoneText = "0503333333";
    r.ops->addOrderCustomer();
    // The number belongs to the customer created by the last case, so the button finds him and
    // says so and does not make a second one.
    EXPECT_NE(r.lastToast().find("مسجَّلٌ من قبل"), std::string::npos) << r.lastToast();
}

// Two devices on one data server on 127.0.0.1, each through its own synced gateway and device copy: the
// waiter's device sends the table's order, the cashier's device opens the table, sees what was sent and
// pays it; the order is closed once and the table free on the server.
TEST(RestaurantSynced, OneDeviceSendsAnotherPaysTheTable) {
    namespace fs = std::filesystem;
    TestDataServer server;
    TempFolder folder;
    Restaurant r;
    // Written before the copy so that both devices get it with the company file: each then numbers
    // its documents by itself, without waiting for the other.
    r.book.db().execute("INSERT OR REPLACE INTO settings (k, v) VALUES ('sequences.per_terminal', '1')");
    r.book.db().close();
    fs::copy_file(r.book.file().path(), server.companyFile());
    ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    direct.open();
    const auto device = [&](int n) {
        SyncedDatabase::Options options{.scheduler = false};
        const std::string code = std::string(16, "AB"[n]) + "0001";
        options.deviceCode = [code] { return code; };
        const fs::path where = folder.path() / ("device" + std::to_string(n));
        options.branchFolder = [where] { return where; };
        options.pendingFile = (where / "pending.json").string();
        auto db = std::make_shared<SyncedDatabase>(
            std::make_shared<ServerDatabase>(server.url(), TestDataServer::kKey, TestDataServer::kCompany), options);
        db->open();
        db->waitForBackgroundWork();
        return db;
    };
    const auto waiter = device(0);
    const auto cashier = device(1);

    r.gateway = waiter;
    r.host.gateway = waiter;
    r.build();
    r.ops->openTableOrder(r.table(3));
    r.add(r.burger, 100, 2);
    r.ops->sendOrderToKitchen();
    ASSERT_EQ(r.lastToast(), kSentWithTicket);
    // One row for both burgers, read on the server: the waiter's send got there and not just into
    // the device's own copy.
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM rest_order_lines WHERE sent_to_kitchen = 1"), 1);

    // Nothing of the waiter's cart may remain, or the cashier's device would pay lines it had in
    // memory and not those it read from the data.
    r.cart.resetAfterCheckout("dine_in");
    r.gateway = cashier;
    r.host.gateway = cashier;
    r.build();
    // Pulled before the table is opened, so that the cashier's copy has the order. The opening
    // below reads the table from that copy.
    cashier->pullFeed();
    r.ops->openTableOrder(r.table(3));
    ASSERT_TRUE(r.cart.openOrderId());
    ASSERT_EQ(r.cart.lines().size(), 1u);
    EXPECT_TRUE(r.cart.unsentOrderLines().empty()) << "what the waiter sent stays sent";
    const OrderCheckoutOutcome out = r.pay("cash");
    ASSERT_TRUE(out.saved) << out.error.value_or("");
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM rest_orders WHERE status = 'closed' AND invoice_id = ?", {out.invoiceId}), 1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM rest_tables WHERE id = 3 AND status = 'free' AND current_order_id IS NULL"), 1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM invoices WHERE kind = 'sale' AND table_name = 'طاولة 3'"), 1);
}

TEST(RestaurantTexts, TheTableWordIsPutBeforeANameOnlyOnce) {
    EXPECT_EQ(RestaurantOrderOperations::tableCaption("طاولة 3"), "طاولة 3");
    EXPECT_EQ(RestaurantOrderOperations::tableCaption("3"), "طاولة 3");
    EXPECT_EQ(RestaurantOrderOperations::tableCaption("VIP"), "طاولة VIP");
}

// The order screen over the same file: a table tapped, items added, the send and the cash key pressed as the
// waiter does; with TESVAR_SHOT_DIR set, a picture after the send in both languages.
void settle(RestaurantOrderScreen& screen) {
    while (screen.running() > 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // No operation is running any more, but its end may have posted events, such as a repaint or a
    // change of a button. A few more rounds deliver them before the test looks at the screen.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Runs the operations through the widgets, so it also covers what the other tests pass by: the
// keys being enabled, the open order chip, and the menu, tables and shift loaded from the file.
// The whole path runs once in each language, with its own layout direction.
TEST(RestaurantOrderScreenOperations, SendAndPayFromTheScreen) {
    const QString dir = qEnvironmentVariable("TESVAR_SHOT_DIR");
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "en" ? Qt::LeftToRight : Qt::RightToLeft);
        Restaurant r({{"pos.pay.cash", "1"}, {"pos.pay.card", "1"}, {"pos.use", "1"}});
        r.book.db().execute("UPDATE items SET name = 'برجر لحم' WHERE id = ?", {r.burger});
        // The screen loads its menu from the file, so the price has to be stored there; the price
        // in the fixture's item() does not reach it.
        r.book.db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 100)", {r.burger});
        RestaurantOrderSetup setup;
        setup.gateway = r.gateway;
        setup.context = r.context();
        setup.terminal = "T1";
        setup.rights.may = [](std::string_view) { return true; };
        setup.rights.signedIn = true;
        setup.userId = 1;
        setup.userName = "سارة";
        setup.einvoiceQueue = &r.queue;
        RestaurantOrderHooks hooks;
        // Loads as the screen does by itself but fixes the warehouse to 1, the one the fixture
        // works with.
        hooks.load = [&r] {
            RestaurantOrderScreenData d = loadRestaurantOrderScreen(r.gateway.get(), r.context(), "T1");
            d.warehouseId = 1;
            return d;
        };
        hooks.printTickets = [&r](const KitchenTicketHeader& h, bool only, const KitchenLines& lines) {
            return printKitchenTickets(r.host, h, only, lines);
        };
        hooks.dialogs.askOpeningCash = [](const std::optional<PosShift>&, std::function<void(std::optional<double>)> done) {
            done(0.0);
        };
        RestaurantOrderScreen screen(std::move(setup), QColor("#8A4B2A"), hooks);
        screen.resize(1280, 760);
        screen.show();
        settle(screen);
        ASSERT_TRUE(screen.loaded()) << language;
        ASSERT_TRUE(screen.data().openShift) << language;
        // Widgets are found by their object names and not by their captions, which change with the
        // language.
        auto* table = screen.findChild<QWidget*>("rest-table-3");
        ASSERT_TRUE(table) << language;
        QTest::mouseClick(table, Qt::LeftButton, {}, QPoint(20, 20));
        settle(screen);
        EXPECT_EQ(screen.cart().tableId(), 3) << language;
        for (const Item& item : screen.data().menuItems)
            if (item.id == r.burger) {
                // Two taps on the same dish are expected to give one line, as the count of lines
                // below shows.
                screen.addMenuItemToOrder(item);
                screen.addMenuItemToOrder(item);
            }
        settle(screen);
        ASSERT_EQ(screen.cart().lines().size(), 1u) << language;
        auto* send = screen.findChild<QPushButton*>("rest-send");
        ASSERT_TRUE(send && send->isEnabled()) << language;
        send->click();
        settle(screen);
        EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_orders WHERE status = 'open' AND table_id = 3"), 1) << language;
        // One dish from one section makes a single ticket, so the bar's printer gets nothing.
        EXPECT_EQ(r.backend->jobs(), 1) << language;
        EXPECT_TRUE(screen.findChild<QWidget*>("rest-open-order-chip")->isVisible()) << language;
        if (!dir.isEmpty()) screen.grab().save(dir + "/restaurant-operations-" + language + ".png");
        auto* cash = screen.findChild<QPushButton*>("rest-pay-cash");
        ASSERT_TRUE(cash && cash->isEnabled()) << language;
        cash->click();
        settle(screen);
        EXPECT_EQ(r.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale' AND table_name = 'طاولة 3'"), 1) << language;
        EXPECT_EQ(r.count("SELECT COUNT(*) FROM rest_orders WHERE status = 'closed'"), 1) << language;
        EXPECT_TRUE(screen.cart().lines().empty()) << language;
        // The chip belongs to the order just paid, so it has to disappear with it although the
        // widget itself still exists.
        EXPECT_FALSE(screen.findChild<QWidget*>("rest-open-order-chip")->isVisible()) << language;
    }
    // Language and direction hold for the whole process. They are put back because other tests
    // here compare Arabic texts and would fail after a run left in English.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
