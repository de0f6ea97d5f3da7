/*
 * Turns each kind of save into a World: a builder sets up a small company, notes the ids and
 * context the save needs, then closes the database and gives its file path, or for payroll gives a
 * seed function instead. The steps of a World build on each other: file or seed first, then
 * `before`, then `act` with 0, 1 or 2, and `count` on a company database. Rows the act looks for
 * must therefore be in place before it runs. The lambdas share state only through what they
 * capture, such as cart tokens, order screens or a fixture, and `keep` holds the fixture for as
 * long as the World lives.
 */
#pragma once
// Acts that must happen once, across the areas, each with the company it is done in: what a test of a lost
// reply does on a device (the first save, the user's save again, another device's) and how it counts what a
// company database holds of it.

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include "accounting/journals/journal_service.h"
#include "accounting/tests/company_fixture.h"
#include "core/errors/errors.h"
#include "database/gateway/server_database.h"
#include "database/schema/hr_seed.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/lost_reply.h"
#include "dataserver/testing/synced_devices.h"
#include "health/pharmacy/dispense_posting.h"
#include "health/testing/health_fixture.h"
#include "hotel/checkin/check_in_service.h"
#include "hotel/folio/folio_service.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/tests/folio_test_support.h"
#include "hr/payroll/payroll_service.h"
#include "pos/checkout/pos_sale_commit.h"
#include "pos/shifts/shift_service.h"
#include "restaurant/order/order_operations.h"
#include "property/leases/lease_service.h"
#include "property/testing/property_fixture.h"
#include "reports/assets/fixed_assets.h"
#include "tourism/queue/gov_reporting_service.h"
#include "trade/documents/document_service.h"
#include "trade/documents/tests/trade_fixture.h"
#include "umrah/bookings/umrah_booking_service.h"
#include "umrah/testing/umrah_fixture.h"

