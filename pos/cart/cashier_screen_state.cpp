/*
 * Holds what a cashier's sale consists of (cart, buyer, discount, note, card charge) with the
 * screen's flags, and tells listeners of changes through Qt signals. A change to the sale is
 * stored first and announced second: the setter alters its field, writeRecovery() puts the cart on
 * disk, then cartChanged, customerChanged or stateChanged goes out. Fields that are not in the
 * recovery file, such as the warehouse and the paid text, only signal. After a restart
 * restoreRecoveredCart() fills the cart again, and applyDefaults() follows it, filling in the
 * customer only when none is set and refreshing the item codes.
 */
#include "pos/cart/cashier_screen_state.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/files/app_folders.h"
#include "core/files/file_io.h"
#include "core/format/numbers.h"
#include "core/secrets/crypto.h"
#include "pos/dialogs/pos_dialog_rules.h"
#include "pos/services/sale_screen_defaults.h"
#include "trade/documents/line_rules.h"
#include "trade/editor/line_taxes.h"
#include "trade/grid/line_grid_state.h"
#include "core/format/money.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

using nlohmann::json;

template <class T>
json optionalJson(const std::optional<T>& v) {
    return v ? json(*v) : json(nullptr);
}
// A missing key and a null read alike, so a file that was written without the field still loads; a
// value of another type throws json::exception.
template <class T>
std::optional<T> optionalFrom(const json& j, const char* key) {
    if (!j.contains(key) || j.at(key).is_null()) return std::nullopt;
    return j.at(key).get<T>();
}

// A new line field must be added in three places: here, in sameRecoveredLine() and in
// lineFromJson(). Left out of the comparison, a change to it alone would not be journalled.
json lineToJson(const DocumentLine& l) {
    return json{{"item_id", optionalJson(l.item_id)},
                {"item_code", l.item_code},
                {"item_name", l.item_name},
                {"qty", l.qty},
                {"unit_name", l.unit_name},
                {"unit_factor", l.unit_factor},
                {"price", l.price},
                {"discount_rate", l.discount_rate},
                {"discount_value", l.discount_value},
                {"tax_rate", l.tax_rate},
                {"tax2_rate", l.tax2_rate},
                {"serial", l.serial},
                {"note", optionalJson(l.note)},
                {"warranty_policy_id", optionalJson(l.warranty_policy_id)},
                {"warranty_label", optionalJson(l.warranty_label)},
                {"consume_item_id", optionalJson(l.consume_item_id)},
                {"consume_qty", optionalJson(l.consume_qty)}};
}

// The fields lineToJson writes, compared: a line that compares equal writes the same record.
bool sameRecoveredLine(const DocumentLine& a, const DocumentLine& b) {
    // Numbers are compared before texts, so a changed quantity or price is found without comparing
    // strings. The comparison of doubles is exact, so the smallest change counts.
    return a.item_id == b.item_id && a.qty == b.qty && a.unit_factor == b.unit_factor && a.price == b.price &&
           a.discount_rate == b.discount_rate && a.discount_value == b.discount_value && a.tax_rate == b.tax_rate &&
           a.tax2_rate == b.tax2_rate && a.consume_item_id == b.consume_item_id && a.consume_qty == b.consume_qty &&
           a.warranty_policy_id == b.warranty_policy_id && a.item_code == b.item_code && a.item_name == b.item_name &&
           a.unit_name == b.unit_name && a.serial == b.serial && a.note == b.note && a.warranty_label == b.warranty_label;
}

DocumentLine lineFromJson(const json& j) {
    DocumentLine l;
    l.item_id = optionalFrom<std::int64_t>(j, "item_id");
    l.item_code = j.value("item_code", "");
    l.item_name = j.value("item_name", "");
    l.qty = j.value("qty", 0.0);
    l.unit_name = j.value("unit_name", "");
    l.unit_factor = j.value("unit_factor", 1.0);
    l.price = j.value("price", 0.0);
    l.discount_rate = j.value("discount_rate", 0.0);
    l.discount_value = j.value("discount_value", 0.0);
    l.tax_rate = j.value("tax_rate", 0.0);
    l.tax2_rate = j.value("tax2_rate", 0.0);
    l.serial = j.value("serial", "");
    l.note = optionalFrom<std::string>(j, "note");
    l.warranty_policy_id = optionalFrom<std::int64_t>(j, "warranty_policy_id");
    l.warranty_label = optionalFrom<std::string>(j, "warranty_label");
    l.consume_item_id = optionalFrom<std::int64_t>(j, "consume_item_id");
    l.consume_qty = optionalFrom<double>(j, "consume_qty");
    return l;
}

