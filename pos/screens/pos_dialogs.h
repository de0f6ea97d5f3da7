#pragma once
// The cashier's small dialogs: the order note and the number stepper with the price facts panel (the bulk
// change of the selected lines is the line grid's, trade/grid/screens). Each takes the screen's accent, returns its result when it closes and
// nothing when cancelled.

#include <QColor>
#include <QDialog>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pos/dialogs/pos_dialog_rules.h"
#include "trade/grid/line_grid_state.h"
#include "trade/grid/screens/bulk_change_dialog.h"

class QLineEdit;
class QPlainTextEdit;
class QCheckBox;
class QLabel;

namespace tesvar {

// The trimmed note, the empty text to remove the note, or none.
std::optional<std::string> showOrderNoteDialog(QWidget* parent, const std::optional<std::string>& note, QColor accent);

class NumberStepperDialog : public QDialog {
    Q_OBJECT
public:
    NumberStepperDialog(const std::string& title, double value, QColor accent, std::optional<ItemPriceInfo> info,
                        QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    double value() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step(double delta);
    NumberStepper stepper_;
    QLineEdit* field_;
};
std::optional<double> showNumberStepperDialog(QWidget* parent, const std::string& title, double value, QColor accent,
                                              std::optional<ItemPriceInfo> info = std::nullopt);

// Six reference figures of one item in two rows of three.
QWidget* makePriceInfoPanel(const ItemPriceInfo& info, QColor accent, QWidget* parent);

}  // namespace tesvar