namespace tesvar::testing {

using Device = std::shared_ptr<SyncedDatabase>;

// Wraps a gateway in a shared pointer whose deleter does nothing, for contexts that want shared
// ownership of one they are only lent. The result does not keep the gateway alive, so it must not
// outlast the device; the acts below use it within a single call, while the caller's Device still
// holds the object.
inline std::shared_ptr<DataGateway> unowned(DataGateway& gateway) { return std::shared_ptr<DataGateway>(&gateway, [](DataGateway*) {}); }

// One act and the company it is done in.
struct World {
    std::string file;                              // the company file for the server (closed); empty: seed an empty one
    std::function<void(ServerDatabase&)> seed;     // fills the server's company before the devices take their copies
    std::function<void(const Device&)> before;     // done on one device before the act; every copy catches up after
    std::function<void(const Device&, int)> act;   // the act on a device: 0 the first save, 1 the user's save again, 2 the other device's
    std::function<std::int64_t(DataGateway&)> count;  // how many of the act a company database holds
    // The act is once-only: whoever does it, it stands once. Else a numbered document: each save said "ok"
    // stands, under its own number.
    bool once = true;
    // The other device's act is this act (the same run, order, stay); else one of its own kind (another cart).
    bool otherIsTheAct = true;
    // A shared_ptr<void> made from a typed one still runs the right destructor, so one field can
    // hold any of the fixture types used below.
    std::shared_ptr<void> keep;  // the fixture the act's context reads
};

// `make` is a function, so a table of cases costs nothing until a case is run, and each call
// builds a fresh company that no earlier case has touched.
struct ActCase {
    const char* name;
    std::function<World()> make;
};

// ---- trading documents -------------------------------------------------------------------------------------

// A trading document of `kind` saved through the document service, told apart by its quantity.
inline World tradeDocument(const std::string& kind) {
    auto book = std::make_shared<testing::TradeBook>(testing::TradeSettings{{"sales.allow_oversell", "1"}});
    const std::int64_t item = book->addItem("KAB");
    // Stock of 50 covers the three saves of a sale, which take 1 + 2 + 3 = 6.
    book->receive(item, 50, 20);
    // The context is taken while the book is still open; after the close the act writes through
    // the device's own database.
    const InventoryContext context = book->context();
    book->db().close();
    World w;
    w.file = book->file().path();
    w.once = false;
    // The quantity is 1 + n, so the three saves differ: 1 for the first, 2 for the user's save
    // again and 3 for the other device. A new document is built on every call, so nothing ties a
    // second save to the first.
    w.act = [context, item, kind](const Device& device, int n) {
        TradeDocument d = testing::doc(kind, {testing::itemLine(item, 1 + n, 35, 15)});
        // A transfer needs a warehouse to go to; the other kinds leave the field as it was built.
        if (kind == "transfer") d.warehouse_to_id = 2;
        DocumentService(device.get(), context, nullptr).saveTradeDocument(d, 1);
    };
    // The stock received in the setup is itself a purchase invoice, so one is taken off for that
    // kind. With purchases in the table numbering 4 after three saves, the count is 4 - 1 = 3.
    w.count = [kind](DataGateway& db) { return queryInt(db, "SELECT COUNT(*) FROM invoices WHERE kind = ?", {kind}) -
                                                (kind == "purchase" ? 1 : 0); };
    w.keep = book;
    return w;
}

// A till's sale of one cart: the cart keeps its token, so the same cart saved again is the same sale.
inline World tillSale() {
    auto book = std::make_shared<testing::TradeBook>(testing::TradeSettings{{"sales.allow_oversell", "1"}});
    const std::int64_t item = book->addItem("KAB");
    book->receive(item, 10, 20);
    const InventoryContext context = book->context();
    book->db().close();
    World w;
    w.file = book->file().path();
    // The tokens are made once, outside the act, and shared with the count. If they were made
    // inside the act, the save again would look like a new cart and the test would no longer
    // repeat the same sale.
    auto tokens = std::make_shared<std::vector<std::string>>(std::vector<std::string>{newCartToken(), newCartToken()});
    w.act = [context, item, tokens](const Device& device, int n) {
        InventoryContext on = context;
        DocumentService documents(device.get(), on, nullptr);
        LedgerSettings ledger = *on.ledger.settings;
        PosSaleCommitter committer(*device, documents, nullptr, ledger, 1);
        // The user's save again is the same cart; the other device's is a cart of its own.
        PosSaleRequest request{testing::doc("sale", {testing::itemLine(item, 2, 35, 15)}), (*tokens)[n == 2 ? 1 : 0], "T1"};
        request.document.payment_method = "cash";
        // The full price of the cart: 2 × 35 = 70, plus 15% tax of 10.5, gives 80.5. Change it
        // together with the line's quantity, price or tax rate.
        request.document.paid_amount = 80.5;
        committer.commit(request);
    };
    w.otherIsTheAct = false;
    // Only the first cart's token is counted, so the other device's sale does not raise the
    // number: after all three saves it should still be 1.
    w.count = [tokens](DataGateway& db) { return queryInt(db, "SELECT COUNT(*) FROM pos_cart_commits WHERE cart_token = ?", {(*tokens)[0]}); };
    w.keep = book;
    return w;
}

// A restaurant order paid at the till: the order is closed by one sale.
inline World restaurantOrderPaid() {
    auto book = std::make_shared<testing::TradeBook>(testing::TradeSettings{{"sales.allow_oversell", "1"}});
    const std::int64_t item = book->addItem("KAB");
    book->receive(item, 10, 20);
    // The starting state is a busy table with an open order on it, which is what paying at the
    // till has to end.
    const std::int64_t table = book->db().execute("INSERT INTO rest_tables (code, name, status) VALUES ('T1', 'طاولة 1', 'busy')");
    const std::int64_t order = book->db().execute(
        "INSERT INTO rest_orders (order_no, order_type, table_id, opened_at, status) VALUES ('O-1', 'dine_in', ?, '2026-01-10T12:00:00', 'open')",
        {table});
    const InventoryContext context = book->context();
    book->db().close();
    World w;
    w.file = book->file().path();
    w.act = [context, item, order, table](const Device& device, int) {
        InventoryContext on = context;
        DocumentService documents(device.get(), on, nullptr);
        LedgerSettings ledger = *on.ledger.settings;
        PosSaleCommitter committer(*device, documents, nullptr, ledger, 1);
        // Unlike in tillSale, each call makes a new cart token, so the token cannot reveal a
        // repeat. What marks the second payment as a repeat is the order id set below.
        PosSaleRequest request{testing::doc("sale", {testing::itemLine(item, 2, 35, 15)}), newCartToken(), "T1"};
        request.document.payment_method = "cash";
        request.document.paid_amount = 80.5;
        request.restaurantOrderId = order;
        request.releaseTableId = table;
        committer.commit(request);
    };
    // Every sale invoice counts, whichever cart or device it came from. The setup makes no sale,
    // so a second sale for the same order shows as 2.
    w.count = [](DataGateway& db) { return queryInt(db, "SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"); };
    w.keep = book;
    return w;
}

// A till's shift closed with its counted cash.
inline World shiftClosed() {
    auto book = std::make_shared<testing::TradeBook>();
    // The one shift of the company is opened here with 100 in the till, so every device starts
    // from a copy in which T1 has an open shift.
    ShiftService(&book->db(), {}, [](std::string_view) { return true; }).openShift("T1", 1, "أمين", 100);
    book->db().close();
    World w;
    w.file = book->file().path();
    w.act = [](const Device& device, int n) {
        ShiftService shifts(device.get(), {}, [](std::string_view) { return true; });
        // The shift is looked up again on each call in the device's own copy, so the act sees
        // whether a close has already reached it.
        const std::optional<PosShift> open = shifts.getOpenShift("T1");
        // Once the close is in this copy there is nothing left to close; the act then fails as a
        // business rule and `closeShift` is not called with an empty value.
        if (!open) throw BusinessRuleError("لا وردية مفتوحة");
        // The counted cash is 100, 101 or 102, so the closed row tells which save it came from.
        shifts.closeShift(*open, "", 100 + n);
    };
    w.count = [](DataGateway& db) { return queryInt(db, "SELECT COUNT(*) FROM pos_shifts WHERE status = 'closed'"); };
    w.keep = book;
    return w;
}

// A new order sent to the kitchen from the order screen: the send again of the same cart is the same order,
// so the kitchen gets its lines once. The other device sends an order of its own (another dish).
struct OrderScreen {
    // The cart is a member, so it lives across sends. A send again works on whatever the first
    // send left in it, as on a real screen.
    RestaurantCart cart;
    std::unique_ptr<RestaurantOrderScreenState> state;
    RestaurantOrderScreenData data;
    // Built from the cart, state and data above, and therefore declared after them: members are
    // destroyed in reverse order, so the operations go first.
    std::unique_ptr<RestaurantOrderOperations> ops;
    std::vector<std::string> errors;

