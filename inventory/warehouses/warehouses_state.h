#pragma once
// The state of the warehouses screen ("دليل المستودعات"): the tree of the user's warehouses, the warehouse
// in the card with its texts, type, account and stock value, and the actions (new, new child, save, delete,
// reload). The view draws it and forwards input; every rule a test would check lives here.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/ledger/account.h"
#include "core/state/parent_tree.h"
#include "inventory/catalogue/inventory_context.h"
#include "inventory/warehouses/state_toast.h"
#include "inventory/warehouses/warehouse.h"

namespace tesvar {

class DataGateway;
class WarehouseService;

class WarehousesScreenState {
public:
    static constexpr std::string_view kTitle = "دليل المستودعات";
    static constexpr std::string_view kCardTitle = "بطاقة مستودع";
    static constexpr std::string_view kValueTitle = "قيمة المخزون في هذا المستودع";
    static constexpr std::string_view kPlaceholder = "اختر مستودعاً من الشجرة";
    static constexpr std::string_view kNoAccount = "بدون";
    static constexpr std::string_view kAccountPickerTitle = "اختيار حساب المستودع";
    static constexpr std::string_view kNeedCodeAndName = "الرمز والاسم مطلوبان";
    static constexpr std::string_view kSaved = "تم الحفظ";

    // The service is built on first use: with no company database open that fails with DbException
    // "لا يوجد اتصال بقاعدة البيانات".
    WarehousesScreenState(std::shared_ptr<DataGateway> gateway, InventoryContext context);
    ~WarehousesScreenState();

    // Loads the tree and ends the loading state; with an id, shows that warehouse in the card when it is
    // still there.
    void reloadTree(std::optional<std::int64_t> showId = std::nullopt);
    bool loading() const { return loading_; }
    const ParentTree& tree() const { return tree_; }

    // Button rules.
    bool canEdit() const { return context_.allowed("warehouses.edit"); }
    bool canAddChild() const { return canEdit() && card_ && card_->isStored(); }
    bool canSave() const { return canEdit() && card_.has_value(); }
    bool canDelete() const { return canEdit() && card_ && card_->isStored(); }
    // The stock value panel is shown only to a user who may see costs.
    bool showsStockValue() const { return context_.allowed("cost.view"); }

    void showWarehouse(const Warehouse& warehouse);
    void startNewWarehouse(bool child = false);
    const std::optional<Warehouse>& card() const { return card_; }
    std::optional<std::int64_t> highlightedId() const { return card_ ? card_->id : std::nullopt; }

    // The card's texts as typed (the view writes them back on every edit).
    std::string codeText, nameText, nameLatText, addressText, keeperText, notesText;
    std::string type = "normal";
    // The account as shown: code " - " name, or empty.
    const std::string& accountText() const { return accountText_; }
    // What the account row shows: the account text, or "بدون" without one.
    std::string accountCaption() const;
    double stockValue() const { return stockValue_; }
    // The value with formatAmount, empty when it is not shown.
    std::string stockValueText() const;

    // The leaf accounts whose code or name holds the text, for the account choice.
    std::vector<Account> searchAccounts(const std::string& text);
    static std::string accountLabel(const Account& account);
    void chooseAccount(const Account& account);
    // Whether the card holds a change not saved: its texts, type or account differ from what it showed when
    // the warehouse was picked, started or saved.
    bool hasUnsavedCard() const { return card_ && canEdit() && cardFingerprint() != filledCard_; }

    // Saves the card (refused with "الرمز والاسم مطلوبان" when the trimmed code or name is empty), then
    // reloads the tree showing the saved warehouse. False when nothing was saved.
    bool save();
    // "حذف المستودع «name»؟" for the confirmation the view asks first.
    std::string deleteQuestion() const;
    // Deletes the card's warehouse; a refusal becomes an error toast and nothing changes. On success the
    // card is emptied and the tree reloaded.
    bool deleteCard();

    const std::optional<StateToast>& toast() const { return toast_; }
    void clearToast() { toast_.reset(); }

private:
    std::string cardFingerprint() const;
    std::string filledCard_;
    WarehouseService& service();
    void clearCardTexts();
    std::shared_ptr<DataGateway> gateway_;
    InventoryContext context_;
    std::unique_ptr<WarehouseService> service_;
    bool loading_ = true;
    ParentTree tree_;
    std::optional<Warehouse> card_;
    std::string accountText_;
    double stockValue_ = 0;
    std::optional<StateToast> toast_;
};

}  // namespace tesvar