// Format 3: a snapshot with its journal of changes (CartRecoveryFile). Format 2, the whole cart in one file,
// a line's item_code the item's code; format 1 kept the barcode (else the code) there. Their files are still
// read, and the opening load puts the codes back.
constexpr int kRecoveryFormat = CartRecoveryFile::kFormat;
constexpr int kRecoveryWholeFileFormat = 2;
constexpr int kRecoveryFirstFormat = 1;
// The recovery file is outside input when it is read back: a bounded size and line count.
constexpr std::uintmax_t kRecoveryMaxBytes = 16 * 1024 * 1024;
constexpr std::size_t kRecoveryMaxLines = 10000;

std::string freshCartToken() {
    // 16 bytes become 32 hex digits, the length isCartToken() asks for when the token is read
    // back.
    const auto bytes = crypto::randomBytes(16);
    return crypto::toHex(bytes.data(), bytes.size());
}

// A token read back from the file: 32 lower-case hex digits, nothing else.
bool isCartToken(const std::string& text) {
    return text.size() == 32 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

json chargeToJson(const CartCardCharge& c) {
    return json{{"reference", c.reference}, {"amount_halalas", c.amountHalalas}, {"state", c.state},
                {"auth_code", c.authCode},  {"rrn", c.rrn},                     {"masked_pan", c.maskedPan},
                {"message", c.message}};
}

std::optional<CartCardCharge> chargeFromJson(const json& doc) {
    if (!doc.contains("card_charge") || !doc.at("card_charge").is_object()) return std::nullopt;
    const json& j = doc.at("card_charge");
    CartCardCharge c;
    c.reference = j.value("reference", "");
    c.amountHalalas = j.value("amount_halalas", std::int64_t{0});
    c.state = j.value("state", "");
    c.authCode = j.value("auth_code", "");
    c.rrn = j.value("rrn", "");
    c.maskedPan = j.value("masked_pan", "");
    c.message = j.value("message", "");
    // A charge counts only with a reference, a positive amount and one of these two states;
    // otherwise the file is read as having none, and then an empty cart is not restored.
    if (c.reference.empty() || c.amountHalalas <= 0 || (c.state != "approved" && c.state != "unknown"))
        return std::nullopt;
    return c;
}

}  // namespace

std::filesystem::path cartRecoveryFile(std::string_view companyIdentity, std::string_view terminal) {
    // The hash gives each pair of company and terminal a file name of its own, without either text
    // showing in it; 24 hex digits keep 96 bits. The same pair must give the same name in the next
    // run, or the saved cart is not found.
    const std::string key = crypto::sha256Hex(std::string(companyIdentity) + "|" + std::string(terminal)).substr(0, 24);
    return appSupportFolder() / "pos" / ("cart-" + key + ".json");
}

CashierScreenState::CashierScreenState(CashierSetup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), recovery_(setup_.recoveryFile, &lineToJson, &sameRecoveredLine), cartToken_(freshCartToken()) {
    gate_ = LineChangeGate(setup_.rights, setup_.audit,
                           [this](const std::string& text, bool error) { say(text, error); });
}

CashierScreenState::~CashierScreenState() = default;

std::string CashierScreenState::setting(std::string_view key, std::string_view fallback) const {
    return setup_.context.ledger.settingOr(key, fallback);
}

bool CashierScreenState::flag(std::string_view key, bool fallback) const {
    // The fallback goes through the same test as a stored value. Only "1" and "true" in lower case
    // count as on; "yes" or "TRUE" is off.
    const std::string v = setting(key, fallback ? "1" : "0");
    return v == "1" || v == "true";
}

void CashierScreenState::saveShowProfitOn() {
    if (setup_.gateway) setup_.gateway->execute("INSERT OR REPLACE INTO settings (k, v) VALUES ('pos.show_profit', '1')");
}

double CashierScreenState::customerLedgerBalance() const {
    // These cases give 0 without a query. Otherwise debits of 500 and credits of 200 give 300;
    // COALESCE turns the NULL that SUM yields over no rows into 0.
    if (!customer_ || customer_->is_retail || !customer_->account_id || !setup_.gateway) return 0;
    return queryDouble(*setup_.gateway, "SELECT COALESCE(SUM(debit - credit), 0) FROM journal_lines WHERE account_id = ?",
                       {*customer_->account_id});
}

