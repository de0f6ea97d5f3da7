#pragma once
// The item card's cost price row and the dialog that sets a new cost. The card places the row; the row's
// button runs openCostAdjustDialog. Thin views over ItemCostRow, CostAdjustDialogState and
// CostAdjustmentService.

#include <QColor>
#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "database/gateway/sql_value.h"
#include "inventory/warehouses/cost_adjustment.h"

class QLabel;
class QPushButton;

namespace tesvar {

class CostAdjustDialog : public QDialog {
    Q_OBJECT
public:
    CostAdjustDialog(CostAdjustDialogState state, QColor accent, QWidget* parent = nullptr);
    CostAdjustDialogState& state() { return state_; }
    // The number the dialog closed with ("تعديل"), none when it was cancelled.
    std::optional<double> result() const { return result_; }
    QPushButton* applyButton() const { return apply_; }
    void setText(const QString& text);

private:
    void update();
    CostAdjustDialogState state_;
    std::optional<double> result_;
    QLabel* difference_ = nullptr;
    QPushButton* apply_ = nullptr;
};

// Asks for the new cost and adjusts it: quantity = the sum of the card's stock rows. With a number, runs the
// adjustment ("من بطاقة الصنف"), reloads the item's costs into `item` (the card's other edits stay) and the
// stock rows, and shows "عُدّلت تكلفةُ … إلى …"; a failure is shown with its message alone. True when the cost
// changed. `ask` replaces the dialog in tests.
bool openCostAdjustDialog(QWidget* context, std::shared_ptr<DataGateway> gateway, const InventoryContext& inventory, Item& item,
                          Rows& stockRows, std::optional<std::int64_t> userId, QColor accent,
                          std::function<std::optional<double>(CostAdjustDialogState&)> ask = {});

// The row "سعر التكلفة": nothing for an unsaved item or without "cost.view"; the button only with "items.edit".
QWidget* itemCostRow(const Item& item, const InventoryContext& inventory, std::function<void()> onAdjust,
                     QWidget* parent = nullptr);

}  // namespace tesvar
