#pragma once
// The bills of materials screen: the list of bills beside the card of the one shown, with its lines and the
// estimated unit cost. A thin view over BillsOfMaterialsState.

#include <QColor>
#include <QWidget>
#include <memory>

#include "inventory/manufacturing/bom_screen_state.h"

class QVBoxLayout;

namespace tesvar {

class BillsOfMaterialsScreen : public QWidget {
    Q_OBJECT
public:
    BillsOfMaterialsScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context, QColor accent,
                           QWidget* parent = nullptr);
    BillsOfMaterialsState& state() { return state_; }
    void refresh();
    // The actions of the buttons, also for tests.
    void startNewBom();
    void saveBom();
    void confirmDeleteBom();
    void pickBomProduct();
    void addBomLine(std::string_view kind);
    // True when nothing unsaved would be lost, or the user agreed to leave it. Invokable by name, so the
    // shell asks before it closes or rebuilds the tab.
    Q_INVOKABLE bool confirmLeave();
    Q_INVOKABLE bool hasUnsavedChanges() const { return state_.hasUnsavedChanges(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    template <class Action>
    void act(Action&& action);
    QWidget* buildCard();
    std::shared_ptr<DataGateway> gateway_;
    InventoryContext context_;
    BillsOfMaterialsState state_;
    QColor accent_;
    QVBoxLayout* host_ = nullptr;
};

}  // namespace tesvar
