/*
 * Parks a cart in the held order tables, brings it back to the screen, and words the list of
 * parked orders. A move touches both the screen state and the database, which cannot change in one
 * step, so the state first records what is under way, then the tables change, then the mark is
 * cleared. HeldOrderService does the table work, and holdCart and resumeHeldOrder put the steps in
 * order. When a move stopped between steps, finishInterruptedHold and finishInterruptedResume use
 * the mark left behind to settle it.
 */
#include "pos/held/held_orders.h"

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/secrets/crypto.h"
#include "database/gateway/data_gateway.h"
#include "pos/services/sale_screen_defaults.h"
#include "trade/partners/partner_service.h"

namespace tesvar {

namespace {

// Null stays absent here instead of turning into 0, so a line without a warranty policy is not
// read as one with policy 0.
std::optional<std::int64_t> optionalInt(const Value& v) {
    if (v.isNull()) return std::nullopt;
    return toIntOrZero(v);
}

std::optional<double> optionalDouble(const Value& v) {
    if (v.isNull()) return std::nullopt;
    return toDoubleOrZero(v);
}

// The way back for the optional readers: an absent value is written as SQL null.
Value nullable(const std::optional<std::int64_t>& v) { return v ? Value(*v) : Value(); }
Value nullable(const std::optional<double>& v) { return v ? Value(*v) : Value(); }
Value nullable(const std::optional<std::string>& v) { return v ? Value(*v) : Value(); }

// Splits at commas, trims each piece and drops the empty ones, so "A1, ,B2," gives A1 and B2.
// After a trailing comma the start equals the length, which substr still accepts; it yields an
// empty piece and the loop ends.
std::vector<std::string> serialParts(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string_view part =
            utf8::trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!part.empty()) parts.emplace_back(part);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts, std::string_view with) {
    std::string out;
    for (const std::string& p : parts) {
        // The separator goes in only once there is text, so an empty first part does not leave a
        // separator at the front.
        if (!out.empty()) out += with;
        out += p;
    }
    return out;
}

// Text made of blanks only counts as no text and is stored as null; anything else is kept trimmed.
std::optional<std::string> blankToNone(std::optional<std::string> text) {
    if (!text) return std::nullopt;
    const std::string_view t = utf8::trim(*text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

DocumentLine heldLineFromRow(const Row& r) {
    DocumentLine l;
    l.item_id = r.integer("item_id");
    l.item_code = r.text("item_code");
    l.item_name = r.text("item_name");
    l.unit_name = r.text("unit_name");
    l.qty = r.number("qty");
    l.unit_factor = r.number("unit_factor");
    l.price = r.number("price");
    l.discount_rate = r.number("discount_rate");
    l.tax_rate = r.number("tax_rate");
    l.tax2_rate = r.number("tax2_rate");
    l.discount_value = r.number("discount_value");
    l.warranty_policy_id = optionalInt(r["warranty_policy_id"]);
    l.note = r.optionalText("note");
    l.consume_item_id = optionalInt(r["consume_item_id"]);
    l.consume_qty = optionalDouble(r["consume_qty"]);
    l.serial = serialFromHeld(r.text("serials"));
    // The held line is stored without a cost, so there is none to restore.
    l.cost = 0;
    return l;
}

}  // namespace

HeldOrder heldOrderFromRow(const Row& r) {
    HeldOrder o;
    o.id = r.integer("id");
    o.label = r.text("label");
    o.userName = r.text("user_name");
    o.partnerName = r.text("partner_name");
    o.partnerId = optionalInt(r["partner_id"]);
    o.warehouseId = optionalInt(r["warehouse_id"]);
    o.costCenterId = optionalInt(r["cost_center_id"]);
    // An order stored without a price level comes back at level 1.
    o.priceLevel = r["price_level"].isNull() ? 1 : static_cast<int>(r.integer("price_level"));
    o.total = r.number("total");
    o.linesCount = static_cast<int>(r.integer("lines_count"));
    o.notes = r.optionalText("notes");
    o.createdAt = r.text("created_at");
    o.discountIsAmount = r.integer("discount_is_amount") != 0;
    o.discountValue = r.number("discount_value");
    o.buyerName = r.text("buyer_name");
    o.buyerPhone = r.text("buyer_phone");
    return o;
}

// Brings the serials into one stored form, without blanks around the commas, and returns nothing
// when no serial is left. "A1 , B2" is stored as "A1,B2", and serialFromHeld hands it back as "A1,
// B2".
std::optional<std::string> heldSerialsText(std::string_view serial) {
    const auto parts = serialParts(serial);
    if (parts.empty()) return std::nullopt;
    return joined(parts, ",");
}

std::string serialFromHeld(std::string_view stored) { return joined(serialParts(stored), ", "); }

// A missing gateway is refused here, so the methods can use gateway_ without checking it.
HeldOrderService::HeldOrderService(DataGateway* gateway)
    : gateway_(gateway ? *gateway : throw DbException(kNoDatabaseMessage)) {}

std::vector<HeldOrder> HeldOrderService::listHeldOrders(const std::string& terminal) {
    std::vector<HeldOrder> out;
    // Newest first, and only the orders parked at this terminal.
    for (const Row& r : gateway_.query("SELECT * FROM held_orders WHERE terminal = ? ORDER BY id DESC", {terminal}))
        out.push_back(heldOrderFromRow(r));
    return out;
}

// The namespace is spelled out because the plain name would find this one-argument member and not
// the free function.
int HeldOrderService::countHeldOrders(const std::string& terminal) { return tesvar::countHeldOrders(gateway_, terminal); }

// Header and lines are written in one transaction, so a failure cannot leave an order without its
// lines. The user's name is copied in as text, which lets the list show it without another lookup;
// an unknown user leaves it empty.
std::int64_t HeldOrderService::holdOrder(const HoldRequest& q) {
    return gateway_.transaction([&] {
        std::string userName;
        if (q.userId) {
            const Rows users = gateway_.query("SELECT full_name FROM users WHERE id = ?", {*q.userId});
            if (!users.empty()) userName = users.front().text("full_name");
        }
        // The returned id ties the lines to this header. A partner name is stored only together
        // with a partner id, a discount of zero or below is stored as 0, and an empty token
        // becomes null.
        const std::int64_t id = gateway_.execute(
            "INSERT INTO held_orders (label, terminal, shift_id, user_id, user_name, partner_id, partner_name, "
            "warehouse_id, cost_center_id, price_level, total, lines_count, notes, created_at, discount_value, "
            "discount_is_amount, buyer_name, buyer_phone, hold_token) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {std::string(utf8::trim(q.label)), q.terminal, nullable(q.shiftId), nullable(q.userId), userName,
             nullable(q.partnerId), q.partnerId ? q.partnerName : std::string(), nullable(q.warehouseId),
             nullable(q.costCenterId), q.priceLevel, q.total, static_cast<std::int64_t>(q.lines.size()),
             nullable(blankToNone(q.notes)), nowIsoText(), q.discountValue > 0 ? q.discountValue : 0.0,
             q.discountIsAmount ? 1 : 0, std::string(utf8::trim(q.buyerName)), std::string(utf8::trim(q.buyerPhone)),
             q.token.empty() ? Value() : Value(q.token)});
        // The lines are added in cart order, and readHeldOrder sorts by id to bring that order
        // back. A line without an item id is stored with 0.
        std::vector<SqlStatement> lines;
        for (const DocumentLine& l : q.lines)
            lines.emplace_back(
                "INSERT INTO held_order_lines (held_id, item_id, item_code, item_name, qty, unit_name, unit_factor, "
                "price, discount_rate, tax_rate, tax2_rate, serials, note, consume_item_id, consume_qty, "
                "discount_value, warranty_policy_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                Args{id, l.item_id.value_or(0), l.item_code, l.item_name, l.qty, l.unit_name, l.unit_factor, l.price,
                     l.discount_rate, l.tax_rate, l.tax2_rate, nullable(heldSerialsText(l.serial)), nullable(l.note),
                     nullable(l.consume_item_id), nullable(l.consume_qty), l.discount_value,
                     nullable(l.warranty_policy_id)});
        if (!lines.empty()) gateway_.batch(lines);
        return id;
    });
}