void CashierScreenState::say(const std::string& text, bool error) { emit message(QString::fromStdString(text), error); }

void CashierScreenState::recordCart() {
    writeRecovery();
    emit cartChanged();
}

void CashierScreenState::recordOther() {
    writeRecovery();
    emit stateChanged();
}

void CashierScreenState::renewCartToken() {
    // A charged card stays with its cart: the token goes only with the charge.
    if (!cardCharge_) cartToken_ = freshCartToken();
}

void CashierScreenState::setCardCharge(std::optional<CartCardCharge> charge) {
    // Saved at once, even for an empty cart: writeRecovery() keeps the file while a charge is
    // present. Clearing the charge of an empty cart renews the token and removes the file.
    cardCharge_ = std::move(charge);
    writeRecovery();
    emit stateChanged();
}

// ---- The cart ----

std::size_t CashierScreenState::addLine(DocumentLine line, const std::optional<Item>& item) {
    if (item && item->id) itemCache_[*item->id] = *item;
    cart_.append(std::move(line));
    recordCart();
    return cart_.size() - 1;
}

// Either raises the quantity of a like line or builds and prices a new one; both paths then go
// through the gift sync and one save. ownLine forces a new line whatever the setting says.
std::size_t CashierScreenState::addItemLine(const Item& item, double qty, std::optional<int> unit, bool ownLine) {
    if (item.id) itemCache_[*item.id] = item;
    const int u = unit.value_or(itemDefaultUnitIndex(item));
    const std::string unitName = itemUnitNameOf(item, u);
    std::optional<std::size_t> at;
    if (!ownLine && setting("sales.add_method") == "increase_qty") {
        for (std::size_t i = 0; i < cart_.size(); ++i) {
            const DocumentLine& l = cart_.at(i);
            // The first match wins, and the unit must match too: one more box joins a line of 2
            // boxes and makes 3, while a single piece of the same item gets its own line. Gift
            // lines are passed over, so a sold quantity is not added to a gift.
            if (!isGiftLine(l) && l.item_id == item.id && l.unit_name == unitName) {
                at = i;
                break;
            }
        }
    }
    if (at) {
        cart_.at(*at).qty += qty;
    } else {
        DocumentLine l;
        l.item_id = item.id;
        l.item_code = item.code;
        l.item_name = item.name;
        l.qty = qty;
        l.unit_name = unitName;
        l.unit_factor = itemUnitFactorOf(item, u);
        LineGridPricing pricing;
        pricing.priceLevel = priceLevel();
        // The line keeps its price before tax, so the pricing has to know whether the item's price
        // already includes it. With tax off the line's rate is 0 whatever the item says.
        pricing.pricesIncludeTax = pricesCountTaxInclusive(flag("tax.price_includes"), flag("tax.enabled"));
        l.price = unitPriceBeforeTax(pricing, item, u);
        l.tax_rate = flag("tax.enabled") ? item.tax_rate : 0;
        cart_.append(std::move(l));
        at = cart_.size() - 1;
    }
    cart_.syncGiftLine(*at, item);
    recordCart();
    return *at;
}

void CashierScreenState::removeLine(std::size_t index) {
    if (index >= cart_.size()) return;
    cart_.remove(index);
    recordCart();
}

void CashierScreenState::replaceLines(std::vector<DocumentLine> lines) {
    cart_.replaceAll(std::move(lines));
    recordCart();
}

// For callers that changed lines in place: without this call neither the file nor the listeners
// learn of it.
void CashierScreenState::linesEdited() { recordCart(); }

double CashierScreenState::cartGross() const {
    double g = 0;
    for (const DocumentLine& l : cart_.lines()) g += LineGridState::lineTotal(l);
    return g;
}

// ---- Customer and buyer ----

void CashierScreenState::setCustomer(std::optional<Partner> customer) {
    customer_ = std::move(customer);
    writeRecovery();
    emit customerChanged();
}

void CashierScreenState::setWalkInName(std::string name) {
    if (name == walkInName_) return;
    walkInName_ = std::move(name);
    writeRecovery();
    emit customerChanged();
}

void CashierScreenState::setWalkInMobile(std::string mobile) {
    if (mobile == walkInMobile_) return;
    walkInMobile_ = std::move(mobile);
    writeRecovery();
    emit customerChanged();
}

