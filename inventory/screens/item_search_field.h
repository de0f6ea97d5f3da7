#pragma once
// The one control through which screens find and pick catalogue items: a text box where a typed name, a
// typed or scanned code or barcode is looked up, with a drop-down list of the results (code, name, sale
// price, stock) floating below it; the arrow keys move its highlight, Enter picks, Escape closes it; with
// multi-select, ticked rows are inserted together. A thin view over ItemPickerState.

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "inventory/catalogue/item_picker_state.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

struct ItemSearchFieldOptions {
    QColor accent;
    int securityLevel = 9;
    std::function<void(const Item&)> onPicked;
    // When set, single picks go here with the number of the unit whose barcode is the text.
    std::function<void(const Item&, std::optional<int>)> onPickedWithUnit;
    std::function<bool(const std::string&)> beforeLookup;
    std::optional<std::int64_t> warehouseId;
    std::function<std::optional<std::int64_t>()> currentWarehouse;  // see ItemPickerOptions
    int width = 260;
    bool autofocus = false;
    bool enabled = true;
    bool multiSelect = true;
    // The caller's text box, which then stays the caller's; otherwise the field owns one.
    QLineEdit* lineEdit = nullptr;
};

class ItemSearchField : public QWidget {
    Q_OBJECT
public:
    // The service must outlive the field.
    ItemSearchField(ItemService& service, ItemSearchFieldOptions options, QWidget* parent = nullptr);
    ~ItemSearchField() override;

    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* searchButton() const { return search_; }
    // The floating list; null while it is closed.
    QFrame* dropDown() const { return list_; }
    QPushButton* insertButton() const { return insert_; }
    QCheckBox* selectAllBox() const { return selectAll_; }
    QScrollArea* listScroll() const { return scroll_; }
    ItemPickerState& state() { return state_; }
    // The row widgets of the open list, in order.
    const std::vector<QWidget*>& rows() const { return rowWidgets_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    void closeDropDown();
    void scrollToHighlight();
    ItemSearchFieldOptions options_;
    ItemPickerState state_;
    QLineEdit* edit_ = nullptr;
    QToolButton* search_ = nullptr;
    QTimer* timer_ = nullptr;
    QPointer<QFrame> list_;
    QScrollArea* scroll_ = nullptr;
    QPushButton* insert_ = nullptr;
    QCheckBox* selectAll_ = nullptr;
    std::vector<QWidget*> rowWidgets_;
    bool focused_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tesvar