// Only reads; the order stays parked until deleteHeldOrder removes it. An unknown id gives no
// value.
std::optional<ResumedHeldOrder> HeldOrderService::readHeldOrder(std::int64_t id) {
    const Rows header = gateway_.query("SELECT * FROM held_orders WHERE id = ?", {id});
    if (header.empty()) return std::nullopt;
    ResumedHeldOrder out;
    out.order = heldOrderFromRow(header.front());
    for (const Row& r : gateway_.query("SELECT * FROM held_order_lines WHERE held_id = ? ORDER BY id", {id}))
        out.lines.push_back(heldLineFromRow(r));
    // The customer is looked up afresh by id, so the sale goes on with the partner's present
    // record and not with the name copied when the order was parked.
    if (out.order.partnerId) out.customer = PartnerService(&gateway_).getPartnerById(*out.order.partnerId);
    return out;
}

// The result says whether the header was still there. resumeHeldOrder depends on it: of two
// attempts to take the same order, only one gets true.
bool HeldOrderService::deleteHeldOrder(std::int64_t id) {
    return gateway_.transaction([&] {
        gateway_.execute("DELETE FROM held_order_lines WHERE held_id = ?", {id});
        return gateway_.execute("DELETE FROM held_orders WHERE id = ?", {id}) > 0;
    });
}

