/*
 * Builds the day's summary, lays it out in an unshown widget suited to the paper, captures that as
 * an image and wraps the image as PDF bytes. The paper chosen from the settings decides the layout
 * and the caption, and is also the page size of the PDF.
 */
#include "pos/shifts/screens/daily_sales_journal_pdf.h"

#include <memory>

#include <QVBoxLayout>

#include "pos/shifts/screens/report_views.h"
#include "pos/shifts/shift_report.h"
#include "pos/shifts/shift_summary.h"
#include "printing/render/pdf_output.h"

namespace tesvar {

std::optional<std::string> renderDailySalesJournalPdf(DataGateway& gateway, const LedgerSettings& settings,
                                                      const std::string& date) {
    ReportInput input;
    input.title = "تقرير يومية المبيعات";
    input.subtitle = date;
    // No shift is given, so the date alone sets the scope.
    input.summary = shiftSalesSummary(gateway, SummaryScope{std::nullopt, date});
    const PaperSize paper = shiftReportPaper(settings);
    std::unique_ptr<QWidget> view;
    if (isThermalReportPaper(paper)) {
        input.caption = reportCaption(settings);
        view = std::make_unique<ReportThermalLayout>(input);
        view->setFixedWidth(300);
    } else {
        const auto name = settings.find("company.name");
        input.caption = name == settings.end() ? std::string() : name->second;
        auto page = std::make_unique<QWidget>();
        QPalette white = page->palette();
        white.setColor(QPalette::Window, Qt::white);
        page->setPalette(white);
        // Without this the page would not paint the white set in its palette.
        page->setAutoFillBackground(true);
        auto* column = new QVBoxLayout(page.get());
        column->setContentsMargins(18, 18, 18, 18);
        column->addWidget(new ReportA4Layout(input));
        // The margins are added to the content width: 900 + 36 makes 936 pixels.
        page->setFixedWidth(900 + 2 * 18);
        view = std::move(page);
    }
    const QImage image = captureView(view.get());
    // A null image stops here, before it reaches the PDF writer.
    if (image.isNull()) return std::nullopt;
    const QByteArray pdf = imagesToPdf({image}, paper);
    if (pdf.isEmpty()) return std::nullopt;
    return pdf.toStdString();
}

}  // namespace tesvar
