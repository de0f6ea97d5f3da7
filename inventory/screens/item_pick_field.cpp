/*
 * Turns a typed or scanned text into one item and passes it to a callback. Enter queues submit,
 * which looks for a single barcode match, falls back to the search picker and then empties the box
 * before handing the item on.
 */
#include "inventory/screens/item_pick_field.h"

#include <QMetaObject>

#include "accounting/common/amounts.h"
#include "inventory/catalogue/item_service.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/pickers.h"

namespace tesvar {

namespace {
// A picker list long enough to choose from and short enough to draw at once.
constexpr int kPickerLimit = 200;
}  // namespace

ItemPickField::ItemPickField(ItemService& items, QColor accent, std::function<void(const Item&)> onPicked, bool autofocus,
                             QWidget* parent)
    : AppTextField(AppTextFieldOptions{.hint = "اكتب اسم المادة أو رمزها أو امسح باركودها",
                                       .onSubmitted = [this](const QString& text) {
                                           // Queued, so the text box has finished handling Enter
                                           // before a picker opens or the owner reacts.
                                           QMetaObject::invokeMethod(this, [this, text] { submit(text); }, Qt::QueuedConnection);
                                       },
                                       .autofocus = autofocus},
                   parent),
      items_(items),
      accent_(accent),
      onPicked_(std::move(onPicked)) {}

void ItemPickField::submit(const QString& typed) {
    const std::string text = trimmed(typed.toStdString());
    if (text.empty()) return;
    std::optional<Item> picked;
    try {
        picked = singleBarcodeMatch(items_.findItemsByBarcode(text));
    } catch (const std::exception& e) {
        // A failed lookup is not taken for "no match": the picker stays closed and the text
        // remains for another try.
        showToast(this, e.what(), true);
        return;
    }
    if (!picked) {
        SearchPickerOptions<Item> options;
        options.title = "اختيار مادة";
        options.load = [this](const std::string& words) {
            ItemSearchOptions search;
            search.text = words;
            search.limit = kPickerLimit;
            search.withUnitPrices = false;
            return items_.searchItems(search);
        };
        options.labelOf = [](const Item& item) { return item.code + " - " + item.name; };
        options.accent = accent_;
        picked = showSearchPicker<Item>(this, std::move(options));
    }
    if (!picked) return;
    // The callback comes last, after the box is emptied, so nothing here touches the field once
    // its owner has reacted. A cancelled picker returned earlier and left the text as typed.
    clear();
    if (onPicked_) onPicked_(*picked);
}

}  // namespace tesvar
