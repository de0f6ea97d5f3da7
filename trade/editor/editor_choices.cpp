/*
 * Fills the editor's choice lists from the company file and turns a pick from them into changes of
 * the shared document and its header texts. The lists must be loaded first, since the defaults of
 * a new document are drawn from them and a stored document's own warehouses and cost centre are
 * added to them. The methods that carry out a user's choice end in the editor's touch(), so the
 * form counts as changed; loading and setting defaults do not, so a freshly opened document holds
 * no unsaved work.
 */
#include "trade/editor/editor_choices.h"

#include <algorithm>

#include "accounting/currencies/currencies.h"
#include "accounting/payments/payment_methods.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "inventory/warehouses/warehouse_service.h"
#include "trade/documents/trading_document.h"
#include "trade/editor/document_editor.h"
#include "trade/editor/editor_kinds.h"

namespace tesvar {

// ---- Lists -----------------------------------------------------------------------------------------------

void EditorChoices::loadLists(DataGateway& db) {
    WarehouseService warehouses(&db, editor_.context_);
    warehouses_ = warehouses.listWarehouses(true, true);
    receivingWarehouses_ = warehouses.listWarehouses(true, false);
    costCenters_ = CostCenterService(&db, editor_.context_.ledger).listCostCenters(true);
    // A distribution is read only when a stored document is opened by its id; a new, converted or
    // return document starts without one.
    if (editor_.opening_.documentId) costSplit_ = DocumentCostSplitService(&db).loadDocumentCostSplit(*editor_.opening_.documentId);
    currencies_ = listCurrencies(db);
}

// Needs both the lists and the stored document in place. A warehouse or cost centre the document
// refers to may be absent from the narrower lists, and the screen could then not show it as the
// current choice. The wider list is read only when the id is missing, and only the matching entry
// is appended.
void EditorChoices::keepStoredDocumentsOwn() {
    auto addMissingWarehouse = [this](std::vector<Warehouse>& list, std::optional<std::int64_t> wid) {
        if (!wid) return;
        for (const auto& w : list)
            if (w.id == wid) return;
        for (const auto& w : WarehouseService(&editor_.gateway(), editor_.context_).listWarehouses(false, false))
            if (w.id == wid) list.push_back(w);
    };
    addMissingWarehouse(warehouses_, editor_.document_.warehouse_id);
    addMissingWarehouse(receivingWarehouses_, editor_.document_.warehouse_to_id);
    if (editor_.document_.cost_center_id &&
        std::none_of(costCenters_.begin(), costCenters_.end(), [&](const CostCenter& c) { return c.id == editor_.document_.cost_center_id; }))
        for (const auto& c : CostCenterService(&editor_.gateway(), editor_.context_.ledger).listCostCenters(false))
            if (c.id == editor_.document_.cost_center_id) costCenters_.push_back(c);
}

void EditorChoices::initEditorDefaults() {
    TradeDocument& document = editor_.document_;
    document.warehouse_id = warehouses_.empty() ? std::nullopt : warehouses_.front().id;
    // A transfer needs two different warehouses: with source 1 and receiving list 1, 2, 3 the loop
    // stops at 2. When no other warehouse exists the destination stays empty.
    if (document.kind == "transfer") {
        document.warehouse_to_id.reset();
        for (const auto& w : receivingWarehouses_)
            if (w.id != document.warehouse_id) {
                document.warehouse_to_id = w.id;
                break;
            }
    }
    document.payment_method = (isSalesSideKind(document.kind) || document.kind == "purchase") ? "cash" : "credit";
    applyBaseCurrency();
}

void EditorChoices::applyBaseCurrency() {
    TradeDocument& document = editor_.document_;
    // Without currencies the document keeps the currency and rate it already has.
    if (currencies_.empty()) return;
    // The first row stands in when none is marked as base.
    const Row* chosen = &currencies_.front();
    for (const Row& r : currencies_)
        if (toBoolOrFalse(r["is_base"])) {
            chosen = &r;
            break;
        }
    document.currency_id = chosen->integer("id");
    const double rate = readNumberCell((*chosen)["rate"]);
    // A zero or negative rate becomes 1, so the document never takes such a rate from the list.
    document.rate = rate > 0 ? rate : 1;
    editor_.texts_.showExchangeRate(document.rate);
}

// ---- Choices ---------------------------------------------------------------------------------------------

std::vector<EditorPaymentChoice> EditorChoices::paymentMethodChoices() const {
    std::vector<EditorPaymentChoice> out = {{"cash", paymentMethodLabel("cash", "نقداً")},
                                            {"credit", paymentMethodLabel("credit", "آجل")},
                                            {"bank", paymentMethodLabel("bank", "تحويل مصرفي")},
                                            {"card", paymentMethodLabel("card", "بطاقة")}};
    // A stored document keeps showing a provider that is no longer offered.
    const std::string& m = editor_.document_.payment_method;
    if (isBnplProviderKey(m)) out.push_back({m, m == "tabby" ? "تابي" : "تمارا"});
    return out;
}

std::string EditorChoices::costSplitButtonText() const {
    return costSplit_.empty() ? "توزيع على مراكز" : std::to_string(costSplit_.size()) + " مراكز";
}

void EditorChoices::choosePriceLevel(std::optional<int> level) {
    editor_.document_.price_level = level.value_or(1);
    editor_.touch();
}

void EditorChoices::chooseCurrency(std::int64_t currencyId) {
    editor_.document_.currency_id = currencyId;
    // The rate stays 1 when the id is not in the list or its rate is not positive: a row with 3.75
    // gives 3.75, a row with 0 gives 1.
    double rate = 1;
    for (const Row& r : currencies_)
        if (r.integer("id") == currencyId && readNumberCell(r["rate"]) > 0) rate = readNumberCell(r["rate"]);
    editor_.document_.rate = rate;
    editor_.texts_.showExchangeRate(rate);
    editor_.touch();
}

// One centre and a distribution exclude each other, so any choice here, even none, drops the
// distribution; the user is told only if there was one.
void EditorChoices::chooseCostCenter(std::optional<std::int64_t> costCenterId) {
    editor_.document_.cost_center_id = costCenterId;
    if (!costSplit_.empty()) {
        costSplit_.clear();
        editor_.host_.toast(std::string(kSplitDropped), false);
    }
    editor_.touch();
}

void EditorChoices::setCostSplit(std::vector<CostCenterSplitLine> split) {
    costSplit_ = std::move(split);
    // The reverse of chooseCostCenter: a filled distribution clears the single centre, while an
    // empty one leaves it as it is.
    if (!costSplit_.empty()) editor_.document_.cost_center_id.reset();
    editor_.touch();
}

void EditorChoices::choosePaymentMethod(std::optional<std::string> method) {
    editor_.document_.payment_method = method.value_or("cash");
    // Nothing is paid at once with these methods, so the paid text goes to 0; switching back to
    // cash does not bring the earlier amount back.
    if (editor_.document_.payment_method == "credit" || isBnplProviderKey(editor_.document_.payment_method))
        editor_.texts_.showPaid("0");
    editor_.touch();
}

void EditorChoices::chooseReason(std::string reason) {
    // On a locked document the choice is ignored without a message, and the form is not marked as
    // changed.
    if (!editor_.canEdit()) return;
    editor_.document_.reason = std::move(reason);
    editor_.touch();
}

void EditorChoices::chooseWarehouse(std::optional<std::int64_t> id) {
    editor_.document_.warehouse_id = id;
    editor_.touch();
}

void EditorChoices::chooseReceivingWarehouse(std::optional<std::int64_t> id) {
    editor_.document_.warehouse_to_id = id;
    editor_.touch();
}

}  // namespace tesvar
