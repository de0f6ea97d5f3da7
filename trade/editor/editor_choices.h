#pragma once
// EditorChoices: the choice lists beside the document the editor holds and what choosing from them does:
// the warehouses it may take from and send to, the cost centres and the document's distribution over them,
// the currencies with their rates, the payment methods, the price level and the reason. It belongs to one
// DocumentEditor, reads the lists when the editor opens and writes each choice into the editor's document.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accounting/costcenters/cost_center.h"
#include "database/gateway/sql_value.h"
#include "inventory/warehouses/warehouse.h"

namespace tesvar {

class DataGateway;
class DocumentEditor;

// A payment method the editor offers.
struct EditorPaymentChoice {
    std::string key;
    std::string label;
};

class EditorChoices {
public:
    explicit EditorChoices(DocumentEditor& editor) : editor_(editor) {}
    EditorChoices(const EditorChoices&) = delete;
    EditorChoices& operator=(const EditorChoices&) = delete;

    // The lists of the user's scope, and the distribution of a stored document.
    void loadLists(DataGateway& db);
    // A stored document's own warehouses and cost centre are shown even when inactive or outside the
    // user's scope.
    void keepStoredDocumentsOwn();
    // A new document's warehouses, payment method and currency.
    void initEditorDefaults();
    void applyBaseCurrency();

    const std::vector<Warehouse>& warehouses() const { return warehouses_; }
    const std::vector<Warehouse>& receivingWarehouses() const { return receivingWarehouses_; }
    const std::vector<CostCenter>& costCenters() const { return costCenters_; }
    const Rows& currencies() const { return currencies_; }
    const std::vector<CostCenterSplitLine>& costSplit() const { return costSplit_; }
    // The distribution belonged to the saved document and its total.
    void clearCostSplit() { costSplit_.clear(); }

    std::vector<EditorPaymentChoice> paymentMethodChoices() const;
    std::string costSplitButtonText() const;

    void choosePriceLevel(std::optional<int> level);
    void chooseCurrency(std::int64_t currencyId);
    void chooseCostCenter(std::optional<std::int64_t> costCenterId);
    void setCostSplit(std::vector<CostCenterSplitLine> split);
    void choosePaymentMethod(std::optional<std::string> method);
    void chooseReason(std::string reason);
    void chooseWarehouse(std::optional<std::int64_t> id);
    void chooseReceivingWarehouse(std::optional<std::int64_t> id);

private:
    DocumentEditor& editor_;
    std::vector<Warehouse> warehouses_, receivingWarehouses_;
    std::vector<CostCenter> costCenters_;
    Rows currencies_;
    std::vector<CostCenterSplitLine> costSplit_;
};

}  // namespace tesvar
