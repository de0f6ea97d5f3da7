#pragma once
// The totals panel of the cashier screen: the grand total tile, the figures table, the tender box with
// change or amount owed, and one pay button per enabled method. A view over CartFigures; it keeps nothing.

#include <QColor>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "pos/checkout/checkout_figures.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace tesvar {

class TotalsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TotalsPanel(QColor accent, QWidget* parent = nullptr);

    // Redraws every figure; `methods` are the pay buttons (enabled methods, then BNPL providers).
    void display(const CartFigures& figures, bool taxEnabled, const std::string& paidText,
              const std::vector<std::string>& methods, bool mayPay);
    QLineEdit* paidField() const { return paid_; }
    std::function<void(const std::string& method)> onPay;
    std::function<void(const std::string& paidText)> onPaidEdited;

private:
    QColor accent_;
    QLabel* total_ = nullptr;
    QGridLayout* figures_ = nullptr;
    QLineEdit* paid_ = nullptr;
    QLabel* remainder_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
};

}  // namespace tesvar
