#pragma once
// The items list: the groups panel and the paged items of the chosen group and search, with each item's
// balance and move count, sorted by code, name or movement; it opens the item card, selects items for the
// bulk delete, shows the duplicated codes and exports the filtered items to Excel. A thin view over
// ItemsListScreenState.

#include <QColor>
#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "inventory/catalogue/items_list_screen_state.h"
#include "inventory/catalogue/item_groups_state.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTimer;
class QToolButton;

namespace tesvar {

struct ItemsListHooks {
    // The label page and the item movement of one item; none: the buttons stay disabled.
    std::function<void(std::int64_t)> openLabel;
    std::function<void(std::int64_t)> openMovement;
    // Where the export is written; none: cancelled. The default asks with the save dialog.
    std::function<std::optional<std::string>(const std::string& suggested)> chooseExportPath;
    // Opens the item card (none: a new item); true when it saved. The default opens the ItemCard dialog.
    std::function<bool(std::optional<Item>, std::optional<std::int64_t> groupId)> openCard;
    // The item card's adjustment of a stock row; none: the card offers none.
    std::function<bool(QWidget*, std::int64_t, const std::string&, std::int64_t, const std::string&)> adjustStock;
};

class ItemsListScreen : public QWidget {
    Q_OBJECT
public:
    ItemsListScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context, QColor accent, bool startWithNewItem = false,
                    std::optional<std::int64_t> openItemId = std::nullopt, ItemsListHooks hooks = {}, QWidget* parent = nullptr);
    ~ItemsListScreen() override;

    ItemsListScreenState& state() { return state_; }
    QTableWidget* table() const { return table_; }
    QLineEdit* searchBox() const { return search_; }
    QComboBox* sortBox() const { return sort_; }
    QListWidget* groupsList() const { return groupsList_; }
    QLabel* countLabel() const { return count_; }
    // The action bar's buttons by their number (1 to 11).
    QToolButton* actionButton(int number) const { return actions_.at(static_cast<std::size_t>(number - 1)); }
    QWidget* emptyView() const { return empty_; }
    QCheckBox* headerTick() const { return headerTick_; }

    void reloadItemsList();
    void openItemCard(std::optional<Item> item);
    void exportItemsList();
    void showDuplicateCodesDialog();

private:
    void buildActions(QWidget* bar);
    void drawGroups();
    void drawRows();
    // Puts the select-all box over the tick column's title, centred in it.
    void placeSelectAllBox();
    void drawActions();
    std::shared_ptr<DataGateway> gateway_;
    ItemsListScreenState state_;
    ItemGroupsState groups_;
    QColor accent_;
    ItemsListHooks hooks_;
    std::vector<QToolButton*> actions_;
    QListWidget* groupsList_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* sort_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* more_ = nullptr;
    QCheckBox* headerTick_ = nullptr;
    QWidget* empty_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QTimer* searchTimer_ = nullptr;
};

// The duplicated codes and barcodes, one entry per value.
class DuplicateCodesDialog : public QDialog {
    Q_OBJECT
public:
    DuplicateCodesDialog(const std::vector<DuplicateCode>& rows, QWidget* parent = nullptr);
};

}  // namespace tesvar
