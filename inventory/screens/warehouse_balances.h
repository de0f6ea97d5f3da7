#pragma once
// The balance of one item per warehouse: the compact panel (the point of sale's line dialog, the balances
// dialog) and the inquiry dialog "أرصدة المستودعات". Thin views over WarehouseStockPanelState and
// WarehouseBalancesState.

#include <QColor>
#include <QDialog>
#include <QWidget>
#include <memory>
#include <optional>

#include "inventory/warehouses/warehouse_stock_panel.h"

class QVBoxLayout;

namespace tesvar {

class WarehouseStockPanel : public QWidget {
    Q_OBJECT
public:
    // Reads the rows once, after the panel's first frame; a new item needs a new panel.
    WarehouseStockPanel(ItemService& items, std::int64_t itemId, std::optional<std::int64_t> documentWarehouseId,
                        std::string unitName, QColor accent, bool showWhenSingle, QWidget* parent = nullptr);
    const WarehouseStockPanelState& state() const { return state_; }

private:
    void draw();
    WarehouseStockPanelState state_;
    QColor accent_;
    QVBoxLayout* host_ = nullptr;
};

class WarehouseBalancesDialog : public QDialog {
    Q_OBJECT
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    WarehouseBalancesDialog(std::shared_ptr<DataGateway> gateway, InventoryContext context,
                            std::optional<std::int64_t> warehouseId, QColor accent, QWidget* parent = nullptr);
    WarehouseBalancesState& state() { return state_; }
    void chooseItem(const Item& item);

private:
    void drawItem();
    WarehouseBalancesState state_;
    QColor accent_;
    QVBoxLayout* body_ = nullptr;
};

}  // namespace tesvar
