#pragma once
// The bills of materials screen's state: the list, the bill on the card with its five fields and lines, the
// estimate, and the actions (new, show, save, delete, add and edit lines, choose the product). Writes go
// through ManufacturingService, which re-tests "items.edit".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/catalogue/inventory_context.h"
#include "inventory/manufacturing/manufacturing_service.h"

namespace tesvar {

class DataGateway;

struct ManufacturingToast {
    std::string text;
    bool error = false;
};

class BillsOfMaterialsState {
public:
    BillsOfMaterialsState(std::shared_ptr<DataGateway> gateway, InventoryContext context);

    static constexpr std::string_view kLeaveQuestion = "في النموذج تعديلٌ لم يُحفظ — أتتركه؟";
    static constexpr std::string_view kUnitCostRule = "تكلفة الوحدة = (المواد + النفقات) ÷ (الكمية المنتجة × عامل التقسيم)";

    // Reads the list; with `select` then shows that bill.
    void load(std::optional<std::int64_t> select = std::nullopt);
    void showBom(std::int64_t id);
    void startNewBom();
    // True when saved (and the screen reloaded with it selected).
    bool saveFromCard();
    // The question asked before deleting the shown bill.
    std::string deleteQuestion() const;
    // True when deleted; a refusal becomes an error toast.
    bool deleteShown();

    void addMaterial(std::int64_t itemId, const std::string& itemName);
    void addExpense(std::string_view kind, const std::string& description, const std::string& valueText);
    void pickProduct(std::int64_t itemId, const std::string& itemName);
    // Writes the typed number into the line at once (grouping commas ignored); the estimate stays.
    void setLineNumber(std::size_t index, const std::string& text);
    void removeLine(std::size_t index);

    // The card differs from the bill as last shown or saved (its fields or its lines).
    bool hasUnsavedChanges() const { return shown_ && fingerprint() != savedFingerprint_; }

    bool loading() const { return loading_; }
    bool canEdit() const { return context_.allowed("items.edit"); }
    bool canSave() const { return canEdit() && shown_.has_value(); }
    bool canDelete() const { return canEdit() && shown_ && shown_->id && *shown_->id != 0; }
    const std::vector<BillOfMaterials>& boms() const { return boms_; }
    const std::optional<BillOfMaterials>& shown() const { return shown_; }
    const std::optional<BomCostEstimate>& estimate() const { return estimate_; }
    bool isShown(const BillOfMaterials& bom) const { return shown_ && shown_->id && bom.id == shown_->id; }

    // The list entry's subtitle: code + " · ينتج: " + product name.
    static std::string listSubtitle(const BillOfMaterials& bom);
    // The line's text (a material's item name, an expense's description) and its number as first shown.
    static std::string lineText(const BomLine& line);
    static std::string lineNumberText(const BomLine& line);

    std::string code, name, outQtyText = "1", divideFactorText = "1", fixedCostText = "0";

    const std::optional<ManufacturingToast>& toast() const { return toast_; }
    void clearToast() { toast_.reset(); }

private:
    ManufacturingService& service();
    void fillFields();
    std::string fingerprint() const;
    void recomputeEstimate();
    void fail(const std::exception& e);

    std::shared_ptr<DataGateway> gateway_;
    InventoryContext context_;
    std::optional<ManufacturingService> service_;
    bool loading_ = true;
    std::vector<BillOfMaterials> boms_;
    std::optional<BillOfMaterials> shown_;
    std::optional<BomCostEstimate> estimate_;
    std::optional<ManufacturingToast> toast_;
    std::string savedFingerprint_;
};

}  // namespace tesvar
