#pragma once
// The split-payment dialog: rows of method, amount and reference over SplitPaymentForm, the figures it
// shows and the payments it returns.

#include <QColor>
#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "pos/checkout/split_payment.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

class SplitPaymentDialog : public QDialog {
    Q_OBJECT
public:
    SplitPaymentDialog(double total, std::vector<std::string> methods, std::optional<std::string> customer,
                       double previousBalance, QColor accent, QWidget* parent = nullptr);

    SplitPaymentForm& form() { return form_; }
    // The payments once confirmed; none when cancelled.
    const std::optional<std::vector<DocumentPayment>>& result() const { return result_; }
    // Redraws rows and figures from the form (after a test or the add button changed it).
    void rebuild();
    void confirm();

private:
    void refreshFigures();

    SplitPaymentForm form_;
    QColor accent_;
    std::optional<std::string> customer_;
    double previousBalance_;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* paid_ = nullptr;
    QLabel* remainderCaption_ = nullptr;
    QLabel* remainder_ = nullptr;
    QLabel* creditNote_ = nullptr;
    QLabel* footer_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* confirm_ = nullptr;
    std::optional<std::vector<DocumentPayment>> result_;
};

// Opens the dialog modally; none when cancelled.
std::optional<std::vector<DocumentPayment>> showSplitPaymentDialog(QWidget* parent, double total,
                                                                   const std::vector<std::string>& methods,
                                                                   const std::optional<std::string>& customer,
                                                                   double previousBalance, QColor accent);

}  // namespace tesvar
