#pragma once
// The item card: the modal dialog in which one catalogue item is created or edited — general, units,
// prices, options, the item's accounts, opening stock and the balances per warehouse. A thin view over
// ItemCardState; it closes with true after a save, a deletion or a deactivation.

#include <QColor>
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "inventory/catalogue/item_card_state.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tesvar {

// Opens the correction of one balance (item id, item name, warehouse id, warehouse name); true when it saved.
using StockAdjustOpener = std::function<bool(QWidget*, std::int64_t, const std::string&, std::int64_t, const std::string&)>;

class ItemCard : public QDialog {
    Q_OBJECT
public:
    ItemCard(std::shared_ptr<DataGateway> gateway, InventoryContext context, std::optional<Item> item,
             std::optional<std::int64_t> groupId, QColor accent, StockAdjustOpener adjust = {}, QWidget* parent = nullptr);

    ItemCardState& state() { return state_; }
    void selectTab(int tab);
    QListWidget* tabList() const { return tabs_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* deleteButton() const { return delete_; }
    // The text box of a field of the shown tab (see ItemCardState::box), or null.
    QLineEdit* boxFor(const std::string& field) const;
    QWidget* body() const { return body_; }
    // The save button's action: true when saved (the card then closes with true).
    bool save();
    void recordOpeningStock();
    // Escape, «إلغاء» and the close button with a text typed and not saved ask first (the question
    // replaceable for tests; true leaves).
    void reject() override;
    std::function<bool(const std::string& message)> askLeave;
    static constexpr const char* kLeaveQuestion = "في بطاقة المادة تعديلٌ لم يُحفظ — أتتركه؟";

private:
    void buildFrame();
    void showTab();
    QWidget* generalTab();
    QWidget* unitsTab();
    QWidget* pricesTab();
    QWidget* optionsTab();
    QWidget* accountsTab();
    QWidget* openingTab();
    QWidget* balancesTab();
    // The cost price row with its adjustment button; null for a new item or without "cost.view".
    QWidget* costPriceRow();
    QLineEdit* bindBox(const std::string& field, bool numeric = false, const std::string& hint = {});
    QWidget* pricePair(const std::string& field, const std::string& hint = {}, const std::string& taxHint = {});
    void recomputeTaxBoxes();
    void deleteOrDisable();
    std::shared_ptr<DataGateway> gateway_;
    ItemCardState state_;
    QColor accent_;
    StockAdjustOpener adjust_;
    QLabel* title_ = nullptr;
    QListWidget* tabs_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* delete_ = nullptr;
    std::map<std::string, QLineEdit*> boxes_;
    std::vector<std::pair<std::string, QLineEdit*>> taxBoxes_;
};

}  // namespace tesvar
