#pragma once
// A small item chooser for the stock screens: a text box where Enter picks the one item whose code or
// barcode is the text, or opens the search picker over the items whose names, codes or barcodes hold it.
// The picked item goes to onPicked and the box empties itself.

#include <QColor>
#include <functional>

#include "inventory/catalogue/item.h"
#include "ui/widgets/form_controls.h"

namespace tesvar {

class ItemService;

class ItemPickField : public AppTextField {
    Q_OBJECT
public:
    // The service must outlive the field.
    ItemPickField(ItemService& items, QColor accent, std::function<void(const Item&)> onPicked, bool autofocus,
                  QWidget* parent = nullptr);
    // What Enter does with the text.
    void submit(const QString& text);

private:
    ItemService& items_;
    QColor accent_;
    std::function<void(const Item&)> onPicked_;
};

}  // namespace tesvar