bool HeldOrderService::holdCommitted(const std::string& token) {
    // An empty token never counts as written; holdOrder stores null in its place, so there would
    // be nothing to find.
    return !token.empty() && queryInt(gateway_, "SELECT COUNT(*) FROM held_orders WHERE hold_token = ?", {token}) > 0;
}

// ---- The cart side ----

HoldRequest holdRequestFromCart(const CashierScreenState& state, std::string label, std::optional<std::string> note) {
    // Takes a snapshot and leaves the cart as it is. The token stays empty here; holdCart fills it
    // in before writing.
    HoldRequest q;
    q.label = std::move(label);
    q.notes = std::move(note);
    q.terminal = state.setup().terminal;
    q.shiftId = state.openShiftId();
    q.userId = state.setup().userId;
    if (const auto& c = state.customer()) {
        q.partnerId = c->id;
        q.partnerName = c->name;
    }
    q.warehouseId = state.saleWarehouse();
    q.costCenterId = state.costCenter();
    q.priceLevel = state.priceLevel();
    q.total = state.cartGross();
    q.lines = state.lines();
    q.discountIsAmount = state.discountIsAmount();
    q.discountValue = state.discountValue();
    q.buyerName = state.walkInName();
    q.buyerPhone = state.walkInMobile();
    return q;
}

std::optional<std::int64_t> holdCart(CashierScreenState& state, HeldOrderService& service, std::string label,
                                     std::optional<std::string> note, const std::function<void(HoldStep)>& reached) {
    // An empty cart is not parked: nothing is marked or written, and the caller gets no id.
    if (!state.hasLines()) return std::nullopt;
    HoldRequest request = holdRequestFromCart(state, std::move(label), std::move(note));
    // Sixteen random bytes become a 32-character token. It lets a later check find the row even
    // when the work stopped before holdOrder could return the id.
    const auto bytes = crypto::randomBytes(16);
    request.token = crypto::toHex(bytes.data(), bytes.size());
    // The mark must come before the write. The other way round, a stop in between would leave the
    // order both in the file and in the cart, with nothing to show that they are the same.
    state.markHolding(request.token);
    if (reached) reached(HoldStep::marked);
    std::int64_t id = 0;
    try {
        id = service.holdOrder(request);
    } catch (...) {
        // The write failed, so the mark is withdrawn and the error passed on; the cart has not
        // been touched and can be parked again.
        state.clearPendingHold();
        throw;
    }
    if (reached) reached(HoldStep::written);
    // The order is in the file: the cart, its customer and buyer go with it.
    state.resetAfterSale();
    // By now the order is parked, so a failing count must not make the whole call look failed. The
    // number shown is raised by one instead, which accounts for the order just added.
    try {
        state.setHeldOrdersCount(service.countHeldOrders(state.setup().terminal));
    } catch (...) {
        state.setHeldOrdersCount(state.heldOrdersCount() + 1);
    }
    return id;
}