void CashierScreenState::setPriceLevelOverride(std::optional<int> level) {
    priceLevelOverride_ = level;
    writeRecovery();
    emit customerChanged();
}

// The first that applies wins: the override, the customer's level if above 0, the setting, then 1.
// With no override, a customer at level 0 and a setting that is not a number, the result is 1.
int CashierScreenState::priceLevel() const {
    if (priceLevelOverride_) return *priceLevelOverride_;
    if (customer_ && customer_->price_level > 0) return static_cast<int>(customer_->price_level);
    const auto level = parseIntOrNull(setting("sales.default_price_level", "1"));
    return level && *level > 0 ? static_cast<int>(*level) : 1;
}

// ---- Document discount, rounding, paid, note ----

bool CashierScreenState::setDocumentDiscount(bool isAmount, double value) {
    // Zero passes without the right, so a cashier who may not discount can still clear one. A
    // refusal is reported and leaves the old discount in place.
    if (value != 0 && !gate_.mayDiscount()) {
        say(std::string(kNoDiscountRight), true);
        return false;
    }
    discountIsAmount_ = isAmount;
    discountValue_ = value;
    recordOther();
    return true;
}

void CashierScreenState::setRoundingAdjustment(double value) {
    roundingAdjustment_ = value;
    recordOther();
}

void CashierScreenState::setPaidText(std::string text) {
    paidText_ = std::move(text);
    emit stateChanged();
}

void CashierScreenState::setOrderNote(std::optional<std::string> note) {
    if (note) {
        // True for an empty text too, so an empty or blank note is kept as none. The unsigned char
        // matters: isspace() is undefined for negative values, which the bytes of Arabic text in
        // UTF-8 are where char is signed.
        const bool blank = std::all_of(note->begin(), note->end(), [](unsigned char c) { return std::isspace(c); });
        if (blank) note.reset();
    }
    orderNote_ = std::move(note);
    recordOther();
}

void CashierScreenState::setSourceQuotation(std::optional<std::int64_t> id) {
    sourceQuotation_ = id;
    recordOther();
}

// ---- Opening load ----

void CashierScreenState::applyDefaults(const SaleScreenDefaults& d) {
    warehouses_ = d.warehouses;
    saleWarehouse_ = d.saleWarehouse;
    nonTransitWarehouses_ = d.nonTransitWarehouses;
    displayCurrency_ = d.displayCurrency;
    showProfit_ = d.showProfit;
    costCenters_ = d.costCenters;
    costCenter_ = d.costCenter;
    // A cart restored from the previous run keeps its own customer.
    if (!customer_) customer_ = d.walkInCustomer;
    openShiftId_ = d.openShiftId;
    heldOrdersCount_ = d.heldOrders;
    bool recoded = false;
    for (const auto& [id, item] : d.cartItems) itemCache_[id] = item;
    for (std::size_t i = 0; i < cart_.size(); ++i) {
        DocumentLine& line = cart_.at(i);
        // A line without an item id, or whose item was not loaded, gives end() and keeps its code.
        // A restored line of item 7 that holds a barcode takes the code of item 7 instead.
        const auto item = line.item_id ? d.cartItems.find(*line.item_id) : d.cartItems.end();
        if (item != d.cartItems.end() && line.item_code != item->second.code) {
            line.item_code = item->second.code;
            recoded = true;
        }
    }
    // Written only when a code changed, but announced whenever items came in, since the item cache
    // is filled either way.
    if (recoded) writeRecovery();
    if (!d.cartItems.empty()) emit cartChanged();
    loaded_ = true;
    emit customerChanged();
    emit loadedChanged();
    emit stateChanged();
}

// Each id comes once, in the order of the cart: lines of items 7, 3, 7 give 7, 3. Lines without an
// id are left out.
std::vector<std::int64_t> CashierScreenState::cartItemIds() const {
    std::vector<std::int64_t> ids;
    for (const DocumentLine& line : cart_.lines())
        if (line.item_id && std::find(ids.begin(), ids.end(), *line.item_id) == ids.end()) ids.push_back(*line.item_id);
    return ids;
}

void CashierScreenState::setSaleWarehouse(std::optional<std::int64_t> id) {
    saleWarehouse_ = id;
    emit stateChanged();
}

