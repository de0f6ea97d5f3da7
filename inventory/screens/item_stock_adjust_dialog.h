#pragma once
// The adjustment of one item's stock in one warehouse: the new quantity and, for a user who may see costs,
// the unit cost. A thin view over ItemStockAdjustState; a refused entry keeps the dialog open with its
// reason, nothing changed closes it with false, a saved adjustment closes it with true and a toast.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "inventory/stocktake/stock_take_states.h"

class QLabel;
class QPushButton;

namespace tesvar {

class AppTextField;
class DataGateway;

class ItemStockAdjustDialog : public QDialog {
    Q_OBJECT
public:
    explicit ItemStockAdjustDialog(ItemStockAdjustState state, QWidget* parent = nullptr);
    ItemStockAdjustState& state() { return state_; }
    // Saves as "حفظ" does: true when the stock changed (the dialog then closes).
    bool save();
    bool changed() const { return changed_; }
    AppTextField* quantityField() const { return quantity_; }
    AppTextField* costField() const { return cost_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* saveButton() const { return save_; }

private:
    ItemStockAdjustState state_;
    AppTextField* quantity_ = nullptr;
    AppTextField* cost_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* save_ = nullptr;
    bool changed_ = false;
};

// Opens the dialog over the item's stock row in the warehouse; true when it saved a change. The adjustment
// itself re-tests its right.
bool adjustItemStockDialog(QWidget* context, std::shared_ptr<DataGateway> gateway, InventoryContext inventory,
                           std::optional<std::int64_t> userId, std::int64_t itemId, const std::string& itemName,
                           std::int64_t warehouseId, const std::string& warehouseName);

}  // namespace tesvar
