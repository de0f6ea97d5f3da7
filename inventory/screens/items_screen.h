#pragma once
// The items directory: the groups panel with its group actions and the items of the chosen group and search
// text. A thin view over ItemsListState; the group dialog is a thin view over ItemGroupEditorState.

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <memory>

#include "inventory/catalogue/items_list_state.h"

class QLineEdit;
class QVBoxLayout;
class QTreeWidget;

namespace tesvar {

class ItemGroupEditorDialog : public QDialog {
    Q_OBJECT
public:
    ItemGroupEditorDialog(ItemGroupEditorState state, QColor accent, DataGateway* gateway, QWidget* parent = nullptr);
    ItemGroupEditorState result() const;
    QLineEdit* nameInput() const { return name_; }
    // Chooses a swatch as a tap would: "" for no colour, else a palette key.
    void chooseColour(const std::string& key);
    const std::string& colour() const { return state_.colour; }

private:
    void drawSwatches();
    ItemGroupEditorState state_;
    QColor accent_;
    DataGateway* gateway_;
    QLineEdit* name_ = nullptr;
    QWidget* swatches_ = nullptr;
};

class ItemsScreen : public QWidget {
    Q_OBJECT
public:
    ItemsScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context, QColor accent, QWidget* parent = nullptr);
    ItemsListState& state() { return state_; }
    void refresh();
    // The group actions of the panel's buttons, also for tests.
    void newGroup(bool sub);
    void editSelectedGroup();
    void deleteSelectedGroup();
    // The bulk delete of the selected items (the button "حذف المحدَّد").
    void deleteSelectedItems();

private:
    template <class Action>
    void act(Action&& action);
    void openEditor(const ItemGroupEditorState& editor);
    // The bulk delete button's label and state after a tick, without a redraw.
    void showSelection();
    std::shared_ptr<DataGateway> gateway_;
    ItemsListState state_;
    QColor accent_;
    QVBoxLayout* host_ = nullptr;
    QPointer<QToolButton> deleteButton_;
    QString searchText_;
};

}  // namespace tesvar