void CashierScreenState::setCostCenter(std::optional<std::int64_t> id) {
    costCenter_ = id;
    emit stateChanged();
}

void CashierScreenState::setShowProfit(bool on) {
    showProfit_ = on;
    emit stateChanged();
}

void CashierScreenState::setHeldOrdersCount(int count) {
    heldOrdersCount_ = count;
    emit stateChanged();
}

void CashierScreenState::setOpenShiftId(std::optional<std::int64_t> id) {
    openShiftId_ = id;
    emit stateChanged();
}

void CashierScreenState::setShiftRequired(bool required) {
    shiftRequired_ = required;
    emit stateChanged();
}

// ---- Shift and panels ----

void CashierScreenState::setShiftTimeLeft(std::optional<std::chrono::seconds> left) {
    // Time past the end counts as 0, so once it has run out further calls equal the stored value
    // and send no signal.
    if (left && left->count() < 0) left = std::chrono::seconds(0);
    if (left == shiftTimeLeft_) return;
    shiftTimeLeft_ = left;
    emit stateChanged();
}

std::string CashierScreenState::shiftButtonCaption() const {
    return shiftTimeLeft_ ? "الوردية — " + shiftTimeLeftText(*shiftTimeLeft_) : "تفاصيل الوردية";
}

bool CashierScreenState::shiftButtonAmber() const {
    // Whole minutes by integer division: 959 seconds are 15 minutes and amber, 960 are 16 and not.
    // With no time set it stays off.
    return shiftTimeLeft_ && shiftTimeLeft_->count() / 60 <= 15;
}

bool CashierScreenState::beginAutoClose() {
    // A check and a raise in one step: only the caller that gets true goes on to close, so a
    // repeated call does not start it again.
    if (autoCloseRunning_) return false;
    autoCloseRunning_ = true;
    return true;
}

void CashierScreenState::setTotalsPanelFocused(bool focused) {
    totalsPanelFocused_ = focused;
    emit stateChanged();
}

// ---- Guards ----

void CashierScreenState::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    emit stateChanged();
}

// Guards against a second payment started while one runs. The caller that gets true must call
// endPaying() on every way out, since resetAfterSale() lowers busy_ but not paying_.
bool CashierScreenState::beginPaying() {
    if (paying_) return false;
    paying_ = true;
    return true;
}

void CashierScreenState::endPaying() { paying_ = false; }

// ---- Emptying and filling ----

void CashierScreenState::clearCart() {
    // Empties the cart but keeps the customer, the buyer's name and mobile, the paid text and the
    // source quotation, unlike resetAfterSale().
    pendingHeldOrder_.reset();
    pendingHold_.reset();
    cart_.clear();
    roundingAdjustment_ = 0;
    discountValue_ = 0;
    // A counter rather than a value, so it moves even when the discount was 0 already.
    ++discountFieldGeneration_;
    orderNote_.reset();
    writeRecovery();
    emit cartChanged();
    emit stateChanged();
}

void CashierScreenState::resetAfterSale() {
    pendingHeldOrder_.reset();
    pendingHold_.reset();
    cart_.clear();
    roundingAdjustment_ = 0;
    discountValue_ = 0;
    ++discountFieldGeneration_;
    paidText_.clear();
    walkInName_.clear();
    walkInMobile_.clear();
    customer_.reset();
    orderNote_.reset();
    sourceQuotation_.reset();
    busy_ = false;
    // The sale paid with the cart's charge; the next cart is a new one.
    cardCharge_.reset();
    // Has to follow the dropping of the charge, since the token is kept while there is one.
    renewCartToken();
    writeRecovery();
    emit cartChanged();
    emit customerChanged();
    emit stateChanged();
}

// Keeps the customer, the buyer's fields, the source quotation and any card charge; with a charge
// the recovery file and the cart token stay as well.
void CashierScreenState::resetAfterQuote() {
    pendingHeldOrder_.reset();
    pendingHold_.reset();
    cart_.clear();
    roundingAdjustment_ = 0;
    discountValue_ = 0;
    ++discountFieldGeneration_;
    paidText_.clear();
    orderNote_.reset();
    busy_ = false;
    writeRecovery();
    emit cartChanged();
    emit stateChanged();
}

