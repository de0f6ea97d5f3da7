#pragma once
// The stock card of an item (`ItemStockCard`), the screen "حركة المادة" that holds it below an item search,
// and the dialog that shows it for one item. Thin views over ItemStockCardState and ItemMovementScreenState.

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>

#include "inventory/warehouses/item_movement.h"

class QVBoxLayout;

namespace tesvar {

class DataTableView;

class ItemStockCard : public QWidget {
    Q_OBJECT
public:
    ItemStockCard(std::shared_ptr<DataGateway> gateway, InventoryContext context, std::int64_t itemId, QColor accent,
                  bool showHeader, QWidget* parent = nullptr);
    ItemStockCardState& state() { return state_; }

    // "عرض": reads the card again for the typed period (on a worker).
    void loadItemStockCard();
    // "طباعة": the whole period to the printer.
    void printItemStockCard();
    // Replaceable for tests; the default opens the print dialog.
    std::function<void(const StockCardPrintout&)> printer;
    // The header's close button; the dialog closes itself through it.
    std::function<void()> onClose;

private:
    void refresh();
    void fillTable();
    ItemStockCardState state_;
    QColor accent_;
    QVBoxLayout* host_ = nullptr;
    DataTableView* table_ = nullptr;
};

class ItemMovementScreen : public QWidget {
    Q_OBJECT
public:
    ItemMovementScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context, QColor accent, QWidget* parent = nullptr);
    ItemMovementScreenState& state() { return state_; }
    void pickItem(const Item& item);
    void clearItem();
    ItemStockCard* card() const { return card_; }

private:
    void refresh();
    ItemMovementScreenState state_;
    QColor accent_;
    QVBoxLayout* host_ = nullptr;
    ItemStockCard* card_ = nullptr;
};

// A modal dialog with the card of one item, its header shown; returns when the dialog closes.
void showItemMovementDialog(QWidget* context, QColor accent, std::int64_t itemId, std::shared_ptr<DataGateway> gateway,
                            InventoryContext inventory);

// The printout as the page the print dialog prints: right to left, the info pairs, then the table.
QString stockCardPrintoutHtml(const StockCardPrintout& printout);

}  // namespace tesvar
