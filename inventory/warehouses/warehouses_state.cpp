/*
 * Holds the warehouses screen: the tree, the card being edited as plain texts, and the toast of
 * the last action. Showing a warehouse copies its record into card_ and its fields into the texts;
 * saving goes the other way, writing the texts over a copy of card_ and then reading the stored
 * row back. Fields without a text, such as the parent and the account id, travel in card_ itself.
 * Validation errors become toasts, while other exceptions pass to the caller.
 */
#include "inventory/warehouses/warehouses_state.h"

#include "accounting/common/amounts.h"
#include "accounting/ledger/account_service.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "inventory/warehouses/warehouse_service.h"

namespace tesvar {

WarehousesScreenState::WarehousesScreenState(std::shared_ptr<DataGateway> gateway, InventoryContext context)
    : gateway_(std::move(gateway)), context_(std::move(context)) {}

// Defined where WarehouseService is complete, as the unique_ptr member needs for deleting it.
WarehousesScreenState::~WarehousesScreenState() = default;

WarehouseService& WarehousesScreenState::service() {
    if (!service_) service_ = std::make_unique<WarehouseService>(gateway_.get(), context_);
    return *service_;
}

void WarehousesScreenState::reloadTree(std::optional<std::int64_t> showId) {
    tree_ = service().warehouseTree();
    loading_ = false;
    if (!showId) return;
    // Inactive warehouses are searched too, so a warehouse just saved as inactive still fills the
    // card. When the id is not in the list, the card stays as it was.
    for (const Warehouse& w : service().listWarehouses(false, true)) {
        if (w.id == showId) {
            showWarehouse(w);
            return;
        }
    }
}

// Leaves `type` alone, so each caller sets it after clearing.
void WarehousesScreenState::clearCardTexts() {
    codeText.clear();
    nameText.clear();
    nameLatText.clear();
    addressText.clear();
    keeperText.clear();
    notesText.clear();
    accountText_.clear();
    stockValue_ = 0;
}

void WarehousesScreenState::showWarehouse(const Warehouse& warehouse) {
    card_ = warehouse;
    // Clearing first also drops the previous account label and stock value, which are filled below
    // only under a condition.
    clearCardTexts();
    codeText = warehouse.code;
    nameText = warehouse.name;
    nameLatText = warehouse.name_lat.value_or("");
    addressText = warehouse.address.value_or("");
    keeperText = warehouse.keeper.value_or("");
    notesText = warehouse.notes.value_or("");
    type = warehouse.wh_type;
    // Without the right to see costs the service gives none, kept here as 0; stockValueText()
    // decides by showsStockValue() whether a figure appears at all.
    if (warehouse.isStored()) stockValue_ = service().warehouseStockValue(*warehouse.id).value_or(0);
    if (warehouse.account_id) {
        AccountService accounts(gateway_.get(), context_.ledger);
        if (const auto account = accounts.findAccountById(*warehouse.account_id)) accountText_ = accountLabel(*account);
    }
    // Taken last, when the texts and the account label are in place. Taken earlier, filling in the
    // label would itself look like an edit.
    filledCard_ = cardFingerprint();
}

// Joins the editable texts, the type and the account label into one string. A value that differs
// from filledCard_ shows that the card was changed since it was filled. A new editable field has
// to be added to this list to count.
std::string WarehousesScreenState::cardFingerprint() const {
    std::string out;
    for (const std::string* text : {&codeText, &nameText, &nameLatText, &addressText, &keeperText, &notesText, &type, &accountText_})
        out += *text + '\n';
    return out;
}

void WarehousesScreenState::startNewWarehouse(bool child) {
    Warehouse fresh;
    // The parent is taken from the current card before that card is replaced: with stored
    // warehouse 7 open, the child gets parent 7. A card not yet stored has no id to offer, so the
    // new warehouse becomes a root.
    if (child && card_ && card_->isStored()) fresh.parent_id = card_->id;
    card_ = fresh;
    clearCardTexts();
    type = "normal";
    filledCard_ = cardFingerprint();
}

std::string WarehousesScreenState::accountCaption() const {
    return accountText_.empty() ? std::string(kNoAccount) : accountText_;
}

std::string WarehousesScreenState::stockValueText() const {
    return showsStockValue() ? formatAmount(stockValue_) : std::string();
}

std::vector<Account> WarehousesScreenState::searchAccounts(const std::string& text) {
    AccountService accounts(gateway_.get(), context_.ledger);
    return accounts.searchAccounts(text, true);
}

std::string WarehousesScreenState::accountLabel(const Account& account) { return account.code + " - " + account.name; }

void WarehousesScreenState::chooseAccount(const Account& account) {
    if (!card_ || !canEdit()) return;
    // The id and its label change together: the id is what gets saved, the label is what the card
    // shows and the fingerprint sees.
    card_->account_id = account.id;
    accountText_ = accountLabel(account);
}

bool WarehousesScreenState::save() {
    if (!card_) return false;
    if (!canEdit()) {
        toast_ = StateToast{std::string(kNoWarehousesEditRight), true};
        return false;
    }
    const std::string code = trimmed(codeText);
    const std::string name = trimmed(nameText);
    if (code.empty() || name.empty()) {
        toast_ = StateToast{std::string(kNeedCodeAndName), true};
        return false;
    }
    // Works on a copy, so a refused save leaves card_ and the typed texts as they were for another
    // try.
    Warehouse w = *card_;
    w.code = code;
    w.name = name;
    // The optional fields always receive a value here, so an emptied field is stored as empty
    // text, not null.
    w.name_lat = trimmed(nameLatText);
    w.address = addressText;
    w.keeper = keeperText;
    w.notes = notesText;
    w.wh_type = type;
    std::int64_t id = 0;
    try {
        id = service().saveWarehouse(w);
    } catch (const ValidationError& e) {
        toast_ = StateToast{e.what(), true};
        return false;
    }
    toast_ = StateToast{std::string(kSaved), false};
    // Reading the row back refills the card, gives a new card its id and takes a fresh
    // fingerprint.
    reloadTree(id);
    return true;
}

std::string WarehousesScreenState::deleteQuestion() const {
    // Names the warehouse as it was loaded, not as it may have been retyped in the name field.
    return "حذف المستودع «" + (card_ ? card_->name : std::string()) + "»؟";
}

bool WarehousesScreenState::deleteCard() {
    if (!card_ || !card_->isStored()) return false;
    std::optional<std::string> refusal;
    try {
        refusal = service().deleteWarehouse(*card_->id);
    } catch (const ValidationError& e) {
        // A missing edit right arrives as an exception and the other refusals as a return value;
        // both end in the same toast.
        refusal = e.what();
    }
    if (refusal) {
        toast_ = StateToast{*refusal, true};
        return false;
    }
    // The card is emptied before the reload, which gets no id and so leaves it empty.
    card_.reset();
    clearCardTexts();
    type = "normal";
    reloadTree();
    return true;
}

}  // namespace tesvar
