/*
 * Turns what a cashier scans, types or picks into cart lines and writes line edits back to the
 * item catalogue. EntryLookups queries the company file and keeps only the gateway pointer and the
 * inventory context, while CashierAdditions applies the results to an EntryCart by reference. A
 * scan goes through the ordinary barcode look-up first, then the pack and scale readings of
 * resolveSpecialScan, and applySpecialScan puts the result in the cart. Both ways of adding
 * re-read the item, pick a unit, then merge into a line or append one. The cart's item, cost and
 * excise caches are filled along the way, and the serial dialog depends on the item being cached
 * before it opens.
 */
#include "pos/entry/entry_services.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/gs1_pack.h"
#include "inventory/catalogue/item_search.h"
#include "inventory/catalogue/unit_barcode.h"
#include "pos/addons/addon_service.h"
#include "pos/entry/entry_text.h"
#include "trade/documents/line_rules.h"
#include "trade/editor/editor_lookups.h"
#include "trade/editor/line_taxes.h"

namespace tesvar {
namespace {

// A missing key and a blank value both give the fallback; a stored value other than "1" or "true"
// counts as off, even when the fallback is on.
bool settingOn(const LedgerSettings& settings, std::string_view key, bool fallback) {
    const auto it = settings.find(key);
    if (it == settings.end() || utf8::trim(it->second).empty()) return fallback;
    return it->second == "1" || it->second == "true";
}

// Whitespace around a stored value is dropped, and a value of only spaces counts as not set, so
// callers can compare the result directly with words such as "increase_qty".
std::string settingText(const LedgerSettings& settings, std::string_view key, std::string_view fallback) {
    const auto it = settings.find(key);
    if (it == settings.end() || utf8::trim(it->second).empty()) return std::string(fallback);
    return std::string(utf8::trim(it->second));
}

// Builds the list for an SQL IN clause, so 3 gives "?,?,?". For 0 it gives an empty text, which is
// why the caller returns before building its query when it has no ids.
std::string placeholders(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += i ? ",?" : "?";
    return s;
}

}  // namespace

// Only the first "{}" is replaced, and a pattern without one comes back unchanged. The value is
// not searched again, so a scanned code that itself contains "{}" is shown as it is.
std::string fillText(std::string_view pattern, std::string_view value) {
    std::string out(pattern);
    if (const auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
    return out;
}

// A price level of 0 or below becomes 1, so the pricing and the item card writes that use these
// settings start from a level of at least 1.
EntrySettings entrySettingsFrom(const LedgerSettings& settings, int priceLevel, std::optional<std::int64_t> warehouseId) {
    EntrySettings s;
    s.priceLevel = priceLevel > 0 ? priceLevel : 1;
    s.taxEnabled = taxCharged(settings);
    s.pricesIncludeTax = pricesCountTaxInclusive(settings);
    s.addMethod = settingText(settings, "sales.add_method", "new_line");
    s.tailorFabric = settingOn(settings, "tailor.fabric", false);
    s.enableSerials = settingOn(settings, "product.enable_serials", true);
    s.costMethod = settingText(settings, "company.cost_method", "weighted");
    s.warehouseId = warehouseId;
    s.scale = scaleLabelFormat(settings);
    return s;
}

// ---- look-ups ----

EntryLookups::EntryLookups(DataGateway* gateway, InventoryContext context) : gateway_(gateway), context_(std::move(context)) {
    // Checked once here because the other methods dereference the pointer without testing it.
    if (!gateway_) throw DbException(kNoDatabaseMessage);
}

BarcodeMatches EntryLookups::findItemsByBarcode(std::string_view text) const {
    ItemService items(gateway_, context_);
    return items.findItemsByBarcode(asciiDigits(utf8::trim(text)));
}

// The security level comes from the caller here, whereas the code-prefix search takes it from the
// context. An empty limit is passed on as it is.
std::vector<Item> EntryLookups::searchItems(std::string_view text, int securityLevel, std::optional<int> limit) const {
    ItemService items(gateway_, context_);
    ItemSearchOptions options;
    options.text = std::string(utf8::trim(text));
    options.securityLevel = securityLevel;
    options.limit = limit;
    return items.searchItems(options);
}

// Runs in two passes: the first query finds the matching ids in code order, the second reads the
// full rows, and prices and costs are then loaded for the whole list at once. A blank text returns
// nothing rather than the start of the catalogue.
std::vector<Item> EntryLookups::searchItemsByCodePrefix(std::string_view text) const {
    const std::string t(utf8::trim(text));
    if (t.empty()) return {};
    std::string condition;
    Args args;
    static constexpr std::array<std::string_view, 7> kColumns{"code", "barcode1", "barcode2", "barcode3", "barcode4", "barcode5", "barcode6"};
    // The test accepts ASCII digits only. Typing "62" searches from "62" up to but not including
    // "63", which takes in "62" and "6299"; "629" gives the upper bound "62:".
    if (std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // A digit prefix is a range of each column's index: from the prefix up to the prefix with its last
        // digit raised (":" follows "9"), which LIKE cannot use on these binary-collated indexes.
        std::string upper = t;
        upper.back() = static_cast<char>(upper.back() + 1);
        for (std::size_t i = 0; i < kColumns.size(); ++i) {
            condition += (i ? " OR (" : "(") + std::string(kColumns[i]) + " >= ? AND " + std::string(kColumns[i]) + " < ?)";
            args.emplace_back(t);
            args.emplace_back(upper);
        }
    } else {
        // The typed text is escaped before "%" is added, so a "%" or "_" in a code matches itself
        // instead of acting as a wildcard. The pattern is bound seven times, once for the code and
        // once for each of the six barcode columns.
        const Value pattern = escapeLikeText(t) + "%";
        condition = "code LIKE ? ESCAPE '\\' OR " + barcodeColumnsCondition("LIKE");
        args.assign(7, pattern);
    }
    // Arguments are bound by position, so the level and the limit must follow those of the
    // condition, in the order their marks stand in the query.
    args.emplace_back(context_.securityLevel());
    args.emplace_back(kCodePrefixLimit);
    // The level and the limit keep a short prefix on a large catalogue from listing items the cashier may
    // not see or loading thousands of rows. The ids are ordered first and only the page's rows read whole,
    // so a prefix that thousands of barcodes share sorts narrow rows. "+code" keeps the planner on the seven
    // index ranges: walking the code index in order for the limit reads every item when few match.
    std::vector<std::int64_t> ids;
    for (const Row& row : gateway_->query("SELECT id FROM items WHERE is_active = 1 AND (" + condition +
                                              ") AND security_level <= ? ORDER BY +code LIMIT ?",
                                          args))
        ids.push_back(row.integer("id"));
    std::vector<Item> found;
    if (ids.empty()) return found;
    // An IN query returns rows in no promised order, so each id's place from the first query is
    // kept here and each row is put back into it. With ids 9, 4, 7 the row of item 4 goes to place
    // 1 whenever it arrives.
    std::map<std::int64_t, std::size_t> position;
    for (std::size_t i = 0; i < ids.size(); ++i) position[ids[i]] = i;
    found.resize(ids.size());
    for (const Row& row : gateway_->query("SELECT * FROM items WHERE id IN (" + placeholders(ids.size()) + ")", Args(ids.begin(), ids.end())))
        found[position.at(row.integer("id"))] = itemFromRow(row);
    ItemService items(gateway_, context_);
    items.loadLevelPrices(found);
    items.loadUnitPricesAndCosts(found);
    return found;
}

std::map<std::int64_t, double> EntryLookups::stockByItems(const std::vector<std::int64_t>& ids,
                                                          std::optional<std::int64_t> warehouseId) const {
    ItemService items(gateway_, context_);
    return items.itemStockTotals(ids, warehouseId);
}

std::optional<Item> EntryLookups::getItemById(std::int64_t id) const {
    ItemService items(gateway_, context_);
    return items.getItemById(id);
}

double EntryLookups::exciseRateOf(const Item& item) const { return itemExciseRate(*gateway_, item); }

// A warehouse average is used only when it is above 0. A missing stock row, a zero or a negative
// average falls through to the item's own average, as does a call without a warehouse.
double EntryLookups::averageCostOf(std::int64_t itemId, std::optional<std::int64_t> warehouseId) const {
    if (warehouseId) {
        const Rows rows = gateway_->query("SELECT avg_cost FROM stock WHERE item_id = ? AND warehouse_id = ?", {itemId, *warehouseId});
        if (!rows.empty()) {
            const double cost = rows.front().number("avg_cost");
            if (cost > 0) return cost;
        }
    }
    return queryDouble(*gateway_, "SELECT COALESCE(avg_cost,0) FROM items WHERE id = ?", {itemId});
}

// A method other than "last" or "max", including an unknown word, goes straight to the average.
// Under "last", a last cost of 12 is returned as 12, while a last cost of 0 gives the average, so
// an item with no recorded last cost does not count as free.
double EntryLookups::lineCostFor(std::int64_t itemId, std::string_view method, std::optional<std::int64_t> warehouseId) const {
    if (method == "last" || method == "max") {
        const double cost = queryDouble(*gateway_,
                                        method == "last" ? "SELECT COALESCE(last_cost, 0) FROM items WHERE id = ?"
                                                         : "SELECT COALESCE(max_cost, 0) FROM items WHERE id = ?",
                                        {itemId});
        if (cost > 0) return cost;
    }
    return averageCostOf(itemId, warehouseId);
}

// An empty result means the scan was not consumed and the caller's normal search should go on. A
// refusal is also a result: it consumes the scan and carries the message to show.
std::optional<SpecialScan> EntryLookups::resolveSpecialScan(std::string_view rawText, const ScaleLabelFormat& scale) const {
    const std::string text = std::string(utf8::trim(rawText));
    if (text.empty()) return std::nullopt;
    // A code that an item already carries is never read as a pack or a scale label, even if its
    // digits would fit one of those formats.
    if (!findItemsByBarcode(text).items.empty()) return std::nullopt;

    if (const auto pack = parseGs1Barcode(text)) {
        if (const auto itemId = itemIdForGtin(gateway_, pack->gtin)) {
            // A pack without a serial cannot be told from another of the same product, so the
            // earlier dispensing is checked only when a serial was read. A pack whose product
            // number maps to no item skips this block and is still tried as a scale label.
            if (pack->serial && queryInt(*gateway_,
                                         "SELECT COUNT(*) FROM rasd_events WHERE event = 'dispense' AND gtin = ? AND serial = ?",
                                         {pack->gtin, *pack->serial}) >= 1) {
                SpecialScan refusal;
                refusal.message = fillText(kPackDispensedBefore, *pack->serial);
                return refusal;
            }
            const auto item = getItemById(*itemId);
            if (!item) return std::nullopt;
            SpecialScan scan;
            scan.kind = SpecialScan::Kind::pack;
            scan.item = *item;
            scan.pack = pack;
            return scan;
        }
    }

    const ScaleLabelReading reading = readScaleLabel(text, scale);
    // This is tested before the missing label, since a label that fails its check digit must be
    // reported to the cashier and not passed on to the normal search.
    if (reading.checkDigitWrong) {
        SpecialScan refusal;
        refusal.message = std::string(kScaleCheckDigitWrong);
        return refusal;
    }
    if (!reading.label) return std::nullopt;
    const BarcodeMatches matches = findItemsByBarcode(reading.label->code);
    // The item is looked up by the code inside the label, not by the whole scan. Unless a single
    // item matches, the scan is refused: two or more matches report a shared code, otherwise the
    // code is reported as unknown.
    if (const auto item = singleBarcodeMatch(matches)) {
        SpecialScan scan;
        scan.kind = SpecialScan::Kind::scale;
        scan.item = *item;
        scan.quantity = reading.label->quantity;
        return scan;
    }
    SpecialScan refusal;
    refusal.message = fillText(matches.items.size() >= 2 ? kScaleCodeShared : kScaleCodeUnknown, reading.label->code);
    return refusal;
}

// ---- add-ons ----

void applyAddonChoices(GridLines& lines, std::size_t index, const std::vector<AddonChoice>& choices, bool pricesIncludeTax) {
    if (choices.empty() || index >= lines.size()) return;
    // Copied before the first line changes, so that further lines start from the untouched price.
    // With a base price of 10 and extras of 2 and 3, the lines cost 12 and 13; reading the changed
    // line would make the second 15.
    const DocumentLine base = lines.at(index);
    // Line prices are held before tax, so a tax-inclusive extra has to be converted before it is
    // added. At 15% with no second tax, an extra of 2.30 adds 2.00.
    auto extraOf = [&](const AddonChoice& choice) {
        return pricesIncludeTax ? priceBeforeTaxFromInclusive(choice.extraPrice, base.tax_rate, base.tax2_rate) : choice.extraPrice;
    };
    DocumentLine& first = lines.at(index);
    first.qty = choices.front().qty;
    if (!choices.front().labels.empty()) {
        const std::string labels = addonLabelsText(choices.front().labels);
        // Labels are added after a note the line already has, so merging into an existing line
        // does not lose what was written there.
        first.note = first.note && !first.note->empty() ? *first.note + " · " + labels : labels;
        first.price += extraOf(choices.front());
    }
    // Further lines go directly below the first in the order of the choices: with index 2 and
    // three choices, the new lines land at 3 and 4 and later lines move down.
    std::size_t at = index + 1;
    for (std::size_t i = 1; i < choices.size(); ++i) {
        // Only the item, unit and tax fields are taken from the base line. Its note, serials and
        // warranty belong to that line and are not carried over.
        DocumentLine line;
        line.item_id = base.item_id;
        line.item_code = base.item_code;
        line.item_name = base.item_name;
        line.unit_name = base.unit_name;
        line.unit_factor = base.unit_factor;
        line.tax_rate = base.tax_rate;
        line.tax2_rate = base.tax2_rate;
        line.qty = choices[i].qty;
        line.price = base.price + extraOf(choices[i]);
        if (!choices[i].labels.empty()) line.note = addonLabelsText(choices[i].labels);
        lines.insert(at++, std::move(line));
    }
}

// ---- additions ----

CashierAdditions::CashierAdditions(const EntryLookups& lookups, EntryCart& cart, EntrySettings settings, EntryDialogs dialogs)
    : lookups_(lookups), cart_(cart), settings_(std::move(settings)), dialogs_(std::move(dialogs)) {}

// A garment consumes another item, so one whose consumed item is itself does not count. Both ways
// of adding use this test to keep each garment on a line of its own.
bool CashierAdditions::isTailorGarment(const Item& item) const {
    return settings_.tailorFabric && item.consume_item_id && item.id && *item.consume_item_id != *item.id;
}

// The rate is looked up on first use and then served from the cart's cache, so later additions of
// the item take the same rate while the entry stays there. An item without an id has no key and is
// looked up each time.
double CashierAdditions::exciseOf(const Item& item) {
    if (!item.id) return lookups_.exciseRateOf(item);
    auto it = cart_.exciseCache.find(*item.id);
    if (it == cart_.exciseCache.end()) it = cart_.exciseCache.emplace(*item.id, lookups_.exciseRateOf(item)).first;
    return it->second;
}

void CashierAdditions::remember(const Item& item) {
    if (item.id) cart_.itemCache()[*item.id] = item;
}

// Always starts a new line at the end of the grid and returns its index. The quantity is checked
// again here because addItemFromCashier passes it on unchecked.
std::size_t CashierAdditions::appendLine(const Item& item, int unit, double quantity, std::optional<double> price, double excise) {
    DocumentLine line;
    line.item_id = item.id;
    line.item_code = item.code;
    line.item_name = item.name;
    line.qty = quantity > 0 ? quantity : 1;
    line.unit_name = itemUnitNameOf(item, unit);
    line.unit_factor = itemUnitFactorOf(item, unit);
    LineGridPricing pricing;
    pricing.priceLevel = settings_.priceLevel;
    pricing.pricesIncludeTax = settings_.pricesIncludeTax;
    // A given price is taken as it stands, already before tax. Otherwise the price comes from the
    // unit and price level, with the excise counted as 0 when tax is off.
    line.price = price ? *price : unitPriceBeforeTax(pricing, item, unit, settings_.taxEnabled ? excise : 0);
    setNewLineTaxRates(line, item, settings_.taxEnabled, excise);
    cart_.lines().append(std::move(line));
    return cart_.lines().size() - 1;
}

std::size_t CashierAdditions::addItemToLines(const Item& given, double quantity, std::optional<double> price,
                                             std::optional<int> unitIndex, std::optional<std::string> chosenUnitName) {
    // The item is read again so that the name, price and units are current and not those of an
    // older search list. If the card is not found, the given item is used.
    Item item = given;
    if (item.id)
        if (auto fresh = lookups_.getItemById(*item.id)) item = std::move(*fresh);
    const double excise = exciseOf(item);
    // 0 stands for "not decided yet". It fails the range test below and becomes the item's default
    // unit, as does an index outside 1 to 6.
    int unit = unitIndex.value_or(0);
    if (!unitIndex && chosenUnitName) {
        const int byName = itemUnitIndexByName(item, *chosenUnitName);
        // The index is accepted only if its unit really has the requested name; otherwise the unit
        // stays undecided and the default applies.
        if (itemUnitNameOf(item, byName) == *chosenUnitName) unit = byName;
    }
    if (unit < 1 || unit > 6) unit = itemDefaultUnitIndex(item);
    const std::string unitName = itemUnitNameOf(item, unit);
    // A quantity not above 0 counts as 1 whether the item merges or starts a line: "-2" typed in the box must
    // not take two pieces off a line the cashier already scanned.
    const double qty = quantity > 0 ? quantity : 1;

    std::optional<std::size_t> target;
    if (!isTailorGarment(item)) {
        for (std::size_t i = 0; i < cart_.lines().size(); ++i) {
            const DocumentLine& l = cart_.lines().at(i);
            // Both ids must be present, so two items without an id never merge. Gift lines are
            // passed over, so a paid quantity is not added to a free line.
            if (l.item_id && item.id && *l.item_id == *item.id && l.unit_name == unitName && !isGiftLine(l)) {
                target = i;
                break;
            }
        }
    }
    std::size_t index;
    if (target) {
        index = *target;
        // Only the quantity changes on a merge: 2 on the line plus 3 gives 5. The line keeps its
        // own price, and a price given by the caller reaches only a new line.
        cart_.lines().at(index).qty += qty;
    } else {
        index = appendLine(item, unit, qty, price, excise);
    }
    remember(item);
    cart_.lines().syncGiftLine(index, item);
    afterGridAdd(item, index);
    return index;
}

// Unlike addItemToLines, this path does not run afterGridAdd: it fills the cost and item caches
// itself and opens no add-on or warranty dialog, only the one for serials.
std::size_t CashierAdditions::addItemFromCashier(const Item& given, double quantity, std::optional<int> unitIndex) {
    Item item = given;
    if (item.id)
        if (auto fresh = lookups_.getItemById(*item.id)) item = std::move(*fresh);
    if (item.id) cart_.costCache()[*item.id] = lookups_.lineCostFor(*item.id, settings_.costMethod, settings_.warehouseId);
    remember(item);
    int unit = unitIndex.value_or(itemDefaultUnitIndex(item));
    if (unit < 1 || unit > 6) unit = itemDefaultUnitIndex(item);
    const std::string unitName = itemUnitNameOf(item, unit);
    const bool garment = isTailorGarment(item);
    std::optional<std::size_t> target;
    // Under another add method no target is searched for, so each addition gets its own line even
    // when the item is already in the cart.
    if (!garment && settings_.addMethod == "increase_qty") {
        for (std::size_t i = 0; i < cart_.lines().size(); ++i) {
            const DocumentLine& l = cart_.lines().at(i);
            if (l.item_id && item.id && *l.item_id == *item.id && l.unit_name == unitName && !isGiftLine(l)) {
                target = i;
                break;
            }
        }
    }
    std::size_t index;
    if (target) {
        index = *target;
        cart_.lines().at(index).qty += quantity > 0 ? quantity : 1;
    } else {
        // The excise of the item's taxes goes on every new line, however the item came in: a weighed or
        // packed excise item must carry the same tax as when it is scanned by its barcode.
        index = appendLine(item, unit, quantity, std::nullopt, exciseOf(item));
    }
    cart_.lines().syncGiftLine(index, item);
    if (item.has_serial && settings_.enableSerials) {
        for (std::size_t i = cart_.lines().size(); i-- > 0;) {
            if (cart_.lines().at(i).item_id == item.id && !isGiftLine(cart_.lines().at(i))) {
                editLineSerials(i);
                break;
            }
        }
    }
    return index;
}

// Each branch tests the toast before calling it, because calling an empty std::function throws.
void CashierAdditions::applySpecialScan(const SpecialScan& scan) {
    switch (scan.kind) {
    case SpecialScan::Kind::refusal:
        if (dialogs_.toast) dialogs_.toast(scan.message, true);
        return;
    case SpecialScan::Kind::pack:
        // The same pack twice in one sale is refused before anything is saved.
        if (scan.pack && scan.pack->serial && cart_.holdsPack(*scan.pack)) {
            if (dialogs_.toast) dialogs_.toast(fillText(kPackDispensedBefore, *scan.pack->serial), true);
            return;
        }
        // The pack is recorded with its item id, which ties the serial to the item sold. A
        // repeated pack has already returned above, so it is neither recorded again nor added.
        if (scan.pack && scan.item.id) cart_.scannedPacks.push_back({*scan.pack, *scan.item.id});
        // One pack is one base unit, whatever unit the item sells in by default.
        addItemFromCashier(scan.item, 1, 1);
        return;
    case SpecialScan::Kind::scale:
        // The quantity read from the label is used with the item's default unit, since no unit is
        // given.
        addItemFromCashier(scan.item, scan.quantity);
        return;
    }
}

// The order matters: the item is cached first because editLineSerials reads the cache, and the
// add-ons come before serials and warranty because the first choice can change the quantity from
// which the number of serials is worked out.
void CashierAdditions::afterGridAdd(const Item& item, std::size_t index) {
    remember(item);
    if (item.id) cart_.costCache()[*item.id] = lookups_.lineCostFor(*item.id, settings_.costMethod, settings_.warehouseId);
    if (item.id && dialogs_.addons) {
        const auto groups = addonGroupsForItem(*item.id, item.group_id);
        if (!groups.empty()) {
            // A closed dialog and an empty list of choices both leave the line as it was added.
            if (const auto choices = dialogs_.addons(item, groups, cart_.lines().at(index).qty); choices && !choices->empty())
                applyAddonChoices(cart_.lines(), index, *choices, settings_.pricesIncludeTax);
        }
    }
    // The warranty dialog returns serials as well, so an item with a warranty does not get the
    // serial dialog on top of it.
    if (item.has_warranty)
        editLineWarranty(item, index);
    else if (item.has_serial && settings_.enableSerials)
        editLineSerials(index);
}

namespace {
// Two serials "A1" and "A2" become "A1, A2"; an empty list gives an empty text.
std::string joinSerials(const std::vector<std::string>& serials) {
    std::string s;
    for (const auto& x : serials) s += (s.empty() ? "" : ", ") + x;
    return s;
}
}  // namespace

// Whether serials are compulsory comes from the cached item, so an item that is not in the cache
// is treated as optional.
void CashierAdditions::editLineSerials(std::size_t index) {
    if (!dialogs_.serials || index >= cart_.lines().size()) return;
    const DocumentLine& line = cart_.lines().at(index);
    bool required = false;
    if (line.item_id)
        if (const auto it = cart_.itemCache().find(*line.item_id); it != cart_.itemCache().end()) required = it->second.force_serial_out;
    const auto result = dialogs_.serials(line, serialEntryCount(line.qty, line.unit_factor), required);
    // Closing the dialog keeps the serials the line had, while confirming an empty list clears
    // them.
    if (result) cart_.lines().at(index).serial = joinSerials(*result);
}

void CashierAdditions::editLineWarranty(const Item& item, std::size_t index) {
    if (!dialogs_.warranty || index >= cart_.lines().size()) return;
    const auto policies = listWarrantyPolicies(lookups_.gateway());
    const DocumentLine& line = cart_.lines().at(index);
    // A policy already chosen on the line comes before the item's default, so opening the dialog
    // again starts from the earlier choice.
    const auto policyId = line.warranty_policy_id ? line.warranty_policy_id : item.warranty_policy_id;
    const auto result = dialogs_.warranty(line, policies, policyId, serialEntryCount(line.qty, line.unit_factor),
                                          item.force_serial_out || item.has_serial);
    if (!result) return;
    DocumentLine& target = cart_.lines().at(index);
    target.serial = joinSerials(result->serials);
    // The id and the label are set or cleared together, so a result without a policy leaves no old
    // label on the line.
    target.warranty_policy_id = result->policy ? result->policy->id : std::nullopt;
    target.warranty_label = result->policy ? std::optional<std::string>(warrantyPolicyLabel(*result->policy)) : std::nullopt;
}

// Collecting the ids in a set means one cost look-up per item: three lines holding two items take
// two. Cached costs are overwritten, so a change of cost method or warehouse in the settings takes
// effect for the whole cart.
void CashierAdditions::refreshCartCosts() {
    std::set<std::int64_t> ids;
    for (const auto& line : cart_.lines().lines())
        if (line.item_id) ids.insert(*line.item_id);
    for (const auto id : ids) cart_.costCache()[id] = lookups_.lineCostFor(id, settings_.costMethod, settings_.warehouseId);
}

std::vector<AddonGroup> CashierAdditions::addonGroupsForItem(std::int64_t itemId, std::optional<std::int64_t> groupId) const {
    return AddonService(&lookups_.gateway()).addonGroupsForItem(itemId, groupId);
}

double CashierAdditions::exciseRateFor(const Item& item) { return exciseOf(item); }

// The right is tested before anything is read, and standard exceptions from the look-up or the
// save come back as text, so the caller has one result to show.
std::optional<std::string> CashierAdditions::saveLineToItemCard(const DocumentLine& line) {
    try {
        if (!lookups_.context().allowed("items.edit")) return std::string(kItemCardSaveFailed) + std::string(kNoItemsEditRight);
        if (!line.item_id) return std::string(kItemCardItemMissing);
        ItemService items(&lookups_.gateway(), lookups_.context());
        auto item = items.getItemById(*line.item_id);
        if (!item) return std::string(kItemCardItemMissing);
        const int unit = itemUnitIndexByName(*item, line.unit_name);
        const int level = settings_.priceLevel > 0 ? settings_.priceLevel : 1;
        double price = line.price;
        // The line holds its price before tax, so it is turned into an inclusive price for the
        // card when prices include tax. With 15% and no second tax, 100 is saved as 115. With both
        // rates at 0 there is nothing to add and the price is saved unrounded.
        if (settings_.pricesIncludeTax && (item->tax_rate > 0 || line.tax2_rate > 0))
            price = roundToHalalas(inclusivePriceFromBeforeTax(price, item->tax_rate, line.tax2_rate));
        item->name = line.item_name;
        // The base unit's prices are kept per level, the other units' per unit and level. Only the
        // entry for this unit and level is changed; the rest of the card is saved as it was just
        // read.
        if (unit == 1)
            item->levelPrices[level] = price;
        else
            item->unitPrices[unit][level] = price;
        items.saveItem(*item);
        // Done after the save, so a save that throws leaves the cached item as it was.
        remember(*item);
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(kItemCardSaveFailed) + errorText(e);
    }
}

// A refusal returns before the cache is touched. After a successful write the item is read again
// and replaces the cached copy.
std::optional<std::string> CashierAdditions::saveItemBarcode(std::int64_t itemId, int unit, std::string_view barcodeText) {
    DataGateway& db = lookups_.gateway();
    if (auto refusal = saveLineUnitBarcode(db, lookups_.context(), itemId, unit, barcodeText)) return refusal;
    // The cached item carries the new barcode, which the grid's barcode column shows.
    ItemService items(&db, lookups_.context());
    if (const auto item = items.getItemById(itemId)) remember(*item);
    return std::nullopt;
}

}  // namespace tesvar