bool resumeHeldOrder(CashierScreenState& state, HeldOrderService& service, const ResumedHeldOrder& order,
                     const std::function<void(ResumeStep)>& reached) {
    HeldCartValues held;
    held.heldOrderId = order.order.id;
    held.lines = order.lines;
    held.discountIsAmount = order.order.discountIsAmount;
    held.discountValue = order.order.discountValue;
    held.note = order.order.notes;
    held.warehouse = order.order.warehouseId;
    held.costCenter = order.order.costCenterId;
    held.customer = order.customer;
    held.buyerName = order.order.buyerName;
    held.buyerPhone = order.order.buyerPhone;
    held.priceLevel = order.order.priceLevel;
    // The cart is filled before the held rows are deleted, so the order is in at least one of the
    // two places at any moment.
    state.applyHeldCart(held);
    if (reached) reached(ResumeStep::cartRecorded);
    // If this throws, the error reaches the caller before the pending mark is cleared, and
    // finishInterruptedResume can complete the deletion later.
    const bool taken = service.deleteHeldOrder(order.order.id);
    if (reached) reached(ResumeStep::heldDeleted);
    // False means the held order was already gone, taken or deleted elsewhere. The cart just
    // filled is then emptied again, so the same order is not sold twice.
    if (taken) state.clearPendingHeldOrder();
    else state.resetAfterSale();
    // The count is only for display; when it fails, the previous number stays and the result of
    // the resume still stands.
    try {
        state.setHeldOrdersCount(service.countHeldOrders(state.setup().terminal));
    } catch (...) {
    }
    return taken;
}

// Settles a hold that stopped between its mark and its end. If the token is in the table, the
// order is parked and the cart is cleared; if not, the cart stays and only the mark goes. True
// means the order was found parked.
bool finishInterruptedHold(CashierScreenState& state, HeldOrderService& service) {
    const auto token = state.pendingHold();
    if (!token) return false;
    if (service.holdCommitted(*token)) {
        state.resetAfterSale();
        return true;
    }
    state.clearPendingHold();
    return false;
}

// The cart already holds the order at this stage, so what remains is to delete the held rows and
// drop the mark. False covers both no pending resume and rows already deleted; unlike in
// resumeHeldOrder, missing rows do not empty the cart, since the stop may have come right after
// the deletion.
bool finishInterruptedResume(CashierScreenState& state, HeldOrderService& service) {
    const auto pending = state.pendingHeldOrder();
    if (!pending) return false;
    const bool deleted = service.deleteHeldOrder(*pending);
    state.clearPendingHeldOrder();
    return deleted;
}

// ---- What the list shows ----

std::string heldOrderTitle(const HeldOrder& order) {
    return order.label.empty() ? "طلب معلّق " + std::to_string(order.id) : order.label;
}

std::string heldOrderSubtitle(const HeldOrder& order, const std::string& noteCaption) {
    std::vector<std::string> parts;
    const auto moment = parseIsoDateTime(order.createdAt);
    // A stored moment that cannot be parsed is shown as it stands, so the line still tells
    // something about the time.
    parts.push_back(moment ? formatDateTimeMinutes(moment) : order.createdAt);
    if (!order.partnerName.empty()) parts.push_back(order.partnerName);
    if (!order.userName.empty()) parts.push_back(order.userName);
    if (order.notes && !order.notes->empty()) parts.push_back(noteCaption + *order.notes);
    return joined(parts, " · ");
}

// The number is the count of lines stored with the header, not the sum of their quantities.
std::string deleteHeldOrderMessage(const HeldOrder& order) {
    return "سيُحذف الطلب «" + (order.label.empty() ? std::string("بلا وسم") : order.label) + "» بكل أصنافه (" +
           std::to_string(order.linesCount) + " صنف). لا يمكن التراجع.";
}

int stepHeldSelection(int index, int step, int count) {
    // With no orders there is nothing to step through, and the remainder below would divide by
    // zero.
    if (count <= 0) return index;
    // Wraps at both ends. Adding the count before the second remainder corrects a negative first
    // one: from 0 one step back among 3 gives -1, then 2, the last entry; from 2 one step forward
    // gives 0.
    return ((index + step) % count + count) % count;
}

}  // namespace tesvar
