/*
 * Holds a restaurant order while it is being taken: its lines, discount, table, customer and what
 * the kitchen already has. Each line gets a key that stays with it while positions shift, and the
 * sent and stored quantities are kept in maps under that key. Prices are held before tax, so
 * amounts entered or listed with tax are converted on the way in and shown with tax again on the
 * way out. Changes that would take back quantities already sent report them as cuts, and under
 * SentCuts::refuse they leave the cart as it was. The cart writes nothing to the database; callers
 * save first and then report back through orderSent, unsentPartsStored or storedPartsWritten.
 */
#include "restaurant/cart/restaurant_cart.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "pos/dialogs/pos_dialog_rules.h"
#include "trade/documents/line_rules.h"
#include "trade/editor/line_taxes.h"

namespace tesvar {
namespace {

// A missing note and an empty one count as different, so such lines are not merged.
bool sameCartNote(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a.value_or("") == b.value_or("") && a.has_value() == b.has_value();
}

}  // namespace

CartTaxes cartTaxesFrom(const LedgerSettings& settings) {
    return {taxCharged(settings), pricesCountTaxInclusive(settings)};
}

RestaurantCart::RestaurantCart(std::string defaultOrderType) : orderType_(std::move(defaultOrderType)) {}

std::vector<DocumentLine> RestaurantCart::documentLines() const {
    std::vector<DocumentLine> out;
    out.reserve(lines_.size());
    for (const auto& l : lines_) out.push_back(l.line);
    return out;
}

// Gives lines_.size() for an unknown key; callers must compare with the size before indexing.
std::size_t RestaurantCart::indexOf(std::uint64_t key) const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].key == key) return i;
    return lines_.size();
}

// The pointer leads into the vector, so adding or removing a line can invalidate it.
const RestaurantLine* RestaurantCart::findLine(std::uint64_t key) const {
    const std::size_t i = indexOf(key);
    return i < lines_.size() ? &lines_[i] : nullptr;
}

double RestaurantCart::sentQty(std::uint64_t key) const {
    const auto it = sentQty_.find(key);
    return it == sentQty_.end() ? 0 : it->second;
}

double RestaurantCart::unsentQty(std::uint64_t key) const {
    const RestaurantLine* l = findLine(key);
    return l ? l->line.qty - sentQty(key) : 0;
}

// Keys come from a rising counter, so a removed line's key is not handed to a later one. A
// position beyond the end appends.
std::uint64_t RestaurantCart::appendLine(DocumentLine line, std::optional<std::size_t> at) {
    const std::uint64_t key = nextKey_++;
    RestaurantLine entry{key, std::move(line)};
    if (at && *at <= lines_.size()) lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*at), std::move(entry));
    else lines_.push_back(std::move(entry));
    return key;
}

// ---- figures ----

CartFigures RestaurantCart::figures() const {
    // A percentage above 0 takes precedence; the fixed value counts only without one.
    const bool percent = discountPercent_ > 0;
    return computeCartFigures(documentLines(), !percent, percent ? discountPercent_ : discountValue_, 0);
}

double RestaurantCart::orderSubtotal() const { return computeCartFigures(documentLines(), false, 0, 0).netDue; }

// The subtraction is done in whole halalas to avoid binary fractions: a subtotal of 115.00 with
// 103.50 due gives 11500 − 10350 = 1150, shown as 11.50.
double RestaurantCart::shownDiscount() const { return fromHalalas(toHalalas(orderSubtotal()) - figures().netDueHalalas); }

// VAT is charged on the net and the excise together. A net of 100 with an excise of 50 at 15%
// gives 150 + 22.50 = 172.50.
double RestaurantCart::lineTotal(const DocumentLine& line) {
    const double net = lineNet(line);
    const double excise = lineExciseAmount(line);
    return net + excise + (net + excise) * line.tax_rate / 100;
}

// The line stores its price before tax, so the unit price shown has both taxes added back.
double RestaurantCart::taxInclusiveUnitPrice(const DocumentLine& line) {
    return inclusivePriceFromBeforeTax(line.price, line.tax_rate, line.tax2_rate);
}

std::string RestaurantCart::lineQuantityText(const DocumentLine& line) {
    return formatNumberTrimmed(line.qty) + " × " + formatAmount(taxInclusiveUnitPrice(line));
}

