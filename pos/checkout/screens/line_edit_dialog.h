#pragma once
// The cashier's line edit dialog: what the cashier needs to decide (code, default and taxed price, costs,
// stock, unit, shelf and drawer) above the fields of one line — name, the unit's barcode, price before and
// after tax, discount, note, tax exemption, fabric and the item-card write-back. A view over LineEditForm;
// the line given is changed only by a save.

#include <QColor>
#include <QDialog>
#include <QKeySequence>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "pos/checkout/screens/line_edit_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

struct LineEditActions {
    // "حركة المادة": the item's movement; empty: no button.
    std::function<void(std::int64_t itemId)> showItemMovement;
    QKeySequence itemMovementKey = QKeySequence(Qt::CTRL | Qt::Key_E);
    // "تغيير" of the fabric box: (current fabric, metres per garment, garments) → the chosen fabric with
    // its metres per garment, none when cancelled or when the fabric is gone.
    std::function<std::optional<std::pair<LineFabric, double>>(std::optional<std::int64_t>, double, double)> changeFabric;
};

class LineEditDialog : public QDialog {
    Q_OBJECT
public:
    LineEditDialog(DocumentLine& line, LineEditInput input, QColor accent, LineEditActions actions = {},
                   QWidget* parent = nullptr);

    LineEditForm& form() { return form_; }
    QLineEdit* field(const char* name) const;
    QComboBox* discountKind() const { return kind_; }
    QCheckBox* exemptBox() const { return exempt_; }
    QCheckBox* itemCardBox() const { return itemCard_; }
    QPlainTextEdit* noteField() const { return note_; }
    // "حفظ": true when the dialog closed with the line written.
    bool save();
    void changeFabric();

private:
    void buildFabricBox(QVBoxLayout* layout);
    void refreshFabricBox();

    DocumentLine& line_;
    LineEditForm form_;
    QColor accent_;
    LineEditActions actions_;
    bool saving_ = false;
    QLineEdit* price_ = nullptr;
    QLineEdit* priceWithTax_ = nullptr;
    QComboBox* kind_ = nullptr;
    QCheckBox* exempt_ = nullptr;
    QCheckBox* itemCard_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    QWidget* fabricBox_ = nullptr;
    QLabel* fabricName_ = nullptr;
    QLabel* fabricUnit_ = nullptr;
    QLineEdit* metres_ = nullptr;
    QWidget* fabricChips_ = nullptr;
    QPushButton* save_ = nullptr;
};

// Opens the dialog modally; true when the line was saved.
bool showLineEditDialog(QWidget* context, DocumentLine& line, LineEditInput input, QColor accent,
                        LineEditActions actions = {});

}  // namespace tesvar
