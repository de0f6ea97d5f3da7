#pragma once
// The tailoring fabric dialog: the fabric of one garment line (chips with each fabric's stock), the metres
// one garment takes (chips, the customer's own fabric, or typed), the whole line's metres and a shortage
// warning. A view over FabricChoiceForm; the rows and the fabric search come from the caller.

#include <QColor>
#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pos/checkout/screens/line_edit_form.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tesvar {

class FlowLayout;

struct TailorFabricSources {
    // The rows of the ids (loadFabricOptions); a failure is shown and leaves the chips empty.
    std::function<std::vector<FabricOption>(const std::vector<std::int64_t>& ids)> loadRows;
    // "قماشٌ آخر…": the picked fabric's id, none when nothing was picked; empty: the button is hidden.
    std::function<std::optional<std::int64_t>(QWidget* dialog)> pickOther;
};

class TailorFabricDialog : public QDialog {
    Q_OBJECT
public:
    TailorFabricDialog(const std::string& itemName, std::optional<std::int64_t> fabricId, double metresPerGarment,
                       double garments, QColor accent, TailorFabricSources sources, QWidget* parent = nullptr);

    FabricChoiceForm& form() { return form_; }
    QLineEdit* metresField() const { return metres_; }
    // (fabric, metres per garment) once confirmed; none when cancelled.
    const std::optional<std::pair<std::optional<std::int64_t>, double>>& result() const { return result_; }
    void reloadRows();
    void redraw();
    void confirm();
    void pickOther();

private:
    FabricChoiceForm form_;
    QColor accent_;
    TailorFabricSources sources_;
    FlowLayout* fabricChips_ = nullptr;
    FlowLayout* metreChips_ = nullptr;
    QLineEdit* metres_ = nullptr;
    QLabel* unit_ = nullptr;
    QLabel* wholeLine_ = nullptr;
    QLabel* shortage_ = nullptr;
    QLabel* error_ = nullptr;
    std::optional<std::pair<std::optional<std::int64_t>, double>> result_;
};

// Opens the dialog over the company file: rows from loadFabricOptions in the warehouse, the fabric search
// through searchFabricItems. (fabric, metres per garment) or none when cancelled.
std::optional<std::pair<std::optional<std::int64_t>, double>> showFabricDialog(
    QWidget* context, QColor accent, DataGateway& db, const InventoryContext& inventory,
    std::optional<std::int64_t> fabricId, const std::string& itemName, double metresPerGarment, double garments,
    std::optional<std::int64_t> warehouse = std::nullopt);

}  // namespace tesvar