void CashierScreenState::applyQuoteToCart(const TradeDocument& quote, const std::optional<Partner>& partner) {
    cart_.replaceAll(quote.lines);
    roundingAdjustment_ = 0;
    discountValue_ = 0;
    ++discountFieldGeneration_;
    const double documentDiscount = documentDiscountAmount(quote);
    double netSum = 0;
    for (const DocumentLine& l : quote.lines) netSum += l.qty * l.price - lineDiscountAmount(l);
    if (exceedsAmount(documentDiscount, 0) && netSum > 0) {
        discountIsAmount_ = true;
        // The cart's discount is set against cartGross(), the quote's against the net, so it is
        // scaled: 10 off a net of 100 with a gross of 115 becomes 11.50, the same 10 percent.
        // Requiring netSum above 0 keeps the division defined.
        discountValue_ = documentDiscount * cartGross() / netSum;
        ++discountFieldGeneration_;
    }
    orderNote_ = quote.notes;
    if (quote.warehouse_id) {
        // No set of warehouses means no restriction. One outside the set is passed over, and the
        // sale stays on the warehouse it had.
        const bool allowed = !setup_.context.warehouses || setup_.context.warehouses->count(*quote.warehouse_id) > 0;
        if (allowed) saleWarehouse_ = quote.warehouse_id;
    }
    customer_ = partner;
    // A retail partner is treated as a walk-in: the name and mobile come from the quote and not
    // from the partner's record.
    const bool walkIn = !partner || partner->is_retail;
    walkInName_ = walkIn ? quote.buyer_name : partner->name;
    walkInMobile_ = walkIn ? quote.buyer_phone : partner->mobile.value_or("");
    if (partner) priceLevelOverride_ = static_cast<int>(partner->price_level);
    sourceQuotation_ = quote.id;
    writeRecovery();
    emit cartChanged();
    emit customerChanged();
    emit stateChanged();
    say("حُمّل عرض السعر " + quote.doc_no + " — أتمّ البيع لتصير فاتورته", false);
}

void CashierScreenState::applyHeldCart(const HeldCartValues& held) {
    cart_.replaceAll(held.lines);
    roundingAdjustment_ = 0;
    discountIsAmount_ = held.discountIsAmount;
    discountValue_ = held.discountValue > 0 ? held.discountValue : 0;
    ++discountFieldGeneration_;
    orderNote_ = held.note;
    if (held.warehouse) {
        const bool allowed = !setup_.context.warehouses || setup_.context.warehouses->count(*held.warehouse) > 0;
        if (allowed) saleWarehouse_ = held.warehouse;
    }
    // Without a held cost center the present one stays, whereas the customer and the price level
    // below are replaced even by none.
    if (held.costCenter) costCenter_ = held.costCenter;
    customer_ = held.customer;
    walkInName_ = held.buyerName;
    walkInMobile_ = held.buyerPhone;
    priceLevelOverride_ = held.priceLevel;
    sourceQuotation_.reset();
    // Set before the write, so that after a restart the cart still knows which held order it came
    // from.
    pendingHeldOrder_ = held.heldOrderId;
    writeRecovery();
    emit cartChanged();
    emit customerChanged();
    emit stateChanged();
}

void CashierScreenState::clearPendingHeldOrder() {
    if (!pendingHeldOrder_) return;
    pendingHeldOrder_.reset();
    writeRecovery();
}

void CashierScreenState::markHolding(std::string token) {
    // Written at once, so a run that stops in the middle of holding comes back with the token.
    pendingHold_ = std::move(token);
    writeRecovery();
}

void CashierScreenState::clearPendingHold() {
    if (!pendingHold_) return;
    pendingHold_.reset();
    writeRecovery();
}

// ---- Recovery ----

