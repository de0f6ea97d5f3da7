#pragma once
// The customer group of the cashier's bar: the walk-in name and mobile, finding, choosing and adding a
// customer, back to the walk-in customer, and the price level. A thin view over CustomerBar and
// CustomerMatcher.

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>

#include "inventory/catalogue/item_service.h"
#include "pos/entry/customer_match.h"
#include "pos/entry/entry_services.h"
#include "trade/partners/partner_service.h"

class QAction;
class QComboBox;
class QLineEdit;
class QToolButton;

namespace tesvar {

class CustomerBarView : public QWidget {
    Q_OBJECT
public:
    CustomerBarView(std::shared_ptr<DataGateway> gateway, LedgerContext context, CustomerBar& bar, QColor accent,
                    std::function<void()> changed = {}, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QLineEdit* mobileField() const { return mobile_; }
    QToolButton* closeButton() const { return close_; }
    QComboBox* levelChoice() const { return level_; }
    // "بطاقة العميل" at the end of the name field: only for a registered customer and with partners.edit.
    QAction* cardAction() const { return card_; }
    // The buttons' actions, also for tests.
    void leaveField();
    void pickCustomer();
    void addCustomer();
    void backToWalkInCustomer();
    // The registered customer's card; after a save the customer is chosen again as stored.
    void openCustomerCard();
    void refresh();

private:
    template <class Action>
    void guarded(Action&& action);

    std::shared_ptr<DataGateway> gateway_;
    PartnerService partners_;
    CustomerBar& bar_;
    QColor accent_;
    std::function<void()> changed_;
    std::unique_ptr<CustomerMatcher> matcher_;
    QLineEdit* name_ = nullptr;
    QLineEdit* mobile_ = nullptr;
    QToolButton* close_ = nullptr;
    QComboBox* level_ = nullptr;
    QAction* card_ = nullptr;
    bool mayEditPartners_ = false;
};

class ItemSearchField;

// The item group's search box: a picked item goes in through the cashier's own addition (merged only under
// "increase_qty"), in the unit whose barcode was typed; a submitted text is first read as a pack or a scale
// label.
class CashierItemBox : public QWidget {
    Q_OBJECT
public:
    CashierItemBox(std::shared_ptr<DataGateway> gateway, InventoryContext context, const EntryLookups& lookups,
                   CashierAdditions& additions, QColor accent, std::function<void()> changed = {}, QWidget* parent = nullptr);
    ItemSearchField* field() const { return field_; }
    // The box's pre-lookup: true when the text was a pack or a scale label (a line added or a refusal shown).
    bool preLookup(const std::string& text);
    void pick(const Item& item, std::optional<int> unit);

private:
    std::shared_ptr<DataGateway> gateway_;
    ItemService service_;
    const EntryLookups& lookups_;
    CashierAdditions& additions_;
    std::function<void()> changed_;
    ItemSearchField* field_ = nullptr;
};

}  // namespace tesvar
