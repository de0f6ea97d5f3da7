/*
 * Prints an existing widget by painting it onto a PDF page, and offers a dialog that shows such a
 * widget with a print button. Both PDF functions first measure the widget at its full height, then
 * resize it briefly while it is rendered, so parts scrolled out of view are included. The dialog
 * places the given view in a white page box of fixed width and prints that box, not just the view.
 * Because live widgets are measured and painted, this has to run on the GUI thread.
 */
#include "printing/screens/printable_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "printing/render/pdf_output.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

namespace {

// The widget at its own width and its full height, as it would be drawn without a scroll area.
QSize fullSize(QWidget* widget) {
    // Polishing applies the style sheet fonts and activating the layout settles pending changes; a
    // size measured before them could be out of date.
    widget->ensurePolished();
    if (QLayout* layout = widget->layout()) layout->activate();
    const int width = std::max(1, widget->width());
    int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    // The height is never less than the widget's present height: a computed 300 on a widget 640
    // high gives 640. The floor of 1 here and on the width keeps the divisions in widgetToPdfPage
    // from dividing by zero.
    height = std::max({height, widget->height(), 1});
    return QSize(width, height);
}

// Resizing makes the layout spread over the full height before painting. The old size is put back
// afterwards so the widget on screen looks as before.
void renderWhole(QWidget* widget, QPainter& painter, QSize size) {
    const QSize old = widget->size();
    if (old != size) widget->resize(size);
    widget->render(&painter, QPoint(), QRegion(QRect(QPoint(), size)), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    if (old != size) widget->resize(old);
}

}  // namespace

QByteArray widgetToPdfPage(QWidget* widget, const PrintablePageFormat& format, const QString& title) {
    const QSize size = fullSize(widget);
    const double pw = format.widthMm * kPointsPerMm, ph = format.heightMm * kPointsPerMm;
    const double m = format.marginMm * kPointsPerMm;
    // The tighter direction decides. On A4 with 20 mm margins the content box is 170 x 257 mm; a
    // 560 x 1000 widget is limited by height (0.257 mm per pixel), comes out about 144 mm wide and
    // gets 13 mm extra on each side. There is no upper limit of 1, so small widgets are enlarged.
    const double s = std::min((pw - 2 * m) / size.width(), (ph - 2 * m) / size.height());
    PdfPage page{pw, ph, [=](QPainter& p) {
                     // Moving before scaling keeps the offset in page points; after the scale it
                     // would shrink or grow with the widget.
                     p.translate(m + (pw - 2 * m - size.width() * s) / 2, m);
                     p.scale(s, s);
                     renderWhole(widget, p, size);
                 }};
    return writePdfPages({page}, title);
}

QByteArray widgetToPaperPdf(QWidget* widget, PaperSize paper) {
    const QSize size = fullSize(widget);
    const bool roll = paper == PaperSize::thermal80 || paper == PaperSize::thermal58;
    const double pad = roll ? 0 : 18;
    // The padding is part of the box to be framed, so it scales with the content: 560 x 800
    // becomes 596 x 836 on a sheet and stays 560 x 800 on a roll.
    const QSizeF boxed(size.width() + 2 * pad, size.height() + 2 * pad);
    return framedPdf({boxed}, paper, false, [=](QPainter& p, std::size_t) {
        p.fillRect(QRectF(QPointF(0, 0), boxed), Qt::white);
        p.translate(pad, pad);
        renderWhole(widget, p, size);
    });
}

PrintableDialog::PrintableDialog(QWidget* view, std::string title, int width, PrintablePageFormat format,
                                 std::shared_ptr<PrintOutputs> outputs, QWidget* parent)
    : QDialog(parent), title_(std::move(title)), format_(format), outputs_(outputs ? std::move(outputs) : printOutputs()) {
    setWindowTitle(qs(title_));
    setLayoutDirection(uiLanguage() == "en" ? Qt::LeftToRight : Qt::RightToLeft);
    auto* column = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    box_ = new QWidget;
    box_->setObjectName("printablePage");
    box_->setStyleSheet(QStringLiteral("#printablePage { background: white; } #printablePage QLabel { color: black; font-size: 12pt; }"));
    // A fixed width keeps line breaks, and so the printout, independent of how the user sizes the
    // window.
    box_->setFixedWidth(width);
    auto* boxColumn = new QVBoxLayout(box_);
    boxColumn->setContentsMargins(12, 12, 12, 12);
    // The dialog takes over the view: it becomes a child of the page box and is destroyed with it,
    // so the caller must not delete it or expect it to survive the dialog.
    view->setParent(box_);
    boxColumn->addWidget(view);
    scroll->setWidget(box_);
    column->addWidget(scroll, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* close = new QPushButton(trq("إغلاق"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    print_ = new QPushButton(trq("طباعة"), this);
    print_->setDefault(true);
    connect(print_, &QPushButton::clicked, this, &PrintableDialog::print);
    row->addWidget(close);
    row->addWidget(print_);
    column->addLayout(row);
    resize(width + 60, 640);
}

// An empty PDF is dropped without a message. The result of printPdf isn't used, so cancelling and
// printing both simply return to the open dialog, and exceptions become a toast.
void PrintableDialog::print() {
    try {
        const QByteArray pdf = widgetToPdfPage(box_, format_, qs(title_));
        if (!pdf.isEmpty()) outputs_->printPdf(this, pdf, title_);
    } catch (const std::exception& e) {
        showToast(this, std::string("تعذّرت الطباعة: ") + e.what(), true);
    }
}

PrintableDialog* showPrintableDialog(QWidget* context, QWidget* view, const std::string& title, int width,
                                     PrintablePageFormat format) {
    // The null outputs make the constructor fall back to printOutputs().
    auto* dialog = new PrintableDialog(view, title, width, format, nullptr, context);
    // Closing deletes the dialog and the view inside it, so the returned pointer is valid just
    // until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace tesvar