void CashierScreenState::writeRecovery() {
    // An emptied cart is a new cart, unless a card was charged for it.
    if (cart_.empty()) renewCartToken();
    // Checked after the renewal, so a screen without a recovery file still gets a new token for an
    // emptied cart.
    if (setup_.recoveryFile.empty()) return;
    // An empty cart without a charge leaves no file, so a customer or a note alone is not
    // recovered.
    if (cart_.empty() && !cardCharge_) {
        recovery_.remove();
        return;
    }
    json customer = nullptr;
    if (customer_) customer = json{{"id", optionalJson(customer_->id)}, {"name", customer_->name},
                                   {"is_retail", customer_->is_retail}, {"price_level", customer_->price_level},
                                   {"mobile", optionalJson(customer_->mobile)}};
    // restoreRecoveredCart() reads these same names, so a change here needs its match there. The
    // names lines, keys, generation and format are taken by CartRecoveryFile and must not be used
    // for a field here.
    const json head{{"terminal", setup_.terminal},
                   {"customer", customer},
                   {"walk_in_name", walkInName_},
                   {"walk_in_mobile", walkInMobile_},
                   {"price_level_override", optionalJson(priceLevelOverride_)},
                   {"discount_is_amount", discountIsAmount_},
                   {"discount_value", discountValue_},
                   {"rounding", roundingAdjustment_},
                   {"order_note", optionalJson(orderNote_)},
                   {"source_quotation", optionalJson(sourceQuotation_)},
                   {"resuming_held_order", optionalJson(pendingHeldOrder_)},
                   {"holding_token", optionalJson(pendingHold_)},
                   {"cart_token", cartToken_},
                   {"card_charge", cardCharge_ ? chargeToJson(*cardCharge_) : json(nullptr)}};
    // Only what changed is written: a scan costs the same in a cart of 20 lines or of 2 000.
    std::vector<LineKey> keys(cart_.size());
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = cart_.keyAt(i);
    // A failing disk does not stop the sale: the error is shown and the cart goes on in memory.
    try {
        recovery_.record(head, keys, cart_.lines());
    } catch (const std::exception& e) {
        // What is on disk may now lag the cart: the next change writes it whole.
        recovery_.forgetWritten();
        say(std::string("تعذّر حفظ نسخة السلة: ") + e.what(), true);
    }
}

bool CashierScreenState::restoreRecoveredCart() {
    if (setup_.recoveryFile.empty()) return false;
    const std::optional<json> read = recovery_.read(kRecoveryMaxBytes);
    if (!read) return false;
    const json& doc = *read;
    if (const int format = doc.value("format", 0);
        format != kRecoveryFormat && format != kRecoveryWholeFileFormat && format != kRecoveryFirstFormat)
        return false;
    // Read before the lines are judged, because an empty cart is refused unless a valid charge
    // belongs to it. A file with more than 10000 lines is refused whole, with none loaded.
    const auto charge = chargeFromJson(doc);
    if (!doc.contains("lines") || !doc.at("lines").is_array() || (doc.at("lines").empty() && !charge) ||
        doc.at("lines").size() > kRecoveryMaxLines)
        return false;
    try {
        // Lines and customer are built aside first, so a wrong type among them returns false with
        // the present cart untouched.
        std::vector<DocumentLine> lines;
        for (const json& l : doc.at("lines")) lines.push_back(lineFromJson(l));
        std::optional<Partner> customer;
        if (doc.contains("customer") && doc.at("customer").is_object()) {
            const json& c = doc.at("customer");
            Partner p;
            p.id = optionalFrom<std::int64_t>(c, "id");
            p.name = c.value("name", "");
            p.is_retail = c.value("is_retail", false);
            p.price_level = c.value("price_level", std::int64_t{1});
            p.mobile = optionalFrom<std::string>(c, "mobile");
            customer = p;
        }
        cart_.replaceAll(std::move(lines));
        customer_ = customer;
        walkInName_ = doc.value("walk_in_name", "");
        walkInMobile_ = doc.value("walk_in_mobile", "");
        priceLevelOverride_ = optionalFrom<int>(doc, "price_level_override");
        discountIsAmount_ = doc.value("discount_is_amount", false);
        discountValue_ = doc.value("discount_value", 0.0);
        ++discountFieldGeneration_;
        roundingAdjustment_ = doc.value("rounding", 0.0);
        orderNote_ = optionalFrom<std::string>(doc, "order_note");
        sourceQuotation_ = optionalFrom<std::int64_t>(doc, "source_quotation");
        pendingHeldOrder_ = optionalFrom<std::int64_t>(doc, "resuming_held_order");
        pendingHold_ = optionalFrom<std::string>(doc, "holding_token");
        // An absent or ill-formed token, as in a file written without one, leaves the token
        // already in use.
        if (const std::string token = doc.value("cart_token", ""); isCartToken(token)) cartToken_ = token;
        cardCharge_ = charge;
    } catch (const json::exception&) {
        return false;
    }
    // The restored lines have keys of their own: the next change writes the cart whole.
    recovery_.forgetWritten();
    emit cartChanged();
    emit customerChanged();
    emit stateChanged();
    say(std::string(kCartRecovered), false);
    return true;
}

}  // namespace tesvar
