/*
 * Runs the item card from opening to saving. Loading reads the lookups, prepares a code and tax
 * for a new item, then renders the item into a map of box texts. Edits to texts and numbers change
 * that map, while group, taxes and fabric are set on the item itself. A save copies the boxes back
 * into the item and hands it to the item service. Three maps must stay in step: the current texts,
 * the texts last shown as stored, and the prices with tax behind the before-tax boxes. Opening
 * stock saves a new item first, then writes through the stock engine.
 */
#include "inventory/catalogue/item_card_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "accounting/common/lock_date.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/catalogue_lookups.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/stock/stock_engine.h"
#include "inventory/warehouses/warehouse_service.h"

namespace tesvar {
namespace {

std::string trimmed(const std::string& text) { return std::string(utf8::trim(text)); }

// Blank text becomes none rather than an empty string, so the brand is either absent or has
// visible characters.
std::optional<std::string> optionalTrimmed(const std::string& text) {
    std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    return t;
}

std::string textOr(const std::optional<std::string>& v) { return v.value_or(""); }

double numberOf(const std::string& text) { return toDoubleOrZero(LooseValue(text)); }

std::optional<std::string>* unitNameField(Item& item, int n) {
    switch (n) {
    case 2: return &item.unit2;
    case 3: return &item.unit3;
    case 4: return &item.unit4;
    case 5: return &item.unit5;
    case 6: return &item.unit6;
    default: return nullptr;
    }
}

// Valid for units 2 to 6. Unit 1 has no factor field and gives null, and the save dereferences the
// result unchecked, so its loop must start at 2.
double* factorField(Item& item, int n) {
    switch (n) {
    case 2: return &item.factor2;
    case 3: return &item.factor3;
    case 4: return &item.factor4;
    case 5: return &item.factor5;
    case 6: return &item.factor6;
    default: return nullptr;
    }
}

// Callers must pass 1 to 6: any other number falls through to the sixth barcode instead of null.
std::optional<std::string>* barcodeField(Item& item, int n) {
    switch (n) {
    case 1: return &item.barcode1;
    case 2: return &item.barcode2;
    case 3: return &item.barcode3;
    case 4: return &item.barcode4;
    case 5: return &item.barcode5;
    default: return &item.barcode6;
    }
}

}  // namespace

// Looks up the code first and then barcodes 1 to 6, one query per distinct value, and stops at the
// first one taken. Each value is compared with all seven columns, because a code may clash with
// another item's barcode and the reverse. Two equal values inside the item itself are not
// reported.
std::optional<std::string> findDuplicateItemCode(DataGateway& db, const Item& item) {
    std::vector<std::string> values;
    auto add = [&](const std::optional<std::string>& v) {
        const std::string t = trimmed(v.value_or(""));
        // Blank values are dropped, otherwise items without a barcode would clash with each other.
        // Repeats are dropped to spare a query.
        if (!t.empty() && std::find(values.begin(), values.end(), t) == values.end()) values.push_back(t);
    };
    add(item.code);
    for (int n = 1; n <= 6; ++n) add(item.barcode(n));
    // A stored item must not match its own row. A new item uses 0, so the id condition excludes no
    // stored row with a positive id.
    const std::int64_t ownId = item.id.value_or(0);
    for (const std::string& v : values) {
        const Rows rows = db.query(
            "SELECT name, code FROM items WHERE (code = ? OR barcode1 = ? OR barcode2 = ? OR barcode3 = ? OR barcode4 = ? "
            "OR barcode5 = ? OR barcode6 = ?) AND id <> ? LIMIT 1",
            {v, v, v, v, v, v, v, ownId});
        if (!rows.empty()) return "«" + v + "» مستعمَل في «" + rows.front().text("name") + "» (" + rows.front().text("code") + ")";
    }
    return std::nullopt;
}

// VAT rates in percent, not money: a rate at or below kZeroVatRateUpTo is zero-rated, and a typed rate within
// kVatRateSlack of 15 or of 5 (its last decimal aside; the small allowance keeps binary noise off the edge) is
// that rate.
constexpr double kZeroVatRateUpTo = 0.004;
constexpr double kVatRateSlack = 0.005 + 1e-9;

bool isAcceptedVatRate(double rate) {
    return rate <= kZeroVatRateUpTo || std::abs(rate - 15) <= kVatRateSlack || std::abs(rate - 5) <= kVatRateSlack;
}

// The conversion gives the shortest text that reads back as the same double. 15 comes out as "15"
// and gets ".0", while 2.25 already has a point and is left alone.
std::string plainDecimal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

// Passes the factor as 115 over 100 rather than 1.15, which has no exact binary form. 10.10 at 15
// % is 10.10 × 115 / 100 = 11.615, which becomes 11.62.
double priceWithTax(double price, double ratePercent) {
    return ratePercent > 0 ? fromHalalas(amountTimes(price, 100 + ratePercent, 100)) : roundTo(price, 2);
}

ItemCardState::ItemCardState(DataGateway& db, InventoryContext context, std::optional<Item> item,
                             std::optional<std::int64_t> groupId)
    : db_(db), context_(std::move(context)) {
    if (item) {
        item_ = std::move(*item);
    } else {
        item_.group_id = groupId;
    }
    // Kept apart from the name box so that the title and the delete texts go on showing the saved
    // name while another is being typed. A successful save moves it on.
    storedName_ = item_.name;
}

const std::vector<std::string>& ItemCardState::tabLabels() {
    static const std::vector<std::string> labels = {"عام", "وحدات", "أسعار", "خيارات", "حسابات المادة", "مخزون أول المدة", "الأرصدة"};
    return labels;
}

const std::vector<std::string>& ItemCardState::levelLabels() {
    static const std::vector<std::string> labels = {"سعر المفرق", "سعر الجملة", "سعر نصف الجملة", "سعر المستهلك",
                                                    "سعر خاص 1", "سعر خاص 2", "سعر خاص 3"};
    return labels;
}

// The fallback applies just to an empty setting. Any other text than "1" or "true" means off, even
// where the fallback is true.
bool ItemCardState::flag(std::string_view key, bool fallback) const {
    const std::string v = context_.ledger.settingOr(key);
    if (v.empty()) return fallback;
    return v == "1" || v == "true";
}

// The order matters: code, tax and unit of a new item are set before the boxes are filled from it,
// and the snapshot is taken after that. Proposed values therefore do not count as typed changes.
void ItemCardState::loadItemCard() {
    ItemCatalogLookups lookups(&db_, context_);
    ItemService service(&db_, context_);
    unitNames_ = lookups.listActiveUnitNames();
    groups_ = lookups.listItemGroups();
    policies_ = listWarrantyPolicies(db_);
    WarehouseService warehouses(&db_, context_);
    for (const Warehouse& w : warehouses.listWarehouses()) warehouses_.push_back({w.id.value_or(0), w.name});
    openingWarehouse = warehouses_.empty() ? std::nullopt : std::optional<std::int64_t>(warehouses_.front().id);
    TaxRateService taxes(&db_, context_.ledger);
    taxRates_ = taxes.listTaxRates(true);
    if (item_.isNew()) {
        item_.code = service.nextItemCode(!flag("product.code_single_series"), item_.group_id);
        // Remembered so that a later group change or the save can tell a code still as proposed
        // from one the user typed.
        proposedCode_ = item_.code;
        if (const std::optional<TaxRate> vat = taxes.defaultVatRate()) {
            item_.tax_ids = {vat->id.value_or(0)};
            item_.tax_rate = vat->rate;
        } else {
            item_.tax_rate = toDoubleOrZero(LooseValue(context_.ledger.settingOr("tax.rate", "15")));
        }
        item_.unit1 = context_.ledger.settingOr("product.default_unit", "قطعة");
    } else {
        reloadStockRows();
    }
    const std::string fiscal = context_.ledger.settingOr("company.fiscal_start");
    // A setting that begins with four digits gives 1 January of that year, so "2024-01-01" gives
    // "2024-01-01". With any other text the date box starts at today.
    openingDate = fiscal.size() >= 4 && std::all_of(fiscal.begin(), fiscal.begin() + 4, ::isdigit) ? fiscal.substr(0, 4) + "-01-01"
                                                                                                      : todayIsoDate();
    fillBoxes();
    filledBoxes_ = boxes_;
    if (item_.consume_item_id)
        if (const std::optional<Item> fabric = service.getItemById(*item_.consume_item_id)) fabricName_ = fabric->name;
    loaded_ = true;
}

// Replaces the whole map, so boxes for unit prices and purchase prices are gone until
// ensurePriceBox creates them again. The tax rate box has to be in the map before the price loop,
// since cardTaxRate reads it there.
void ItemCardState::fillBoxes() {
    const Item& i = item_;
    boxes_ = {
        {"code", i.code}, {"name", i.name}, {"name_lat", textOr(i.name_lat)}, {"brand", textOr(i.brand)},
        {"shelf", textOr(i.shelf)}, {"drawer", textOr(i.drawer)}, {"min_qty", plainDecimal(i.min_qty)},
        {"max_qty", plainDecimal(i.max_qty)}, {"reorder_qty", plainDecimal(i.reorder_qty)},
        {"gift_qty", plainDecimal(i.gift_qty)}, {"gift_per", plainDecimal(i.gift_per)},
        {"description", textOr(i.description)}, {"notes", textOr(i.notes)}, {"profit_rate", plainDecimal(i.profit_rate)},
        {"tax_rate", plainDecimal(i.tax_rate)}, {"consume_qty", i.consume_qty != 0 ? plainDecimal(i.consume_qty) : ""},
    };
    for (int n = 1; n <= 6; ++n) boxes_["barcode" + std::to_string(n)] = textOr(i.barcode(n));
    for (int n = 2; n <= 6; ++n) {
        const double f = i.unitFactor(n);
        // A factor that is not above 0 is shown as "1.0", and the next save stores that 1.
        boxes_["factor" + std::to_string(n)] = plainDecimal(f > 0 ? f : 1);
    }
    inclusive_.clear();
    for (int level = 1; level <= 7; ++level) {
        const auto it = i.levelPrices.find(level);
        const double stored = it == i.levelPrices.end() ? 0 : it->second;
        const std::string field = "price" + std::to_string(level);
        // With prices stored including tax, a stored 115 at 15 % shows "100.0" while 115 is held
        // aside for the save. A zero price gets no held value.
        if (salePricesIncludeTax() && stored != 0) {
            inclusive_[field] = stored;
            boxes_[field] = plainDecimal(priceExcludingTax(stored, cardTaxRate()));
        } else {
            boxes_[field] = plainDecimal(stored);
        }
    }
}

bool ItemCardState::salePricesIncludeTax() const { return flag("tax.price_includes") && flag("tax.enabled", true); }

bool ItemCardState::isSalePriceField(const std::string& field) {
    // Matches exactly price1 to price7 and anything starting with uprice. Purchase prices (ucost)
    // stay outside, so they are stored as typed, without tax added.
    const bool level = field.size() == 6 && field.rfind("price", 0) == 0 && field[5] >= '1' && field[5] <= '7';
    return level || field.rfind("uprice", 0) == 0;
}

std::string ItemCardState::title() const {
    return tr(tr(std::string(kTitle)) + " — " + (item_.isNew() ? tr(std::string(kNew)) : storedName_));
}

std::string ItemCardState::box(const std::string& field) const {
    const auto it = boxes_.find(field);
    return it == boxes_.end() ? std::string() : it->second;
}

// Every direct edit of a before-tax price must pass here: a held price with tax left behind would
// win over the new text, both on screen and in the save.
void ItemCardState::setBox(const std::string& field, const std::string& text) {
    boxes_[field] = text;
    inclusive_.erase(field);  // a price typed before tax: the price with tax follows from it again
}

// An existing box is left alone, so showing the grid again does not overwrite typed text. The unit
// and level are read at fixed positions: in "uprice2_3" index 6 is unit 2 and index 8 is level 3,
// and in "ucost2" index 5 is unit 2. Both numbers must therefore be single digits.
void ItemCardState::ensurePriceBox(const std::string& field) {
    if (boxes_.count(field)) return;
    double stored = 0;
    if (field.rfind("uprice", 0) == 0) {
        const int n = field[6] - '0', level = field[8] - '0';
        if (const auto u = item_.unitPrices.find(n); u != item_.unitPrices.end())
            if (const auto p = u->second.find(level); p != u->second.end()) stored = p->second;
    } else if (field.rfind("ucost", 0) == 0) {
        const int n = field[5] - '0';
        if (const auto c = item_.unitCosts.find(n); c != item_.unitCosts.end()) stored = c->second;
    }
    if (stored != 0 && salePricesIncludeTax() && isSalePriceField(field)) {
        inclusive_[field] = stored;
        stored = priceExcludingTax(stored, cardTaxRate());
    }
    // No stored price gives an empty box, which gridNote explains as a price worked out from the
    // conversion factor.
    boxes_[field] = stored != 0 ? formatPrice(stored) : "";
    filledBoxes_[field] = boxes_[field];  // shown as stored: nothing typed yet
}

// Reads the live box before the setting, so a rate changed on the card reaches the price pairs
// before any save. With tax switched off the result is 0 and both prices of a pair agree.
double ItemCardState::cardTaxRate() const {
    if (!flag("tax.enabled", true)) return 0;
    const double box = numberOf(this->box("tax_rate"));
    if (box > 0) return box;
    return toDoubleOrZero(LooseValue(context_.ledger.settingOr("tax.rate", "0")));
}

std::string ItemCardState::withTaxText(const std::string& field) const {
    // The held figure is shown unchanged. Working it out again from the rounded before-tax price
    // could differ by a halala.
    if (const auto it = inclusive_.find(field); it != inclusive_.end()) return formatPrice(it->second);
    const double x = numberOf(box(field));
    return x != 0 ? formatPrice(priceWithTax(x, cardTaxRate())) : "";
}

// Typing 115 at 15 % puts 100 in the before-tax box and holds 115 for the save. It writes the box
// directly because setBox would erase the held price. Where prices are stored without tax, or for
// a purchase price, nothing is held and the before-tax box alone counts.
void ItemCardState::setWithTaxText(const std::string& field, const std::string& typed) {
    const double y = numberOf(typed);
    boxes_[field] = y != 0 ? formatPrice(priceExcludingTax(y, cardTaxRate())) : "";
    if (y != 0 && salePricesIncludeTax() && isSalePriceField(field)) inclusive_[field] = y;
    else inclusive_.erase(field);
}

std::string ItemCardState::taxLine() const {
    const double r = cardTaxRate();
    if (r == 0) return tr("نسبة الضريبة صفر — خانة «شامل الضريبة» تساوي الصافي.");
    return tr("نسبة الضريبة " + formatNumberTrimmed(r) + "% — اكتب في أي الخانتين، وتُحسب الأخرى تلقائياً.");
}

std::string ItemCardState::unitColumnHeading(int unit) const {
    const std::string name = unit == 1 ? item_.unit1 : item_.unitName(unit).value_or("");
    if (unit == 1) return tr(name);
    // The typed factor comes first, so the heading follows the units tab before a save, then the
    // item's own factor, then 1.
    double factor = numberOf(box("factor" + std::to_string(unit)));
    if (!(factor > 0)) factor = item_.unitFactor(unit) > 0 ? item_.unitFactor(unit) : 1;
    return tr(name) + " ×" + formatNumberTrimmed(factor);
}

std::string ItemCardState::gridNote() const {
    if (itemUnitNumbers(item_).size() == 1)
        return tr("لم تُعرَّف وحدات إضافية بعد — عرّفها في تبويب «وحدات» ليظهر لكل وحدة عمود سعر مستقل هنا.");
    return tr("الخانة الفارغة تُحسب تلقائياً بمعامل التحويل من الوحدة الأولى.");
}

bool ItemCardState::exempt() const { return item_.tax_ids.empty() && numberOf(box("tax_rate")) == 0; }

// Switching on clears both the chosen taxes and the rate, because exempt() requires both.
// Switching off brings back the default VAT rate, or the rate from the settings with no tax chosen
// when there is no default.
void ItemCardState::setExempt(bool on) {
    if (on) {
        item_.tax_ids.clear();
        boxes_["tax_rate"] = "0";
        return;
    }
    TaxRateService taxes(&db_, context_.ledger);
    if (const std::optional<TaxRate> vat = taxes.defaultVatRate()) {
        item_.tax_ids = {vat->id.value_or(0)};
        boxes_["tax_rate"] = plainDecimal(vat->rate);
    } else {
        item_.tax_ids.clear();
        boxes_["tax_rate"] = plainDecimal(toDoubleOrZero(LooseValue(context_.ledger.settingOr("tax.rate", "15"))));
    }
}

// Deselecting works at any count; the limit of three is tested just before adding. Either way the
// rate box is rewritten, replacing a rate typed by hand.
std::optional<std::string> ItemCardState::toggleTax(std::int64_t id) {
    auto& ids = item_.tax_ids;
    if (const auto it = std::find(ids.begin(), ids.end(), id); it != ids.end()) {
        ids.erase(it);
    } else {
        if (ids.size() >= 3) return tr(std::string(kTaxLimit));
        ids.push_back(id);
    }
    recomputeRate();
    return std::nullopt;
}

// Sums the chosen taxes of kind "vat" alone, so other kinds leave the rate unchanged. Two VAT
// rates of 15 and 5 give 20, which saveItemCard refuses under phase2. A chosen tax absent from the
// loaded list adds nothing.
void ItemCardState::recomputeRate() {
    double sum = 0;
    for (const TaxRate& t : taxRates_)
        if (t.kind == "vat" && std::find(item_.tax_ids.begin(), item_.tax_ids.end(), t.id.value_or(0)) != item_.tax_ids.end())
            sum += t.rate;
    boxes_["tax_rate"] = plainDecimal(sum);
}

void ItemCardState::chooseGroup(std::optional<std::int64_t> groupId) {
    item_.group_id = groupId;
    // The code follows the group just while it is still the proposed one. Box and proposal must
    // change together, or the save would take the new code for one the user typed.
    if (item_.isNew() && !flag("product.code_single_series") && trimmed(box("code")) == proposedCode_) {
        ItemService service(&db_, context_);
        proposedCode_ = service.nextItemCode(true, groupId);
        boxes_["code"] = proposedCode_;
    }
}

void ItemCardState::chooseFabric(const Item& fabric) {
    item_.consume_item_id = fabric.id;
    fabricName_ = fabric.name;
    // An amount already in the box is kept; a blank one starts at 4.
    if (trimmed(box("consume_qty")).empty()) boxes_["consume_qty"] = "4";
}

std::vector<Item> ItemCardState::searchFabricItems(const std::string& text) {
    ItemService service(&db_, context_);
    ItemSearchOptions options;
    options.text = text;
    std::vector<Item> found = service.searchItems(options);
    // The filter runs on the results of the search, so the list can be shorter than what the
    // search returned. A new item has no id to compare and needs no exclusion.
    std::erase_if(found, [&](const Item& i) { return i.item_type != "stock" || (item_.id && i.id == item_.id); });
    return found;
}

void ItemCardState::clearFabric() {
    item_.consume_item_id.reset();
    fabricName_.reset();
}

// Name and rate are checked before the item is touched. The duplicate check needs the copied
// values, so after that refusal, or a failed save, the item already carries the box texts while
// the boxes stay as typed. None means saved.
std::optional<CardMessage> ItemCardState::saveItemCard() {
    if (trimmed(box("name")).empty()) return CardMessage{tr(std::string(kNameRequired)), true};
    ItemService service(&db_, context_);
    // A new item whose code box is blank or still holds the code proposed when the card opened gets its code
    // inside the save: another device may have given that code meanwhile. A code the user typed is kept.
    const bool drawCode = item_.isNew() && (trimmed(box("code")).empty() || trimmed(box("code")) == proposedCode_);
    const double rate = numberOf(box("tax_rate"));
    const bool phase2 = context_.ledger.settingOr("zatca.phase") == "phase2";
    if (phase2 && !isAcceptedVatRate(rate))
        return CardMessage{tr("نسبة الضريبة " + formatNumberTrimmed(rate) +
                              "% لا تقبلها هيئة الزكاة — الخاضع للضريبة 15% أو 5%، وغير الخاضع صفر. وإن اخترت ضريبتي قيمة مضافة فاترك واحدة"),
                           true};
    Item& i = item_;
    // Left blank when the code is to be drawn, which also keeps the outdated proposal out of the
    // duplicate check below.
    i.code = drawCode ? std::string() : trimmed(box("code"));
    i.name = trimmed(box("name"));
    i.name_lat = trimmed(box("name_lat"));
    i.brand = optionalTrimmed(box("brand"));
    i.shelf = trimmed(box("shelf"));
    i.drawer = trimmed(box("drawer"));
    i.min_qty = numberOf(box("min_qty"));
    i.max_qty = numberOf(box("max_qty"));
    i.reorder_qty = numberOf(box("reorder_qty"));
    i.gift_qty = numberOf(box("gift_qty"));
    i.gift_per = numberOf(box("gift_per"));
    i.description = trimmed(box("description"));
    // Notes are taken as typed, with their surrounding spaces and line breaks.
    i.notes = box("notes");
    for (int n = 1; n <= 6; ++n) *barcodeField(i, n) = trimmed(box("barcode" + std::to_string(n)));
    for (int n = 2; n <= 6; ++n) *factorField(i, n) = numberOf(box("factor" + std::to_string(n)));
    i.profit_rate = numberOf(box("profit_rate"));
    i.tax_rate = rate;
    i.consume_qty = numberOf(box("consume_qty"));
    // The price as stored: with tax when sale prices include it (the price typed with tax as it was typed).
    const auto storedPrice = [this](const std::string& field, const std::string& text) {
        const double before = numberOf(text);
        // A box at 0 stays 0 and is not looked up among the held prices. Otherwise a price typed
        // with tax as 115 is stored as 115, and one typed before tax as 100 at 15 % is also stored
        // as 115.
        if (!salePricesIncludeTax() || !isSalePriceField(field) || before == 0) return before;
        if (const auto it = inclusive_.find(field); it != inclusive_.end()) return it->second;
        return priceWithTax(before, cardTaxRate());
    };
    // All seven levels are written, a blank one as 0, whereas a blank unit price below loses its
    // entry.
    for (int level = 1; level <= 7; ++level) {
        const std::string field = "price" + std::to_string(level);
        i.levelPrices[level] = storedPrice(field, box(field));
    }
    // Goes through the boxes that exist, so a unit price whose box was not created in this card
    // keeps its loaded value.
    for (const auto& [field, text] : boxes_) {
        const double v = field.rfind("uprice", 0) == 0 ? storedPrice(field, text) : numberOf(text);
        if (field.rfind("uprice", 0) == 0) {
            const int n = field[6] - '0', level = field[8] - '0';
            // A blank or zero box removes the entry instead of storing 0, so the unit has no price
            // of its own at that level.
            if (v > 0) i.unitPrices[n][level] = v;
            else if (auto u = i.unitPrices.find(n); u != i.unitPrices.end()) u->second.erase(level);
        } else if (field.rfind("ucost", 0) == 0) {
            const int n = field[5] - '0';
            if (v > 0) i.unitCosts[n] = v;
            else i.unitCosts.erase(n);
        }
    }
    if (const std::optional<std::string> dup = findDuplicateItemCode(db_, i)) return CardMessage{tr("رمز مكرّر: ") + *dup, true};
    try {
        const std::int64_t id = service.saveItem(i);
        if (i.isNew()) i.id = id;
        // A drawn code was blank in the item before the call, so the box is filled again from the
        // item afterwards.
        boxes_["code"] = i.code;
        storedName_ = i.name;
        // The new snapshot is taken on success alone; after a failure the edits still count as
        // unsaved.
        filledBoxes_ = boxes_;
    } catch (const std::exception& e) {
        return CardMessage{tr("تعذّر الحفظ: ") + e.what(), true};
    }
    return std::nullopt;
}

// Compares box texts, so a choice held in the item, such as the group, is noticed just when it
// also changes a box. Text is compared as text: "5" typed over "5.0" counts as a change.
bool ItemCardState::hasTypedChanges() const {
    if (!loaded_ || !canEdit()) return false;
    for (const auto& [field, text] : boxes_) {
        const auto it = filledBoxes_.find(field);
        // A box with no snapshot counts as changed once it holds text.
        if (it == filledBoxes_.end() ? !text.empty() : it->second != text) return true;
    }
    return false;
}

std::optional<std::string> ItemCardState::deleteItem() {
    ItemService service(&db_, context_);
    return service.deleteItem(item_.id.value_or(0));
}

void ItemCardState::deactivateItem() {
    ItemService service(&db_, context_);
    service.deactivateItem(item_.id.value_or(0));
    // Mirrored here without reloading, so keepDialogBody switches to its text for an inactive
    // item.
    item_.is_active = false;
}

std::string ItemCardState::deleteQuestion() const { return tr("حذف المادة «" + storedName_ + "»؟"); }
std::string ItemCardState::keepDialogTitle() const { return tr("لا يمكن حذف «" + storedName_ + "»"); }
std::string ItemCardState::keepDialogBody() const {
    return tr(item_.is_active ? "المادةُ التي عليها حركةٌ تبقى لتبقى فواتيرُها وتقاريرُها صحيحة. عطّلها فتختفي من البيع والقوائم، وتُعاد بتفعيلها من بطاقتها متى شئت."
                              : "المادةُ معطّلةٌ من قبل: لا تظهر في البيع، وتبقى في مستنداتها وتقاريرها.");
}
std::string ItemCardState::deactivatedText() const {
    return tr("عُطّلت المادة «" + storedName_ + "» — تبقى في مستنداتها وتقاريرها");
}

// Right, quantity, warehouse and date are all checked before a new item is saved, so a refusal
// there stores nothing. An item saved on the way stays saved if the stock transaction then fails.
std::optional<CardMessage> ItemCardState::recordOpeningStock() {
    if (!context_.allowed("stock.take.close") || !context_.allowed("items.edit"))
        return CardMessage{tr(std::string(kNoOpeningRight)), true};
    const double qty = numberOf(trimmed(openingQty));
    double cost = numberOf(trimmed(openingCost));
    if (!(cost > 0)) {
        // Without a typed cost above 0 the purchase price of unit 1 is used. Its box may not have
        // been shown yet, so it is created first from the stored cost.
        ensurePriceBox("ucost1");
        cost = numberOf(trimmed(box("ucost1")));
    }
    if (!(qty > 0)) return CardMessage{tr(std::string(kQtyRequired)), true};
    if (!openingWarehouse) return CardMessage{tr(std::string(kWarehouseRequired)), true};
    // The date is checked, unlike a free text: a movement outside the calendar or inside a closed period
    // would corrupt every balance computed by date.
    std::string date = todayIsoDate();
    if (!trimmed(openingDate).empty()) {
        const std::optional<std::string> normal = normalizeDateText(trimmed(openingDate));
        if (!normal) return CardMessage{invalidDateMessage(trimmed(openingDate)), true};
        // Keeps the ten characters of the date and drops any time after it, so the lock check and
        // the movement use the same day.
        date = normal->substr(0, 10);
    }
    if (isDateLocked(context_.ledger.settingOr("system.lock_date"), date)) return CardMessage{tr(std::string(kLockedPeriodSave)), true};
    if (item_.isNew())
        if (std::optional<CardMessage> refused = saveItemCard()) return refused;
    if (item_.isNew()) return std::nullopt;
    const std::int64_t itemId = *item_.id;
    const std::int64_t warehouseId = *openingWarehouse;
    // Declared outside the transaction because the message that shows it is composed after the
    // commit.
    double balance = 0;
    try {
        db_.transaction([&] {
            StockEngine engine(db_, context_.ledger);
            StockMove move;
            move.doc_date = date;
            // Opening movements have no document of their own. Document 0 with kind "opening" is
            // also what the note update below searches for.
            move.doc_id = 0;
            move.kind = "opening";
            move.item_id = itemId;
            move.qty = qty;
            move.unit_cost = cost;
            move.warehouse_id = warehouseId;
            std::vector<SqlStatement> statements = engine.stockInSteps(move);
            // Must run after the statements that insert the movement. Repeated openings of one
            // item in one warehouse share the same keys, so the highest id picks the newest.
            statements.emplace_back(
                "UPDATE stock_moves SET note = ? WHERE id = (SELECT MAX(id) FROM stock_moves WHERE doc_type = 'opening' "
                "AND doc_id = 0 AND item_id = ? AND warehouse_id = ?)",
                Args{std::string(kOpeningNote), itemId, warehouseId});
            // The balance the statements leave, from the engine's own picture: a data server's transaction
            // does not show its writes to its reads before the commit.
            balance = engine.stockStateOf(itemId, warehouseId).quantity;
            db_.batch(statements);
            context_.ledger.writeAudit("opening_stock", "items", itemId,
                                       item_.name + ": " + formatNumberTrimmed(qty) + " × " + formatAmount(cost));
        });
    } catch (const std::exception& e) {
        return CardMessage{tr("تعذّر الحفظ: ") + e.what(), true};
    }
    reloadStockRows();
    openingMessage_ = tr("سُجّلت " + formatNumberTrimmed(qty) + " بتكلفة " + formatAmount(cost) + " — الرصيد الآن " +
                         formatNumberTrimmed(balance));
    // Back to zero so that pressing the button again is refused by the quantity check instead of
    // recording the stock twice.
    openingQty = "0";
    return std::nullopt;
}

void ItemCardState::reloadStockRows() {
    // Cleared before the check, so a new item ends with an empty list rather than old rows.
    stockRows_.clear();
    if (item_.isNew()) return;
    ItemService service(&db_, context_);
    for (const Row& r : service.itemStockAndCostByWarehouse(*item_.id))
        stockRows_.push_back({r.integer("warehouse_id"), r.text("warehouse"), r.number("qty"),
                              r.number("avg_cost")});
}

void ItemCardState::refreshCosts() {
    if (item_.isNew()) return;
    ItemService service(&db_, context_);
    // Copies just the cost figures. Replacing the whole item would lose unsaved choices kept in
    // it, such as group, taxes and unit names. If the item is not found, the old figures stay.
    if (const std::optional<Item> fresh = service.getItemById(*item_.id)) {
        item_.avg_cost = fresh->avg_cost;
        item_.last_cost = fresh->last_cost;
        item_.max_cost = fresh->max_cost;
    }
    reloadStockRows();
}

}  // namespace tesvar