double RestaurantCart::orderProfit() const {
    // The cashier's one profit rule, in halalas: the lines' profit at their cached costs, less the discount's
    // share before tax (the discount is taken off a total with its taxes; only that share is the
    // restaurant's loss). The breakdown the tile opens shows the same rows adding up to this figure.
    return cartProfit(documentLines(), itemCostById, figures().discountShareBeforeTax);
}

// A percentage has already become an amount in figures(), so the document's rate is set to 0 and
// only the amount is carried over.
void RestaurantCart::applyDiscountToDocument(TradeDocument& document) const {
    document.discount_rate = 0;
    document.discount_value = figures().discountShareBeforeTax;
}

std::string RestaurantCart::discountRowLabel() const {
    if (discountPercent_ > 0) return "الخصم " + formatNumberTrimmed(discountPercent_) + "%";
    return "الخصم";
}

// ---- the lines ----

std::uint64_t RestaurantCart::addMenuItemLine(const Item& item, const AddonChoice& choice, const CartTaxes& taxes,
                                              const std::function<double(const Item&)>& exciseOf) {
    const std::int64_t itemId = item.id.value_or(0);
    auto excise = itemExciseById.find(itemId);
    // The excise rate is looked up once per item and kept, a rate of 0 included, so adding the
    // item again costs no second look-up.
    if (excise == itemExciseById.end()) {
        const double rate = exciseOf ? exciseOf(item) : 0;  // a failing look-up leaves the cart as it was
        excise = itemExciseById.emplace(itemId, rate).first;
    }
    std::optional<std::string> note;
    if (!choice.labels.empty()) note = addonLabelsText(choice.labels);
    for (auto& l : lines_) {
        // Only the item and the note are compared. A match raises the quantity of the existing
        // line, which keeps the price and tax rates it was added with.
        if (l.line.item_id == item.id && sameCartNote(l.line.note, note)) {
            l.line.qty += choice.qty;
            return l.key;
        }
    }
    DocumentLine line;
    line.item_id = item.id;
    line.item_code = itemLineCode(item);
    line.item_name = item.name;
    line.qty = choice.qty;
    line.unit_name = item.unit1;
    line.unit_factor = 1;
    const double vat = taxes.taxEnabled ? item.tax_rate : 0;
    const double exciseRate = taxes.taxEnabled ? excise->second : 0;
    // The add-ons' extra is added before tax is taken out, so it counts as tax-inclusive just like
    // the listed price. An item at 20 with an extra of 3 and 15% VAT makes 23, stored as 20 before
    // tax.
    double price = itemPriceForLevel(item, 1) + choice.extraPrice;
    // A listed price with its taxes loses VAT and excise together, as on every other road into a sale.
    if (taxes.pricesIncludeTax && (vat > 0 || exciseRate > 0)) price = priceBeforeTaxFromInclusive(price, vat, exciseRate);
    line.price = price;
    line.tax_rate = vat;
    line.tax2_rate = exciseRate;
    line.note = note;
    return appendLine(std::move(line));
}

