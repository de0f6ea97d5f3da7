/*
 * Takes the search field from a keystroke or scan to a picked item. Typing, the search button and
 * Enter lead to runItemSearch, which either hands a single barcode match straight to the onPicked_
 * callback or fills the result list with its stock. Rows picked or ticked in that list are read
 * again before they are handed over. open_ and keyboardNav_ together decide whether Enter takes
 * the highlighted row or searches.
 */
#include "inventory/catalogue/item_picker_state.h"

#include <algorithm>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "inventory/catalogue/item_service.h"

namespace tesvar {
namespace {

// Accepts ASCII digits only, so a number typed in Arabic-Indic digits goes to the general text
// search.
bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

ItemPickerState::ItemPickerState(ItemService& service, ItemPickerOptions options, Picked onPicked)
    : service_(service), options_(std::move(options)), onPicked_(std::move(onPicked)) {}

std::string ItemPickerState::trimmedText() const { return std::string(utf8::trim(text_)); }

bool ItemPickerState::textChanged(const std::string& text) {
    text_ = text;
    keyboardNav_ = false;
    if (utf8::length(utf8::trim(text_)) >= kMinTypeAhead) return true;
    open_ = false;
    changed();
    return false;
}

void ItemPickerState::typeAheadDue(const std::string& typed) {
    // A pause that began at "ab" does nothing once the box holds "abc"; the later keystroke has
    // its own pause.
    if (std::string(utf8::trim(typed)) == trimmedText()) runItemSearch(trimmedText());
}

void ItemPickerState::handOver(const Item& item, const std::string& text) {
    if (onPicked_) onPicked_(item, unitForBarcode(item, text));
}

void ItemPickerState::runItemSearch(const std::string& text) {
    if (options_.beforeLookup && options_.beforeLookup(text)) {
        resetSearchField();
        return;
    }
    BarcodeMatches matches = service_.findItemsByBarcode(text);
    if (const std::optional<Item> single = singleBarcodeMatch(matches)) {
        handOver(*single, text);
        resetSearchField();
        return;
    }
    std::vector<Item> found = std::move(matches.items);
    // Two or more barcode matches are listed as they are. Otherwise "12345" is looked up as a code
    // prefix, while "1234" or "AB123" goes to the general search.
    if (found.size() < 2) {
        if (utf8::length(text) >= 5 && allDigits(text)) {
            found = service_.findItemsByCodePrefix(text);
        } else {
            ItemSearchOptions search;
            search.text = text;
            search.securityLevel = options_.securityLevel;
            found = service_.searchItems(search);
        }
    }
    std::vector<std::int64_t> ids;
    for (const Item& item : found) ids.push_back(item.id.value_or(0));
    // When the callback is set its answer wins over the fixed warehouse, even if that answer is
    // none.
    const std::optional<std::int64_t> warehouse = options_.currentWarehouse ? options_.currentWarehouse() : options_.warehouseId;
    std::map<std::int64_t, double> stock = service_.itemStockTotals(ids, warehouse);
    // An answer for a text that is no longer in the box is dropped.
    if (trimmedText() != text) return;
    // Results, stock, ticks and highlight change together, so the highlight and the ticks refer to
    // rows of the new list.
    results_ = std::move(found);
    stock_ = std::move(stock);
    selection_.clear();
    highlighted_ = 0;
    open_ = !results_.empty();
    changed();
}

void ItemPickerState::submitSearch() {
    const std::string text = trimmedText();
    // Enter on an empty box adds nothing and opens nothing: the next Enter would add the first item of
    // every item. A row the user moved to with the arrows is still picked.
    if (text.empty() && !(open_ && keyboardNav_ && !results_.empty())) return;
    bool barcode = false;
    // A scan ending in Enter must pick the scanned item, not the highlighted row of a list left
    // open by type-ahead. Once the arrows were used, the highlighted row wins.
    if (!keyboardNav_ && !text.empty()) barcode = singleBarcodeMatch(service_.findItemsByBarcode(text)).has_value();
    if (!barcode && open_ && !results_.empty()) {
        pickItem(highlighted_);
        return;
    }
    runItemSearch(text);
}

void ItemPickerState::pickItem(int row) {
    if (row < 0 || row >= static_cast<int>(results_.size())) return;
    // A copy, because the callback may start a search that replaces results_. If the item can no
    // longer be read, this listed copy is handed over.
    Item item = results_[static_cast<std::size_t>(row)];
    if (item.id)
        if (std::optional<Item> fresh = service_.getItemById(*item.id)) item = std::move(*fresh);
    handOver(item, text_);
    resetSearchField();
}

void ItemPickerState::insertSelectedItems(const std::function<bool()>& stillShown) {
    std::vector<Item> chosen;
    for (const Item& item : results_)
        if (item.id && selection_.count(*item.id)) chosen.push_back(item);
    if (chosen.empty()) return;
    open_ = false;
    changed();
    for (Item& item : chosen) {
        if (std::optional<Item> fresh = service_.getItemById(*item.id)) item = std::move(*fresh);
        // Asked after the reread and before the hand-over. With three ticked and false at the
        // second, one item has been handed over and the field is not reset.
        if (stillShown && !stillShown()) return;
        if (onPicked_) onPicked_(item, std::nullopt);
    }
    resetSearchField();
}

void ItemPickerState::resetSearchField() {
    keyboardNav_ = false;
    text_.clear();
    open_ = false;
    if (onReset) onReset();
    changed();
}

void ItemPickerState::moveHighlight(int delta) {
    if (results_.empty()) return;
    keyboardNav_ = true;
    const int n = static_cast<int>(results_.size());
    // % keeps the sign in C++, so n is added back: with 5 rows, −1 from row 0 gives (−1 + 5) % 5 =
    // 4.
    highlighted_ = ((highlighted_ + delta) % n + n) % n;
    changed();
}

// Moves the list just far enough. Row 6 has its top at 312 and its bottom at 364, so a view 260
// high at offset 0 scrolls to 104.
int ItemPickerState::scrollOffsetFor(int currentOffset, int visibleHeight, int maxOffset) const {
    const int top = highlighted_ * kRowHeight;
    int offset = currentOffset;
    if (top < currentOffset) offset = top;
    else if (top + kRowHeight > currentOffset + visibleHeight) offset = top + kRowHeight - visibleHeight;
    return std::clamp(offset, 0, std::max(0, maxOffset));
}

void ItemPickerState::setSelected(std::int64_t id, bool on) {
    if (on) selection_.insert(id);
    else selection_.erase(id);
    changed();
}

void ItemPickerState::setAllSelected(bool on) {
    selection_.clear();
    if (on)
        for (const Item& item : results_)
            if (item.id) selection_.insert(*item.id);
    changed();
}

bool ItemPickerState::allSelected() const {
    // all_of is true for an empty range, which would show "select all" as ticked on an empty list.
    if (results_.empty()) return false;
    return std::all_of(results_.begin(), results_.end(), [&](const Item& item) { return item.id && selection_.count(*item.id); });
}

// An id without a stock figure reads as 0, which stockIsShort counts as short.
double ItemPickerState::stockOf(std::int64_t id) const {
    const auto it = stock_.find(id);
    return it == stock_.end() ? 0 : it->second;
}

std::string ItemPickerState::stockText(const Item& item) const {
    return formatNumberTrimmed(stockOf(item.id.value_or(0))) + " " + item.unit1;
}

std::string ItemPickerState::priceText(const Item& item) { return formatAmount(itemPriceForLevel(item, 1)); }

std::string ItemPickerState::footerText() const {
    return tr("تحديد الكل  ·  " + std::to_string(results_.size()) + " نتيجة");
}

std::string ItemPickerState::insertText() const { return tr("إدراج (" + std::to_string(selection_.size()) + ")"); }

}  // namespace tesvar