    OrderScreen(const Device& device, const InventoryContext& context, const Item& dish) {
        state = std::make_unique<RestaurantOrderScreenState>(*context.ledger.settings, [] { return true; });
        data.warehouseId = 1;
        RestaurantOrderServices s;
        s.gateway = device;
        s.context = context;
        s.terminal = "T1";
        s.userId = 1;
        // Every section's ticket prints.
        s.printTickets = [](const KitchenTicketHeader&, bool, const KitchenLines& lines) {
            // Stands in for the printer: one ticket that claims every line index it was given. An
            // order of three lines reports 0, 1 and 2 as printed, so no line is left over as
            // unprinted.
            KitchenTicketResult ticket;
            ticket.printer = "kitchen";
            ticket.printed = true;
            for (std::size_t i = 0; i < lines.size(); ++i) ticket.lineIndexes.push_back(i);
            return KitchenPrintResult{{ticket}};
        };
        RestaurantOrderDialogs d;
        // Only error messages are kept; ordinary notices are dropped. The lambda holds `this`, so
        // an OrderScreen must not be moved or copied after construction, which is why the screens
        // are kept behind unique pointers.
        d.toast = [this](const std::string& text, bool error) {
            if (error) errors.push_back(text);
        };
        ops = std::make_unique<RestaurantOrderOperations>(cart, *state, data, std::move(s), std::move(d));
        // The dish goes into the cart here and not in `send`. Adding it on each send would change
        // the cart, and the second send would no longer be a repeat of the first.
        state->addMenuItemToOrder(cart, dish, std::nullopt, [](const Item&) { return 0.0; });
    }
    // The send button; what the screen shows as an error is what the act says.
    void send() {
        // Messages of an earlier send are cleared first, or a failure that was already reported
        // would make this send look failed too.
        errors.clear();
        ops->sendOrderToKitchen();
        // The screen's operations report trouble as a message, while the other acts throw. Turning
        // the first message into an exception lets a caller treat every act the same way.
        if (!errors.empty()) throw std::runtime_error(errors.front());
    }
};

inline World kitchenSend() {
    auto book = std::make_shared<testing::TradeBook>(testing::TradeSettings{{"sales.allow_oversell", "1"}, {"rest.print_kitchen", "1"}});
    const std::int64_t burger = book->addItem("B1", {{"name", "برجر"}});
    const std::int64_t juice = book->addItem("J1", {{"name", "عصير"}});
    book->receive(burger, 10, 20);
    book->receive(juice, 10, 5);
    const InventoryContext context = book->context();
    book->db().close();
    // Builds the dish in memory with the id of the stored item, since the database is already
    // closed. The id must be the real one because the order lines are counted by it.
    const auto dish = [](std::int64_t id, const std::string& name) {
        Item i;
        i.id = id;
        i.code = name;
        i.name = name;
        i.levelPrices[1] = 30;
        i.tax_rate = 15;
        return i;
    };
    // The screen of each device, kept across the user's send again.
    auto screens = std::make_shared<std::vector<std::unique_ptr<OrderScreen>>>(2);
    World w;
    w.file = book->file().path();
    w.act = [context, screens, burger, juice, dish](const Device& device, int n) {
        // Slot 0 serves the first send and the send again, slot 1 the other device.
        std::unique_ptr<OrderScreen>& screen = (*screens)[n == 2 ? 1 : 0];
        // A screen is made on first use, because only then is its device known. Later calls reuse
        // it and ignore the device they are given, so act 1 must be run on the same device as act
        // 0.
        if (!screen) screen = std::make_unique<OrderScreen>(device, context, n == 2 ? dish(juice, "عصير") : dish(burger, "برجر"));
        screen->send();
    };
    w.otherIsTheAct = false;
    // Each line the kitchen got for the cart: a doubled order or a doubled line counts twice.
    w.count = [burger](DataGateway& db) { return queryInt(db, "SELECT COUNT(*) FROM rest_order_lines WHERE item_id = ?", {burger}); };
    // `keep` takes one pointer, so the book and the screens are packed into a pair.
    w.keep = std::make_shared<std::pair<std::shared_ptr<testing::TradeBook>, decltype(screens)>>(book, screens);
    return w;
}

// ---- the ledger ------------------------------------------------------------------------------------------

inline World cashVoucher(bool receipt) {
    auto company = std::make_shared<testing::CompanyFile>();
    company->addStandardChart();
    company->addAccount("121001", "زبون", "121");
    // The account ids are read before the close and captured as plain numbers; the devices' copies
    // of the file hold the same ids.
    const std::int64_t cash = company->id("1311"), counter = company->id("121001");
    const LedgerContext context = company->context();
    company->db().close();
    World w;
    w.file = company->path();
    w.once = false;
    // The amounts are 100, 101 and 102, so each voucher can be matched to the save that made it.
    w.act = [context, cash, counter, receipt](const Device& device, int n) {
        JournalService(device.get(), context).postCashVoucher(cash, "2026-01-10", "سند", receipt, std::nullopt, 100 + n, counter, 1);
    };
    // The setup only adds accounts, so the count starts at zero and needs no correction like the
    // one for purchases.
    w.count = [receipt](DataGateway& db) {
        return queryInt(db, "SELECT COUNT(*) FROM journals WHERE source_type = ?", {std::string(receipt ? "receipt" : "payment")});
    };
    w.keep = company;
    return w;
}

inline World journalEntry() {
    auto company = std::make_shared<testing::CompanyFile>();
    company->addStandardChart();
    const std::int64_t cash = company->id("1311"), bank = company->id("1321");
    const LedgerContext context = company->context();
    company->db().close();
    World w;
    w.file = company->path();
    w.once = false;
    // The voucher is started afresh on each call and carries nothing from an earlier save, so each
    // successful save is an entry of its own.
    w.act = [context, cash, bank](const Device& device, int n) {
        JournalVoucher v = initJournalVoucher();
        v.doc_date = "2026-01-10";
        v.description = "قيد";
        JournalVoucherLine dr, cr;
        dr.account_id = bank;
        // Debit and credit use the same 50 + n, which keeps the entry balanced at 50, 51 or 52;
        // change both together.
        dr.debit = 50 + n;
        cr.account_id = cash;
        cr.credit = 50 + n;
        v.lines = {dr, cr};
        JournalService(device.get(), context).saveJournalVoucher(v, 1);
    };
    w.count = [](DataGateway& db) { return queryInt(db, "SELECT COUNT(*) FROM journals WHERE source_type = 'manual'"); };
    w.keep = company;
    return w;
}

// The year's depreciation of the company's assets, run once for the year.
inline World depreciationRun() {
    auto company = std::make_shared<testing::CompanyFile>();
    company->addStandardChart();
    company->addAccount("11", "الأصول الثابتة", "1");
    const std::int64_t cars = company->addAccount("113", "السيارات", "11");
    // The accumulated depreciation and expense accounts are only added to the chart under these
    // codes; the asset below names just its own account, 113.
    company->addAccount("223", "مجمع الاهتلاك", "22", "liability");
    company->addAccount("507", "مصروف الاهتلاك", "5", "expense");
    const LedgerContext context = company->context();
    FixedAssetService assets(&company->db(), context);
    FixedAsset car = newFixedAsset("2025-01-01");
    car.code = "FA1";
    car.name = "سيارة";
    car.cost = 60000;
    // Five years from 2025-01-01 run to the end of 2029, so the asset still has value to write off
    // in the year that the act runs.
    car.life_years = 5;
    car.account_id = cars;
    assets.saveAsset(car, std::nullopt, 1);
    company->db().close();
    World w;
    w.file = company->path();
    w.act = [context](const Device& device, int) { FixedAssetService(device.get(), context).runDepreciation("2026-12-31", false, 1); };
    // Only rows dated in 2026 count. With a single asset in the company, a year that was run twice
    // shows up as more than one row.
    w.count = [](DataGateway& db) { return queryInt(db, "SELECT COUNT(*) FROM asset_depr WHERE substr(doc_date, 1, 4) = '2026'"); };
    w.keep = company;
    return w;
}

// ---- the pharmacy ----------------------------------------------------------------------------------------

// The last box of a drug dispensed.
inline World pharmacyDispense() {
    auto file = std::make_shared<testing::HealthCompany>();
    file->addStandardChart();
    file->db().execute("INSERT INTO warehouses (code, name) VALUES ('1', 'الصيدلية')");
    const std::int64_t item = file->db().execute(
        "INSERT INTO items (code, name, item_type, unit1, tax_rate) VALUES ('D0', 'Amoxil 500', 'stock', 'علبة', 15)");
    file->db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 10)", {item});
    InventoryContext inventory;
    inventory.ledger = file->context().ledgerContext();
    // Exactly one box is bought, at 4, so a second dispensing has no stock left to draw on.
    TradeDocument purchase = testing::doc("purchase", {testing::itemLine(item, 1, 4)});
    // The purchase names the same unit as the item's unit1, so the stock comes in as one whole
    // box.
    purchase.lines.front().unit_name = "علبة";
    DocumentService(&file->db(), inventory).saveTradeDocument(purchase, std::nullopt);
    const HealthContext base = file->context();
    file->db().close();
    World w;
    w.file = file->path();
    w.act = [base, item](const Device& device, int) {
        // The captured context still points at the fixture's closed database. A copy is aimed at
        // the device on each call, which leaves `base` unchanged for the next one.
        HealthContext context = base;
        context.gateway = device;
        PharmacyDispenseRequest request;
        request.lines = {{item, 1, std::nullopt}};
        // The level 1 price of 10 plus 15% tax is 11.5, so the box is paid in full.
        request.paidNow = 11.5;
        PharmacyPosting(context).postPharmacyDispense(request);
    };
    w.count = [item](DataGateway& db) { return queryInt(db, "SELECT COUNT(*) FROM pharmacy_dispense_lines WHERE item_id = ?", {item}); };
    w.keep = file;
    return w;
}

