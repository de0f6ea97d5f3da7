#pragma once
// The serial numbers of one document line: SerialNumbersDialog (one field per piece, filled by typing or by
// scanning into one scan box) and WarrantySerialDialog (the warranty policy with the serial numbers or
// IMEIs). Thin views over SerialNumbersState and WarrantySerialState; neither writes anything.

#include <QColor>
#include <QDialog>
#include <optional>
#include <vector>

#include "inventory/catalogue/serial_entry_state.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tesvar {

class SerialNumbersDialog : public QDialog {
    Q_OBJECT
public:
    SerialNumbersDialog(SerialNumbersState state, QColor accent, QWidget* parent = nullptr);
    // The entered numbers once saved; none when cancelled.
    const std::optional<std::vector<std::string>>& answer() const { return answer_; }
    QLineEdit* scanBox() const { return scan_; }
    const std::vector<QLineEdit*>& fields() const { return fields_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* counter() const { return counter_; }
    void save();

private:
    void refresh();
    SerialNumbersState state_;
    QLineEdit* scan_ = nullptr;
    std::vector<QLineEdit*> fields_;
    QLabel* counter_ = nullptr;
    QLabel* error_ = nullptr;
    std::optional<std::vector<std::string>> answer_;
};

class WarrantySerialDialog : public QDialog {
    Q_OBJECT
public:
    WarrantySerialDialog(WarrantySerialState state, QColor accent, QWidget* parent = nullptr);
    const std::optional<WarrantySerialResult>& answer() const { return answer_; }
    QComboBox* policies() const { return policies_; }
    const std::vector<QLineEdit*>& fields() const { return fields_; }
    QPushButton* confirmButton() const { return confirm_; }
    QLabel* repeatNote() const { return repeat_; }
    QLabel* incompleteNote() const { return incomplete_; }

private:
    void refresh();
    WarrantySerialState state_;
    QComboBox* policies_ = nullptr;
    QLabel* terms_ = nullptr;
    QLabel* counter_ = nullptr;
    QLabel* repeat_ = nullptr;
    QLabel* incomplete_ = nullptr;
    QPushButton* confirm_ = nullptr;
    std::vector<QLineEdit*> fields_;
    std::optional<WarrantySerialResult> answer_;
};

}  // namespace tesvar
