#pragma once
// Printouts that are a single view a screen already draws (a visit receipt, a result sheet, a day summary):
// the view is painted with QWidget::render straight onto the PDF page, scaled to fit, so nothing is drawn
// out of sight first and the text stays text.

#include <memory>
#include <string>

#include <QByteArray>
#include <QDialog>

#include "printing/screens/print_outputs.h"
#include "printing/templates/print_template.h"

class QPushButton;

namespace tesvar {

// The page the dialog prints on: A4 with 20 mm on every side unless told otherwise.
struct PrintablePageFormat {
    double widthMm = 210;
    double heightMm = 297;
    double marginMm = 20;
};

// One PDF page of that format holding the whole widget (laid out at its width, taller than any scroll area),
// scaled to fit the content box keeping its proportions, centred across, at the top.
QByteArray widgetToPdfPage(QWidget* widget, const PrintablePageFormat& format, const QString& title = {});
// The widget as one page of a report paper, placed like imagesToPdf places a picture (receipts: 72 or 48 mm
// pages, the content touching the 69 or 45 mm content width; others with a white 18 padding around it).
QByteArray widgetToPaperPdf(QWidget* widget, PaperSize paper);

class PrintableDialog : public QDialog {
    Q_OBJECT
public:
    PrintableDialog(QWidget* view, std::string title, int width = 560, PrintablePageFormat format = {},
                    std::shared_ptr<PrintOutputs> outputs = nullptr, QWidget* parent = nullptr);
    QWidget* page() const { return box_; }
    QPushButton* printButton() const { return print_; }
    // Prints the page; the dialog stays open.
    void print();

private:
    std::string title_;
    PrintablePageFormat format_;
    std::shared_ptr<PrintOutputs> outputs_;
    QWidget* box_ = nullptr;
    QPushButton* print_ = nullptr;
};

// Opens the dialog (not modal; deleted when closed).
PrintableDialog* showPrintableDialog(QWidget* context, QWidget* view, const std::string& title, int width = 560,
                                     PrintablePageFormat format = {});

}  // namespace tesvar