// Splits portions off a line, one for each choice with add-ons. From a line of 5, choices of 2 and
// 1 with 3 available leave 2 on the line and put 2 and 1 on others. The result is true when the
// line was used up and removed, so its key no longer finds anything.
bool RestaurantCart::applyAddonChoicesToLine(std::uint64_t key, const std::vector<AddonChoice>& choices, double available,
                                             bool vatOn, bool pricesIncludeTax) {
    std::size_t index = indexOf(key);
    if (index >= lines_.size()) return false;
    std::size_t insertAt = index + 1;
    double used = 0;
    for (const AddonChoice& choice : choices) {
        if (choice.labels.empty()) continue;
        // A choice gets at most what is left: with 3 available, choices of 2 and 2 take 2 and 1,
        // and a further choice ends the loop.
        const double portion = std::min(choice.qty, available - used);
        if (portion < kCartQtyEpsilon) break;
        // This has to be a copy, since appendLine below can reallocate the vector and leave a
        // reference dangling.
        const DocumentLine base = lines_[index].line;
        const std::string own(utf8::trim(base.note.value_or("")));
        // The line's own note comes first and the add-on labels follow, so what was written before
        // is kept.
        const std::string newNote = (own.empty() ? "" : own + " · ") + addonLabelsText(choice.labels);
        double extra = choice.extraPrice;
        // The base price is already before tax, so only the extra is converted.
        if (pricesIncludeTax && vatOn) extra = priceBeforeTaxFromInclusive(extra, base.tax_rate, base.tax2_rate);
        const double newPrice = base.price + extra;
        bool merged = false;
        for (auto& other : lines_) {
            // The line being split is passed over, as its own quantity is reduced after the loop.
            if (other.key == key) continue;
            // The price has to match here as well as the item and note, since the merged portion
            // takes over the other line's price.
            if (other.line.item_id == base.item_id && other.line.note == newNote &&
                std::fabs(other.line.price - newPrice) <= kCartQtyEpsilon) {
                other.line.qty += portion;
                merged = true;
                break;
            }
        }
        if (!merged) {
            DocumentLine split;
            split.item_id = base.item_id;
            split.item_code = base.item_code;
            split.item_name = base.item_name;
            split.unit_name = base.unit_name;
            split.unit_factor = base.unit_factor;
            split.tax_rate = base.tax_rate;
            split.tax2_rate = base.tax2_rate;
            split.qty = portion;
            split.price = newPrice;
            split.note = newNote;
            // Advancing the position places the new lines right below the split one, in the order
            // of the choices.
            appendLine(std::move(split), insertAt++);
            index = indexOf(key);
        }
        used += portion;
    }
    lines_[index].line.qty -= used;
    // A remainder below the epsilon counts as nothing, so rounding residue does not leave a line
    // of almost 0.
    if (lines_[index].line.qty < kCartQtyEpsilon) {
        sentQty_.erase(key);
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }
    return false;
}

void RestaurantCart::increaseQuantity(std::uint64_t key) {
    const std::size_t i = indexOf(key);
    // The sent quantity stays as it is, so the added unit counts as unsent.
    if (i < lines_.size()) lines_[i].line.qty += 1;
}

