#pragma once
// The item search field's state: what a typed or scanned text finds (one exact code or barcode match is
// picked at once; several, or none, open the list of results with their stock), the highlighted row moved
// by the arrow keys, the ticked rows of a multi-select insert, and what Enter picks.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/catalogue/item.h"

namespace tesvar {

class ItemService;

struct ItemPickerOptions {
    int securityLevel = 9;
    std::optional<std::int64_t> warehouseId;  // none: every warehouse the user may see
    bool multiSelect = true;
    // Asked first with every search text; true: the caller has dealt with it and the field is reset.
    std::function<bool(const std::string&)> beforeLookup;
    // Asked at each search when the host's warehouse can change while the field lives (the cashier's bar).
    std::function<std::optional<std::int64_t>()> currentWarehouse;
};

class ItemPickerState {
public:
    // Gets every picked item with the number of the unit whose barcode is the text (none when no unit's is).
    using Picked = std::function<void(const Item&, std::optional<int>)>;
    ItemPickerState(ItemService& service, ItemPickerOptions options, Picked onPicked);

    static constexpr std::string_view kHint = "اسم المنتج / رمز الصنف / مسح الباركود";
    static constexpr std::string_view kSearchTooltip = "بحث";
    static constexpr int kRowHeight = 52;
    static constexpr int kMinTypeAhead = 2;

    // Every change of the text: true when a type-ahead search is due (the caller waits, then calls
    // typeAheadDue); false when the list has been closed.
    bool textChanged(const std::string& text);
    // The pause after typing ended: searches when the trimmed text is still the one typed.
    void typeAheadDue(const std::string& typed);
    // The search button: searches the trimmed text at once, even an empty one.
    void searchNow() { runItemSearch(trimmedText()); }
    void runItemSearch(const std::string& text);
    // Enter in the box or in the open list.
    void submitSearch();
    void pickItem(int row);
    // The ticked results in list order, each reloaded and handed over one by one; stops when `stillShown`
    // answers false.
    void insertSelectedItems(const std::function<bool()>& stillShown = {});
    void resetSearchField();
    void closeList() { open_ = false; }
    // Arrow keys: the next (+1) or previous (−1) row, wrapping.
    void moveHighlight(int delta);
    // The scroll offset that shows the highlighted row in a list of the visible height.
    int scrollOffsetFor(int currentOffset, int visibleHeight, int maxOffset) const;

    void setSelected(std::int64_t id, bool on);
    void setAllSelected(bool on);
    bool allSelected() const;
    bool isSelected(std::int64_t id) const { return selection_.count(id) > 0; }
    std::size_t selectedCount() const { return selection_.size(); }

    const std::vector<Item>& results() const { return results_; }
    double stockOf(std::int64_t id) const;
    // The stock figure with the item's first unit, and whether it shows red (0 or less).
    std::string stockText(const Item& item) const;
    bool stockIsShort(const Item& item) const { return stockOf(item.id.value_or(0)) <= 0; }
    static std::string priceText(const Item& item);
    // "تحديد الكل  ·  N نتيجة" and "إدراج (n)", translated.
    std::string footerText() const;
    std::string insertText() const;

    int highlighted() const { return highlighted_; }
    bool isOpen() const { return open_; }
    bool keyboardNavigation() const { return keyboardNav_; }
    const std::string& text() const { return text_; }
    bool multiSelect() const { return options_.multiSelect; }

    // Called when the field must empty its box and take the focus again.
    std::function<void()> onReset;
    // Called after the results, the highlight or the selection changed.
    std::function<void()> onChanged;

private:
    std::string trimmedText() const;
    void handOver(const Item& item, const std::string& text);
    void changed() {
        if (onChanged) onChanged();
    }
    ItemService& service_;
    ItemPickerOptions options_;
    Picked onPicked_;
    std::string text_;
    std::vector<Item> results_;
    std::map<std::int64_t, double> stock_;
    std::set<std::int64_t> selection_;
    int highlighted_ = 0;
    bool keyboardNav_ = false;
    bool open_ = false;
};

}  // namespace tesvar
