/*
 * Takes a restaurant order from the cart through the kitchen to an invoice, with tables, held
 * orders, shifts and returns around it. Sending saves the order and its lines in one transaction,
 * prints the tickets, then rewrites the rows to match what printed. Paying plans the sale, settles
 * a card charge where one is needed and commits; the cart is reset only once the sale is saved.
 * The methods share the cart, the screen state and the screen's data by reference. Edits to an
 * order already sent keep a copy of the cart, so that a failed write can put it back.
 */
#include "restaurant/order/order_operations.h"

#include <cmath>
#include <map>

#include "access/settings/default_company_settings.h"
#include "accounting/common/amounts.h"
#include "pos/entry/entry_services.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "database/schema/statement_builders.h"
#include "pos/checkout/card_charges.h"
#include "pos/checkout/cashier_checkout.h"
#include "pos/checkout/checkout_plan.h"
#include "pos/checkout/pos_sale_commit.h"
#include "pos/checkout/split_payment.h"
#include "pos/entry/customer_match.h"
#include "pos/held/held_orders.h"
#include "trade/documents/document_service.h"
#include "trade/documents/refund_method.h"
#include "inventory/stock/stock_settings.h"
#include "inventory/stock/stock_texts.h"
#include "accounting/posting/trade_document.h"
#include "trade/partners/partner_service.h"

