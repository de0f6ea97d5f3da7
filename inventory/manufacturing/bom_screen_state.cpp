/*
 * Holds one bill being edited and moves it between the database and the card. The five text fields
 * are edited apart from shown_, while lines and product are changed in shown_ directly;
 * saveFromCard joins both into a copy and hands that to the service. Unsaved changes are found by
 * comparing fingerprint() with the value kept when the bill was last shown or started, so
 * savedFingerprint_ must be taken after the fields are filled. Service calls run inside try blocks
 * that end in fail, which turns an exception into an error toast.
 */
#include "inventory/manufacturing/bom_screen_state.h"

#include "accounting/common/amounts.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {
// The number as it was stored, without grouping or rounding: "1", "12", "2.5".
std::string plainNumber(double v) {
    // 12.0 survives the round trip through an integer and prints as "12"; 2.5 becomes 2, differs,
    // and goes to realText.
    if (v == static_cast<double>(static_cast<std::int64_t>(v)) && v > -1e15 && v < 1e15)
        return std::to_string(static_cast<std::int64_t>(v));
    return realText(v);
}
}  // namespace

BillsOfMaterialsState::BillsOfMaterialsState(std::shared_ptr<DataGateway> gateway, InventoryContext context)
    : gateway_(std::move(gateway)), context_(std::move(context)) {}

// Created on first use with a raw pointer that gateway_ keeps alive. Callers do this inside their
// try blocks, so a failure while creating it is shown as a toast too.
ManufacturingService& BillsOfMaterialsState::service() {
    if (!service_) service_.emplace(gateway_.get(), context_);
    return *service_;
}

void BillsOfMaterialsState::fail(const std::exception& e) {
    toast_ = ManufacturingToast{userErrorText(e), true};
}

// loading_ is cleared on failure as well, so the screen does not stay in its loading state; the
// previous list is then kept.
void BillsOfMaterialsState::load(std::optional<std::int64_t> select) {
    try {
        boms_ = service().listBoms();
        loading_ = false;
        if (select) showBom(*select);
    } catch (const std::exception& e) {
        loading_ = false;
        fail(e);
    }
}

void BillsOfMaterialsState::showBom(std::int64_t id) {
    try {
        auto bom = service().loadBom(id);
        // A bill that no longer exists leaves the card as it is.
        if (!bom) return;
        shown_ = std::move(*bom);
        fillFields();
        // Must follow fillFields, because the fingerprint reads the text fields; taken earlier it
        // would describe the bill shown before, and the new one would look edited at once.
        savedFingerprint_ = fingerprint();
        estimate_ = service().estimateBomCost(*shown_);
    } catch (const std::exception& e) {
        fail(e);
    }
}

// Needs a shown bill; showBom sets shown_ just before the call.
void BillsOfMaterialsState::fillFields() {
    code = shown_->code;
    name = shown_->name;
    outQtyText = plainNumber(shown_->outQty);
    divideFactorText = plainNumber(shown_->divideFactor);
    fixedCostText = plainNumber(shown_->fixedCost);
}

// Separators keep neighbouring values apart: without them code "ab" with name "c" would equal code
// "a" with name "bc". The fields are compared as typed, so changing "1" to "1.0" counts as a
// change although the number is the same.
std::string BillsOfMaterialsState::fingerprint() const {
    std::string out = code + '\x1f' + name + '\x1f' + outQtyText + '\x1f' + divideFactorText + '\x1f' + fixedCostText;
    if (!shown_) return out;
    out += '\x1f' + std::to_string(shown_->itemId.value_or(0));
    for (const auto& l : shown_->lines)
        out += '\x1e' + l.kind + '\x1f' + std::to_string(l.itemId.value_or(0)) + '\x1f' + realText(l.qty) + '\x1f' +
               realText(l.cost) + '\x1f' + l.note.value_or("");
    return out;
}

void BillsOfMaterialsState::startNewBom() {
    try {
        BillOfMaterials bom;
        // Drawn before shown_ is replaced, so a failure here leaves the current card untouched.
        bom.code = service().nextBomCode();
        shown_ = std::move(bom);
        estimate_.reset();
        code = shown_->code;
        name.clear();
        outQtyText = "1";
        divideFactorText = "1";
        fixedCostText = "0";
        // Taken last, so a new bill counts as unchanged until the user edits something.
        savedFingerprint_ = fingerprint();
    } catch (const std::exception& e) {
        fail(e);
    }
}

