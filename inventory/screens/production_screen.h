#pragma once
// The production orders screen: the run panel (bill of materials, runs, the two warehouses, the cost centre)
// over the table of executed orders. A thin view over ProductionOrdersState.

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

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
    // An order chosen and not run is asked about before the tab goes (the question replaceable for tests;
    // true leaves). Invokable by name for the shell.
    Q_INVOKABLE bool confirmLeave();
    Q_INVOKABLE bool hasUnsavedChanges() const { return state_.hasUnsavedChanges(); }
    std::function<bool(const std::string& message)> askLeave;
    static constexpr const char* kLeaveQuestion = "في أمر التشغيل اختياراتٌ لم تُنفَّذ — أتتركها؟";

private:
    ProductionOrdersState state_;
    QColor accent_;
    QVBoxLayout* host_ = nullptr;
};

}  // namespace tesvar
