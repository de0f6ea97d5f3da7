#pragma once
// The units of measure screen and its unit dialog: thin views over UnitsScreenState.

#include <QColor>
#include <QDialog>
#include <QWidget>
#include <memory>

#include "inventory/catalogue/units_state.h"

class QLineEdit;
class QVBoxLayout;

namespace tesvar {

class UnitEditorDialog : public QDialog {
    Q_OBJECT
public:
    UnitEditorDialog(UnitEditorState state, QColor accent, QWidget* parent = nullptr);
    // The state with what was typed.
    UnitEditorState result() const;
    QLineEdit* nameInput() const { return name_; }
    QLineEdit* latinInput() const { return latin_; }

private:
    UnitEditorState state_;
    QLineEdit* name_ = nullptr;
    QLineEdit* latin_ = nullptr;
};

class UnitsScreen : public QWidget {
    Q_OBJECT
public:
    UnitsScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context, QColor accent, QWidget* parent = nullptr);
    UnitsScreenState& state() { return state_; }
    void refresh();
    // The actions of the list's buttons, also for tests.
    void editUnit(const std::optional<Row>& unit);
    void switchUnit(std::int64_t unitId, bool active);
    void deleteUnit(std::int64_t unitId);

private:
    // Runs a state action, shows the toast it left and redraws.
    template <class Action>
    void act(Action&& action);
    UnitsScreenState state_;
    QColor accent_;
    QVBoxLayout* host_ = nullptr;
};

}  // namespace tesvar