// ---- the hotel -------------------------------------------------------------------------------------------

class QueueRows : public HotelGuestReporting {
public:
    // The row is written through the gateway the service passes in, so it lands in the database
    // the service is working on. The text 'x' is only a filler for the time.
    void queueShomoosGuests(DataGateway& db, std::string_view event, std::int64_t reservationId) override {
        db.execute("INSERT INTO htl_gov_queue (target, event, res_id, created_at) VALUES ('shomoos', ?, ?, 'x')", {std::string(event), reservationId});
    }
    // Left empty because this class is used just for check-in and check-out; the night audit below
    // takes the real reporting service.
    void queueTourismDailyReport(DataGateway&, const std::string&) override {}
};

inline World hotelCheckIn() {
    auto hotel = std::make_shared<testing::HotelFixture>();
    testing::seedCompany(*hotel);
    // The business date is the guest's arrival date, so the stay is due to arrive on the day the
    // act checks it in.
    hotel->setBusinessDate("2024-03-05");
    const std::int64_t type = hotel->addRoomType("STD", 300);
    const std::int64_t room = hotel->addRoom("204", type);
    const std::int64_t guest = hotel->addGuest("أحمد", {.idNo = "1012345678"});
    const std::int64_t stay = hotel->addStay({.guestId = guest, .status = "confirmed", .typeId = type, .roomId = room, .rate = 300,
                                              .arrival = "2024-03-05", .departure = "2024-03-07"});
    // Run on the shared file before it is copied, so the devices start with the same items and do
    // not each have to create them during the act.
    HotelSetupService(hotel->context()).ensureTransactionCodeItems(HotelActor::system);
    hotel->db().close();
    World w;
    w.file = hotel->path();
    w.act = [hotel, stay](const Device& device, int) { CheckInService(hotel->contextOn(unowned(*device)), std::make_shared<QueueRows>()).checkIn(stay); };
    // Counts the entries in the stay's change log. The stay's status would read the same after one
    // check-in or two, but a second one would leave a second entry.
    w.count = [stay](DataGateway& db) {
        return queryInt(db, "SELECT COUNT(*) FROM htl_changes WHERE res_id = ? AND action = 'checkin'", {stay});
    };
    w.keep = hotel;
    return w;
}

