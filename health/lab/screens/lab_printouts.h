#pragma once
// The laboratory's and radiology's printouts as views the printable dialog puts on a page: the 50 × 25 mm
// sample label with its Code 128, the laboratory report of a verified sample and the radiology report.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QWidget>

#include "health/lab/order_worklist_state.h"  // what the reports print
#include "printing/screens/printable_dialog.h"

namespace tesvar {

// The colour a result's flag is marked in, on screen and on paper; none for a plain result.
std::optional<QColor> labFlagMarkColour(LabFlagMark mark);

// 50 × 25 mm with 1 mm margins.
PrintablePageFormat labLabelPageFormat();

// Patient name · file no (bold), the Code 128 of the row's barcode (of its order's barcode when it has no
// sample yet) with its text under it, and service · visit date.
class LabSampleLabel : public QWidget {
    Q_OBJECT
public:
    explicit LabSampleLabel(const OrderWorkRow& row, QWidget* parent = nullptr);
    const std::string& barcode() const { return barcode_; }
    QSize sizeHint() const override { return {300, 150}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string top_, barcode_, bottom_;
};

// The report's page: the four-column table shows the unit and range stored with each result, so what
// was flagged is printed beside the range it was flagged against.
QWidget* labReportView(const LabReportContent& content);

QWidget* radReportView(const RadReportContent& content);

// The dialogs (not modal).
PrintableDialog* printSampleLabel(QWidget* context, const OrderWorkRow& row);
PrintableDialog* printLabReport(QWidget* context, const LabReportContent& content);
PrintableDialog* printRadReport(QWidget* context, const RadReportContent& content);

}  // namespace tesvar
