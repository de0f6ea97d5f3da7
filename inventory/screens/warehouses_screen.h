#pragma once
// The warehouses screen ("دليل المستودعات"): the tree of the user's warehouses beside the card of the chosen
// one, with its stock value for users who may see costs. A thin view over WarehousesScreenState.

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "inventory/warehouses/warehouses_state.h"

class QVBoxLayout;

namespace tesvar {

class WarehousesScreen : public QWidget {
    Q_OBJECT
public:
    WarehousesScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context, QColor accent, QWidget* parent = nullptr);
    WarehousesScreenState& state() { return state_; }
    void refresh();

    // The actions of the buttons, also for tests. The delete asks first (replaceable for tests).
    void newWarehouse(bool child);
    void save();
    void deleteShown();
    void reload();
    void chooseAccount();
    std::function<bool(const std::string& question)> confirmDelete;
    // A card changed and not saved is asked about before the tab goes (the question replaceable for tests;
    // true leaves). Invokable by name for the shell.
    Q_INVOKABLE bool confirmLeave();
    Q_INVOKABLE bool hasUnsavedChanges() const { return state_.hasUnsavedCard(); }
    std::function<bool(const std::string& message)> askLeave;
    static constexpr const char* kLeaveQuestion = "في بطاقة المستودع تعديلٌ لم يُحفظ — أتتركه؟";

private:
    template <class Action>
    void act(Action&& action);
    WarehousesScreenState state_;
    QColor accent_;
    QVBoxLayout* host_ = nullptr;
};

}  // namespace tesvar