inline World hotelCheckOut() {
    auto hotel = std::make_shared<testing::HotelFixture>();
    testing::seedCompany(*hotel);
    hotel->setBusinessDate("2024-03-05");
    const std::int64_t type = hotel->addRoomType("STD", 300);
    const std::int64_t room = hotel->addRoom("101", type);
    // The stay leaves on the business date, and its fixed rate of 0 makes the two nights cost 2 ×
    // 0 = 0, so no room charge is owed at check-out.
    const std::int64_t stay = hotel->addStay({.guest = "منصور", .status = "in_house", .typeId = type, .roomId = room, .rate = 0,
                                              .rateFixed = true, .arrival = "2024-03-03", .departure = "2024-03-05"});
    HotelSetupService(hotel->context()).ensureTransactionCodeItems(HotelActor::system);
    hotel->db().close();
    World w;
    w.file = hotel->path();
    w.act = [hotel, stay](const Device& device, int) {
        FrontDeskService(hotel->contextOn(unowned(*device)), std::make_shared<QueueRows>()).checkOut(stay, false);
    };
    w.count = [stay](DataGateway& db) {
        return queryInt(db, "SELECT COUNT(*) FROM htl_changes WHERE res_id = ? AND action = 'checkout'", {stay});
    };
    w.keep = hotel;
    return w;
}