namespace tesvar {

namespace {

// Removes every occurrence and not just a leading one, so a message that wraps another posting
// error loses the inner prefix too.
std::string withoutPostingPrefix(std::string text) {
    static constexpr std::string_view prefix = "PostingError: ";
    for (std::size_t at; (at = text.find(prefix)) != std::string::npos;) text.erase(at, prefix.size());
    return text;
}

// The retail walk-in counts as unregistered, so callers can treat no customer and the walk-in
// alike.
bool isRegistered(const std::optional<Partner>& p) { return p && !p->is_retail; }

// One row of an order's lines: the kitchen's part of a line and the part it has not yet are rows of their own.
SqlStatement orderLineRow(std::int64_t orderId, const DocumentLine& l, double qty, bool sent) {
    const ValueMap v{{"order_id", orderId},   {"item_id", Value(l.item_id)},     {"qty", qty},
                     {"price", l.price},     {"tax_rate", l.tax_rate},          {"tax2_rate", l.tax2_rate},
                     {"note", Value(l.note)}, {"sent_to_kitchen", sent ? 1 : 0}};
    return buildInsertStatement("rest_order_lines", v);
}

// The refusal the invoice's save would give for the order's stock items, asked before the kitchen gets
// anything: a dish the kitchen cooked is never one the till cannot sell. The whole order counts, the lines
// sent before as well, each item in its base unit against its balance in the order's warehouse.
std::optional<std::string> orderStockShortfall(DataGateway& g, const LedgerSettings& settings, std::optional<std::int64_t> warehouse,
                                               const std::vector<DocumentLine>& lines) {
    // There is nothing to refuse when negative stock is allowed, and no balance to compare with
    // when the order has no warehouse.
    if (allowsNegativeStock(settings) || !warehouse) return std::nullopt;
    // Keeps the items in the order of their first line, so the refusal names the first short item
    // on the order and not the one with the lowest id.
    std::vector<std::int64_t> order;
    std::map<std::int64_t, std::pair<double, std::string>> need;
    for (const DocumentLine& l : lines) {
        // A line without an item has no balance to test, and a line with consume_item_id set is
        // left out of the sum as well.
        if (!l.item_id || l.consume_item_id) continue;
        auto [it, fresh] = need.try_emplace(*l.item_id, 0.0, l.item_name);
        if (fresh) order.push_back(*l.item_id);
        // Several lines of one item add up in base units: 2 boxes of factor 12 and 3 single pieces
        // need 27. A factor of 0 or below counts as 1.
        it->second.first += l.qty * (l.unit_factor > 0 ? l.unit_factor : 1);
    }
    for (const std::int64_t item : order) {
        const Rows type = g.query("SELECT item_type FROM items WHERE id = ?", {item});
        if (type.empty() || type.front().text("item_type") != "stock") continue;
        // Both the balance and the need go through onStockScale, so the comparison is made on one
        // scale. An item with no stock row sums to 0 through COALESCE.
        const double available = onStockScale(
            queryDouble(g, "SELECT COALESCE(SUM(qty), 0) FROM stock WHERE item_id = ? AND warehouse_id = ?", {item, *warehouse}));
        if (available < onStockScale(need[item].first)) return notEnoughStockText(need[item].second, available);
    }
    return std::nullopt;
}

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::string_view(text).substr(0, prefix.size()) == prefix;
}

// Trims the text and turns each inner run of blanks into one space, so names typed with different
// spacing compare equal: "a   b" gives "a b".
std::string collapsed(std::string_view text) {
    std::string out;
    bool blank = false;
    for (const char c : utf8::trim(text)) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// Rebuilds the terminal's answer from a stored charge, so a retry can caption its payments through
// the same code as a live answer. Empty columns leave the optional fields unset.
CardTerminalResult resultOf(const CardChargeRecord& c) {
    CardTerminalResult r;
    r.approved = c.state == "approved";
    r.code = c.responseCode;
    r.message = c.message;
    if (!c.authCode.empty()) r.authCode = c.authCode;
    if (!c.rrn.empty()) r.rrn = c.rrn;
    if (!c.maskedPan.empty()) r.maskedPan = c.maskedPan;
    return r;
}

// Fills only card rows whose reference is blank, so a reference already there is kept. Without a
// caption the document stays as it is.
void captionCardPayments(TradeDocument& d, const CardTerminalResult& approval) {
    const std::string caption = cardTerminalResultCaption(approval);
    if (caption.empty()) return;
    for (DocumentPayment& p : d.payments)
        if (p.method == "card" && trimmed(p.reference.value_or("")).empty()) p.reference = caption;
}

// The payments a sale keeps: a "credit" row is no money received, so it never counts as paid; what it
// stood for stays the sale's remainder on credit.
std::vector<DocumentPayment> paidRows(const std::vector<DocumentPayment>& payments) {
    std::vector<DocumentPayment> out;
    for (const DocumentPayment& p : payments)
        if (p.method != "credit") out.push_back(p);
    return out;
}

}  // namespace

// The cart, state and data are borrowed and must outlive this object. The services and dialogs are
// moved into members, which is why the body reads services_ and not the emptied parameter.
RestaurantOrderOperations::RestaurantOrderOperations(RestaurantCart& cart, RestaurantOrderScreenState& state,
                                                     RestaurantOrderScreenData& data, RestaurantOrderServices services,
                                                     RestaurantOrderDialogs dialogs)
    : cart_(cart), state_(state), data_(data), services_(std::move(services)), dialogs_(std::move(dialogs)),
      cartToken_(newCartToken()) {
    shiftService_ = std::make_unique<ShiftService>(services_.gateway.get(), services_.shiftTime,
                                                   [this](std::string_view key) { return allowed(key); });
    CashierShiftHost host;
    host.shown = [] { return true; };
    host.cartHasLines = [this] { return !cart_.lines().empty(); };
    host.settings = [this] { return state_.settings(); };
    // Without a dialog the opening cash is answered as 0 at once, so the steps waiting for the
    // answer are not left hanging.
    host.askOpeningCash = [this](const std::optional<PosShift>& last, std::function<void(std::optional<double>)> done) {
        if (dialogs_.askOpeningCash) dialogs_.askOpeningCash(last, std::move(done));
        else done(0.0);
    };
    host.toast = [this](const std::string& text, bool error) { toast(text, error); };
    shift_ = std::make_unique<CashierShiftSteps>(*shiftService_, services_.terminal, services_.userId, services_.userName, std::move(host));
    shift_->setOpenShift(data_.openShift);
    // The shift steps hold an open shift of their own. This callback brings their changes back to
    // data_, where the invoice, the held orders and the returns read their shift id.
    shift_->setShiftChanged([this] {
        data_.openShift = shift_->openShift();
        changed();
    });
}

// Marks the object as gone for a card answer still under way: that callback holds only a weak
// pointer to the flag and tests it before it touches a member.
RestaurantOrderOperations::~RestaurantOrderOperations() { *alive_ = false; }

// Turns a missing gateway into an exception, so the callers' catch blocks report it like any other
// database failure.
DataGateway& RestaurantOrderOperations::db() const {
    if (!services_.gateway) throw DbException(kNoDatabaseMessage);
    return *services_.gateway;
}

void RestaurantOrderOperations::toast(const std::string& text, bool error) const {
    if (dialogs_.toast) dialogs_.toast(text, error);
}

void RestaurantOrderOperations::changed() const {
    if (changed_) changed_();
}

bool RestaurantOrderOperations::allowed(std::string_view right) const { return services_.context.allowed(right); }

// The order id is read from the cart at the time of the call; an order never sent is logged
// without one.
void RestaurantOrderOperations::audit(std::string_view action, std::string details) const {
    services_.context.ledger.writeAudit(action, "rest_order", cart_.openOrderId(), details);
}

std::vector<std::pair<std::int64_t, std::string>> RestaurantOrderOperations::tableNames() const {
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (const auto& t : data_.tables) out.emplace_back(t.id, t.name);
    return out;
}

// An id that is not among the loaded tables gives an empty name, the same as no table at all.
std::string RestaurantOrderOperations::tableNameOf(std::optional<std::int64_t> id) const {
    if (!id) return {};
    for (const auto& t : data_.tables)
        if (t.id == *id) return t.name;
    return {};
}

// Adds the word for table only where the trimmed name does not begin with it: "3" becomes "طاولة
// 3", while "طاولة 3" stays as it is.
std::string RestaurantOrderOperations::tableCaption(const std::string& name) {
    static constexpr std::string_view prefix = "طاولة";
    if (startsWith(std::string(utf8::trim(name)), prefix)) return std::string(utf8::trim(name));
    return "طاولة " + name;
}

// A failed load leaves the previous list in place, since the assignment comes after the load has
// returned. The screen is refreshed either way.
void RestaurantOrderOperations::reloadTables() {
    try {
        data_.tables = loadRestaurantTables(services_.gateway.get(), true);
    } catch (...) {
        toast(currentErrorText(), true);
    }
    changed();
}

// ---- the kitchen ----

std::vector<SqlStatement> RestaurantOrderOperations::lineStatements(std::int64_t orderId) const {
    std::vector<SqlStatement> out;
    // The rows are replaced as a whole, delete first, so the batch has to run inside a
    // transaction: a failure halfway would otherwise leave the order without its lines.
    out.push_back({"DELETE FROM rest_order_lines WHERE order_id = ?", {orderId}});
    const auto row = [&](const DocumentLine& l, double qty, bool sent) { out.push_back(orderLineRow(orderId, l, qty, sent)); };
    for (const RestaurantLine& l : cart_.lines()) {
        // The sent part is capped at the line's quantity. A line of 5 with 3 sent gives rows of 3
        // and 2; a line cut to 2 after 3 were sent gives one sent row of 2 and no negative rest.
        const double sent = std::min(cart_.sentQty(l.key), l.line.qty);
        const double unsent = l.line.qty - sent;
        // What the kitchen has and what it has not are rows of their own, so a reopened table keeps the
        // unprinted part unsent.
        if (sent > kCartQtyEpsilon) row(l.line, sent, true);
        // A part no larger than the epsilon counts as zero, so the tiny remainder of a subtraction
        // writes no row.
        if (unsent > kCartQtyEpsilon) row(l.line, unsent, false);
    }
    return out;
}

std::vector<SqlStatement> RestaurantOrderOperations::sentLineStatements(std::int64_t orderId) const {
    // What the order's rows already hold, as the cart now has it: a line taken in since the last send reaches
    // the file (and the kitchen's display) with its send, never with a void of another line.
    std::vector<SqlStatement> out;
    out.push_back({"DELETE FROM rest_order_lines WHERE order_id = ?", {orderId}});
    const auto row = [&](const DocumentLine& l, double qty, bool sent) { out.push_back(orderLineRow(orderId, l, qty, sent)); };
    for (const RestaurantCart::StoredPart& p : cart_.storedParts()) {
        if (p.sent > kCartQtyEpsilon) row(p.line, p.sent, true);
        if (p.unsent > kCartQtyEpsilon) row(p.line, p.unsent, false);
    }
    return out;
}

// Writes an edit of a sent order and its audit entries in one transaction, so an audit that throws
// fails the edit too. The caller copies the cart before changing it; on failure that copy is put
// back, the message is shown and false is returned.
bool RestaurantOrderOperations::storeSentOrder(const RestaurantCart& before, const std::function<void()>& audits) {
    const auto orderId = cart_.openOrderId();
    // An order never sent has no rows in the file, so the edit stays in the cart and only the
    // audits run.
    if (!orderId) {
        if (audits) audits();
        return true;
    }
    try {
        DataGateway& g = db();
        g.transaction([&] {
            g.batch(sentLineStatements(*orderId));
            g.execute("UPDATE rest_orders SET discount_percent = ?, discount_value = ? WHERE id = ?",
                      {cart_.discountPercent(), cart_.discountValue(), *orderId});
            if (audits) audits();
        });
        // Told only after the transaction has returned, so the cart never takes a failed write for
        // stored.
        cart_.storedPartsWritten();
        return true;
    } catch (...) {
        cart_ = before;
        toast(currentErrorText(), true);
        return false;
    }
}

// For edits already made in the cart that need no audit entry. The result can be ignored because
// storeSentOrder has by then restored the cart and shown the message.
void RestaurantOrderOperations::keepSentChanges(const RestaurantCart& before) {
    (void)storeSentOrder(before, {});
    changed();
}

// Saves first and prints second, so no ticket goes out for an order the file does not have. An
// order with nothing unsent is saved as well, which keeps a changed table, note or discount.
void RestaurantOrderOperations::sendOrderToKitchen() {
    if (cart_.lines().empty()) {
        toast(kOrderEmpty, true);
        return;
    }
    state_.setBusy(true);
    changed();
    try {
        DataGateway& g = db();
        // Kept for the whole send: the positions that the printing returns point into this very
        // list.
        const KitchenLines unsent = cart_.unsentOrderLines();
        // Without unsent lines the send asks nothing new of the stock, so the order is saved
        // without the check.
        if (!unsent.empty()) {
            if (auto refusal = orderStockShortfall(g, state_.settings(), data_.warehouseId, cart_.documentLines())) {
                toast(*refusal, true);
                state_.setBusy(false);
                changed();
                return;
            }
        }
        std::int64_t orderId = 0;
        std::string orderNo;
        const auto opt = [](const auto& v) { return Value(v); };
        g.transaction([&] {
            if (!cart_.openOrderId()) {
                // A copy, so that erasing the two keys below affects this number alone and leaves
                // the screen's settings untouched.
                SettingsMap numberingSettings(state_.settings().begin(), state_.settings().end());
                // One company-wide sequence: no branch or terminal suffix.
                numberingSettings.erase("branch.code");
                numberingSettings.erase("device.code");
                orderNo = DocumentNumbering(g, numberingSettings).nextDocumentNumber("rest_order");
                const auto customer = cart_.customer() ? cart_.customer()->id : std::nullopt;
                // The insert's result is the new order's id, which the line rows and the table's
                // update below need.
                orderId = g.execute(
                    "INSERT INTO rest_orders (order_no, order_type, table_id, partner_id, opened_at, status, kitchen_status, "
                    "cost_center_id, user_id, notes, discount_percent, discount_value) VALUES (?, ?, ?, ?, ?, 'open', 'sent', "
                    "?, ?, ?, ?, ?)",
                    {orderNo, cart_.orderType(), opt(cart_.tableId()), opt(customer), nowIsoText(), opt(cart_.costCenterId()),
                     opt(services_.userId), opt(cart_.note()), cart_.discountPercent(), cart_.discountValue()});
            } else {
                orderId = *cart_.openOrderId();
                g.execute("UPDATE rest_orders SET kitchen_status = 'sent', order_type = ?, table_id = ?, notes = ?, "
                          "discount_percent = ?, discount_value = ? WHERE id = ?",
                          {cart_.orderType(), opt(cart_.tableId()), opt(cart_.note()), cart_.discountPercent(),
                           cart_.discountValue(), orderId});
                const Rows rows = g.query("SELECT order_no FROM rest_orders WHERE id = ?", {orderId});
                // If the row is not found, the id stands in as the order's number, so the ticket
                // still carries something to call it by.
                orderNo = rows.empty() ? std::to_string(orderId) : rows.front().text("order_no");
            }
            // Lines not yet printed go in as unsent here; they become sent rows only after their
            // ticket has printed.
            g.batch(lineStatements(orderId));
            // Done in the same transaction, so a table never points to an order that was not
            // saved.
            if (cart_.tableId())
                g.execute("UPDATE rest_tables SET status = 'busy', current_order_id = ? WHERE id = ?", {orderId, *cart_.tableId()});
        });
        // Only now, with everything in the file, does the cart hold the order.
        cart_.orderSent(orderId, false);
        cart_.unsentPartsStored();
        reloadTables();
        if (unsent.empty()) {
            toast(kNothingNewToSend, false);
        } else {
            KitchenTicketHeader header;
            header.number = orderNo;
            header.isInvoice = false;
            header.title = cart_.orderTitle(tableNames());
            header.time = localNow();
            header.note = cart_.note().value_or("");
            // With the flag off, only sections that have a printer get a ticket; the others are
            // skipped and their lines stay unsent.
            const bool onlyWithPrinter = !state_.flag("rest.print_kitchen");
            KitchenPrintResult printed;
            // If the printing throws, the order is already saved with these lines unsent, so a
            // later send offers them again.
            if (services_.printTickets) printed = services_.printTickets(header, onlyWithPrinter, unsent);
            const auto done = printed.printedLineIndexes();
            if (!done.empty()) {
                // The cart is marked first because lineStatements takes the sent quantities from
                // it; the other way round, the rows would still say unsent.
                cart_.markUnsentLinesSent(done);
                // The rows follow what the kitchen got.
                g.transaction([&] { g.batch(lineStatements(orderId)); });
                cart_.unsentPartsStored();
            }
            // With no ticket the kitchen has nothing: said as a warning, the lines stay unsent.
            if (printed.printedCount() < 1) toast(kSentNoTicket, true);
            else if (done.size() < unsent.size()) toast(kSentPartlyNoTicket, true);
            else toast(kSentWithTicket, false);
        }
    } catch (...) {
        toast(currentErrorText(), true);
    }
    // Reached after an exception too, so the screen does not stay busy. The stock refusal returns
    // early and therefore resets the flag itself.
    state_.setBusy(false);
    changed();
}

// ---- paying ----

TradeDocument RestaurantOrderOperations::invoiceOfCart(const std::string& method, const std::vector<DocumentPayment>& payments) const {
    // Builds the sale from what the cart knows: lines, discount, order type, table and note. The
    // paid amount, the partner and the buyer are not set here; closeOrderToInvoice takes them from
    // the checkout plan.
    TradeDocument d;
    d.kind = "sale";
    d.lines = cart_.documentLines();
    cart_.applyDiscountToDocument(d);
    d.payment_method = method;
    d.payments = payments;
    d.warehouse_id = data_.warehouseId;
    d.cost_center_id = cart_.costCenterId();
    d.shift_id = data_.openShift ? std::optional(data_.openShift->id) : std::nullopt;
    d.order_type = cart_.orderType();
    // The notes read order type, then table, then the order's note, as in "صالة — طاولة 3 ·
    // ملاحظة: …" for an order type captioned "صالة". A part that is missing is left out together
    // with its separator.
    std::string notes = orderTypeCaption(cart_.orderType());
    if (cart_.tableId()) {
        const std::string table = tableCaption(tableNameOf(cart_.tableId()));
        d.table_name = table;
        notes += " — " + table;
    }
    if (cart_.note() && !cart_.note()->empty()) notes += " · ملاحظة: " + *cart_.note();
    d.notes = std::string(utf8::trim(notes));
    return d;
}

std::string RestaurantOrderOperations::checkoutToken() const {
    // A saved order pays under a token of its own, the same after the screen reopens the table, so a
    // charge approved for it pays it at a retry; the opening time keeps it apart from an order of another
    // year's file that reused the id.
    if (const auto id = cart_.openOrderId()) {
        const Rows rows = db().query("SELECT opened_at FROM rest_orders WHERE id = ?", {*id});
        // Order 12 gives "rest-order-12@" followed by its stored opening time. Nothing here
        // depends on this run of the program, so the token can be built again later.
        return "rest-order-" + std::to_string(*id) + "@" + (rows.empty() ? std::string() : rows.front().text("opened_at"));
    }
    // An order never sent pays under the cart's own token. That token is renewed after a checkout,
    // when a table's order is opened and when an order is held or resumed, so a charge does not
    // pass to another cart.
    return cartToken_;
}

// Drops a second payment while one is under way, the wait for a card answer included. Only
// finishCheckout clears the flag, so each way out of the checkout has to end there or no further
// payment could start.
void RestaurantOrderOperations::payOrder(const std::string& method, const std::vector<DocumentPayment>& payments) {
    if (checkoutRunning_) return;
    checkoutRunning_ = true;
    closeOrderToInvoice(method, payments);
}

// The common end of a checkout, refused or saved. The flags are cleared before checkoutDone_ runs,
// so a listener may start the next payment at once.
void RestaurantOrderOperations::finishCheckout(const OrderCheckoutOutcome& outcome) {
    checkoutRunning_ = false;
    state_.setBusy(false);
    changed();
    if (checkoutDone_) checkoutDone_(outcome);
}

// Rights, shift, buyer and plan are checked before a card is charged, and the commit comes last,
// so a refusal that can be known in advance does not follow a charge. With a card the method
// returns before the sale is settled, and the rest runs in the terminal's answer. An empty list
// means one payment by the given method; a filled one is a split.
void RestaurantOrderOperations::closeOrderToInvoice(const std::string& method, const std::vector<DocumentPayment>& given) {
    OrderCheckoutOutcome outcome;
    // The toast needs the text first, since the next line moves it into the outcome.
    const auto refuse = [&](std::string text) {
        toast(text, true);
        outcome.error = std::move(text);
        finishCheckout(outcome);
    };
    if (cart_.lines().empty()) return refuse(kOrderEmpty);
    // Before a card is charged too: a sale this user may not make is never paid for.
    if (!allowed("pos.use")) return refuse(kNoSaleRight);
    // Nor one into a shift closed elsewhere, or into none: the next shift is asked for and the order waits.
    if (!confirmShiftOpen()) {
        outcome.error = std::string(kShiftClosedForSale);
        finishCheckout(outcome);
        return;
    }
    try {
        // Has to come before the credit test, which depends on whether the buyer is registered.
        // Creation is off, because a payment only looks for a customer who already exists.
        resolveOrderCustomer(false);
        const std::vector<DocumentPayment> payments = paidRows(given);
        // Tested on the rows as given and not on the paid ones. A single "credit" row leaves
        // payments empty while split stays true, which is what turns the sale into one on credit.
        const bool split = !given.empty();
        // A split whose rows were all credit is a sale on credit.
        const std::string saleMethod = split && payments.empty() ? std::string("credit") : method;
        // A debt needs someone to owe it: a sale on credit goes on only with a registered customer
        // or with typed buyer details.
        if (saleMethod == "credit" && !isRegistered(cart_.customer()) && !cart_.typedCustomerDetails())
            return refuse(std::string(kCreditNeedsBuyer));

        CheckoutCart c;
        c.lines = cart_.documentLines();
        // A registered customer and a walk-in travel in different fields. With no customer in the
        // cart, the screen's own walk-in is used if one is loaded.
        if (isRegistered(cart_.customer())) c.customerId = cart_.customer()->id;
        else if (cart_.customer()) c.walkInId = cart_.customer()->id;
        else if (data_.walkInCustomer) c.walkInId = data_.walkInCustomer->id;
        if (const auto typed = cart_.typedCustomerDetails()) {
            c.walkInName = typed->first;
            c.walkInMobile = typed->second;
        }
        const CartFigures f = cart_.figures();
        // The cart has already worked the discount out, so the plan gets the resulting amount and
        // need not compute a percentage a second time.
        c.discountIsAmount = true;
        c.discountValue = f.effectiveDiscount;
        c.costCenter = cart_.costCenterId();
        c.warehouse = data_.warehouseId;
        c.shift = data_.openShift ? std::optional(data_.openShift->id) : std::nullopt;
        c.note = cart_.note();
        c.cartToken = checkoutToken();
        c.terminal = services_.terminal;
        CheckoutRules rules;
        // The till's rule counts only while cost centers are switched on for the company, so a
        // leftover setting cannot block a sale.
        rules.costCenterRequired = companyFlagOn(state_.settings(), "costcenter.enabled") && state_.flag("costcenter.required_in_pos");
        if (services_.gate) rules.discountCeiling = services_.gate().discountCap();
        auto plan = planPosSale(c, rules, saleMethod, split ? payments : std::vector<DocumentPayment>{});
        // The plan is either a refusal with its text or a finished request, so the std::get below
        // is reached only when there is a request.
        if (auto* no = std::get_if<CheckoutRefusal>(&plan)) return refuse(no->text);
        PosSaleRequest request = std::get<PosSaleRequest>(std::move(plan));
        // The document as the order makes it, with the money the plan settled.
        TradeDocument d = invoiceOfCart(request.document.payment_method, request.document.payments);
        // Money and buyer come from the plan and replace what the cart had put in, so the document
        // saved carries the figures the plan settled. The table, the notes and the order type stay
        // as invoiceOfCart set them.
        d.discount_value = request.document.discount_value;
        d.extra_value = request.document.extra_value;
        d.paid_amount = request.document.paid_amount;
        d.partner_id = request.document.partner_id;
        d.buyer_name = request.document.buyer_name;
        d.buyer_phone = request.document.buyer_phone;
        d.price_level = 1;
        request.document = std::move(d);
        // The order and its table travel with the request, so the commit can close the one and
        // free the other together with the sale.
        request.restaurantOrderId = cart_.openOrderId();
        request.releaseTableId = cart_.tableId();

        // The card's share is worked out in whole halalas. Without a card part, or with the
        // terminal switched off, the sale goes straight to the commit and is not marked as
        // charged.
        const Halalas cardAmount = cardAmountOfPayments(saleMethod, payments, f.netDueHalalas);
        if (cardAmount <= 0 || !isCardTerminalEnabled(state_.settings())) return commitCheckout(std::move(request), saleMethod, false);

        DataGateway& g = db();
        // A cart already sold (a reply lost after the commit) is reported, never charged again.
        if (!g.query("SELECT 1 FROM pos_cart_commits WHERE cart_token = ?", {request.cartToken}).empty())
            return commitCheckout(std::move(request), saleMethod, false);
        CardChargeStore charges(g);
        std::optional<CardChargeRecord> open = charges.openChargeOfCart(request.cartToken);
        // A charge still pending comes from an attempt whose answer was never recorded. It is
        // entered as a network failure of unknown result and read again, so that the next test
        // puts it to the cashier.
        if (open && open->state == "pending") {
            charges.recordAnswer(open->reference, networkFailureResult(std::string(kChargeInterrupted)), true);
            open = charges.byReference(open->reference);
        }
        if (open && open->state == "unknown") {
            // The terminal may have taken the money although its answer was lost, so a person has
            // to say what it showed. Without a dialog the answer counts as no.
            const bool approved = dialogs_.confirm &&
                                  dialogs_.confirm(std::string(kCardChargeTitle), open->message.empty() ? std::string(kTerminalTimedOut) : open->message,
                                                   std::string(kUnknownChargeShowedApproval));
            // Stored either way, so the question is not left open. A yes goes on as an approved
            // charge through the test below; a no refuses this checkout.
            charges.settleUnknown(open->reference, approved);
            if (!approved) return refuse(std::string(kTerminalTimedOut));
            open = charges.byReference(open->reference);
        }
        if (open && open->state == "approved") {
            if (open->amount == cardAmount) {
                // The same order again: it pays with the approval it already has, nothing is sent.
                request.cardChargeReference = open->reference;
                captionCardPayments(request.document, resultOf(*open));
                return commitCheckout(std::move(request), saleMethod, true);
            }
            // An approval covers one amount only. If 5000 halalas were approved and the order now
            // needs 6000, the cashier has to confirm that the old charge was voided; only then is
            // a new one sent, for the full 6000.
            const bool voided = dialogs_.confirm && dialogs_.confirm(std::string(kCardChargeTitle), std::string(kChargedCartChanged),
                                                                     std::string(kCardChargeVoided));
            if (!voided) return refuse(std::string(kChargedCartChanged));
            charges.markVoided(open->reference);
        }
        const TerminalChoice choice = cardTerminalChoice(state_.settings());
        if (choice.kind == TerminalChoice::Kind::missingAddress) return refuse(std::string(kTerminalWithoutAddressToast));
        std::unique_ptr<CardTerminal> terminal =
            services_.cardTerminal ? services_.cardTerminal(state_.settings()) : cardTerminalFromSettings(state_.settings());
        if (!terminal) return commitCheckout(std::move(request), saleMethod, false);

        // Written before anything is sent: a crash from here on leaves a charge the cashier is asked about.
        const CardChargeRecord charge = charges.begin(request.cartToken, cardAmount, services_.terminal);
        state_.setBusy(true);
        changed();
        // The answer may arrive after this call has returned, or after the screen has closed. The
        // callback therefore shares ownership of the terminal and the request, but holds only a
        // weak pointer to the alive flag.
        std::weak_ptr<bool> alive = alive_;
        auto shared = std::shared_ptr<CardTerminal>(std::move(terminal));
        auto held = std::make_shared<PosSaleRequest>(std::move(request));
        shared->charge(cardAmount, [this, alive, shared, held, charge, saleMethod](TerminalExchange exchange) {
            // Comes before any member is used. When the screen has gone, the answer is not
            // recorded here and the charge stays as begin wrote it, to be asked about at the next
            // checkout under the same token.
            const auto keep = alive.lock();
            if (!keep || !*keep) return;
            const CardTerminalResult& r = exchange.result;
            // The request went out and no answer came back, so the card may have been charged. A
            // network error before sending is no such case and is handled as a decline.
            const bool unknown = !r.approved && exchange.requestSent && r.code == "NETWORK";
            OrderCheckoutOutcome late;
            try {
                CardChargeStore store(db());
                // Recorded ahead of the commit, so an approval outlasts a failed save and the same
                // order can pay with it at a retry.
                store.recordAnswer(charge.reference, r, unknown);
                if (r.approved) {
                    held->cardChargeReference = charge.reference;
                    captionCardPayments(held->document, r);
                    // commitCheckout ends the checkout itself, so the toast and finishCheckout
                    // below serve only unapproved answers and errors.
                    commitCheckout(std::move(*held), saleMethod, true);
                    return;
                }
                late.error = unknown ? r.message : cardDeclineText(r);
            } catch (...) {
                late.error = withoutPostingPrefix(currentErrorText());
            }
            toast(*late.error, true);
            finishCheckout(late);
        });
    } catch (...) {
        refuse(withoutPostingPrefix(currentErrorText()));
    }
}

// Saves the sale and only then resets the cart, prints and reports. With cardCharged set, money
// has already been taken, so a failure's message says that the card was charged and the sale was
// not saved.
void RestaurantOrderOperations::commitCheckout(PosSaleRequest request, const std::string& method, bool cardCharged) {
    OrderCheckoutOutcome outcome;
    state_.setBusy(true);
    PosSaleOutcome saved;
    try {
        // The sale's own right, tested where the sale is written: the screen's test at opening does not hold
        // for a right taken away since, nor for a card answer that arrives later.
        if (!allowed("pos.use")) throw BusinessRuleError(kNoSaleRight);
        DataGateway& g = db();
        DocumentService documents(&g, services_.context);
        LedgerSettings settings = state_.settings();
        PosSaleCommitter committer(g, documents, services_.einvoiceQueue, settings, services_.userId);
        std::vector<PosAfterSaleStep> steps;
        if (services_.sendWhatsApp) {
            auto send = services_.sendWhatsApp;
            steps.push_back({"إرسالها بواتساب", [send, method](std::int64_t id) { send(id, method); }});
        }
        saved = committer.commit(request, steps);
    } catch (...) {
        const std::string error = withoutPostingPrefix(currentErrorText());
        outcome.error = cardCharged ? std::string(kCardChargedNotSaved) + ": " + error : error;
        toast(*outcome.error, true);
        bool shiftClosed = false;
        try {
            // Throws the current exception again just to learn its type, as the message above was
            // built without it. The catch of everything else swallows it, so the checkout can
            // still be ended below.
            throw;
        } catch (const ShiftClosedForSale&) {
            shiftClosed = true;
        } catch (...) {
        }
        finishCheckout(outcome);
        // Comes after finishCheckout, so the running and busy flags are already cleared when the
        // shift steps take over.
        if (shiftClosed) shift_->shiftFoundClosed();
        return;
    }
    outcome.saved = true;
    outcome.invoiceId = saved.invoiceId;
    outcome.docNo = saved.docNo;
    outcome.warnings = saved.warnings;

    // The sale is in the file with its order closed and its table free: whatever follows only warns.
    const KitchenLines never = cart_.unsentOrderLines();
    // The header is filled, and the unsent lines are read, while the cart still holds the order;
    // after the reset below the title and the note would be gone.
    KitchenTicketHeader header;
    header.number = saved.docNo;
    header.isInvoice = true;
    header.title = cart_.orderTitle(tableNames());
    header.time = localNow();
    header.note = cart_.note().value_or("");
    // When the committer reports the sale as already saved, the cashier sees its number as a sale
    // made before and not as a new one.
    toast(saved.alreadySaved ? std::string(kCartAlreadySold) + saved.docNo : kOrderClosedPrefix + saved.docNo, false);
    for (const std::string& w : saved.warnings) toast(w, true);
    cart_.resetAfterCheckout(defaultOrderType(state_.settings()));
    cart_.backToWalkIn(data_.walkInCustomer);
    // The next order needs a token of its own; under the old one it would be taken for the sale
    // just saved.
    cartToken_ = newCartToken();
    reloadTables();
    if (!never.empty() && services_.printTickets) {
        try {
            // Asks only for sections that have a printer, for the lines the kitchen never got. The
            // failure has a catch of its own because the sale already stands and must not be
            // reported as failed.
            services_.printTickets(header, true, never);
        } catch (...) {
            toast(savedButFailedText(saved.docNo, "طباعة تذكرة المطبخ", currentErrorText()), true);
        }
    }
    if (state_.flag("pos.print_after_pay") && dialogs_.printDocument) dialogs_.printDocument(saved.invoiceId, true);
    finishCheckout(outcome);
}

// Asks for the payments, makes sure that an unpaid remainder has a buyer, and hands the rows on as
// the dialog gave them. They are not filtered before that, because closeOrderToInvoice recognises
// a split by the list not being empty.
void RestaurantOrderOperations::payOrderSplit(const std::vector<std::string>& methods) {
    if (cart_.lines().empty()) {
        toast(kOrderEmpty, true);
        return;
    }
    if (!dialogs_.splitPayment) return;
    const std::string name = cart_.customer() ? cart_.customer()->name : cart_.customerNameText;
    // The dialog never offers credit as a row: what is not paid is the remainder on credit.
    std::vector<std::string> offered;
    for (const auto& m : methods)
        if (m != "credit") offered.push_back(m);
    // The dialog blocks until it is answered; no answer and an empty list both leave the order as
    // it was.
    const auto payments = dialogs_.splitPayment(name, offered, cart_.orderGrandTotal());
    if (!payments || payments->empty()) return;
    try {
        resolveOrderCustomer(false);
    } catch (...) {
        toast(currentErrorText(), true);
        return;
    }
    const std::vector<DocumentPayment> paid = paidRows(*payments);
    // Compared in halalas: an order of 100.00 with 60.00 paid gives 6000 < 10000, so 40.00 would
    // stay on credit and a registered customer or typed details are required.
    if (paymentsSum(paid) < toHalalas(cart_.orderGrandTotal()) && !isRegistered(cart_.customer()) && !cart_.typedCustomerDetails()) {
        toast(std::string(kSplitRemainderNeedsBuyer), true);
        return;
    }
    payOrder("cash", *payments);
}

// ---- the customer ----

bool RestaurantOrderOperations::resolveOrderCustomer(bool create) {
    // Works out whom the typed name and phone mean. It returns true only for a customer created
    // now; a match with an existing one gives false as well, so callers look at the cart's
    // customer to tell a match from none.
    const std::string name(utf8::trim(cart_.customerNameText));
    const std::string phone(utf8::trim(cart_.customerPhoneText));
    if (name.empty() && phone.empty()) return false;
    // A registered customer whose name still stands in the field is kept without a search. A
    // different name means that another buyer was typed over the old one.
    if (isRegistered(cart_.customer()) && collapsed(cart_.customer()->name) == collapsed(name)) return false;
    PartnerService partners(services_.gateway.get(), services_.context.ledger);
    CustomerMatcher matcher(partners, {}, services_.context.securityLevel());
    CustomerBar bar;
    // The bar starts from the walk-in and not from the cart's customer, so an earlier choice is
    // not mistaken for a match with the new text.
    bar.customer = data_.walkInCustomer;
    bar.name = name;
    bar.mobile = phone;
    const bool created = matcher.resolveTypedCustomer(bar, create);
    if (isRegistered(bar.customer)) {
        cart_.setOrderCustomer(*bar.customer);
        return created;
    }
    // No match: the typed name and phone travel as the walk-in buyer's.
    if (isRegistered(cart_.customer())) cart_.clearCustomer();
    // Written after the customer is cleared, so the trimmed texts stand whatever the clearing did
    // to the fields.
    cart_.customerNameText = name;
    cart_.customerPhoneText = phone;
    return false;
}

// Typed text is matched with creation allowed; with both fields blank, the quick-add dialog is
// opened instead. A cancelled dialog leaves the cart's customer unchanged.
void RestaurantOrderOperations::addOrderCustomer() {
    try {
        if (!utf8::trim(cart_.customerNameText).empty() || !utf8::trim(cart_.customerPhoneText).empty()) {
            const bool created = resolveOrderCustomer(true);
            if (isRegistered(cart_.customer())) {
                const Partner& p = *cart_.customer();
                // The name is filled in first and the code second, so both message texts have to
                // keep their places in that order.
                toast(fillText(fillText(created ? kCustomerAdded : kCustomerFound, p.name), p.code), false);
            }
        } else if (dialogs_.quickAddCustomer) {
            if (const auto p = dialogs_.quickAddCustomer()) cart_.setOrderCustomer(*p);
        }
    } catch (...) {
        toast(currentErrorText(), true);
    }
    changed();
}

void RestaurantOrderOperations::pickOrderCustomer() {
    if (!dialogs_.pickCustomer) return;
    if (const auto p = dialogs_.pickCustomer(cart_.customerNameText)) cart_.setOrderCustomer(*p);
    changed();
}

void RestaurantOrderOperations::editOrderCustomerCard() {
    if (!isRegistered(cart_.customer()) || !cart_.customer()->id || !dialogs_.editCustomer || !allowed("partners.edit")) return;
    if (const auto p = dialogs_.editCustomer(*cart_.customer()->id)) cart_.setOrderCustomer(*p);
    changed();
}

// ---- discount and lines ----

void RestaurantOrderOperations::editOrderDiscount() {
    // Cuts the dialog's answer down to the user's cap, puts it in the cart and stores it with its
    // audit entry. A cancelled dialog changes nothing.
    if (!dialogs_.discount) return;
    const auto answer = dialogs_.discount(cart_.discountPercent(), cart_.discountValue());
    if (!answer) return;
    // An answer with apply off sets both the percentage and the amount to 0, which removes the
    // discount.
    double percent = answer->apply ? answer->percent : 0;
    double value = answer->apply ? answer->value : 0;
    const double subtotal = cart_.orderSubtotal();
    const std::optional<double> cap = services_.gate ? services_.gate().discountCap() : std::nullopt;
    if (cap && *cap > 0) {
        // An amount is turned into the percentage it is worth, so one cap covers both kinds. With
        // a cap of 10, an amount of 30 on 200 asks for 15 percent and is cut back to 20. An amount
        // on a subtotal of 0 counts as 0 percent.
        const double asked = percent > 0 ? percent : (subtotal > 0 ? value / subtotal * 100 : 0);
        const double allowedPercent = std::min(asked, *cap);
        // The small margin keeps a discount exactly at the cap from being cut, with a message,
        // over the last digits of a division.
        if (asked > allowedPercent + 1e-9) {
            if (percent > 0) percent = allowedPercent;
            else value = fromHalalas(amountTimes(subtotal, allowedPercent, 100));
            toast("سقف الخصم المسموح لك " + formatNumberTrimmed(*cap) + "٪ — رُدّ الخصم إليه", true);
        }
    }
    // Taken before the cart changes, since storeSentOrder puts this copy back when the write
    // fails.
    const RestaurantCart before = cart_;
    cart_.setDiscount(percent, value);
    (void)storeSentOrder(before, [&] {
        // The discount as the order panel shows it and the invoice takes it, to the halala.
        if (cart_.orderDiscountAmount() > 0)
            audit("pos_discount", "نسبة " + formatNumberTrimmed(cart_.discountPercent()) + "٪ قيمة " +
                                      formatAmount(cart_.shownDiscount()) + " من " + formatAmount(subtotal));
    });
    changed();
}

// No right is needed when nothing sent would go, or when the order is saved and keeps its sent
// lines in the file. Only dropping the sent lines of an unsaved cart takes the manager's right.
bool RestaurantOrderOperations::mayDropSent(const std::vector<SentCut>& cuts, bool saved) const {
    if (cuts.empty() || saved) return true;
    return allowed("restaurant.manage");
}

// Writes one entry for each cut with the quantity taken back: 3 sent and 1 left gives 2.
void RestaurantOrderOperations::auditVoids(const std::vector<SentCut>& cuts) const {
    for (const SentCut& c : cuts)
        services_.context.ledger.writeAudit("rest_void", "rest_order", cart_.openOrderId(),
                                            "الصنف " + c.itemName + (c.itemId ? " (" + std::to_string(*c.itemId) + ")" : std::string()) +
                                                " الكمية " + formatNumberTrimmed(c.sent - c.left) + " المستخدم " + services_.userName);
}

// Tries the change with SentCuts::refuse first. If that would cut into what the kitchen already
// has, nothing is applied and the cuts come back; it is then repeated with allow, and only for a
// user with the manager's right. Otherwise the first call has already done the work.
void RestaurantOrderOperations::decreaseLine(std::uint64_t key) {
    const CartChange probe = cart_.decreaseQuantity(key, SentCuts::refuse);
    if (!probe.applied && !probe.cuts.empty()) {
        if (!allowed("restaurant.manage")) {
            toast(kVoidNeedsManager, true);
            return;
        }
        // The refused probe applied nothing, so this copy still holds the line uncut, as a failed
        // write must restore it.
        const RestaurantCart before = cart_;
        const CartChange done = cart_.decreaseQuantity(key, SentCuts::allow);
        (void)storeSentOrder(before, [&] { auditVoids(done.cuts); });
    }
    changed();
}

// Takes the same two steps as decreaseLine: a quantity that touches nothing sent is set by the
// first call, and one that cuts sent food needs the right, is audited and is undone if the write
// fails.
void RestaurantOrderOperations::setLineQuantity(std::uint64_t key, double qty) {
    const CartChange probe = cart_.setQuantity(key, qty, SentCuts::refuse);
    if (!probe.applied && !probe.cuts.empty()) {
        if (!allowed("restaurant.manage")) {
            toast(kVoidNeedsManager, true);
            return;
        }
        const RestaurantCart before = cart_;
        const CartChange done = cart_.setQuantity(key, qty, SentCuts::allow);
        (void)storeSentOrder(before, [&] { auditVoids(done.cuts); });
    }
    changed();
}

// ---- tables ----

void RestaurantOrderOperations::openTableOrder(const RestaurantTableRow& row) {
    // A free table picked for the order being taken: the order is the table's, its lines stay.
    if (!row.orderId && !cart_.openOrderId() && !cart_.lines().empty()) {
        // Only gives the unsent cart a table; the order is written, and the table marked busy, at
        // the next send.
        cart_.seatAtTable(row.id);
        changed();
        return;
    }
    // Lines not yet in the kitchen would be lost: ask first, as a resume does.
    if (!cart_.unsentOrderLines().empty() &&
        !(dialogs_.confirm && dialogs_.confirm(kReplaceOrderTitle, kReplaceOrderQuestion, kReplaceOrderButton)))
        return;
    // Everything is read before the cart is touched, so a failed query leaves the order on the
    // screen as it was. A table without an order leaves both empty.
    Rows saved;
    Rows order;
    try {
        if (row.orderId) {
            saved = db().query(
                "SELECT l.*, i.name AS item_name, i.code AS item_code, i.unit1 FROM rest_order_lines l JOIN items i ON i.id = "
                "l.item_id WHERE l.order_id = ? ORDER BY l.id",
                {*row.orderId});
            order = db().query("SELECT discount_percent, discount_value FROM rest_orders WHERE id = ?", {*row.orderId});
        }
    } catch (...) {
        toast(currentErrorText(), true);
        return;
    }
    // A saved order's sent lines stay in the file; only an unsaved cart's sent lines would be voided.
    const bool savedOrder = cart_.openOrderId().has_value();
    // First only a probe, like the one in decreaseLine. savedOrder had to be read before it,
    // because a successful openTable replaces the order the cart stands for.
    CartChange change = cart_.openTable(row.id, row.orderId, saved, SentCuts::refuse);
    if (!change.applied) {
        if (!mayDropSent(change.cuts, savedOrder)) {
            toast(kVoidNeedsManager, true);
            return;
        }
        change = cart_.openTable(row.id, row.orderId, saved, SentCuts::allow);
        if (!savedOrder) auditVoids(change.cuts);
    }
    // The table's order keeps its discount; another table's never follows the cart.
    if (!order.empty()) cart_.setDiscount(order.front().number("discount_percent"), order.front().number("discount_value"));
    // The cart now stands for another order, so a charge made under the old token must not pay for
    // it.
    cartToken_ = newCartToken();
    changed();
}

void RestaurantOrderOperations::changeTableStatus(const RestaurantTableRow& row) {
    if (!dialogs_.tableStatus) return;
    const auto chosen = dialogs_.tableStatus(row);
    if (!chosen) return;
    // A table with an open order may only be set to "busy"; another status would contradict the
    // order that still sits on it.
    if (row.orderId && *chosen != "busy") {
        toast(kCloseTableOrderFirst, true);
        return;
    }
    try {
        db().execute("UPDATE rest_tables SET status = ? WHERE id = ?", {*chosen, row.id});
    } catch (...) {
        toast(currentErrorText(), true);
        return;
    }
    reloadTables();
}

// ---- held orders ----

void RestaurantOrderOperations::holdOrder() {
    if (cart_.lines().empty()) {
        toast(kOrderEmpty, true);
        return;
    }
    // A sent order is open in the kitchen and on its table: holding it would leave it open for ever.
    if (cart_.openOrderId()) {
        toast(kSentOrderNoHold, true);
        return;
    }
    if (!dialogs_.hold) return;
    const auto answer = dialogs_.hold(cart_.note());
    if (!answer) return;
    try {
        HeldOrderService held(services_.gateway.get());
        HoldRequest r;
        r.label = answer->first;
        if (answer->second && !answer->second->empty()) r.notes = answer->second;
        r.terminal = services_.terminal;
        r.shiftId = data_.openShift ? std::optional(data_.openShift->id) : std::nullopt;
        r.userId = services_.userId;
        if (cart_.customer()) {
            r.partnerId = cart_.customer()->id;
            r.partnerName = cart_.customer()->name;
        }
        r.warehouseId = data_.warehouseId;
        r.costCenterId = cart_.costCenterId();
        r.priceLevel = 1;
        r.total = cart_.orderSubtotal();
        r.lines = cart_.documentLines();
        r.token = newCartToken();
        // Saved before the cart is emptied, so a failed save leaves the lines on the screen to be
        // held again.
        held.holdOrder(r);
        data_.heldCount = held.countHeldOrders(services_.terminal);
        (void)cart_.holdOrder(defaultOrderType(state_.settings()), SentCuts::allow);
        cartToken_ = newCartToken();
        toast(std::string(kHeldToast), false);
    } catch (...) {
        toast(currentErrorText(), true);
    }
    changed();
}

// Moves a held order back into the cart, replacing what is there. The question comes before the
// picker, so refusing it leaves both the cart and the held orders alone.
void RestaurantOrderOperations::resumeHeldOrder() {
    if (!cart_.lines().empty() &&
        !(dialogs_.confirm && dialogs_.confirm(kReplaceOrderTitle, kReplaceOrderQuestion, kReplaceOrderButton)))
        return;
    if (!dialogs_.pickHeldOrder) return;
    const auto id = dialogs_.pickHeldOrder();
    try {
        HeldOrderService held(services_.gateway.get());
        if (id) {
            const auto order = held.readHeldOrder(*id);
            // The order is taken into the cart only if its deletion succeeded. One that was
            // resumed elsewhere between the picker and this point is reported as gone, which keeps
            // a held order from being sold twice.
            if (!order || !held.deleteHeldOrder(*id)) {
                data_.heldCount = held.countHeldOrders(services_.terminal);
                toast(std::string(kNoLongerHeld), true);
                changed();
                return;
            }
            (void)cart_.resumeHeldOrder(order->lines, order->order.notes, SentCuts::allow);
            cartToken_ = newCartToken();
            toast(std::string(kResumedToast), false);
        }
        // Runs even when nothing was picked, so the count follows whatever changed while the
        // picker was open.
        data_.heldCount = held.countHeldOrders(services_.terminal);
    } catch (...) {
        toast(currentErrorText(), true);
    }
    changed();
}

// ---- the shift ----

void RestaurantOrderOperations::checkShiftAutoClose() {
    // The steps keep an open shift of their own, so the screen's shift is handed to them before
    // the check works on it.
    shift_->setOpenShift(data_.openShift);
    shift_->checkShift();
}

void RestaurantOrderOperations::openShiftFromOrderScreen() { shift_->promptOpenShift(); }

// False tells the caller to stop. Without a shift it also starts the opening of one but still
// returns false, so the cashier has to begin the sale or the return again afterwards.
bool RestaurantOrderOperations::confirmShiftOpen() {
    shift_->setOpenShift(data_.openShift);
    if (!data_.openShift) {
        toast(std::string(kNoOpenShiftToSell), true);
        shift_->promptOpenShift();
        return false;
    }
    return shift_->shiftStillOpen();
}

void RestaurantOrderOperations::endShiftFromOrderScreen() {
    if (!cart_.lines().empty()) {
        toast(kFinishOrderBeforeShiftEnd, true);
        return;
    }
    if (!data_.openShift || !dialogs_.closeShift) return;
    // The steps hear of the closing only when the dialog reports it done; a cancelled dialog
    // leaves the shift open.
    if (dialogs_.closeShift(*data_.openShift)) shift_->shiftClosedByCashier();
}

// ---- returns ----

void RestaurantOrderOperations::returnFromInvoice(const std::string& invoiceNo, std::int64_t invoiceId) {
    // Cash leaves the drawer: the right of a sales return, before the picker and again before the save.
    if (!allowed("inv.sale_return")) {
        toast(kNoReturnRight, true);
        return;
    }
    // The refund leaves the open shift's drawer: never one closed elsewhere.
    if (!confirmShiftOpen()) return;
    if (!dialogs_.returnPicker) return;
    auto choice = dialogs_.returnPicker(invoiceId);
    if (!choice) return;
    // Lines with no quantity to return are dropped. If none is left, the return ends here without
    // a message, as nothing would be posted.
    std::vector<DocumentLine> lines;
    for (const DocumentLine& l : choice->lines)
        if (l.qty > 0) lines.push_back(l);
    if (lines.empty()) return;
    choice->lines = lines;
    try {
        DataGateway& g = db();
        const Rows rows = g.query("SELECT warehouse_id, price_level, buyer_name, buyer_phone FROM invoices WHERE id = ?", {invoiceId});
        TradeDocument d = returnDocumentFromChoice(g, *choice, "sale_return");
        // Each line keeps the share of its discount the picker gave it: a dish sold less a discount comes back
        // at what it was charged.
        for (DocumentLine& l : d.lines) l.cost = 0;
        if (!rows.empty()) {
            // Buyer, warehouse and price level come from the invoice and not from the order on the
            // screen, so the goods go back to the warehouse they were sold from. An invoice
            // without a warehouse leaves the document's own, and a price level of 0 or below
            // becomes 1.
            const Row& r = rows.front();
            d.buyer_name = r.text("buyer_name");
            d.buyer_phone = r.text("buyer_phone");
            if (!r["warehouse_id"].isNull()) d.warehouse_id = r.integer("warehouse_id");
            const auto level = r.integer("price_level");
            d.price_level = level > 0 ? int(level) : 1;
        } else {
            d.price_level = 1;
        }
        d.notes = "مرتجع من فاتورة " + invoiceNo;
        // The money goes back the way the sale took it: a sale paid in cash and card is stored as "cash"
        // with a row per way, and its return is no cash refund unless the drawer took enough of it.
        const std::string saleMethod = trimmed(choice->payment_method).empty() ? std::string("cash") : choice->payment_method;
        d.payment_method = refundMethodOfSale(g, invoiceId, saleMethod, toHalalas(documentNetTotal(d)));
        d.source_doc_id = choice->source_id;
        d.partner_id = choice->partner_id;
        // Depends on the method settled above: a return on credit hands out no money, so its paid
        // amount is 0, while any other method pays back the whole net total.
        d.paid_amount = d.payment_method == "credit" ? 0 : documentNetTotal(d);
        // Taken at this till: the refund leaves the open shift's drawer and its report counts it.
        d.shift_id = data_.openShift ? std::optional(data_.openShift->id) : std::nullopt;
        // The question names what the till showed (the amount with its VAT) and sends goods back to the store
        // only when a stock item comes back; a dish made to order has none.
        bool goodsBack = false;
        // Asks the database only until the first stock item turns up, since one is enough to
        // settle the wording of the question.
        for (const DocumentLine& l : d.lines) {
            if (!l.item_id || goodsBack) continue;
            const Rows type = g.query("SELECT item_type FROM items WHERE id = ?", {*l.item_id});
            goodsBack = !type.empty() && type.front().text("item_type") == "stock";
        }
        const std::string message = "سيُرحَّل مرتجعٌ من الفاتورة " + invoiceNo + " بمبلغ " + formatAmount(documentNetTotal(d)) +
                                    (goodsBack ? " شامل الضريبة، وتعود بضاعتُه إلى المستودع." : " شامل الضريبة.");
        // A missing dialog counts as no, so a return is never posted without having been asked
        // about.
        if (!(dialogs_.confirm && dialogs_.confirm(kReturnConfirmTitle, message, kReturnConfirmButton))) return;
        // The picker and the question may have stood open for a while, so the right is read again
        // at the last moment before the save.
        if (!allowed("inv.sale_return")) {
            toast(kNoReturnRight, true);
            return;
        }
        // Through the cashier's commit: one save per token, the stock back with the document, the e-invoice
        // hand-over after the commit.
        DocumentService documents(&g, services_.context);
        LedgerSettings settings = state_.settings();
        PosSaleCommitter committer(g, documents, services_.einvoiceQueue, settings, services_.userId);
        // The token is new for each confirmed return, so two returns from the same invoice are not
        // taken for one save repeated.
        PosSaleRequest request{std::move(d), newCartToken(), services_.terminal};
        const PosSaleOutcome saved = committer.commit(request);
        const std::int64_t id = saved.invoiceId;
        // The document was moved into the request for the commit, so it is moved back here for the
        // number and the amount used below.
        d = std::move(request.document);
        for (const std::string& warning : saved.warnings) toast(warning, true);
        services_.context.ledger.writeAudit("rest_return", "invoice", id,
                                            "مرتجع " + d.doc_no + " من فاتورة " + invoiceNo + " بمبلغ " + formatAmount(d.paid_amount));
        toast(kReturnPostedPrefix + d.doc_no, false);
        if (dialogs_.printDocument) dialogs_.printDocument(id, false);
    } catch (const ShiftClosedForSale& e) {
        // This handler stands ahead of the catch-all, which would show the text but leave the
        // shift steps unaware that the shift is closed.
        toast(e.what(), true);
        shift_->shiftFoundClosed();
    } catch (...) {
        toast(withoutPostingPrefix(currentErrorText()), true);
    }
}

}  // namespace tesvar
