#pragma once
// The home dashboard's property panel "الأبنية والأملاك": six figure cards (occupancy, vacant units,
// arrears, the month's collections, leases ending within 60 days, open requests) and the two lease lists
// (the largest arrears, the leases ending first). It only shows the figures it is given; a tapped lease is
// handed to `openLease`.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "property/reports/property_dashboard.h"

class QBoxLayout;
class QPushButton;

namespace tesvar {

class PropertyPanel : public QWidget {
    Q_OBJECT
public:
    PropertyPanel(const PropertyFigures& figures, std::function<void(std::int64_t leaseId)> openLease, QWidget* parent = nullptr);
    // The figure cards' values, in their order.
    QStringList cardValues() const;
    // The tappable lease rows of the two lists: arrears first, then the leases ending soon.
    const std::vector<QPushButton*>& leaseRows() const { return rows_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QBoxLayout* lists_ = nullptr;
    std::vector<QWidget*> cards_;
    std::vector<QPushButton*> rows_;
};

}  // namespace tesvar