inline World nightAudit() {
    auto hotel = std::make_shared<testing::HotelFixture>();
    testing::seedCompany(*hotel);
    testing::buildNightAuditExample(*hotel);
    HotelSetupService(hotel->context()).ensureTransactionCodeItems(HotelActor::system);
    // Called for its effect, with the result dropped: the guest accounts partner is then in the
    // file before it is copied.
    FolioService(hotel->context()).guestAccountsPartner();
    hotel->db().close();
    World w;
    w.file = hotel->path();
    w.act = [hotel](const Device& device, int) {
        const HotelContext context = hotel->contextOn(unowned(*device));
        // The date is fixed and not read from the copy. A repeat therefore asks for the same day
        // again; taking the current business date could audit the following day, which would be a
        // different act.
        NightAuditService(context, std::make_shared<GovReportingService>(context.gateway, *context.settings, context.clock)).runNightAudit("2024-03-07");
    };
    w.count = [](DataGateway& db) { return queryInt(db, "SELECT COUNT(*) FROM htl_audit_days WHERE biz_date = '2024-03-07'"); };
    w.keep = hotel;
    return w;
}

// ---- property --------------------------------------------------------------------------------------------

struct Lease {
    // Held by shared pointer because the builders below keep a Lease only as a local: the acts and
    // `keep` take the fixture and outlive it.
    std::shared_ptr<testing::PropertyFixture> property = std::make_shared<testing::PropertyFixture>();
    std::int64_t lease = 0, july = 0;
    Lease() {
        property->addWarehouse();
        const std::int64_t building = property->addBuilding("برج النخيل", "B001");
        const std::int64_t unit = property->addUnit(building, "101");
        lease = property->addLease({.unitId = unit, .tenantId = property->addTenant("سالم"), .startDate = "2025-01-01",
                                    .endDate = "2025-12-31", .annualRent = 12000});
        // The lease starts in January, so the seventh row of its rent schedule is July's.
        july = queryInt(property->db(), "SELECT id FROM prop_rent_schedule WHERE lease_id = ? AND no = 7", {lease});
        // The service items the invoices sell exist before the devices take their copies.
        LeaseService(property->context())
            .issueRentInvoice(queryInt(property->db(), "SELECT id FROM prop_rent_schedule WHERE lease_id = ? AND no = 1", {lease}));
    }
};

