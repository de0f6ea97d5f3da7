#pragma once
// The line grid's widget: the selection bar while lines are ticked, and the table of lines drawn through
// LineGridModel (only the rows in sight). The grid's keys are bound on the table, so they act with the focus
// in a line row or the table and never inside an entry field, where Delete deletes a character.

#include <QColor>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "trade/grid/line_grid_state.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QStyledItemDelegate;

namespace tesvar {

class KeyDispatcher;
class LineGridModel;

class LineGridView : public QWidget {
    Q_OBJECT
public:
    LineGridView(LineGridState& state, QColor accent, QWidget* parent = nullptr);

    QTableView* table() const { return table_; }
    LineGridModel* model() const { return model_; }
    QWidget* selectionBar() const { return selectionBar_; }
    KeyDispatcher* keys() const { return keys_; }
    // Rebinds the grid keys from the settings (at every rebuild, so a changed setting applies).
    void bindKeys(const LedgerSettings& settings);
    // Lines added, removed or replaced: counted again and drawn.
    void rebuild();
    // Lines edited in place: the rows in sight are drawn again.
    void refresh();
    // The host's line dialog (the discount key) and item movement (its key); none: the key does nothing.
    std::function<void(std::size_t line)> onEditLine;
    std::function<void(std::int64_t itemId)> onItemMovement;
    // The longer note of a line in a window, and the line written back into its item card (none when
    // saved, else the message); both offered in the line's menu when given.
    std::function<void(std::size_t line)> onEditNote;
    std::function<std::optional<std::string>(std::size_t line)> onSaveToItemCard;
    // A 0 % line's own exemption reason, offered in the menu of the lines `offersExemption` says yes to.
    std::function<bool(std::size_t line)> offersExemption;
    std::function<void(std::size_t line)> onChooseExemption;
    // Enter moves on: from a cell to the next editable cell of its line, and after the line's last one to
    // the host's entry.
    void moveOnFrom(const QModelIndex& index);
    // A place under the table for the entry row.
    QVBoxLayout* entrySlot() const { return entrySlot_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitColumns();
    void showCellMenu(const QPoint& at);
    void showLineMenu(const QPoint& at, std::size_t row);
    void updateSelectionBar();

    LineGridState& state_;
    QColor accent_;
    LineGridModel* model_;
    QStyledItemDelegate* quantityDelegate_ = nullptr;
    QStyledItemDelegate* cellDelegate_ = nullptr;
    QTableView* table_;
    QWidget* selectionBar_;
    QLabel* selectedCount_;
    QPushButton* bulkPrices_;
    QPushButton* bulkQuantities_;
    QPushButton* deleteSelected_;
    QPushButton* clearSelection_;
    KeyDispatcher* keys_;
    QVBoxLayout* entrySlot_;
    std::size_t lastLineCount_ = 0;
};

}  // namespace tesvar
