#pragma once
// ProfitBreakdownDialog ("تفصيل الربح"): every cart line with its sale, cost and profit, the totals, the
// document discount's share and the expected net profit, by the cashier's one profit rule (profitBreakdown).
// Built from the values it is given; it keeps nothing.

#include <QColor>
#include <QDialog>

#include <cstdint>
#include <map>
#include <vector>

#include "pos/dialogs/pos_dialog_rules.h"

class QLabel;

namespace tesvar {

class ProfitBreakdownDialog : public QDialog {
    Q_OBJECT
public:
    ProfitBreakdownDialog(const std::vector<DocumentLine>& lines, const std::map<std::int64_t, double>& costs,
                          double documentDiscount, QColor accent, QWidget* parent = nullptr);
    const ProfitBreakdown& breakdown() const { return breakdown_; }
    QLabel* netProfitLabel() const { return net_; }
    QLabel* documentDiscountLabel() const { return discount_; }

private:
    ProfitBreakdown breakdown_;
    QLabel* net_ = nullptr;
    QLabel* discount_ = nullptr;
};

}  // namespace tesvar