inline World rentInvoiced() {
    Lease l;
    l.property->db().close();
    World w;
    w.file = l.property->company().path();
    w.act = [p = l.property, july = l.july](const Device& device, int) { LeaseService(p->contextOn(unowned(*device))).issueRentInvoice(july); };
    w.count = [july = l.july](DataGateway& db) {
        // Adds the invoice July's row points to and any invoice no row points to. If a second
        // invoice took over the link, the first would be left loose, giving 1 + 1 = 2. January's
        // invoice from the setup is linked to its own row and falls in neither part. The IS NOT
        // NULL is needed because NOT IN is never true against a list holding a NULL, so with rents
        // not yet invoiced no loose invoice would be found.
        return queryInt(db, "SELECT COUNT(*) FROM invoices i JOIN prop_rent_schedule s ON s.invoice_id = i.id WHERE s.id = ?", {july}) +
               queryInt(db, "SELECT COUNT(*) FROM invoices WHERE id NOT IN (SELECT invoice_id FROM prop_rent_schedule WHERE invoice_id IS NOT NULL)");
    };
    w.keep = l.property;
    return w;
}

// The whole of the lease's rent still owed collected at once: a second collection finds nothing owed.
inline World rentCollected() {
    Lease l;
    // Worked out once, before the close, so a repeat asks for the same full sum. If the act summed
    // it anew, the second call would ask for 0 and would not repeat the first.
    const double owed = queryDouble(l.property->db(), "SELECT SUM(amount - paid) FROM prop_rent_schedule WHERE lease_id = ?", {l.lease});
    l.property->db().close();
    World w;
    w.file = l.property->company().path();
    w.act = [p = l.property, lease = l.lease, owed](const Device& device, int) {
        LeaseService(p->contextOn(unowned(*device))).collectRent(lease, "cash", "", owed);
    };
    w.count = [lease = l.lease](DataGateway& db) { return queryInt(db, "SELECT COUNT(*) FROM prop_payments WHERE lease_id = ?", {lease}); };
    w.keep = l.property;
    return w;
}

// ---- Umrah ------------------------------------------------------------------------------------------------

// A payment on a confirmed booking, each with its receipt voucher.
inline World umrahPayment() {
    auto agency = std::make_shared<testing::UmrahFixture>();
    agency->company().addStandardChart();
    agency->db().execute("INSERT INTO warehouses (id, code, name) VALUES (1, 'W1', 'الرئيسي')");
    const std::int64_t package = agency->addPackage("باقة رمضان", 1250);
    // The pilgrim below is booked as "double", so this is the price the booking uses.
    agency->db().execute("UPDATE umr_packages SET price_double = 10000, vat_rate = 15 WHERE id = ?", {package});
    UmrahQuoteInput quote;
    quote.departureId = agency->addDeparture(package);
    quote.contactName = "أحمد";
    quote.pilgrims = {{agency->addPilgrim("معتمر", "P1"), "double"}};
    UmrahBookingService bookings(agency->context());
    const std::int64_t booking = bookings.saveUmrahQuote(quote);
    // The quote is saved and then confirmed, in that order, since the payments are meant for a
    // confirmed booking.
    bookings.confirmUmrahBooking(booking);
    agency->db().close();
    World w;
    w.file = agency->company().path();
    w.once = false;
    w.act = [agency, booking](const Device& device, int n) {
        // The three payments are 1000, 1001 and 1002, 3003 in all. That is well below the price of
        // 10000, so each can stand without overpaying the booking.
        UmrahBookingService(agency->contextOn(unowned(*device))).takeUmrahPayment(booking, "cash", 1000 + n);
    };
    w.count = [booking](DataGateway& db) { return queryInt(db, "SELECT COUNT(*) FROM umr_payments WHERE booking_id = ?", {booking}); };
    w.keep = agency;
    return w;
}

// ---- payroll ---------------------------------------------------------------------------------------------