bool BillsOfMaterialsState::saveFromCard() {
    if (!shown_) return false;
    if (trimmed(name).empty()) {
        toast_ = ManufacturingToast{"اسم النموذج مطلوب", true};
        return false;
    }
    if (!shown_->itemId) {
        toast_ = ManufacturingToast{"حدّد المادة المصنّعة الناتجة", true};
        return false;
    }
    // The service works on a copy: a refused save leaves the card as it was.
    BillOfMaterials record = *shown_;
    record.code = trimmed(code);
    // The code proposed for a new bill is drawn again inside the save, where on the data server the codes
    // read are its condition: another device may have given it meanwhile. A code the user typed is kept.
    const bool drawCode = (!record.id || *record.id == 0) && !shown_->code.empty() && record.code == shown_->code;
    record.name = trimmed(name);
    // Text that cannot be read as a number becomes 0. For the output quantity saveBom then refuses
    // the bill; a split factor of 0 is stored as 1.
    record.outQty = toDoubleOrZero(outQtyText);
    record.divideFactor = toDoubleOrZero(divideFactorText);
    record.fixedCost = toDoubleOrZero(fixedCostText);
    try {
        const std::int64_t id = !drawCode ? service().saveBom(record) : gateway_->transaction([&] {
            // A save that runs again starts as new: the run before it was not applied.
            record.id.reset();
            record.code = service().nextBomCode();
            return service().saveBom(record);
        });
        toast_ = ManufacturingToast{"تم حفظ نموذج التصنيع", false};
        // Showing the saved bill again refills the fields and renews the fingerprint, which clears
        // the unsaved state. load catches its own errors, so a failed reload shows its toast but
        // the result is still true.
        load(id);
        return true;
    } catch (const std::exception& e) {
        fail(e);
        return false;
    }
}

// Names the bill as it was loaded, not as retyped in the name field.
std::string BillsOfMaterialsState::deleteQuestion() const {
    return "حذف النموذج «" + (shown_ ? shown_->name : std::string()) + "»؟";
}

bool BillsOfMaterialsState::deleteShown() {
    if (!shown_ || !shown_->id) return false;
    try {
        if (auto refusal = service().deleteBom(*shown_->id)) {
            toast_ = ManufacturingToast{*refusal, true};
            return false;
        }
        // The card is emptied only after the delete went through; a refusal or an exception leaves
        // it open. The reload then selects nothing.
        shown_.reset();
        estimate_.reset();
        load();
        return true;
    } catch (const std::exception& e) {
        fail(e);
        return false;
    }
}

// Needs a shown bill, which the callers check. It works from shown_, so numbers typed in the text
// fields do not count until the bill is saved and shown again.
void BillsOfMaterialsState::recomputeEstimate() {
    try {
        estimate_ = service().estimateBomCost(*shown_);
    } catch (const std::exception& e) {
        fail(e);
    }
}

void BillsOfMaterialsState::addMaterial(std::int64_t itemId, const std::string& itemName) {
    if (!shown_) return;
    BomLine line;
    line.itemId = itemId;
    line.itemName = itemName;
    line.qty = 1;
    line.kind = std::string(kBomMaterial);
    shown_->lines.push_back(std::move(line));
    recomputeEstimate();
}

void BillsOfMaterialsState::addExpense(std::string_view kind, const std::string& description, const std::string& valueText) {
    if (!shown_) return;
    BomLine line;
    // Expense lines carry their value in cost; the quantity is fixed at 1 and does not enter the
    // sum.
    line.qty = 1;
    line.kind = std::string(kind);
    line.cost = toDoubleOrZero(valueText);
    line.note = trimmed(description);
    shown_->lines.push_back(std::move(line));
    recomputeEstimate();
}

// The estimate needs no update, since the product takes no part in the cost calculation.
void BillsOfMaterialsState::pickProduct(std::int64_t itemId, const std::string& itemName) {
    if (!shown_) return;
    shown_->itemId = itemId;
    shown_->itemName = itemName;
}

void BillsOfMaterialsState::setLineNumber(std::size_t index, const std::string& text) {
    if (!shown_ || index >= shown_->lines.size()) return;
    BomLine& line = shown_->lines[index];
    (line.isMaterial() ? line.qty : line.cost) = toDoubleOrZero(text);
}

void BillsOfMaterialsState::removeLine(std::size_t index) {
    if (!shown_ || index >= shown_->lines.size()) return;
    shown_->lines.erase(shown_->lines.begin() + static_cast<std::ptrdiff_t>(index));
}

std::string BillsOfMaterialsState::listSubtitle(const BillOfMaterials& bom) { return bom.code + " · ينتج: " + bom.itemName; }

std::string BillsOfMaterialsState::lineText(const BomLine& line) {
    return line.isMaterial() ? line.itemName : line.note.value_or("");
}

std::string BillsOfMaterialsState::lineNumberText(const BomLine& line) {
    return line.isMaterial() ? formatNumberTrimmed(line.qty) : formatAmount(line.cost);
}

}  // namespace tesvar