CartChange RestaurantCart::decreaseQuantity(std::uint64_t key, SentCuts cuts) {
    CartChange change;
    const std::size_t i = indexOf(key);
    if (i >= lines_.size()) {
        change.applied = false;
        return change;
    }
    DocumentLine& line = lines_[i].line;
    // A quantity of 1 or less drops to 0 and the line goes; 2.5 becomes 1.5.
    const double left = line.qty > 1 ? line.qty - 1 : 0;
    const double sent = sentQty(key);
    // Only what the kitchen already has makes a cut. With a quantity of 3 and 2 sent, the first
    // decrease leaves 2 and cuts nothing; the next leaves 1 and reports a cut from 2 to 1.
    if (sent > left + kCartQtyEpsilon) {
        change.cuts.push_back({key, line.item_id, line.item_name, sent, left});
        // The cuts are returned with the refusal, so the caller can show them and call again with
        // cuts allowed.
        if (cuts == SentCuts::refuse) {
            change.applied = false;
            return change;
        }
    }
    if (left > 0) {
        line.qty = left;
        // What was taken back is no longer the kitchen's.
        if (sent > left) sentQty_[key] = left;
    } else {
        sentQty_.erase(key);
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return change;
}

CartChange RestaurantCart::setQuantity(std::uint64_t key, double qty, SentCuts cuts) {
    CartChange change;
    const std::size_t i = indexOf(key);
    if (i >= lines_.size()) {
        change.applied = false;
        return change;
    }
    // Zero, negative and non-finite quantities become 1, so this method does not remove a line;
    // decreaseQuantity does that.
    if (!std::isfinite(qty) || !(qty > 0)) qty = 1;
    DocumentLine& line = lines_[i].line;
    const double sent = sentQty(key);
    if (sent > qty + kCartQtyEpsilon) {
        change.cuts.push_back({key, line.item_id, line.item_name, sent, qty});
        if (cuts == SentCuts::refuse) {
            change.applied = false;
            return change;
        }
    }
    line.qty = qty;
    // The sent quantity is lowered with the line, so that it does not exceed the quantity and make
    // unsentQty negative.
    if (sent > qty) sentQty_[key] = qty;
    return change;
}

// The inverse of taxInclusiveUnitPrice: the amount includes both taxes at the line's own rates,
// and the price is stored without them.
void RestaurantCart::setPriceFromTaxInclusive(std::uint64_t key, double amount) {
    const std::size_t i = indexOf(key);
    if (i < lines_.size())
        lines_[i].line.price = priceBeforeTaxFromInclusive(amount, lines_[i].line.tax_rate, lines_[i].line.tax2_rate);
}

// ---- the kitchen ----

KitchenLines RestaurantCart::unsentOrderLines() const {
    KitchenLines out;
    for (const auto& l : lines_) {
        // Only the difference goes to the kitchen: a line raised from 3 sent to 5 yields a copy
        // with a quantity of 2.
        const double rest = l.line.qty - sentQty(l.key);
        if (!(rest > kCartQtyEpsilon)) continue;
        // The copy is filled field by field without the tax rates, so it does not serve for
        // computing totals.
        DocumentLine copy;
        copy.item_id = l.line.item_id;
        copy.item_code = l.line.item_code;
        copy.item_name = l.line.item_name;
        copy.unit_name = l.line.unit_name;
        copy.unit_factor = l.line.unit_factor;
        copy.price = l.line.price;
        copy.note = l.line.note;
        copy.qty = rest;
        out.push_back(std::move(copy));
    }
    return out;
}

void RestaurantCart::markOrderLinesSent() {
    // Clearing first also drops entries whose lines are gone.
    sentQty_.clear();
    for (const auto& l : lines_) sentQty_[l.key] = l.line.qty;
}

// Positions refer to the list unsentOrderLines returned, so the lines must not change between the
// two calls.
void RestaurantCart::markUnsentLinesSent(const std::vector<std::size_t>& unsentPositions) {
    std::vector<std::uint64_t> keys;  // the lines of unsentOrderLines, in its order
    for (const auto& l : lines_)
        if (l.line.qty - sentQty(l.key) > kCartQtyEpsilon) keys.push_back(l.key);
    for (const std::size_t at : unsentPositions)
        if (at < keys.size())
            if (const RestaurantLine* l = findLine(keys[at])) sentQty_[l->key] = l->line.qty;
}

// Adds to the lines already there; openTable empties the cart first.
void RestaurantCart::restoreOrderLines(const Rows& rows) {
    for (const Row& row : rows) {
        DocumentLine line;
        line.item_id = row.integer("item_id");
        line.item_code = row.text("item_code");
        line.item_name = row.text("item_name");
        // Numbers may come back as texts with thousands separators ("1,250").
        line.qty = row.number("qty");
        line.unit_name = row.text("unit1");
        line.unit_factor = 1;
        line.price = row.number("price");
        line.tax_rate = row.number("tax_rate");
        line.tax2_rate = row.number("tax2_rate");
        line.note = row.optionalText("note");
        const bool sent = row.integer("sent_to_kitchen") == 1;
        // Taken before the line is moved into the cart, because the maps below still need it.
        const double qty = line.qty;
        const std::uint64_t key = appendLine(std::move(line));
        // A saved row is either wholly sent or wholly unsent; its full quantity goes into one map
        // or the other.
        if (sent) sentQty_[key] = qty;
        else storedUnsent_[key] = qty;
    }
}

// ---- the customer ----

void RestaurantCart::setOrderCustomer(const Partner& partner) {
    // The typed texts are overwritten along with the customer, so the fields show the chosen
    // partner.
    customer_ = partner;
    customerNameText = partner.name;
    customerPhoneText = partner.mobile.value_or("");
}

std::optional<std::pair<std::string, std::string>> RestaurantCart::typedCustomerDetails() const {
    // Typed details count only while no customer or the retail one is set; a chosen partner has
    // its own record.
    if (customer_ && !customer_->is_retail) return std::nullopt;
    std::string name(utf8::trim(customerNameText));
    std::string phone(utf8::trim(customerPhoneText));
    if (name.empty() && phone.empty()) return std::nullopt;
    return std::make_pair(std::move(name), std::move(phone));
}

bool RestaurantCart::canOpenCustomerCard(const SignedInUser* user) const {
    return customer_ && !customer_->is_retail && hasPermission(user, "partners.edit");
}

void RestaurantCart::backToWalkIn(const std::optional<Partner>& walkIn) {
    // A partner not marked retail is not accepted as the walk-in, and the order then has no
    // customer.
    if (walkIn && walkIn->is_retail) customer_ = walkIn;
    else customer_.reset();
    customerNameText.clear();
    customerPhoneText.clear();
}

// ---- texts ----

std::string RestaurantCart::orderTitle(const std::vector<std::pair<std::int64_t, std::string>>& tableNames) const {
    std::string title = orderTypeCaption(orderType_);
    if (tableId_) {
        std::string name;
        for (const auto& [id, n] : tableNames)
            if (id == *tableId_) {
                name = n;
                break;
            }
        // A table missing from the given names still adds the dash, with an empty name after it.
        title += " — " + name;
    }
    return title;
}

std::vector<AddonGroup> RestaurantCart::addonGroupsOfLine(std::uint64_t key) const {
    std::vector<AddonGroup> out;
    const RestaurantLine* l = findLine(key);
    if (!l || !l->line.item_id) return out;
    const auto it = addonGroupsByItem.find(*l->line.item_id);
    if (it == addonGroupsByItem.end()) return out;
    for (const AddonGroup& g : it->second)
        if (!g.isRequired) out.push_back(g);
    return out;
}

// ---- state changes ----

std::vector<SentCut> RestaurantCart::cutsOfDroppingAll() const {
    // Lists every line with a sent quantity as cut to 0. Nothing is changed, so callers can use it
    // to decide before dropping the lines.
    std::vector<SentCut> cuts;
    for (const auto& l : lines_)
        if (const double sent = sentQty(l.key); sent > kCartQtyEpsilon) cuts.push_back({l.key, l.line.item_id, l.line.item_name, sent, 0});
    return cuts;
}

// The lines and both maps go together because the maps are keyed by the lines. The key counter
// runs on.
void RestaurantCart::dropAllLines() {
    lines_.clear();
    sentQty_.clear();
    storedUnsent_.clear();
}

void RestaurantCart::chooseOrderType(const std::string& type) {
    orderType_ = type;
    // Only a dine-in order holds a table, so any other type gives it up.
    if (type != "dine_in") tableId_.reset();
}

CartChange RestaurantCart::openTable(std::int64_t tableId, std::optional<std::int64_t> openOrderId, const Rows& savedLines,
                                     SentCuts cuts) {
    CartChange change;
    // The cuts are collected before the first change, so that a refusal leaves the current order
    // untouched.
    change.cuts = cutsOfDroppingAll();
    // The saved order's lines are in the database; only lines sent from an order not saved would be lost.
    if (!change.cuts.empty() && cuts == SentCuts::refuse) {
        change.applied = false;
        return change;
    }
    orderType_ = "dine_in";
    tableId_ = tableId;
    dropAllLines();
    discountPercent_ = 0;
    discountValue_ = 0;
    openOrderId_ = openOrderId;
    // A table without an open order starts with an empty cart.
    if (openOrderId) restoreOrderLines(savedLines);
    return change;
}

// Unlike openTable, this keeps the lines, the discount and the open order, and only changes where
// the order sits.
void RestaurantCart::seatAtTable(std::int64_t tableId) {
    orderType_ = "dine_in";
    tableId_ = tableId;
}

void RestaurantCart::orderSent(std::int64_t orderId, bool hadUnsentLines) {
    openOrderId_ = orderId;
    // Without unsent lines only the order id is recorded and the sent quantities stay as they
    // were.
    if (hadUnsentLines) markOrderLinesSent();
}

void RestaurantCart::resetAfterCheckout(const std::string& defaultType) {
    lines_.clear();
    openOrderId_.reset();
    tableId_.reset();
    discountPercent_ = 0;
    discountValue_ = 0;
    note_.reset();
    orderType_ = defaultType;
    sentQty_.clear();
    storedUnsent_.clear();
}

// The lines are dropped here, so the caller must have taken them, for example through
// documentLines, before calling.
CartChange RestaurantCart::holdOrder(const std::string& defaultType, SentCuts cuts) {
    CartChange change;
    change.cuts = cutsOfDroppingAll();
    if (!change.cuts.empty() && cuts == SentCuts::refuse) {
        change.applied = false;
        return change;
    }
    dropAllLines();
    note_.reset();
    openOrderId_.reset();
    tableId_.reset();
    orderType_ = defaultType;
    return change;
}

CartChange RestaurantCart::resumeHeldOrder(const std::vector<DocumentLine>& lines, std::optional<std::string> note, SentCuts cuts) {
    CartChange change;
    change.cuts = cutsOfDroppingAll();
    if (!change.cuts.empty() && cuts == SentCuts::refuse) {
        change.applied = false;
        return change;
    }
    dropAllLines();
    // Each line gets a new key and no sent quantity, so the whole resumed order counts as unsent.
    for (const auto& l : lines) appendLine(l);
    note_ = std::move(note);
    openOrderId_.reset();
    return change;
}

void RestaurantCart::setNote(const std::string& text) {
    if (text.empty()) note_.reset();
    else note_ = text;
}

std::vector<RestaurantCart::StoredPart> RestaurantCart::storedParts() const {
    std::vector<StoredPart> out;
    for (const auto& l : lines_) {
        // Capped at the line's quantity, so that the two parts together do not exceed it.
        const double sent = std::min(sentQty(l.key), l.line.qty);
        const auto stored = storedUnsent_.find(l.key);
        // Covers only what was stored before: a line of 6 with 3 sent and 2 stored unsent gives 3
        // and 2, and the newest unit is left out.
        const double unsent = stored == storedUnsent_.end() ? 0 : std::min(stored->second, l.line.qty - sent);
        if (sent > kCartQtyEpsilon || unsent > kCartQtyEpsilon) out.push_back({l.line, sent, unsent});
    }
    return out;
}

// For use once the unsent rest of every line has been saved: the map is rebuilt from the current
// lines, replacing what it held.
void RestaurantCart::unsentPartsStored() {
    storedUnsent_.clear();
    for (const auto& l : lines_)
        if (const double rest = l.line.qty - sentQty(l.key); rest > kCartQtyEpsilon) storedUnsent_[l.key] = rest;
}

void RestaurantCart::storedPartsWritten() {
    for (auto it = storedUnsent_.begin(); it != storedUnsent_.end();) {
        const RestaurantLine* l = findLine(it->first);
        const double rest = l ? l->line.qty - sentQty(l->key) : 0;
        // The stored part can shrink here but not grow. With 2 stored, a rest of 1 lowers it to 1,
        // while a rest of 4 leaves it at 2 because the additions were not stored. A removed line
        // has a rest of 0 and loses its entry.
        it->second = std::min(it->second, rest);
        if (it->second > kCartQtyEpsilon) ++it;
        else it = storedUnsent_.erase(it);
    }
}

void RestaurantCart::setDiscount(double percent, double value) {
    // This is the total before any discount, so the discount being replaced does not narrow the
    // range of the new one.
    const double subtotal = orderSubtotal();
    discountPercent_ = std::isfinite(percent) ? std::clamp(percent, 0.0, 100.0) : 0;
    // A value of 100 on a subtotal of 80 is held at 80. The inner max keeps the upper bound at 0
    // or above, as std::clamp needs a lower bound no greater than the upper. Non-finite input
    // gives 0.
    discountValue_ = std::isfinite(value) ? std::clamp(value, 0.0, std::max(0.0, subtotal)) : 0;
}

// ---- free functions ----

std::string orderTypeCaption(const std::string& type) {
    if (type == "takeaway") return "سفري";
    if (type == "delivery") return "توصيل";
    // Any other type, an unknown one included, reads as dine-in, matching the fallback in
    // defaultOrderType.
    return "صالة";
}

std::string defaultOrderType(const LedgerSettings& settings) {
    const std::string value = getSetting(settings, "rest.default_order_type", "dine_in");
    // A setting that is not one of the known types is ignored.
    for (const char* t : kOrderTypes)
        if (value == t) return value;
    return "dine_in";
}

// Splits at Latin and Arabic commas and semicolons and at line breaks. "no onion, spicy; no onion"
// gives "no onion" and "spicy", in order of first appearance.
std::vector<std::string> parseQuickNotes(const std::string& text) {
    std::vector<std::string> notes;
    std::set<std::string> seen;
    std::string piece;
    auto flush = [&] {
        std::string t(utf8::trim(piece));
        piece.clear();
        // The text is compared after trimming, so pieces differing only in outer spaces count as
        // duplicates; blank pieces are dropped.
        if (!t.empty() && seen.insert(t).second) notes.push_back(std::move(t));
    };
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t cp = utf8::next(text, pos);
        if (cp == U'\u060C' || cp == U',' || cp == U'\u061B' || cp == U';' || cp == U'\n' || cp == U'\r') flush();
        else piece.append(text, start, pos - start);
    }
    // The last piece has no separator after it and would otherwise be lost.
    flush();
    return notes;
}

std::function<double(const Item&)> itemExciseLookup(DataGateway& gateway) {
    // The gateway is captured by reference and must outlive the returned function.
    return [&gateway](const Item& item) { return itemExciseRate(gateway, item); };
}

}  // namespace tesvar
