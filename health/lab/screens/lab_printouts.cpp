/*
 * Builds the laboratory's and radiology's paper output as widgets: a sample label that paints
 * itself, and two report pages made of labels in a column. The print functions at the end hand
 * each view to a printable dialog and return that dialog. Both report pages start from the same
 * white right-to-left page and the same header line. Colours are set here explicitly, so that the
 * interface's theme does not decide how the paper looks. The views are created without a parent
 * and passed straight on to the dialog.
 */
#include "health/lab/screens/lab_printouts.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "core/dates/dates.h"
#include "core/format/sentence.h"
#include "core/text/translation.h"
#include "printing/freeform/codes.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/colors.h"

namespace tesvar {

namespace {

// Names, results and report texts come from users, so the format is plain text: a result such as
// "<5" is shown as typed and not read as markup. The dark colour is fixed because the page under
// it is white whatever the theme.
QLabel* labPrintLabel(const std::string& text, int pointSize, bool bold = false, Qt::Alignment align = Qt::AlignLeading) {
    auto* label = new QLabel(QString::fromStdString(text));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(align | Qt::AlignVCenter);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #1a1a1a; background: transparent;"));
    return label;
}

// A report's text typed left to right, from the left edge whatever the interface's direction.
void writeLeftToRight(QLabel* label) {
    // Both lines are needed. Qt mirrors AlignLeft in a right-to-left widget, and the label would
    // otherwise take that direction from the page, so the alignment alone would put the text at
    // the right edge.
    label->setLayoutDirection(Qt::LeftToRight);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// A date after an Arabic caption keeps its own order ("2025-06-15", not "15-06-2025").
std::string labDateInLine(const std::string& date) { return isolateInSentence(date, uiLanguage() != "en"); }

QFrame* labPrintRule() {
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color: #888;"));
    return rule;
}

QWidget* labPrintPage() {
    auto* page = new QWidget;
    page->setAttribute(Qt::WA_StyledBackground, true);
    page->setStyleSheet(QStringLiteral("background: white;"));
    page->setLayoutDirection(Qt::RightToLeft);
    return page;
}

// A plain result has no mark colour and falls back to the dark tone the other labels use, so only
// flagged values stand out.
QColor labFlagColour(const std::optional<std::string>& flag) {
    return labFlagMarkColour(labFlagMark(flag)).value_or(QColor(0x1a, 0x1a, 0x1a));
}

void labAddHeader(QVBoxLayout* column, const std::string& company, const OrderWorkRow& row) {
    column->addWidget(labPrintLabel(company, 18, true, Qt::AlignHCenter));
    column->addWidget(labPrintRule());
    column->addWidget(labPrintLabel(tesvar::tr("المريض: ") + row.patientName + tesvar::tr("   ملف: ") + row.fileNo +
                                        tesvar::tr("   الطبيب: ") + row.doctorName,
                                    11));
}

}  // namespace

std::optional<QColor> labFlagMarkColour(LabFlagMark mark) {
    switch (mark) {
    case LabFlagMark::high: return kAlertMarkColor;
    case LabFlagMark::low: return kLowMarkColor;
    case LabFlagMark::abnormal: return kSoonMarkColor;
    case LabFlagMark::plain: break;
    }
    return std::nullopt;
}

PrintablePageFormat labLabelPageFormat() { return {50, 25, 1}; }

// The texts are copied and joined here, so the label does not depend on the row after
// construction. A barcode that is present but empty counts as missing, and the code is then made
// from the order id.
LabSampleLabel::LabSampleLabel(const OrderWorkRow& row, QWidget* parent)
    : QWidget(parent),
      top_(row.patientName + " · " + row.fileNo),
      barcode_(row.barcode && !row.barcode->empty() ? *row.barcode : labSampleBarcode(row.orderId)),
      bottom_(row.serviceName + " · " + labDateInLine(row.visitDate)) {
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("background: white;"));
    setMinimumSize(300, 150);
    // The label keeps its shape on screen: its texts and bars are drawn in step with its height.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Four bands share the height, given as fractions so that they grow together. At 150 high the name
// runs from 2 to 32, the bars from 36 to 96, the barcode's text from 96 to 120 and the service
// line from 120 to 147.
void LabSampleLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    const double w = width(), h = height();
    QFont bold = font();
    // The size follows the height: 11.2 points at 150 high and 22.4 at 300. The smaller font below
    // works the same way and starts from 8.4 points.
    bold.setPointSizeF(14 * h / 150 * 0.8);
    bold.setBold(true);
    // A long name or service is drawn smaller to fit the label's width rather than lose its ends.
    const auto fitted = [w](QFont f, const QString& text) {
        const double room = w - 8;
        const double wide = QFontMetricsF(f).horizontalAdvance(text);
        // Shrinks in proportion to the overflow. With 292 of room, a text 365 wide at 11.2 points
        // is drawn at 8.96. Below 5 points it shrinks no further, so an extremely long text can
        // still be cut.
        if (wide > room) f.setPointSizeF(std::max(5.0, f.pointSizeF() * room / wide));
        return f;
    };
    const QString top = QString::fromStdString(top_), bottom = QString::fromStdString(bottom_);
    painter.setFont(fitted(bold, top));
    painter.drawText(QRectF(4, 2, w - 8, h * 0.2), Qt::AlignCenter | Qt::TextSingleLine, top);
    // The bars keep a quiet zone of ten modules on both sides so a scanner finds the code's ends.
    if (const auto modules = encodeCode(barcode_, CodeSymbology::code128)) {
        // Solves for a margin equal to ten modules: the code's own modules plus twenty share the
        // width. A code of 126 modules in 292 gives modules of 2 and a margin of 20 on each side,
        // leaving 252 for the bars. When the text cannot be encoded this block is skipped and the
        // label shows its texts alone.
        const double quiet = 10.0 * (w - 8) / (modules->width + 20);
        paintCodeModules(painter, *modules, QRectF(4 + quiet, h * 0.24, w - 8 - 2 * quiet, h * 0.4));
    }
    QFont small = font();
    small.setPointSizeF(12 * h / 150 * 0.7);
    painter.setFont(small);
    painter.drawText(QRectF(4, h * 0.64, w - 8, h * 0.16), Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(barcode_));
    painter.setFont(fitted(small, bottom));
    painter.drawText(QRectF(4, h * 0.8, w - 8, h * 0.18), Qt::AlignCenter | Qt::TextSingleLine, bottom);
}

QWidget* labReportView(const LabReportContent& content) {
    QWidget* page = labPrintPage();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(18, 18, 18, 18);
    labAddHeader(column, content.companyName, content.row);
    column->addWidget(labPrintLabel(tesvar::tr("التحليل: ") + content.row.serviceName + tesvar::tr("   العينة: ") + content.barcode +
                                        tesvar::tr("   التاريخ: ") + labDateInLine(content.row.visitDate),
                                    11));
    column->addSpacing(8);
    auto* table = new QFrame;
    // QLabel is itself a QFrame, so the outer border is tied to the object name; a bare QFrame
    // rule would also match the cells. The QLabel rule draws the cell lines.
    table->setStyleSheet(QStringLiteral("QFrame#labTable { border: 1px solid #999; } QLabel { border: 0.5px solid #bbb; padding: 2px; }"));
    table->setObjectName(QStringLiteral("labTable"));
    auto* grid = new QGridLayout(table);
    grid->setSpacing(0);
    const char* headers[] = {"الفحص", "النتيجة", "الوحدة", "المعدل الطبيعي"};
    for (int c = 0; c < 4; ++c) grid->addWidget(labPrintLabel(tesvar::tr(headers[c]), 11, true), 0, c);
    // Row 0 holds the headings, so results start at row 1.
    int r = 1;
    for (const LabResultLine& line : content.lines) {
        grid->addWidget(labPrintLabel(line.component.name, 11), r, 0);
        const std::string arrow = labFlagArrow(line.flag);
        auto* value = labPrintLabel(line.value.value_or(std::string()) + (arrow.empty() ? "" : " " + arrow), 11, true);
        // Replaces the style sheet labPrintLabel set, so the colour, border and padding are all
        // given again here with the flag's colour.
        value->setStyleSheet(QStringLiteral("color: %1; border: 0.5px solid #bbb; padding: 2px;").arg(labFlagColour(line.flag).name()));
        grid->addWidget(value, r, 1);
        // The unit and range stored with the result: the ones its flag was judged against.
        grid->addWidget(labPrintLabel(line.storedUnit.value_or(std::string()), 11), r, 2);
        grid->addWidget(labPrintLabel(line.storedRange.value_or(std::string()), 11), r, 3);
        ++r;
    }
    // The stretches share out the width in the ratio 30:20:12:20 as far as the contents allow; a
    // table 410 wide gets columns of about 150, 100, 60 and 100.
    grid->setColumnStretch(0, 30);
    grid->setColumnStretch(1, 20);
    grid->setColumnStretch(2, 12);
    grid->setColumnStretch(3, 20);
    column->addWidget(table);
    column->addSpacing(12);
    // A moment reads "yyyy-MM-dd HH:mm", as every date and time the program shows, not the stored ISO form.
    const std::string verified = content.verifiedAt ? shortDateTime(LooseValue(*content.verifiedAt)) : std::string();
    // The date-time is isolated so that a right-to-left line keeps its digits in order.
    column->addWidget(labPrintLabel(tesvar::tr("اعتُمدت: ") + "\xE2\x81\xA6" + verified + "\xE2\x81\xA9", 11));
    column->addStretch();
    page->resize(560, page->sizeHint().height());
    return page;
}

// Puts findings and impression under their headings, then the pictures. The image paths arrive
// already chosen and resolved in the content, and nothing here limits their number.
QWidget* radReportView(const RadReportContent& content) {
    QWidget* page = labPrintPage();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(18, 18, 18, 18);
    labAddHeader(column, content.companyName, content.row);
    column->addWidget(labPrintLabel(tesvar::tr("الفحص: ") + content.row.serviceName + tesvar::tr("   التاريخ: ") + labDateInLine(content.row.visitDate), 11));
    column->addSpacing(10);
    // The headings are in the interface's language; the texts under them are written left to right.
    column->addWidget(labPrintLabel(tesvar::tr("الوصف"), 12, true));
    QLabel* findings = labPrintLabel(content.findings, 11);
    writeLeftToRight(findings);
    column->addWidget(findings);
    column->addSpacing(8);
    column->addWidget(labPrintLabel(tesvar::tr("الخلاصة"), 12, true));
    QLabel* impression = labPrintLabel(content.impression, 11);
    writeLeftToRight(impression);
    column->addWidget(impression);
    for (const auto& path : content.images) {
        QPixmap picture(QString::fromStdString(path.string()));
        // A file that cannot be read as a picture is left out, so one bad image does not stop the
        // report from printing.
        if (picture.isNull()) continue;
        column->addSpacing(8);
        auto* view = new QLabel;
        // Every picture gets the same height and keeps its proportions: one of 2400 by 1800
        // becomes about 293 by 220, and a smaller one is enlarged.
        view->setPixmap(picture.scaledToHeight(220, Qt::SmoothTransformation));
        view->setAlignment(Qt::AlignCenter);
        column->addWidget(view);
    }
    column->addStretch();
    page->resize(560, page->sizeHint().height());
    return page;
}

PrintableDialog* printSampleLabel(QWidget* context, const OrderWorkRow& row) {
    // The page holds the label and its margins; the dialog is as tall as that page and its buttons.
    auto* label = new LabSampleLabel(row);
    // The label's hint is 300 by 150, so the dialog is asked for a width of 324 here and a height
    // of 280 on the next line. A change to sizeHint carries through to both.
    PrintableDialog* dialog = showPrintableDialog(context, label, "ملصق العينة", label->sizeHint().width() + 24, labLabelPageFormat());
    dialog->resize(dialog->width(), label->sizeHint().height() + 130);
    return dialog;
}

PrintableDialog* printLabReport(QWidget* context, const LabReportContent& content) {
    return showPrintableDialog(context, labReportView(content), "تقرير المختبر");
}

PrintableDialog* printRadReport(QWidget* context, const RadReportContent& content) {
    return showPrintableDialog(context, radReportView(content), "تقرير الأشعة");
}

}  // namespace tesvar
