#pragma once
// The production orders screen: the run panel (bill of materials, runs, the two warehouses, the cost centre)
// over the table of executed orders. A thin view over ProductionOrdersState.

#include <QColor>
#include <QWidget>
#include <memory>

#include "inventory/manufacturing/production_screen_state.h"

class QVBoxLayout;

namespace tesvar {

class ProductionOrdersScreen : public QWidget {
    Q_OBJECT
public:
    ProductionOrdersScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context,
                           std::optional<std::int64_t> userId, QColor accent, QWidget* parent = nullptr);
    ProductionOrdersState& state() { return state_; }
    void refresh();
    // The action of "تنفيذ الأمر", also for tests.
    void runProductionFromScreen();

private:
    ProductionOrdersState state_;
    QColor accent_;
    QVBoxLayout* host_ = nullptr;
};

}  // namespace tesvar
