#pragma once
// The cashier's bar over the grid: the customer group (a person icon, the customer fields and buttons, the
// sale's warehouse and, when cost centres are on, its cost centre) and the item group (the item search box,
// the e-invoice phase chip, the price level and the moment of the last redraw). One row from 1720 logical
// pixels, else the customer group over the item group. A thin view over the cashier screen's state.

#include <QColor>
#include <QWidget>
#include <functional>

#include "core/dates/dates.h"

class QBoxLayout;
class QComboBox;
class QLabel;

namespace tesvar {

class CashierScreenState;
class CashierItemBox;
class CustomerBarView;

class CashierBarView : public QWidget {
    Q_OBJECT
public:
    // `clock` gives the moment shown at the bar's end (the local time when empty).
    CashierBarView(CashierScreenState& state, CustomerBarView* customer, CashierItemBox* itemBox, QColor accent,
                   std::function<DateTime()> clock = {}, QWidget* parent = nullptr);

    QComboBox* warehouseChoice() const { return warehouse_; }
    QComboBox* costCentreChoice() const { return costCentre_; }
    QLabel* phaseChip() const { return phase_; }
    QLabel* clockLabel() const { return clock_; }
    bool oneRow() const;
    // Draws the lists, the chip and the moment again.
    void refresh();
    // The moment of this redraw.
    void stamp();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);

    CashierScreenState& state_;
    QColor accent_;
    std::function<DateTime()> now_;
    QBoxLayout* groups_ = nullptr;
    QComboBox* warehouse_ = nullptr;
    QComboBox* costCentre_ = nullptr;
    QLabel* phaseIcon_ = nullptr;
    QLabel* phase_ = nullptr;
    QLabel* clock_ = nullptr;
};

}  // namespace tesvar