// The month's run of two employees at 4000 each; `before` brings it to the step the act takes, on the
// other device, before this one takes its copy.
inline World payrollRun(std::function<void(PayrollService&, std::int64_t run)> before, std::function<void(PayrollService&, std::int64_t run)> act,
                 std::function<std::int64_t(DataGateway&)> count) {
    World w;
    auto settings = std::make_shared<const LedgerSettings>(LedgerSettings{{"acc.salaries", "5101"}});
    // Builds a context for whichever device is given. The settings are captured by shared pointer,
    // so they stay alive with the lambdas and `keep` can stay empty.
    auto context = [settings](const Device& device) {
        HrContext c;
        c.gateway = device;
        c.hasPermission = [](std::string_view) { return true; };
        c.settings = [settings] { return settings; };
        c.userId = 1;
        return c;
    };
    // The order matters: the tables come first, then the HR seed that brings the BASIC pay item,
    // whose id is read below for the employees' pay.
    w.seed = [](ServerDatabase& direct) {
        ensureSchema(direct);
        direct.batch(hrSeedStatements(false));
        direct.execute("INSERT INTO accounts (code, name, category) VALUES ('5101', 'الرواتب', 'expense')");
        direct.execute("INSERT INTO accounts (code, name, category) VALUES ('1311', 'الصندوق', 'asset')");
        const std::int64_t basic = queryInt(direct, "SELECT id FROM hr_pay_items WHERE code = 'BASIC'");
        for (int i = 1; i <= 2; ++i) {
            // Each employee gets an account of its own, 11411 and 11412.
            const std::int64_t account =
                direct.execute("INSERT INTO accounts (code, name, category) VALUES (?, 'موظف', 'asset')", {"1141" + std::to_string(i)});
            const std::int64_t e = direct.execute(
                "INSERT INTO hr_employees (code, name, status, join_date, account_id, in_gosi) VALUES (?, ?, 'active', '2024-01-01', ?, 0)",
                {"E" + std::to_string(i), "موظف " + std::to_string(i), account});
            direct.execute("INSERT INTO hr_emp_pay (employee_id, item_id, amount, valid_from) VALUES (?, ?, 4000, '2024-01-01')", {e, basic});
        }
    };
    w.before = [context, before](const Device& device) {
        PayrollService service(context(device));
        // The run is made here and not in the seed, so it comes to the other devices by sync.
        const std::int64_t run = service.createRun(std::nullopt, std::nullopt, "2026-03").first;
        before(service, run);
    };
    w.act = [context, act](const Device& device, int) {
        PayrollService service(context(device));
        // `before` has no way to hand over the run's id, so it is found by its period in the
        // device's own copy. That copy must have caught up first, and the period must match the
        // one given to `createRun`.
        act(service, queryInt(*device, "SELECT id FROM hr_runs WHERE period = '2026-03'"));
    };
    w.count = std::move(count);
    return w;
}

inline World payrollPosted() {
    // Posting comes after approval, so `before` stops at the approved run and leaves the posting
    // to the act.
    return payrollRun([](PayrollService& s, std::int64_t run) { s.approveRun(run, 1); },
                      [](PayrollService& s, std::int64_t run) { s.postRun(run, std::nullopt, "2026-03-31", 1); },
                      [](DataGateway& db) { return queryInt(db, "SELECT COUNT(*) FROM journals WHERE source_type = 'payroll'"); });
}

// The salaries paid: one voucher per employee; a pay made twice gives an employee two.
inline World payrollPaid() {
    return payrollRun(
        [](PayrollService& s, std::int64_t run) {
            // Approve, then post: paying is the third step, so both of these are done before the
            // act.
            s.approveRun(run, 1);
            s.postRun(run, std::nullopt, "2026-03-31", 1);
        },
        [](PayrollService& s, std::int64_t run) {
            const auto cash = s.payrollCashAccounts();
            // Taking `front` of an empty list is undefined, so a copy without a cash account fails
            // with a clear message. The seed adds 1311 for this.
            if (cash.empty()) throw BusinessRuleError("لا صندوق");
            s.payRun(run, std::nullopt, cash.front().first, "2026-03-31", 1);
        },
        [](DataGateway& db) {
            // Gives the highest number of payment vouchers that share a description. Two employees
            // paid once make groups of 1 and 1, so the result is 1; paid twice they make 2 and 2,
            // so it is 2. This relies on the description differing by employee. MAX over no rows
            // is NULL, which COALESCE turns into 0 before any payment.
            return queryInt(db, "SELECT COALESCE(MAX(n), 0) FROM (SELECT COUNT(*) AS n FROM journals WHERE source_type = 'payment' "
                                "GROUP BY description)");
        });
}

}  // namespace tesvar::testing
